#pragma once
// The block layer: one coded 8x8 block (fixed-length DC, then run/level codes
// up to end of block), dequantised and saturated.
#include <cstdint>

#include "codec/BitReader.h"
#include "codec/CoefficientTables.h"

namespace quillo {

// W[c] * Q by scan position, for one picture quantiser.
struct BlockQuantiser {
    uint16_t weight[64];
    explicit BlockQuantiser(int quantiser = 1) { Set(quantiser); }
    void Set(int quantiser) {
        for (int p = 0; p < 64; ++p) weight[p] = uint16_t(kIntraMatrix[kZigzag[p]] * quantiser);
    }
};

// Reads one block into a zeroed coefficient block; scan maps scan position to
// the index to store at (kZigzag for raster order). Returns 1 at end of block,
// 0 for an invalid code or a run past the 64th coefficient. lastPosition
// receives the scan position of the last coefficient stored (0: DC only).
inline int DecodeBlock(BitReader& reader, const BlockQuantiser& q, const uint8_t* scan, int16_t* block,
                       int& lastPosition) {
    block[0] = int16_t(8 * reader.Read(8));
    int p = 0;
    for (;;) {
        const uint32_t v = reader.Peek(16);
        int run;
        int level;
        if (v >= 0x0400) {
            const ShortCodeEntry& e = kShortCodes[v >> 6];
            reader.Skip(e.length);
            if (e.kind == kCodeLevel) {
                run = e.run;
                level = e.level;
            } else if (e.kind == kCodeEndOfBlock) {
                lastPosition = p;
                return 1;
            } else if (e.kind == kCodeEscape) {
                run = int(reader.Read(6));
                const int first = int(reader.Read(8));
                if (first == 0) level = int(reader.Read(8));
                else if (first == 128) level = int(reader.Read(8)) - 256;
                else if (first > 128) level = first - 256;
                else level = first;
            } else {
                return 0;
            }
        } else if (v >= 0x0010) {
            const LongCodeEntry& e = kLongCodes[v];
            reader.Skip(e.length);
            run = e.run;
            level = reader.Read(1) ? -int(e.magnitude) : int(e.magnitude);
        } else {
            return 0;
        }
        p += run + 1;
        if (p > 63) return 0;
        const bool negative = level < 0;
        const int value = ((negative ? -level : level) * int(q.weight[p])) >> 2;
        block[scan[p]] = int16_t(negative ? -(value > 2048 ? 2048 : value) : (value > 2047 ? 2047 : value));
    }
}

}  // namespace quillo
