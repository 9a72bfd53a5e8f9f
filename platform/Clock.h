#pragma once
// Millisecond tick (wrapping at 32 bits like a tick count) and sleep. Engine and
// session logic take a Clock so tests can drive time by hand.
#include <atomic>
#include <cstdint>

namespace quillo {

class Clock {
public:
    virtual ~Clock() = default;
    virtual uint32_t NowMs() = 0;
    virtual void SleepMs(uint32_t ms) = 0;
};

class RealClock final : public Clock {
public:
    uint32_t NowMs() override;
    void SleepMs(uint32_t ms) override;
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
