#pragma once
// Millisecond tick (wrapping at 32 bits like a tick count) and sleep. Engine and
// session logic take a Clock so tests can drive time by hand.
#include <atomic>
#include <cstdint>
#include <initializer_list>

#include "platform/Events.h"

namespace quillo {

class Clock {
public:
    virtual ~Clock() = default;
    virtual uint32_t NowMs() = 0;
    virtual void SleepMs(uint32_t ms) = 0;
    // Sleeps up to ms, ending early when one of the events is set: the index of
    // the first set event, or -1 when the time ran out. A clock that only moves
    // when told sleeps (moves on) unless an event is already set.
    virtual int WaitMs(std::initializer_list<const ManualResetEvent*> events, uint32_t ms) {
        const int set = WaitAny(events, 0);
        if (set >= 0) return set;
        SleepMs(ms);
        return -1;
    }
};

class RealClock final : public Clock {
public:
    uint32_t NowMs() override;
    void SleepMs(uint32_t ms) override;
    int WaitMs(std::initializer_list<const ManualResetEvent*> events, uint32_t ms) override {
        return WaitAny(events, ms);
    }
    static RealClock& Instance();
};

// Time moves only when told to. A sleep advances the time by its length at once,
// so code that paces itself by sleeping runs through without waiting.
class ManualClock final : public Clock {
public:
    explicit ManualClock(uint32_t startMs = 0) : now_(startMs) {}
    uint32_t NowMs() override { return now_.load(); }
    void SleepMs(uint32_t ms) override {
        now_.fetch_add(ms);
        sleeps_.fetch_add(1);
    }
    void Advance(uint32_t ms) { now_.fetch_add(ms); }
    void Set(uint32_t ms) { now_.store(ms); }
    uint64_t SleepCount() const { return sleeps_.load(); }

private:
    std::atomic<uint32_t> now_;
    std::atomic<uint64_t> sleeps_{0};
};

// Elapsed milliseconds between two ticks, correct across the 32-bit wrap.
inline uint32_t TicksSince(uint32_t earlier, uint32_t later) { return later - earlier; }

}  // namespace quillo
