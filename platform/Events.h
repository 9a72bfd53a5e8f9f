#pragma once
// Manual-reset events and a wait on several of them, as the worker threads use them.
#include <cstdint>
#include <initializer_list>
#include <mutex>
#include <vector>

namespace quillo {

class ManualResetEvent {
public:
    explicit ManualResetEvent(bool initiallySet = false);
    ~ManualResetEvent();
    ManualResetEvent(const ManualResetEvent&) = delete;
    ManualResetEvent& operator=(const ManualResetEvent&) = delete;

    void Set();
    void Reset();
    bool IsSet() const;
    // Waits until the event is set or the time-out passes; kInfinite waits for ever.
    bool Wait(uint32_t timeoutMs) const;

    static constexpr uint32_t kInfinite = 0xFFFFFFFFu;

private:
    friend int WaitAny(std::initializer_list<const ManualResetEvent*>, uint32_t);
    struct Waiter;
    void AddWaiter(Waiter* w) const;
    void RemoveWaiter(Waiter* w) const;

    // Each event has its own lock, and wakes only those waiting on it.
    mutable std::mutex mutex_;
    bool set_;
    mutable std::vector<Waiter*> waiters_;
};

// Index of the first event that is set (lowest index wins when several are),
// or -1 when the time-out passed first.
int WaitAny(std::initializer_list<const ManualResetEvent*> events, uint32_t timeoutMs);

}  // namespace quillo
