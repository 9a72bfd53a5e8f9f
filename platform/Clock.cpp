/*
 * Supplies real time from the steady clock, cut to 32 bits, so ticks wrap after about 49.7 days
 * and only differences between them mean something.
 */
#include "platform/Clock.h"

#include <chrono>
#include <thread>

namespace quillo {

uint32_t RealClock::NowMs() {
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    return static_cast<uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
}

void RealClock::SleepMs(uint32_t ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

RealClock& RealClock::Instance() {
    static RealClock clock;
    return clock;
}

}  // namespace quillo
