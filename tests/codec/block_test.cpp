// The block layer: coefficient codes, escapes, dequantisation and saturation.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <set>

#include "codec/BitReader.h"
#include "codec/BlockDecoder.h"
#include "codec/CodecFixtures.h"
#include "codec/CoefficientTables.h"
#include "codec/InverseTransform.h"

namespace quillo {
namespace {

using test::BitBuilder;

// What one DecodeBlock call reports: its return value, the coefficients in raster order, the scan
// position of the last one, and how many bits it read.
struct Decoded {
    bool result;
    int16_t block[64];
    int last;
    uint64_t bitsUsed;
};

// Value-initialising the result zeroes the block, so the tests can check that uncoded positions
// stay 0. The reader gets exactly the built bytes, zero-padded to a byte boundary; anything read
// after them is beyond the end of the data.
Decoded Decode(const BitBuilder& bits, int quantiser) {
    Decoded d{};
    const std::vector<uint8_t> bytes = bits.Bytes();
    BitReader reader(bytes.data(), bytes.size());
    d.result = DecodeBlock(reader, BlockQuantiser(quantiser), kZigzag, d.block, d.last);
    d.bitsUsed = reader.BitPosition();
    return d;
}

TEST(CoefficientTables, ZigzagIsAPermutationAndTransposedTableMatches) {
    // The set drops duplicates, so a size of 64 means no raster position occurs twice.
    std::set<int> seen(kZigzag, kZigzag + 64);
    EXPECT_EQ(seen.size(), 64u);
    const int start[] = {0, 1, 8, 16, 9, 2};
    for (int p = 0; p < 6; ++p) EXPECT_EQ(kZigzag[p], start[p]);
    EXPECT_EQ(kZigzag[63], 63);
    // Transposing swaps row and column: scan position 1 is raster 1 (row 0, column 1) and becomes
    // 1 * 8 + 0 = 8.
    for (int p = 0; p < 64; ++p) EXPECT_EQ(kZigzagTransposed[p], (kZigzag[p] % 8) * 8 + kZigzag[p] / 8);
    EXPECT_EQ(kIntraMatrix[1], 16);
    EXPECT_EQ(kIntraMatrix[63], 83);
}

// The decoder takes whatever the pair table leaves with a non-zero top six
// bits for an escape, so the table must resolve everything else there.
TEST(CoefficientTables, PairTableLeavesOnlyEscapesAndLongCodes) {
    constexpr int n = kPairIndexBits;
    for (uint32_t i = 0; i < kPairTable.size(); ++i) {
        // An index holds the next n bits of the stream, so this shift leaves the first six of
        // them.
        const uint32_t top6 = i >> (n - 6);
        if (top6 == 0 || top6 == kEscapeBits) EXPECT_EQ(kPairTable[i].kind, kPairSlow) << i;
        else EXPECT_NE(kPairTable[i].kind, kPairSlow) << i;
    }
    // A 16-bit window with six leading zeros is below 0x400, and one with twelve is below 0x10,
    // which is no code. Everything between must therefore resolve to a level.
    for (int v = 0x10; v < 0x400; ++v) EXPECT_NE(kLongCodes[v].magnitude, 0) << v;
}

// Every run/level code of the table decodes to its run and level, with both signs.
TEST(DecodeBlock, EveryTableCodeDecodes) {
    for (const CoefficientCode& c : kCoefficientCodes) {
        // Comparing addresses rather than contents also shows that no run/level pair is listed
        // twice, since the lookup could return only one of the two entries.
        EXPECT_EQ(FindCoefficientCode(c.run, c.level), &c);
        for (int sign = 0; sign < 2; ++sign) {
            SCOPED_TRACE(testing::Message() << "run " << int(c.run) << " level " << int(c.level) << " sign " << sign);
            BitBuilder b;
            b.Put(0x40, 8).Put(c.bits, c.length).Put(uint32_t(sign), 1).Put("10");
            const Decoded d = Decode(b, 1);
            ASSERT_TRUE(d.result);
            // 8 bits of DC, the code, its sign bit and the 2-bit end of block: the decoder must
            // not consume more, or the next block would start in the wrong place.
            EXPECT_EQ(d.bitsUsed, 8u + c.length + 1 + 2);
            // DC holds scan position 0, so a run of 0 lands on position 1.
            EXPECT_EQ(d.last, c.run + 1);
            const int raster = kZigzag[c.run + 1];
            const int value = (c.level * kIntraMatrix[raster]) >> 2;
            // The shift applies to the magnitude and the sign comes afterwards. With a product of
            // 83 this gives 20 and -20, whereas shifting -83 would round down to -21.
            EXPECT_EQ(d.block[raster], sign ? -value : value);
            EXPECT_EQ(d.block[0], 8 * 0x40);
        }
    }
    // Pairs without a code of their own give a null pointer; a stream has to carry them as
    // escapes.
    EXPECT_EQ(FindCoefficientCode(0, 41), nullptr);
    EXPECT_EQ(FindCoefficientCode(2, 6), nullptr);
    EXPECT_EQ(FindCoefficientCode(32, 1), nullptr);
}

TEST(DecodeBlock, DcOnlyBlocksGiveFlatSamples) {
    struct {
        uint8_t dc;
        int sample;
    } const cases[] = {{0x80, 128}, {0xFF, 255}, {0x00, 0}, {0x01, 1}, {0x10, 16}};
    // A lone DC of 8 * dc comes out of the transform as dc in all 64 samples, for example 0xFF:
    // 2040, then 255. The DcOnlySample shortcut has to agree with the full transform.
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.dc));
        Decoded d = Decode(BitBuilder().DcBlock(c.dc), 5);
        ASSERT_TRUE(d.result);
        EXPECT_EQ(d.block[0], 8 * c.dc);
        EXPECT_EQ(d.last, 0);
        // The transform works in place and replaces the coefficients with samples, so the checks
        // on d.block[0] have to come first.
        InverseTransform(d.block);
        for (int i = 0; i < 64; ++i) ASSERT_EQ(d.block[i], c.sample) << i;
        EXPECT_EQ(DcOnlySample(int16_t(8 * c.dc)), c.sample);
    }
}

