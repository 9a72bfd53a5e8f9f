#include <gtest/gtest.h>

#include <cstring>
#include <utility>
#include <vector>

#include "stream/StreamBlock.h"

using namespace quillo;

TEST(HeaderCheck, KnownValues) {
    const uint8_t zeros[7] = {};
    EXPECT_EQ(HeaderCheck(zeros, 7), 0x0C);
    const uint8_t word1[7] = {0, 0, 0, 0, 0, 1, 0};
    EXPECT_EQ(HeaderCheck(word1, 7), 0x1E);
    EXPECT_EQ(HeaderCheck(reinterpret_cast<const uint8_t*>("abc"), 3), 0x59);
}

TEST(BlockHeader, BuildAndParseBothWordOrders) {
    uint8_t block[8];
    BuildBlockHeader(block, 0x4CA2FF10u, 0x0101, 0x85, true);
    EXPECT_EQ(block[4], 0x01);
    // The last byte holds the check over the seven before it, so it has to be computed after they
    // are filled in.
    EXPECT_EQ(block[7], HeaderCheck(block, 7));
    BlockHeader h = ParseBlockHeader(block, true);
    EXPECT_EQ(h.time, 0x4CA2FF10u);
    EXPECT_EQ(h.word, 0x0101);
    EXPECT_EQ(h.spacing, 0x05);  // bit 7 ignored

    // 0x0101 reads the same either way; 0x0100 tells the orders apart, since false stores the low
    // byte first.
    BuildBlockHeader(block, 7, 0x0100, 3, false);
    EXPECT_EQ(block[4], 0x00);
    EXPECT_EQ(block[5], 0x01);
    EXPECT_EQ(ParseBlockHeader(block, false).word, 0x0100);
    EXPECT_EQ(ParseBlockHeader(block, true).word, 0x0001);
}

TEST(SwapBytePairs, ExchangesEachPair) {
    uint8_t b[6] = {1, 2, 3, 4, 5, 6};
    // The length counts bytes, not pairs.
    SwapBytePairs(b, 6);
    const uint8_t want[6] = {2, 1, 4, 3, 6, 5};
    EXPECT_EQ(0, std::memcmp(b, want, 6));
}

TEST(SwapBytePairs, EveryLengthAndAlignmentAroundTheVectorSteps) {
    // The wide loops hand their tail to narrower ones: each length and start
    // must come out pair by pair, the bytes around untouched, an odd last byte kept.
    std::vector<uint8_t> base(300);
    for (size_t i = 0; i < base.size(); ++i) base[i] = static_cast<uint8_t>(i * 7 + 3);
    for (size_t start : {0, 1, 3}) {
        for (size_t len : {0, 1, 2, 7, 8, 15, 16, 17, 31, 32, 33, 63, 64, 65, 127, 128, 129, 255}) {
            std::vector<uint8_t> b = base;
            SwapBytePairs(b.data() + start, len);
            std::vector<uint8_t> want = base;
            for (size_t i = start; i + 1 < start + len; i += 2) std::swap(want[i], want[i + 1]);
            EXPECT_EQ(b, want) << "start " << start << " length " << len;
        }
    }
}

TEST(BlockTime, WallClockIsUtcPlusEight) {
    struct Case {
        uint32_t t;
        const char* want;
    } cases[] = {
        {0, "1970-01-01 08:00:00"},
        {57600, "1970-01-02 00:00:00"},
        {1285750800, "2010-09-29 17:00:00"},  // 2010-09-29 09:00:00 UTC
        {1285777805, "2010-09-30 00:30:05"},  // 2010-09-29 16:30:05 UTC
        {951825600, "2000-02-29 20:00:00"},   // leap day
        {0x7FFFFFFFu, "2038-01-19 11:14:07"},
    };
    for (const Case& c : cases) {
        SystemTime st;
        ASSERT_TRUE(BlockTimeToSystemTime(c.t, st)) << c.t;
        EXPECT_EQ(FormatTime(st), c.want) << c.t;
        // The weekday is not worked out: 1970-01-01 was a Thursday, yet 0 is expected.
        EXPECT_EQ(st.dayOfWeek, 0);
        EXPECT_EQ(st.milliseconds, 0);
        EXPECT_EQ(SystemTimeToBlockTime(st), c.t);
    }
    SystemTime st;
    // 0x7FFFFFFF is the last time accepted; values with the top bit set are refused.
    EXPECT_FALSE(BlockTimeToSystemTime(0x80000000u, st));
    EXPECT_FALSE(BlockTimeToSystemTime(0xFFFFFFFFu, st));
}

TEST(SystemTime, Validity) {
    // The third field is the weekday, so the day of the month comes fourth.
    SystemTime t{2010, 9, 0, 29, 17, 0, 0, 0};
    EXPECT_TRUE(IsValidTime(t));
    SystemTime bad = t;
    bad.year = 0;
    EXPECT_FALSE(IsValidTime(bad));
    bad = t;
    bad.month = 13;
    EXPECT_FALSE(IsValidTime(bad));
    bad = t;
    bad.hour = 24;
    EXPECT_FALSE(IsValidTime(bad));
    bad = t;
    bad.second = 60;
    EXPECT_FALSE(IsValidTime(bad));
}
