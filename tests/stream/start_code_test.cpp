#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "stream/StartCode.h"

using namespace quillo;

namespace {

// Every kernel the processor offers must answer as the plain one does, on
// content dense in the near misses that matter: 00 00 01 before a byte that is
// not a frame kind, kinds after 00 01 or 01, codes at both ends of the range.
TEST(StartCode, EveryKernelAgreesWithThePlainSearch) {
    const StartCodeFinder plain = StartCodeFinderFor(StartCodeKernel::kScalar);
    ASSERT_NE(plain, nullptr);
    std::mt19937 rng(7);
    const uint8_t alphabet[] = {0x00, 0x01, 0xF7, 0xF8, 0xF9, 0xFA, 0xFD, 0xFE, 0x80};
    std::vector<uint8_t> buf(4096);
    for (StartCodeKernel kernel : {StartCodeKernel::kSse2, StartCodeKernel::kAvx2}) {
        const StartCodeFinder fast = StartCodeFinderFor(kernel);
        if (!fast) continue;
        SCOPED_TRACE(static_cast<int>(kernel));
        for (int round = 0; round < 3000; ++round) {
            const int density = round % 4;  // 0: mostly plain bytes, 3: mostly the alphabet
            for (auto& b : buf) {
                b = (static_cast<int>(rng() % 4) < density) ? alphabet[rng() % sizeof alphabet]
                                                             : static_cast<uint8_t>(rng());
            }
            const size_t from = 3 + rng() % 64;
            const size_t end = buf.size() - rng() % 64;
            // Plant one code at a random place, often near either end.
            const size_t m = round % 3 == 0 ? end - 1 - rng() % 3 : round % 3 == 1 ? from + rng() % 3 : from + rng() % (end - from);
            if (m >= from && m < end) {
                buf[m - 3] = 0;
                buf[m - 2] = 0;
                buf[m - 1] = 1;
                buf[m] = static_cast<uint8_t>(0xF8 + rng() % 6);
            }
            ASSERT_EQ(fast(buf.data(), from, end), plain(buf.data(), from, end)) << "round " << round;
        }
    }
}

TEST(StartCode, FindsTheFirstCodeAndNothingPastTheEnd) {
    std::vector<uint8_t> b(200, 0x55);
    const auto put = [&](size_t m, uint8_t kind) {
        b[m - 3] = 0;
        b[m - 2] = 0;
        b[m - 1] = 1;
        b[m] = kind;
    };
    put(150, 0xF9);
    put(100, 0xFE);  // not a frame kind
    put(60, 0xFD);
    for (StartCodeKernel kernel : {StartCodeKernel::kScalar, StartCodeKernel::kSse2, StartCodeKernel::kAvx2}) {
        const StartCodeFinder find = StartCodeFinderFor(kernel);
        if (!find) continue;
        SCOPED_TRACE(static_cast<int>(kernel));
        EXPECT_EQ(find(b.data(), 3, b.size()), 60u);
        EXPECT_EQ(find(b.data(), 61, b.size()), 150u);
        EXPECT_EQ(find(b.data(), 61, 150), 150u);  // the kind byte at end is outside
        EXPECT_EQ(find(b.data(), 60, 61), 60u);
        EXPECT_EQ(find(b.data(), 151, b.size()), b.size());
    }
}

}  // namespace
