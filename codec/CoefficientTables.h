#pragma once
// Coefficient coding shared by the decoder and the encoder: the zigzag scan,
// the intra weighting matrix and the DCT-coefficient codes of ISO/IEC 11172-2
// (dct_coeff_next, Tables B.5c-B.5g), with lookup tables for decoding.
#include <array>
#include <cstdint>

namespace quillo {

// Scan position -> raster index (8 * vertical frequency + horizontal frequency).
extern const uint8_t kZigzag[64];
// Scan position -> index in the transposed layout (8 * horizontal + vertical),
// the order in which the decoder hands coefficients to the transform.
extern const uint8_t kZigzagTransposed[64];
// Default intra quantiser matrix, raster order.
extern const uint8_t kIntraMatrix[64];

// One variable-length code: the bits (right-aligned) and their count, without
// the sign bit that follows every coefficient code.
struct CoefficientCode {
    uint8_t run;
    uint8_t level;
    uint8_t length;
    uint16_t bits;
};
// The 111 run/level codes of the table (run 0 level 1 is "11").
constexpr int kCoefficientCodeCount = 111;
extern const std::array<CoefficientCode, kCoefficientCodeCount> kCoefficientCodes;

constexpr uint32_t kEndOfBlockBits = 0x2;   // "10"
constexpr int kEndOfBlockLength = 2;
constexpr uint32_t kEscapeBits = 0x1;       // "000001"
constexpr int kEscapeLength = 6;

// Encoder side: the code for (run, level) with level 1..40, or nullptr when the
// pair has no code of its own and must be escaped.
const CoefficientCode* FindCoefficientCode(int run, int level);

// Decoder side, looked at through the next bits of the stream:
//  - kPairTable (below) resolves every code of at most 8 bits and end of block;
//  - what is left with the top six of 16 bits v not all zero is the escape
//    000001 (v >= 0x0400);
//  - 0x0010 <= v < 0x0400: kLongCodes[v], a code of 10..16 bits; its sign is
//    the bit after it;
//  - v < 0x0010: no valid code begins there.
struct LongCodeEntry {
    uint8_t magnitude;  // 0: invalid
    uint8_t run;
    uint8_t length;     // without the sign bit
};
extern const std::array<LongCodeEntry, 1024> kLongCodes;

// The fast path: the next 11 bits resolve up to two short codes (signs
// included) and an end of block behind them. What they cannot resolve (an
// escape, a long code, no code at all) is kPairSlow, handled as above. For one code, advance2 is 0 and level2 repeats level1, so
// a decoder may store both without a branch.
constexpr int kPairIndexBits = 11;
enum : uint8_t { kPairCodes = 0, kPairEndOfBlock = 1, kPairSlow = 2 };
struct PairCodeEntry {
    uint8_t kind;
    uint8_t length;      // bits of everything resolved, end of block included
    uint8_t advance1;    // run + 1 of the first code
    int8_t level1;
    uint8_t advance2;    // run + 1 of the second code, 0 when there is none
    int8_t level2;
    uint8_t endOfBlock;  // an end of block follows
    uint8_t unused;
};
extern const std::array<PairCodeEntry, 1u << kPairIndexBits> kPairTable;

}  // namespace quillo
