/* Preloaded into `quillo` by the fault sweep: the Nth call of one kind fails,
 * as a bad disk, a full disk or exhausted memory would make it fail.
 *
 *   QUILLO_FAULT_KIND   read | write | fsync | alloc
 *   QUILLO_FAULT_AT     N >= 1: that call fails (read EIO, write ENOSPC, fsync
 *                       EIO, an allocation returns null); 0: none fails
 *   QUILLO_FAULT_COUNT  a file that gets, at exit, how many calls of the kind
 *                       were made (the range the sweep goes through)
 *
 * Counted from the start of main: what the loader and the libraries' own set-up
 * do before it is not the program's to handle. Calls on every thread count.
 * OpenSSL's own allocations are not failed: OpenSSL 3 does not survive one
 * failing while it sets up its digests (it takes a lock it could not make). */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <stdatomic.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/types.h>
#include <sys/uio.h>
#include <unistd.h>

enum { kNone, kRead, kWrite, kFsync, kAlloc };

static int gKind = kNone;
static long gAt = 0;
static atomic_long gCalls;
static atomic_int gLive;
static const char* gCountFile;

extern void* __libc_malloc(size_t);
extern void* __libc_calloc(size_t, size_t);
extern void* __libc_realloc(void*, size_t);
extern void* __libc_memalign(size_t, size_t);

/* Whether an allocation is OpenSSL's (made from libcrypto). */
static int FromOpenSsl(const void* caller) {
    Dl_info info;
    if (!caller || !dladdr(caller, &info) || !info.dli_fname) return 0;
    return strstr(info.dli_fname, "libcrypto") != NULL;
}

/* True when this call of the kind is the one to fail. */
static int Hit(int kind) {
    if (gKind != kind || !atomic_load(&gLive)) return 0;
    const long n = atomic_fetch_add(&gCalls, 1) + 1;
    return gAt > 0 && n == gAt;
}

/* An allocation fails as Hit says, unless it is OpenSSL's. */
static int AllocHit(const void* caller) {
    if (gKind != kAlloc || !atomic_load(&gLive) || FromOpenSsl(caller)) return 0;
    return Hit(kAlloc);
}

static void WriteCount(void) {
    if (!gCountFile) return;
    atomic_store(&gLive, 0);
    const int fd = open(gCountFile, O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd < 0) return;
    char text[32];
    const int len = snprintf(text, sizeof text, "%ld\n", atomic_load(&gCalls));
    if (len > 0) (void)!write(fd, text, (size_t)len);
    close(fd);
}

typedef int (*MainFn)(int, char**, char**);
static MainFn gMain;

static int CountedMain(int argc, char** argv, char** envp) {
    atomic_store(&gLive, 1);
    return gMain(argc, argv, envp);
}

/* The program's main starts counting: __libc_start_main is given ours in its place. */
int __libc_start_main(MainFn main, int argc, char** argv, void (*init)(void), void (*fini)(void),
                      void (*rtld_fini)(void), void* stack_end) {
    typedef int (*Start)(MainFn, int, char**, void (*)(void), void (*)(void), void (*)(void), void*);
    Start real = (Start)dlsym(RTLD_NEXT, "__libc_start_main");
    const char* kind = getenv("QUILLO_FAULT_KIND");
    const char* at = getenv("QUILLO_FAULT_AT");
    gCountFile = getenv("QUILLO_FAULT_COUNT");
    if (kind) {
        if (strcmp(kind, "read") == 0) gKind = kRead;
        if (strcmp(kind, "write") == 0) gKind = kWrite;
        if (strcmp(kind, "fsync") == 0) gKind = kFsync;
        if (strcmp(kind, "alloc") == 0) gKind = kAlloc;
    }
    gAt = at ? atol(at) : 0;
    atexit(WriteCount);
    gMain = main;
    return real(CountedMain, argc, argv, init, fini, rtld_fini, stack_end);
}

