#pragma once
// The block layer: one coded 8x8 block (fixed-length DC, then run/level codes
// up to end of block), dequantised and saturated.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <type_traits>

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

namespace detail {

// The most one block can take: the DC, then 64 codes of at most 28 bits (an
// escape with a 16-bit level) until the end or the failure.
constexpr uint64_t kMaxBlockBytes = (8 + 64 * 28) / 8 + 1;
// The bit cache loads up to 12 bytes ahead of what it has consumed.
constexpr uint64_t kReadAhead = 12;

// Where the next bytes are loaded from. Unchecked, a pointer: one register
// fewer than a base and an index, which the decoder's loops are short of (GCC
// has spilled the index, putting a store and a reload on every refill of the
// cache and a trip through the stack on the position from one block to the
// next). Checked, an index, which may run past the end of the data.
template <bool kChecked>
using Cursor = std::conditional_t<kChecked, size_t, const uint8_t*>;

template <bool kChecked>
__attribute__((always_inline)) inline uint64_t LoadBytes(const uint8_t* data, size_t size, Cursor<kChecked> at,
                                                         int count) {
    if constexpr (!kChecked) {
        return count == 8 ? LoadBigEndian64(at) : uint64_t(LoadBigEndian32(at)) << 32;
    } else {
        uint64_t w = 0;
        for (int i = 0; i < count; ++i)
            if (at + size_t(i) < size) w |= uint64_t(data[at + size_t(i)]) << (56 - 8 * i);
        return w;
    }
}

// Dequantises and saturates one level at scan position p. Signs are random:
// they stay out of the branches.
__attribute__((always_inline)) inline void Store(int16_t* block, const uint8_t* scan, const BlockQuantiser& q, int p,
                                                 int level) {
    const int sign = level >> 31;  // 0 or -1
    const int magnitude = (level ^ sign) - sign;
    const int value = std::min((magnitude * int(q.weight[p])) >> 2, 2047 - sign);  // 2047 or 2048
    block[scan[p]] = int16_t((value ^ sign) - sign);
}

// The coefficient loop keeps its bits in a register (left-aligned, `count`
// valid) so that the chain from one code to the next is a shift and a table
// load, not a memory load.
template <bool kChecked>
__attribute__((always_inline)) inline bool DecodeBlockAt(const uint8_t* data, size_t size, uint64_t& position,
                                                         const BlockQuantiser& q, const uint8_t* scan,
                                                         int16_t* block, int& lastPosition) {
    const uint64_t start = position;
    Cursor<kChecked> next;
    if constexpr (kChecked) {
        next = size_t(start >> 3);
    } else {
        next = data + size_t(start >> 3);
    }
    uint64_t cache = LoadBytes<kChecked>(data, size, next, 8) << (start & 7);
    int count = 64 - int(start & 7);
    next += 8;
    const auto consume = [&](int n) {
        cache <<= n;
        count -= n;
    };
    const auto finish = [&] {
        size_t at;
        if constexpr (kChecked) {
            at = next;
        } else {
            at = size_t(next - data);
        }
        position = uint64_t(at) * 8 - uint64_t(count);
    };

    block[0] = int16_t(8 * int(cache >> 56));
    consume(8);
    int p = 0;
    for (;;) {
        if (count < 32) {
            cache |= LoadBytes<kChecked>(data, size, next, 4) >> count;
            next += 4;
            count += 32;
        }
        const PairCodeEntry& pair = kPairTable[cache >> (64 - kPairIndexBits)];
        if (pair.kind == kPairCodes) [[likely]] {
            consume(pair.length);
            const int p1 = p + pair.advance1;
            const int p2 = p1 + pair.advance2;
            if (p2 > 63) return false;
            // The second is stored first: with one code it is the same store.
            Store(block, scan, q, p2, pair.level2);
            Store(block, scan, q, p1, pair.level1);
            p = p2;
            if (pair.endOfBlock) {
                finish();
                lastPosition = p;
                return true;
            }
            continue;
        }
        if (pair.kind == kPairEndOfBlock) {
            consume(kEndOfBlockLength);
            finish();
            lastPosition = p;
            return true;
        }
        const uint32_t v = uint32_t(cache >> 48);
        int run;
        int level;
        if (v >= 0x0400) {
            // The pair table resolves every other code that begins here: this
            // is the escape 000001, run (6), level (8, or 8 more after 0 or 128).
            run = int(cache >> 52) & 63;
            const int first = int(cache >> 44) & 255;
            if (first == 0 || first == 128) {
                level = (int(cache >> 36) & 255) - (first ? 256 : 0);
                consume(28);
            } else {
                level = first > 128 ? first - 256 : first;
                consume(20);
            }
        } else if (v >= 0x0010) {
            const LongCodeEntry& e = kLongCodes[v];
            const int sign = -int((cache >> (63 - e.length)) & 1);
            consume(e.length + 1);
            run = e.run;
            level = (int(e.magnitude) ^ sign) - sign;
        } else {
            return false;  // twelve or more zero bits begin no code
        }
        p += run + 1;
        if (p > 63) return false;
        Store(block, scan, q, p, level);
    }
}

}  // namespace detail

// Reads one block into a zeroed coefficient block; scan maps scan position to
// the index to store at (kZigzag for raster order). True at end of block,
// false for an invalid code or a run past the 64th coefficient. lastPosition
// receives the scan position of the last coefficient stored (0: DC only).
__attribute__((always_inline)) inline bool DecodeBlock(BitReader& reader, const BlockQuantiser& q,
                                                       const uint8_t* scan, int16_t* block, int& lastPosition) {
    uint64_t pos = reader.BitPosition();
    // Far enough from the end, the window loads need no bounds check.
    const bool r = (pos >> 3) + detail::kMaxBlockBytes + detail::kReadAhead <= reader.Size()
                       ? detail::DecodeBlockAt<false>(reader.Data(), reader.Size(), pos, q, scan, block, lastPosition)
                       : detail::DecodeBlockAt<true>(reader.Data(), reader.Size(), pos, q, scan, block, lastPosition);
    reader.SetBitPosition(pos);
    return r;
}

}  // namespace quillo