TEST(DecodeBlock, DequantisesWithMatrixAndQuantiser) {
    // Run 0 level 1 ("11" + sign 0) at scan position 1 with Q = 1: (1 * 16 * 1) >> 2.
    Decoded d = Decode(BitBuilder().Put(0x80, 8).Put("110").Put("10"), 1);
    ASSERT_TRUE(d.result);
    EXPECT_EQ(d.block[1], 4);
    for (int i = 2; i < 64; ++i) EXPECT_EQ(d.block[i], 0);
    // Run 1 level 1 negative ("011" + 1) at Q = 7: scan position 2 = raster 8, W 16.
    d = Decode(BitBuilder().Put(0x80, 8).Put("0111").Put("10"), 7);
    ASSERT_TRUE(d.result);
    // 112 >> 2 is 28, negated to -28. The run of 1 skips scan position 1, which is why raster 1 is
    // still 0 below.
    EXPECT_EQ(d.block[8], -((16 * 7) >> 2));
    EXPECT_EQ(d.block[1], 0);
}

// Escape: 000001, run (6 bits), level in 8 or 16 bits.
TEST(DecodeBlock, EscapedLevels) {
    // One byte covers 1 to 127 and, as two's complement, -127 to -1. A first byte of 0 means the
    // second is the level itself (128 to 255); a first byte of 128 means the level is the second
    // minus 256, so 128, 128 is -128 and 128, 0 is -256.
    struct {
        const char* level;
        int value;
    } const cases[] = {
        {"00000001", 1},   {"01111111", 127},  {"00000000 10000000", 128}, {"00000000 11111111", 255},
        {"11111111", -1},  {"10000001", -127}, {"10000000 10000000", -128}, {"10000000 00000001", -255},
        {"10000000 00000000", -256},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.level);
        // Run 0: scan position 1, raster 1, W 16; Q 1 gives 4 * level.
        const Decoded d = Decode(BitBuilder().Put(0x80, 8).Put("000001 000000").Put(c.level).Put("10"), 1);
        ASSERT_TRUE(d.result);
        // The largest magnitude here gives 4 * 256 = 1024, well inside the saturation limits, so
        // only the level parsing is being tested.
        EXPECT_EQ(d.block[1], 4 * c.value);
    }
}

TEST(DecodeBlock, SaturatesTo2047AndMinus2048) {
    // The limits are crossed between levels 98 and 99 at Q 1: 98 * 83 >> 2 is 2033 and stays, 99 *
    // 83 >> 2 is 2054 and is clamped. At Q 14 level 255 reaches 74077, more than an int16_t holds,
    // so clamping must happen before the value is narrowed.
    struct {
        const char* what;
        const char* level;
        int quantiser;
        int expected;  // at raster 63 (W = 83)
    } const cases[] = {
        {"255 at Q 14", "00000000 11111111", 14, 2047},
        {"-255 at Q 14", "10000000 00000001", 14, -2048},
        {"-256 at Q 14", "10000000 00000000", 14, -2048},
        {"98 at Q 1 stays", "01100010", 1, (98 * 83) >> 2},
        {"-98 at Q 1 stays", "10011110", 1, -((98 * 83) >> 2)},
        {"99 at Q 1 saturates", "01100011", 1, 2047},
        {"-99 at Q 1 saturates", "10011101", 1, -2048},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Run 62 carries the scan position from 0 to 63.
        const Decoded d = Decode(BitBuilder().Put(0x80, 8).Put("000001 111110").Put(c.level).Put("10"), c.quantiser);
        ASSERT_TRUE(d.result);
        EXPECT_EQ(d.block[63], c.expected);
        EXPECT_EQ(d.last, 63);
    }
}

