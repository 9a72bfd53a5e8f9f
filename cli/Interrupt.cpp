/*
 * Carries a stop request from the signal handler to the rest of the program through lock-free
 * atomics. Commands poll the flag or hand it to longer operations, then derive their exit status
 * from the stored signal.
 */
#include "cli/Interrupt.h"

#include <signal.h>
#include <unistd.h>

#include "platform/OutputFile.h"

namespace quillo::cli {

namespace {
std::atomic<bool> gInterrupted{false};
std::atomic<int> gSignal{0};
std::atomic<bool> gTakenAsEnd{false};
static_assert(std::atomic<bool>::is_always_lock_free && std::atomic<int>::is_always_lock_free,
              "set from a signal handler");

void OnSignal(int sig) {
    if (gInterrupted.load()) {
        OutputFile::RemoveTemporaries();
        _exit(128 + sig);
    }
    // The number is stored before the flag: InterruptSignal() tests the flag first, and so cannot
    // see it set while the signal is still 0.
    gSignal.store(sig);
    gInterrupted.store(true);
}
}  // namespace

void InstallInterruptHandlers() {
    struct sigaction sa {};
    sa.sa_handler = OnSignal;
    sigemptyset(&sa.sa_mask);
    // No SA_RESTART: a write blocked on a pipe or a device returns, and the
    // command sees the flag.
    sa.sa_flags = 0;
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
}

int InterruptSignal() { return gInterrupted.load() ? gSignal.load() : 0; }

const std::atomic<bool>& InterruptFlag() { return gInterrupted; }

int InterruptExitCode() { return 128 + InterruptSignal(); }

void TakeInterruptAsEnd() { gTakenAsEnd.store(true); }

bool InterruptTakenAsEnd() { return gTakenAsEnd.load(); }

}  // namespace quillo::cli
