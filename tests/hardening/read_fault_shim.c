/* Preloaded into `quillo` by the hardening tests: reads of one file that touch
 * a given byte range fail with EIO, as a bad sector does.
 *   QUILLO_FAULT_FILE    the file (compared by device and inode)
 *   QUILLO_FAULT_OFFSET  first failing byte
 *   QUILLO_FAULT_LENGTH  bytes that fail (default 4096)
 *   QUILLO_FAULT_RANGES  more failing ranges, "OFFSET:LENGTH,OFFSET:LENGTH..."
 */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

typedef ssize_t (*PreadFn)(int, void*, size_t, off_t);

static int Touches(long long offset, size_t count, long long start, long long length) {
    return offset < start + length && offset + (long long)count > start;
}

static int Faulty(int fd, size_t count, off_t offset) {
    const char* file = getenv("QUILLO_FAULT_FILE");
    const char* from = getenv("QUILLO_FAULT_OFFSET");
    const char* ranges = getenv("QUILLO_FAULT_RANGES");
    if (!file || (!from && !ranges)) return 0;
    struct stat want, got;
    if (stat(file, &want) != 0 || fstat(fd, &got) != 0) return 0;
    if (want.st_dev != got.st_dev || want.st_ino != got.st_ino) return 0;
    if (from) {
        const char* length = getenv("QUILLO_FAULT_LENGTH");
        if (Touches(offset, count, atoll(from), length ? atoll(length) : 4096)) return 1;
    }
    for (const char* p = ranges; p && *p;) {
        char* end = NULL;
        const long long start = strtoll(p, &end, 10);
        if (!end || *end != ':') break;
        const long long length = strtoll(end + 1, &end, 10);
        if (Touches(offset, count, start, length)) return 1;
        p = end && *end == ',' ? end + 1 : NULL;
    }
    return 0;
}

static ssize_t Forward(const char* name, int fd, void* buf, size_t count, off_t offset) {
    PreadFn real = (PreadFn)dlsym(RTLD_NEXT, name);
    if (!real) {
        errno = ENOSYS;
        return -1;
    }
    return real(fd, buf, count, offset);
}

ssize_t pread(int fd, void* buf, size_t count, off_t offset) {
    if (Faulty(fd, count, offset)) {
        errno = EIO;
        return -1;
    }
    return Forward("pread", fd, buf, count, offset);
}

ssize_t pread64(int fd, void* buf, size_t count, off_t offset) {
    if (Faulty(fd, count, offset)) {
        errno = EIO;
        return -1;
    }
    return Forward("pread64", fd, buf, count, offset);
}
