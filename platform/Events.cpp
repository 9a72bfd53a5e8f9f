#include "platform/Events.h"

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace quillo {

namespace {
// One lock and one condition for all events: waits on several events then need
// no registration, and events are set rarely enough that waking every waiter is cheap.
std::mutex& EventMutex() {
    static std::mutex m;
    return m;
}
std::condition_variable& EventCondition() {
    static std::condition_variable cv;
    return cv;
}

template <typename Pred>
bool WaitFor(std::unique_lock<std::mutex>& lock, uint32_t timeoutMs, Pred pred) {
    if (timeoutMs == ManualResetEvent::kInfinite) {
        EventCondition().wait(lock, pred);
        return true;
    }
    // A look without waiting (the player asks before every frame) costs no system call.
    if (timeoutMs == 0) return pred();
    return EventCondition().wait_for(lock, std::chrono::milliseconds(timeoutMs), pred);
}
}  // namespace

ManualResetEvent::ManualResetEvent(bool initiallySet) : set_(initiallySet) {}

void ManualResetEvent::Set() {
    {
        std::lock_guard<std::mutex> lock(EventMutex());
        set_ = true;
    }
    EventCondition().notify_all();
}

void ManualResetEvent::Reset() {
    std::lock_guard<std::mutex> lock(EventMutex());
    set_ = false;
}

bool ManualResetEvent::IsSet() const {
    std::lock_guard<std::mutex> lock(EventMutex());
    return set_;
}

bool ManualResetEvent::Wait(uint32_t timeoutMs) const {
    std::unique_lock<std::mutex> lock(EventMutex());
    return WaitFor(lock, timeoutMs, [this] { return set_; });
}

int WaitAny(std::initializer_list<const ManualResetEvent*> events, uint32_t timeoutMs) {
    std::unique_lock<std::mutex> lock(EventMutex());
    int found = -1;
    auto any = [&] {
        int i = 0;
        for (const ManualResetEvent* e : events) {
            if (e->set_) {
                found = i;
                return true;
            }
            ++i;
        }
        return false;
    };
    WaitFor(lock, timeoutMs, any);
    return found;
}

}  // namespace quillo