TEST(DecodeBlock, Failures) {
    // The next free position after DC is 1, so an escape run of 63 reaches 64 and fails while 62
    // reaches 63. In the last case the zeros read past the end look like twelve leading zero bits,
    // so truncated data ends in failure.
    struct {
        const char* what;
        BitBuilder bits;
        bool result;
    } cases[] = {
        {"escape run to position 64", BitBuilder().Put(0x80, 8).Put("000001 111111 00000001").Put("10"), false},
        {"escape run to position 63", BitBuilder().Put(0x80, 8).Put("000001 111110 00000001").Put("10"), true},
        {"twelve leading zero bits", BitBuilder().Put(0x80, 8).Put("0000 0000 0000 1111").Put("10"), false},
        {"eleven leading zero bits are a code", BitBuilder().Put(0x80, 8).Put("0000 0000 0001 1111 0").Put("10"), true},
        {"past the end of the data reads zeros", BitBuilder().Put(0x80, 8), false},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Decode(c.bits, 3).result, c.result);
    }
}

TEST(DecodeBlock, SixtyThreeCoefficientsFillTheBlockASixtyFourthFails) {
    BitBuilder full;
    full.Put(0x80, 8);
    for (int i = 0; i < 63; ++i) full.Put("110");
    // The copy gets the end of block; the original stays open so that a 64th code can be appended
    // below.
    BitBuilder ended = full;
    ended.Put("10");
    Decoded d = Decode(ended, 1);
    ASSERT_TRUE(d.result);
    for (int i = 1; i < 64; ++i) EXPECT_EQ(d.block[i], (kIntraMatrix[i] * 1) >> 2) << i;
    full.Put("110").Put("10");
    EXPECT_FALSE(Decode(full, 1).result);
}

TEST(BitReader, ReadsMsbFirstAndZerosPastTheEnd) {
    const uint8_t bytes[] = {0xA5, 0x0F, 0x80};
    BitReader r(bytes, sizeof bytes);
    EXPECT_EQ(r.Peek(4), 0xAu);
    EXPECT_EQ(r.Read(3), 5u);
    // Bits 3 to 11 span the first two bytes: 0 0101 from 0xA5, then 0000 from 0x0F.
    EXPECT_EQ(r.Read(9), 0x050u);
    r.AlignToByte();  // already aligned after 12 bits? no: 12 -> 16
    EXPECT_EQ(r.BitPosition(), 16u);
    EXPECT_EQ(r.Peek(16), 0x8000u);
    EXPECT_EQ(r.Read(1), 1u);
    // Only 7 of these 32 bits are still in the data; the rest lie past the end and read as 0.
    EXPECT_EQ(r.Read(32), 0u);
    EXPECT_TRUE(r.PastEnd());
    r.AlignToByte();
    EXPECT_EQ(r.Peek(28), 0u);
    // Starting at a byte offset; an empty reader gives zeros.
    BitReader s(bytes, sizeof bytes, 1);
    EXPECT_EQ(s.Read(8), 0x0Fu);
    // With a null pointer the stated size of 100 must not lead to a read.
    BitReader none(nullptr, 100);
    EXPECT_EQ(none.Peek(24), 0u);
}

}  // namespace
}  // namespace quillo

