#pragma once
// The search for the next frame start code (00 00 01 kind, kind F8..FD) inside
// a block, the inner loop of every scan. A plain version and vector versions,
// one chosen once by what the processor offers; all give the same answer.
#include <cstddef>
#include <cstdint>

namespace quillo {

// The index m of the first kind byte in [from, end) with b[m-3..m-1] = 00 00 01
// and b[m] a frame kind; end when there is none. from must be at least 3: the
// three bytes before m are read, never a byte at or after end.
using StartCodeFinder = size_t (*)(const uint8_t* b, size_t from, size_t end);

enum class StartCodeKernel { kScalar, kSse2, kAvx2 };

// Null when the processor (or the build) lacks the kernel.
StartCodeFinder StartCodeFinderFor(StartCodeKernel kernel);
StartCodeKernel ActiveStartCodeKernel();

inline size_t FindStartCode(const uint8_t* b, size_t from, size_t end) {
    static const StartCodeFinder active = StartCodeFinderFor(ActiveStartCodeKernel());
    return active(b, from, end);
}

}  // namespace quillo
