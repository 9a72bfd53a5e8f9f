/* Preloaded into `quillo` by the hardening tests: the disk a file is written to
 * seems to fill as the file grows, without filling any disk.
 *   QUILLO_FREE_FILE   the file (compared by device and inode)
 *   QUILLO_FREE_BYTES  free space the disk seems to have while the file is empty;
 *                      each byte the file holds takes one off it
 */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/types.h>

static void Pretend(int fd, unsigned long long* available, unsigned long fragment) {
    const char* file = getenv("QUILLO_FREE_FILE");
    const char* bytes = getenv("QUILLO_FREE_BYTES");
    if (!file || !bytes || fragment == 0) return;
    struct stat want, got;
    if (stat(file, &want) != 0 || fstat(fd, &got) != 0) return;
    if (want.st_dev != got.st_dev || want.st_ino != got.st_ino) return;
    const long long left = atoll(bytes) - (long long)got.st_size;
    *available = left > 0 ? (unsigned long long)left / fragment : 0;
}

typedef int (*FstatvfsFn)(int, struct statvfs*);
typedef int (*Fstatvfs64Fn)(int, struct statvfs64*);

int fstatvfs(int fd, struct statvfs* buf) {
    FstatvfsFn real = (FstatvfsFn)dlsym(RTLD_NEXT, "fstatvfs");
    if (!real) {
        errno = ENOSYS;
        return -1;
    }
    const int r = real(fd, buf);
    if (r == 0) {
        unsigned long long available = buf->f_bavail;
        Pretend(fd, &available, buf->f_frsize);
        buf->f_bavail = available;
    }
    return r;
}

int fstatvfs64(int fd, struct statvfs64* buf) {
    Fstatvfs64Fn real = (Fstatvfs64Fn)dlsym(RTLD_NEXT, "fstatvfs64");
    if (!real) {
        errno = ENOSYS;
        return -1;
    }
    const int r = real(fd, buf);
    if (r == 0) {
        unsigned long long available = buf->f_bavail;
        Pretend(fd, &available, buf->f_frsize);
        buf->f_bavail = available;
    }
    return r;
}
