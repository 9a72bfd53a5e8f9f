/*
 * Runs a NetworkSession next to a thread that empties its video and audio queues into vectors, so
 * a test can compare what arrived with what was sent. Notifications come in through the session's
 * callback, frames through the consumer thread, and one mutex guards both. The readers return
 * copies, so a test may poll while more arrives. On destruction the session stops before the
 * consumer is told to leave.
 */
#pragma once
// A session, a consumer that empties its queues as the engine's network loop
// would, and the notifications it posted.
#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "net/NetworkSession.h"

namespace quillo::test {

// Polls pred until it holds or limitMs pass (a bound on waiting, not a timing check).
inline bool WaitUntil(const std::function<bool()>& pred, int limitMs = 20000) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
    // pred is tried before the clock is read, so a condition that already holds succeeds even with
    // limitMs 0.
    while (!pred()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

class SessionHarness {
public:
    SessionHarness() {
        session.SetNotifyCallback([this](LiveNotification m) {
            std::lock_guard<std::mutex> lock(mutex_);
            notes_.push_back(m);
        });
        // Started last, when the members the thread uses have been constructed.
        consumer_ = std::thread([this] { Consume(); });
    }
    ~SessionHarness() {
        // The consumer still empties the queues while the session stops. Without the join,
        // destroying a joinable std::thread would terminate the process.
        session.Stop();
        stop_.Set();
        consumer_.join();
    }

    std::vector<LiveNotification> Notes() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return notes_;
    }
    size_t CountNotes(LiveNotification message) const {
        size_t n = 0;
        for (LiveNotification m : Notes()) n += m == message;
        return n;
    }
    std::vector<std::vector<uint8_t>> Video() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return video_;
    }
    std::vector<std::vector<uint8_t>> Audio() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return audio_;
    }
    size_t VideoCount() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return video_.size();
    }
    void ClearFrames() {
        std::lock_guard<std::mutex> lock(mutex_);
        video_.clear();
        audio_.clear();
    }

    // Declared first, so destroyed last, after the mutex and vectors its callback uses. Callbacks
    // must therefore have ended with the Stop in the destructor.
    NetworkSession session;

private:
    void Consume() {
        std::vector<uint8_t> buffer(NetworkSession::kVideoBufferBytes);
        QueueRecord r{buffer.data(), uint32_t(buffer.size())};
        FrameQueue& v = session.GetVideoQueue();
        FrameQueue& a = session.GetAudioQueue();
        for (;;) {
            // The result is an index into this list, so 0 means stop_.
            const int w = WaitAny({&stop_, &v.GetDataEvent(), &a.GetDataEvent()}, ManualResetEvent::kInfinite);
            if (w == 0) return;
            std::lock_guard<std::mutex> lock(mutex_);
            while (v.Get(r)) video_.emplace_back(buffer.begin(), buffer.begin() + r.length);
            while (a.Get(r)) audio_.emplace_back(buffer.begin(), buffer.begin() + r.length);
        }
    }

    mutable std::mutex mutex_;
    std::vector<LiveNotification> notes_;
    std::vector<std::vector<uint8_t>> video_, audio_;
    ManualResetEvent stop_;
    std::thread consumer_;
};

}  // namespace quillo::test
