// operator new for the window tests, with one allocation that can be made to
// fail (see AppTestSupport.h): how a worker thread meets a shortage of memory.
#include <dirent.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "AppTestSupport.h"

namespace {

// The thread (by its kernel id) one of whose allocations fails; 0: none. Only
// that thread counts down the allocations to let through first.
std::atomic<pid_t> gArmed{0};
std::atomic<long> gLetThrough{0};

void* Allocate(std::size_t n) {
    if (gArmed.load(std::memory_order_acquire) == ::gettid() && gLetThrough.fetch_sub(1) <= 0) {
        gArmed.store(0);
        throw std::bad_alloc();
    }
    for (;;) {
        if (void* p = std::malloc(n ? n : 1)) return p;
        const std::new_handler handler = std::get_new_handler();
        if (!handler) throw std::bad_alloc();
        handler();
    }
}

}  // namespace

namespace quillo::test {

void FailNextAllocationOn(pid_t thread, long after) {
    gLetThrough.store(after);
    gArmed.store(thread, std::memory_order_release);
}

bool AllocationFaultPending() { return gArmed.load() != 0; }

void CancelAllocationFault() { gArmed.store(0); }

std::vector<pid_t> ThreadIds() {
    std::vector<pid_t> ids;
    if (DIR* dir = ::opendir("/proc/self/task")) {
        while (const dirent* e = ::readdir(dir)) {
            if (e->d_name[0] != '.') ids.push_back(static_cast<pid_t>(std::atoi(e->d_name)));
        }
        ::closedir(dir);
    }
    return ids;
}

}  // namespace quillo::test

void* operator new(std::size_t n) { return Allocate(n); }
void* operator new[](std::size_t n) { return Allocate(n); }
void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
    try {
        return Allocate(n);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept {
    try {
        return Allocate(n);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