namespace quillo {
namespace {

// The block rules read literally, with a linear search of the code list and
// none of the decoder's lookup tables or bit cache.
bool ReferenceDecodeBlock(BitReader& r, int quantiser, int16_t* block) {
    // The caller must pass a zeroed block, because only the DC and the coded coefficients are
    // written. From here on p is the next free scan position.
    block[0] = int16_t(8 * r.Read(8));
    int p = 1;
    for (;;) {
        // Twelve leading zeros match no code. This test also stops the loop once the reader runs
        // off the data and returns only zeros.
        if (r.Peek(16) < 0x0010) return false;
        if (r.Peek(2) == kEndOfBlockBits) {
            r.Skip(2);
            return true;
        }
        int run = -1, magnitude = 0;
        bool negative = false;
        if (r.Peek(6) == kEscapeBits) {
            r.Skip(6);
            run = int(r.Read(6));
            const int v = int(r.Read(8));
            int level = v == 0 ? int(r.Read(8)) : v == 128 ? int(r.Read(8)) - 256 : v > 128 ? v - 256 : v;
            negative = level < 0;
            magnitude = negative ? -level : level;
        } else {
            for (const CoefficientCode& c : kCoefficientCodes)
                if (r.Peek(c.length) == c.bits) {
                    r.Skip(c.length);
                    run = c.run;
                    magnitude = c.level;
                    negative = r.Read(1) == 1;
                    break;
                }
            // No code has a negative run, so -1 still standing means that nothing in the list
            // matched.
            if (run < 0) return false;
        }
        p += run;
        // Must come before the kZigzag lookup, as an escape can add up to 63. After position 63 is
        // filled p is 64, so only an end of block is accepted.
        if (p >= 64) return false;
        const int c = kZigzag[p];
        const int value = (magnitude * kIntraMatrix[c] * quantiser) >> 2;
        // The range is asymmetric: a magnitude of 2048 is kept when negative but becomes 2047 when
        // positive.
        block[c] = int16_t(!negative ? (value > 2047 ? 2047 : value) : (value > 2048 ? -2048 : -value));
        ++p;
    }
}

// Random blocks made of real codes, escapes, damage and early ends, in a
// buffer that is large (the unchecked fast path) or ends right after the data
// (the bounded path): the decoder must agree with the literal reading on the
// result, every coefficient and the bits used.
TEST(DecodeBlock, AgreesWithALiteralReadingOfTheRules) {
    // The fixed seed lets a failing block number be reproduced by running the test again.
    std::mt19937 rng(2024);
    for (int n = 0; n < 40000; ++n) {
        BitBuilder b;
        b.Put(rng() & 0xFF, 8);
        const int codes = int(rng() % 40);
        for (int i = 0; i < codes; ++i) {
            // Of 16 kinds, 11 are table codes (7 of them drawn from the first twelve entries), 3
            // are escapes and 2 are damage.
            const int kind = int(rng() % 16);
            if (kind < 11) {
                const CoefficientCode& c = kCoefficientCodes[kind < 7 ? rng() % 12 : rng() % kCoefficientCodeCount];
                b.Put(c.bits, c.length).Put(rng() & 1, 1);
            } else if (kind < 14) {
                // Runs stay below 8 except in every seventh block; long runs would soon pass
                // position 63 and leave few blocks that decode.
                b.Put(kEscapeBits, kEscapeLength).Put(rng() % (n % 7 == 0 ? 64 : 8), 6);
                // Levels span -256 to 255. A drawn 0 falls through to the last branch and is
                // written as 128, 0, which reads back as -256.
                const int level = int(rng() % 512) - 256;
                if (level >= 1 && level <= 127) b.Put(uint32_t(level), 8);
                else if (level >= 128) b.Put(0, 8).Put(uint32_t(level), 8);
                else if (level >= -127 && level != 0) b.Put(uint32_t(level + 256), 8);
                else b.Put(128, 8).Put(uint32_t(level + 256), 8);
            } else {
                b.Put(rng(), int(1 + rng() % 20));  // damage
            }
        }
        // About one block in eight gets no end of block, so decoding runs on into the padding, the
        // filler or the end of the data.
        if (rng() % 8) b.Put("10");
        std::vector<uint8_t> bytes = b.Bytes();
        // Odd blocks get 300 filler bytes, even ones end right after the data, so both paths are
        // exercised.
        if (n % 2) bytes.resize(bytes.size() + 300, uint8_t(rng()));
        const int q = 1 + int(rng() % 14);

        int16_t expected[64] = {}, actual[64] = {};
        BitReader ref(bytes.data(), bytes.size());
        const bool want = ReferenceDecodeBlock(ref, q, expected);
        BitReader fast(bytes.data(), bytes.size());
        int last = -1;
        const bool got = DecodeBlock(fast, BlockQuantiser(q), kZigzag, actual, last);
        ASSERT_EQ(got, want) << "block " << n;
        // After a failure only the result has to match; coefficients and position are compared for
        // blocks that decode.
        if (want) {
            ASSERT_EQ(std::memcmp(expected, actual, sizeof expected), 0) << "block " << n;
            ASSERT_EQ(fast.BitPosition(), ref.BitPosition()) << "block " << n;
        }
    }
}

}  // namespace
}  // namespace quillo
