#pragma once
#include <cstdint>

namespace quillo {

// PCM wave format, laid out like the wave-out one so values carry over as they are.
struct WaveFormat {
    uint16_t formatTag = 1;  // PCM
    uint16_t channels = 1;
    uint32_t samplesPerSec = 8000;
    uint32_t avgBytesPerSec = 8000;
    uint16_t blockAlign = 1;
    uint16_t bitsPerSample = 8;
    uint16_t extraSize = 0;
};

}  // namespace quillo
