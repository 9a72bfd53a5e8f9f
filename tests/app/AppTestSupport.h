#pragma once
// What the window tests share: the one QApplication of the test program, made
// by whichever test needs it first, and a wait that keeps events flowing.
#include <fcntl.h>
#include <sys/types.h>
#include <unistd.h>

#include <QApplication>
#include <QElapsedTimer>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace quillo::test {

inline void EnsureApp() {
    if (QApplication::instance()) return;
    static int argc = 1;
    static char name[] = "test_app";
    static char* argv[] = {name, nullptr};
    new QApplication(argc, argv);
}

// True once done() holds; false when ms passed first.
inline bool WaitFor(const std::function<bool()>& done, int ms = 5000) {
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > ms) return false;
        QApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

// An allocation through operator new on one thread (its kernel id, as gettid
// gives it) throws std::bad_alloc, once: the next one, or the one after `after`
// more. How code meets a shortage of memory; the app tests' operator new does
// it (allocation_fault.cpp).
void FailNextAllocationOn(pid_t thread, long after = 0);
bool AllocationFaultPending();
void CancelAllocationFault();
// The kernel ids of this process's threads.
std::vector<pid_t> ThreadIds();

// A reader of FIFOs on its own thread: after openAfterMs it opens them (without
// waiting for a writer) and, from readAfterMs on, reads whatever comes. Given a
// long openAfterMs it bounds a test whose writer might wait in open() for a
// reader: the writer gets on, and Started() tells that it had to.
class FifoDrain {
public:
    FifoDrain(std::vector<std::string> fifos, int openAfterMs, int readAfterMs = 0) : fifos_(std::move(fifos)) {
        thread_ = std::thread([this, openAfterMs, readAfterMs] { Run(openAfterMs, readAfterMs); });
    }
    ~FifoDrain() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            done_ = true;
        }
        wake_.notify_all();
        thread_.join();
    }
    FifoDrain(const FifoDrain&) = delete;
    FifoDrain& operator=(const FifoDrain&) = delete;
    bool Started() const { return started_.load(); }
    uint64_t Bytes() const { return bytes_.load(); }

private:
    // False when the drain is ending.
    bool Sleep(int ms) {
        std::unique_lock<std::mutex> lock(mutex_);
        return !wake_.wait_for(lock, std::chrono::milliseconds(ms), [this] { return done_; });
    }
    void Run(int openAfterMs, int readAfterMs) {
        if (!Sleep(openAfterMs)) return;
        std::vector<int> fds;
        for (const std::string& f : fifos_) {
            const int fd = ::open(f.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
            if (fd >= 0) fds.push_back(fd);
        }
        started_ = true;
        if (Sleep(readAfterMs)) {
            char buffer[65536];
            do {
                for (int fd : fds) {
                    for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;) bytes_ += uint64_t(n);
                }
            } while (Sleep(2));
        }
        for (int fd : fds) ::close(fd);
    }

    std::vector<std::string> fifos_;
    std::thread thread_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool done_ = false;
    std::atomic<bool> started_{false};
    std::atomic<uint64_t> bytes_{0};
};

}  // namespace quillo::test
