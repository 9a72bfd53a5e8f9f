#include "platform/Events.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>

namespace quillo {

// Someone blocked in Wait or WaitAny. Each event it waits on knows it while
// it waits, and Set wakes exactly the waiters of that event.
struct ManualResetEvent::Waiter {
    std::mutex mutex;
    std::condition_variable condition;
    bool woken = false;
};

ManualResetEvent::ManualResetEvent(bool initiallySet) : set_(initiallySet) {}

ManualResetEvent::~ManualResetEvent() = default;

void ManualResetEvent::Set() {
    std::lock_guard<std::mutex> lock(mutex_);
    set_ = true;
    for (Waiter* w : waiters_) {
        std::lock_guard<std::mutex> wake(w->mutex);
        w->woken = true;
        w->condition.notify_one();
    }
}

void ManualResetEvent::Reset() {
    std::lock_guard<std::mutex> lock(mutex_);
    set_ = false;
}

bool ManualResetEvent::IsSet() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return set_;
}

void ManualResetEvent::AddWaiter(Waiter* w) const {
    std::lock_guard<std::mutex> lock(mutex_);
    waiters_.push_back(w);
}

void ManualResetEvent::RemoveWaiter(Waiter* w) const {
    std::lock_guard<std::mutex> lock(mutex_);
    waiters_.erase(std::find(waiters_.begin(), waiters_.end(), w));
}

bool ManualResetEvent::Wait(uint32_t timeoutMs) const { return WaitAny({this}, timeoutMs) == 0; }

int WaitAny(std::initializer_list<const ManualResetEvent*> events, uint32_t timeoutMs) {
    auto firstSet = [&] {
        int i = 0;
        for (const ManualResetEvent* e : events) {
            if (e->IsSet()) return i;
            ++i;
        }
        return -1;
    };
    // The player polls with no time-out on every turn of its loop: a look is all that needs.
    int found = firstSet();
    if (found >= 0 || timeoutMs == 0) return found;

    ManualResetEvent::Waiter waiter;
    for (const ManualResetEvent* e : events) e->AddWaiter(&waiter);
    // Registered before this look, so a Set from now on wakes the waiter.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        found = firstSet();
        if (found >= 0) break;
        std::unique_lock<std::mutex> lock(waiter.mutex);
        if (timeoutMs == ManualResetEvent::kInfinite) {
            waiter.condition.wait(lock, [&] { return waiter.woken; });
        } else if (!waiter.condition.wait_until(lock, deadline, [&] { return waiter.woken; })) {
            lock.unlock();
            found = firstSet();
            break;
        }
        waiter.woken = false;
    }
    for (const ManualResetEvent* e : events) e->RemoveWaiter(&waiter);
    return found;
}

}  // namespace quillo