/* The next definition of a function, looked up once. */
#define NEXT(type, name, args) \
    ({                                                                \
        static type(*real_) args;                                     \
        if (!real_) real_ = (type(*) args)dlsym(RTLD_NEXT, #name);    \
        real_;                                                        \
    })

ssize_t read(int fd, void* buf, size_t n) {
    if (Hit(kRead)) {
        errno = EIO;
        return -1;
    }
    return NEXT(ssize_t, read, (int, void*, size_t))(fd, buf, n);
}
ssize_t pread(int fd, void* buf, size_t n, off_t at) {
    if (Hit(kRead)) {
        errno = EIO;
        return -1;
    }
    return NEXT(ssize_t, pread, (int, void*, size_t, off_t))(fd, buf, n, at);
}
ssize_t pread64(int fd, void* buf, size_t n, off_t at) {
    if (Hit(kRead)) {
        errno = EIO;
        return -1;
    }
    return NEXT(ssize_t, pread64, (int, void*, size_t, off_t))(fd, buf, n, at);
}
ssize_t readv(int fd, const struct iovec* v, int n) {
    if (Hit(kRead)) {
        errno = EIO;
        return -1;
    }
    return NEXT(ssize_t, readv, (int, const struct iovec*, int))(fd, v, n);
}
ssize_t write(int fd, const void* buf, size_t n) {
    if (Hit(kWrite)) {
        errno = ENOSPC;
        return -1;
    }
    return NEXT(ssize_t, write, (int, const void*, size_t))(fd, buf, n);
}
ssize_t pwrite(int fd, const void* buf, size_t n, off_t at) {
    if (Hit(kWrite)) {
        errno = ENOSPC;
        return -1;
    }
    return NEXT(ssize_t, pwrite, (int, const void*, size_t, off_t))(fd, buf, n, at);
}
ssize_t pwrite64(int fd, const void* buf, size_t n, off_t at) {
    if (Hit(kWrite)) {
        errno = ENOSPC;
        return -1;
    }
    return NEXT(ssize_t, pwrite64, (int, const void*, size_t, off_t))(fd, buf, n, at);
}
ssize_t writev(int fd, const struct iovec* v, int n) {
    if (Hit(kWrite)) {
        errno = ENOSPC;
        return -1;
    }
    return NEXT(ssize_t, writev, (int, const struct iovec*, int))(fd, v, n);
}
int fsync(int fd) {
    if (Hit(kFsync)) {
        errno = EIO;
        return -1;
    }
    return NEXT(int, fsync, (int))(fd);
}
int fdatasync(int fd) {
    if (Hit(kFsync)) {
        errno = EIO;
        return -1;
    }
    return NEXT(int, fdatasync, (int))(fd);
}

void* malloc(size_t n) {
    if (AllocHit(__builtin_return_address(0))) {
        errno = ENOMEM;
        return NULL;
    }
    return __libc_malloc(n);
}
void* calloc(size_t count, size_t n) {
    if (AllocHit(__builtin_return_address(0))) {
        errno = ENOMEM;
        return NULL;
    }
    return __libc_calloc(count, n);
}
void* realloc(void* p, size_t n) {
    if (n && AllocHit(__builtin_return_address(0))) {
        errno = ENOMEM;
        return NULL;
    }
    return __libc_realloc(p, n);
}
int posix_memalign(void** out, size_t align, size_t n) {
    if (AllocHit(__builtin_return_address(0))) return ENOMEM;
    void* p = __libc_memalign(align, n);
    if (!p) return ENOMEM;
    *out = p;
    return 0;
}
void* aligned_alloc(size_t align, size_t n) {
    if (AllocHit(__builtin_return_address(0))) {
        errno = ENOMEM;
        return NULL;
    }
    return __libc_memalign(align, n);
}
void* memalign(size_t align, size_t n) {
    if (AllocHit(__builtin_return_address(0))) {
        errno = ENOMEM;
        return NULL;
    }
    return __libc_memalign(align, n);
}
