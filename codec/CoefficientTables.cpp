/*
 * Holds the scan orders, the intra matrix and the run/level code list, and derives from that one
 * list, at compile time, the tables used to decode and encode. Codes of up to 8 bits go into the
 * pair table and longer ones into the long-code table, so an edit to the list reaches both decoder
 * paths and the encoder's lookup together. The pair table is built by reading symbols off the
 * front of every possible index value.
 */
#include "codec/CoefficientTables.h"

#include <array>

namespace quillo {

// A namespace-scope const is internal to its source file unless it was declared extern before; the
// header's declarations make these arrays visible to other files.
const uint8_t kZigzag[64] = {
    0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,
    12, 19, 26, 33, 40, 48, 41, 34, 27, 20, 13, 6,  7,  14, 21, 28,
    35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23, 30, 37, 44, 51,
    58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63,
};

// Swaps row and column of a raster index: 1 (row 0, column 1) becomes 8, and 17 (row 2, column 1)
// becomes 10.
#define T(i) uint8_t(((i) % 8) * 8 + (i) / 8)
const uint8_t kZigzagTransposed[64] = {
    T(0),  T(1),  T(8),  T(16), T(9),  T(2),  T(3),  T(10), T(17), T(24), T(32), T(25), T(18), T(11), T(4),  T(5),
    T(12), T(19), T(26), T(33), T(40), T(48), T(41), T(34), T(27), T(20), T(13), T(6),  T(7),  T(14), T(21), T(28),
    T(35), T(42), T(49), T(56), T(57), T(50), T(43), T(36), T(29), T(22), T(15), T(23), T(30), T(37), T(44), T(51),
    T(58), T(59), T(52), T(45), T(38), T(31), T(39), T(46), T(53), T(60), T(61), T(54), T(47), T(55), T(62), T(63),
};
#undef T

// Entry 0 has no effect in DecodeBlockAt, which scales the DC by a fixed 8 and starts run/level
// positions at 1 or later. At quantiser 2, scan position 2 maps to raster 8, so its weight is 16 *
// 2 = 32 and a level of 1 is stored as 32 >> 2 = 8.
const uint8_t kIntraMatrix[64] = {
    8,  16, 19, 22, 26, 27, 29, 34,
    16, 16, 22, 24, 27, 29, 34, 37,
    19, 22, 26, 27, 29, 34, 34, 38,
    22, 22, 26, 27, 29, 34, 37, 40,
    22, 26, 27, 29, 32, 35, 40, 48,
    26, 27, 29, 32, 35, 40, 48, 58,
    26, 27, 29, 34, 38, 46, 56, 69,
    27, 29, 35, 38, 46, 56, 69, 83,
};

namespace {

// {run, level, length, bits}, sorted by run then level.
constexpr CoefficientCode kCodes[kCoefficientCodeCount] = {
    {0, 1, 2, 0x03},  // 11
    {0, 2, 4, 0x04},  // 0100
    {0, 3, 5, 0x05},  // 00101
    {0, 4, 7, 0x06},  // 0000110
    {0, 5, 8, 0x26},  // 00100110
    {0, 6, 8, 0x21},  // 00100001
    {0, 7, 10, 0x0A},  // 0000001010
    {0, 8, 12, 0x1D},  // 000000011101
    {0, 9, 12, 0x18},  // 000000011000
    {0, 10, 12, 0x13},  // 000000010011
    {0, 11, 12, 0x10},  // 000000010000
    {0, 12, 13, 0x1A},  // 0000000011010
    {0, 13, 13, 0x19},  // 0000000011001
    {0, 14, 13, 0x18},  // 0000000011000
    {0, 15, 13, 0x17},  // 0000000010111
    {0, 16, 14, 0x1F},  // 00000000011111
    {0, 17, 14, 0x1E},  // 00000000011110
    {0, 18, 14, 0x1D},  // 00000000011101
    {0, 19, 14, 0x1C},  // 00000000011100
    {0, 20, 14, 0x1B},  // 00000000011011
    {0, 21, 14, 0x1A},  // 00000000011010
    {0, 22, 14, 0x19},  // 00000000011001
    {0, 23, 14, 0x18},  // 00000000011000
    {0, 24, 14, 0x17},  // 00000000010111
    {0, 25, 14, 0x16},  // 00000000010110
    {0, 26, 14, 0x15},  // 00000000010101
    {0, 27, 14, 0x14},  // 00000000010100
    {0, 28, 14, 0x13},  // 00000000010011
    {0, 29, 14, 0x12},  // 00000000010010
    {0, 30, 14, 0x11},  // 00000000010001
    {0, 31, 14, 0x10},  // 00000000010000
    {0, 32, 15, 0x18},  // 000000000011000
    {0, 33, 15, 0x17},  // 000000000010111
    {0, 34, 15, 0x16},  // 000000000010110
    {0, 35, 15, 0x15},  // 000000000010101
    {0, 36, 15, 0x14},  // 000000000010100
    {0, 37, 15, 0x13},  // 000000000010011
    {0, 38, 15, 0x12},  // 000000000010010
    {0, 39, 15, 0x11},  // 000000000010001
    {0, 40, 15, 0x10},  // 000000000010000
    {1, 1, 3, 0x03},  // 011
    {1, 2, 6, 0x06},  // 000110
    {1, 3, 8, 0x25},  // 00100101
    {1, 4, 10, 0x0C},  // 0000001100
    {1, 5, 12, 0x1B},  // 000000011011
    {1, 6, 13, 0x16},  // 0000000010110
    {1, 7, 13, 0x15},  // 0000000010101
    {1, 8, 15, 0x1F},  // 000000000011111
    {1, 9, 15, 0x1E},  // 000000000011110
    {1, 10, 15, 0x1D},  // 000000000011101
    {1, 11, 15, 0x1C},  // 000000000011100
    {1, 12, 15, 0x1B},  // 000000000011011
    {1, 13, 15, 0x1A},  // 000000000011010
    {1, 14, 15, 0x19},  // 000000000011001
    {1, 15, 16, 0x13},  // 0000000000010011
    {1, 16, 16, 0x12},  // 0000000000010010
    {1, 17, 16, 0x11},  // 0000000000010001
    {1, 18, 16, 0x10},  // 0000000000010000
    {2, 1, 4, 0x05},  // 0101
    {2, 2, 7, 0x04},  // 0000100
    {2, 3, 10, 0x0B},  // 0000001011
    {2, 4, 12, 0x14},  // 000000010100
    {2, 5, 13, 0x14},  // 0000000010100
    {3, 1, 5, 0x07},  // 00111
    {3, 2, 8, 0x24},  // 00100100
    {3, 3, 12, 0x1C},  // 000000011100
    {3, 4, 13, 0x13},  // 0000000010011
    {4, 1, 5, 0x06},  // 00110
    {4, 2, 10, 0x0F},  // 0000001111
    {4, 3, 12, 0x12},  // 000000010010
    {5, 1, 6, 0x07},  // 000111
    {5, 2, 10, 0x09},  // 0000001001
    {5, 3, 13, 0x12},  // 0000000010010
    {6, 1, 6, 0x05},  // 000101
    {6, 2, 12, 0x1E},  // 000000011110
    {6, 3, 16, 0x14},  // 0000000000010100
    {7, 1, 6, 0x04},  // 000100
    {7, 2, 12, 0x15},  // 000000010101
    {8, 1, 7, 0x07},  // 0000111
    {8, 2, 12, 0x11},  // 000000010001
    {9, 1, 7, 0x05},  // 0000101
    {9, 2, 13, 0x11},  // 0000000010001
    {10, 1, 8, 0x27},  // 00100111
    {10, 2, 13, 0x10},  // 0000000010000
    {11, 1, 8, 0x23},  // 00100011
    {11, 2, 16, 0x1A},  // 0000000000011010
    {12, 1, 8, 0x22},  // 00100010
    {12, 2, 16, 0x19},  // 0000000000011001
    {13, 1, 8, 0x20},  // 00100000
    {13, 2, 16, 0x18},  // 0000000000011000
    {14, 1, 10, 0x0E},  // 0000001110
    {14, 2, 16, 0x17},  // 0000000000010111
    {15, 1, 10, 0x0D},  // 0000001101
    {15, 2, 16, 0x16},  // 0000000000010110
    {16, 1, 10, 0x08},  // 0000001000
    {16, 2, 16, 0x15},  // 0000000000010101
    {17, 1, 12, 0x1F},  // 000000011111
    {18, 1, 12, 0x1A},  // 000000011010
    {19, 1, 12, 0x19},  // 000000011001
    {20, 1, 12, 0x17},  // 000000010111
    {21, 1, 12, 0x16},  // 000000010110
    {22, 1, 13, 0x1F},  // 0000000011111
    {23, 1, 13, 0x1E},  // 0000000011110
    {24, 1, 13, 0x1D},  // 0000000011101
    {25, 1, 13, 0x1C},  // 0000000011100
    {26, 1, 13, 0x1B},  // 0000000011011
    {27, 1, 16, 0x1F},  // 0000000000011111
    {28, 1, 16, 0x1E},  // 0000000000011110
    {29, 1, 16, 0x1D},  // 0000000000011101
    {30, 1, 16, 0x1C},  // 0000000000011100
    {31, 1, 16, 0x1B},  // 0000000000011011
};

// Indexed by the next 16 bits once they are known to be below 0x0400. A code shorter than 16 bits
// owns a run of entries, one for each value of the bits behind it; indices below 0x0010 are
// reached by no code and keep magnitude 0.
constexpr std::array<LongCodeEntry, 1024> BuildLongCodes() {
    std::array<LongCodeEntry, 1024> t{};
    for (const CoefficientCode& c : kCodes) {
        if (c.length <= 8) continue;
        // Run 0 level 7 is 0x0A in 10 bits: the shift is 6 and it fills entries 0x280 to 0x2BF.
        const int shift = 16 - c.length;
        // The entry starts with the level, whereas CoefficientCode starts with the run, so the two
        // values trade places in this initialiser.
        for (uint32_t i = 0; i < (1u << shift); ++i)
            t[(uint32_t(c.bits) << shift) | i] = {c.level, c.run, c.length};
    }
    return t;
}

// One decoded symbol: length counts the sign bit, and level already carries the sign. End of block
// has run and level 0.
struct Symbol {
    int length;  // 0: none fits
    int run, level;
    bool endOfBlock;
};

// The code at the top of `bits` (a window of `have` bits): a run/level code of
// at most 8 bits with its sign, or end of block.
constexpr Symbol ShortSymbolAt(uint32_t bits, int have) {
    if (have >= 2 && (bits >> (have - 2)) == kEndOfBlockBits) return {2, 0, 0, true};
    for (const CoefficientCode& c : kCodes) {
        const int len = c.length + 1;
        // The sign must fit too: an 8-bit code needs a 9-bit window, or it is left for a later
        // lookup.
        if (c.length > 8 || len > have) continue;
        // The whole shifted window is compared, so the caller must have cleared the bits above
        // `have`.
        if ((bits >> (have - c.length)) != c.bits) continue;
        const bool negative = (bits >> (have - len)) & 1;
        return {len, c.run, negative ? -int(c.level) : int(c.level), false};
    }
    return {0, 0, 0, false};
}

// Example: index 0x6D0 is 110 110 10 000, two codes of run 0 level 1 and an end of block. Its
// entry has length 8, both advances 1, both levels 1 and endOfBlock set; 0x6D1 to 0x6D7 differ in
// unread bits and hold the same.
constexpr std::array<PairCodeEntry, 1u << kPairIndexBits> BuildPairTable() {
    std::array<PairCodeEntry, 1u << kPairIndexBits> t{};
    const int n = kPairIndexBits;
    for (uint32_t i = 0; i < t.size(); ++i) {
        PairCodeEntry e{kPairSlow, 0, 0, 0, 0, 0, 0, 0};
        const Symbol first = ShortSymbolAt(i, n);
        if (first.length && first.endOfBlock) {
            e = {kPairEndOfBlock, 2, 0, 0, 0, 0, 1, 0};
        } else if (first.length) {
            e = {kPairCodes, uint8_t(first.length), uint8_t(first.run + 1), int8_t(first.level), 0, int8_t(first.level), 0, 0};
            const int rest = n - first.length;
            const uint32_t restBits = i & ((1u << rest) - 1);
            const Symbol second = ShortSymbolAt(restBits, rest);
            if (second.length && second.endOfBlock) {
                e.length = uint8_t(e.length + 2);
                e.endOfBlock = 1;
            } else if (second.length) {
                e.length = uint8_t(e.length + second.length);
                e.advance2 = uint8_t(second.run + 1);
                e.level2 = int8_t(second.level);
                const int rest2 = rest - second.length;
                // Nothing but an end of block is taken from the third place. A third run/level
                // code is not counted in length, so the next lookup starts on it.
                const Symbol third = ShortSymbolAt(restBits & ((1u << rest2) - 1), rest2);
                if (third.length && third.endOfBlock) {
                    e.length = uint8_t(e.length + 2);
                    e.endOfBlock = 1;
                }
            }
        }
        t[i] = e;
    }
    return t;
}

// (run, level) -> index into kCodes + 1, 0 when the pair has no code.
constexpr std::array<std::array<uint8_t, 41>, 32> BuildCodeIndex() {
    // Run 1 level 1 follows the forty run-0 codes at index 40, so it is stored as 41; the largest
    // value, 111, fits a byte.
    std::array<std::array<uint8_t, 41>, 32> t{};
    for (int i = 0; i < kCoefficientCodeCount; ++i) t[kCodes[i].run][kCodes[i].level] = uint8_t(i + 1);
    return t;
}
constexpr auto kCodeIndex = BuildCodeIndex();

}  // namespace

// Constant expressions, so the tables are ready before any dynamic initialisation that might use
// them.
constexpr std::array<CoefficientCode, kCoefficientCodeCount> kCoefficientCodes = std::to_array(kCodes);
constexpr std::array<LongCodeEntry, 1024> kLongCodes = BuildLongCodes();
constexpr std::array<PairCodeEntry, 1u << kPairIndexBits> kPairTable = BuildPairTable();

// The level is a magnitude: the caller has to emit the sign bit itself. The range test guards the
// index array, and pairs inside it without a code, such as run 31 level 2, still give nullptr.
const CoefficientCode* FindCoefficientCode(int run, int level) {
    if (run < 0 || run > 31 || level < 1 || level > 40) return nullptr;
    const uint8_t i = kCodeIndex[run][level];
    return i ? &kCoefficientCodes[i - 1] : nullptr;
}

}  // namespace quillo
