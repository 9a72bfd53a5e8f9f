// The integer inverse transform: accuracy against the exact inverse DCT, and
// every kernel bit for bit equal to the plain one.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <array>
#include <random>

#include "codec/InverseTransform.h"

namespace quillo {
namespace {

// The inverse DCT of ISO/IEC 11172-2 in double precision, not clamped.
void ExactInverse(const int16_t* in, double* out) {
    const double pi = 3.14159265358979323846;
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
            double s = 0;
            for (int v = 0; v < 8; ++v)
                for (int u = 0; u < 8; ++u) {
                    const double cu = u ? 1 : std::sqrt(0.5), cv = v ? 1 : std::sqrt(0.5);
                    s += cu * cv * in[8 * v + u] * std::cos((2 * x + 1) * u * pi / 16) *
                         std::cos((2 * y + 1) * v * pi / 16);
                }
            out[8 * y + x] = s / 4;
        }
}

// Coefficient blocks like the decoder makes: DC a multiple of 8 up to 2040,
// a few AC values within the saturation range, more of them at low frequencies.
void RandomCodedBlock(std::mt19937& rng, int16_t* block, int acCount, int acRange) {
    std::memset(block, 0, 64 * sizeof *block);
    block[0] = int16_t(8 * (rng() % 256));
    std::uniform_int_distribution<int> level(-acRange, acRange);
    for (int i = 0; i < acCount; ++i) {
        const int u = int(rng() % 8), v = int(rng() % 8);
        if (u + v == 0) continue;
        block[8 * v + u] = int16_t(level(rng));
    }
}

TEST(InverseTransform, WithinOneOfTheExactInverseDct) {
    std::mt19937 rng(11172);
    int worst = 0;
    int tried = 0;
    for (int n = 0; n < 20000; ++n) {
        int16_t block[64];
        // Sparse blocks with large coefficients, and dense ones with small.
        if (n % 4 == 3) RandomCodedBlock(rng, block, 200, 24);
        else RandomCodedBlock(rng, block, 1 + n % 12, n % 3 == 0 ? 1000 : 120);
        double exact[64];
        ExactInverse(block, exact);
        bool inRange = true;
        for (double e : exact) inRange = inRange && e >= -0.5 && e <= 255.5;
        if (!inRange) continue;  // clamping hides the error there
        ++tried;
        InverseTransform(block);
        for (int i = 0; i < 64; ++i) {
            const int err = std::abs(block[i] - int(std::lround(exact[i])));
            worst = std::max(worst, err);
            ASSERT_LE(err, 1) << "sample " << i << " of block " << n;
        }
    }
    EXPECT_GT(tried, 5000);
    RecordProperty("worst", worst);
}

TEST(InverseTransform, DcOnlyShortcutMatchesTheFullTransform) {
    for (int dc = -32768; dc <= 32767; dc += (dc > -4000 && dc < 4000) ? 1 : 97) {
        int16_t block[64] = {};
        block[0] = int16_t(dc);
        InverseTransform(block);
        for (int i = 0; i < 64; ++i) ASSERT_EQ(block[i], DcOnlySample(int16_t(dc))) << dc;
    }
}

TEST(InverseTransform, SamplesAreClampedToBytes) {
    int16_t bright[64] = {};
    bright[0] = 2047 * 8 > 32767 ? 32767 : 2047 * 8;
    InverseTransform(bright);
    for (int16_t s : bright) EXPECT_EQ(s, 255);
    int16_t dark[64] = {};
    dark[0] = -2048;
    InverseTransform(dark);
    for (int16_t s : dark) EXPECT_EQ(s, 0);
}

class TransformKernelTest : public testing::TestWithParam<TransformKernel> {};

// Inputs over the whole 16-bit range, where the 32-bit sums wrap and the
// 16-bit stores saturate: the kernels must still agree with the plain code.
TEST_P(TransformKernelTest, EqualsScalarOnRandomAndExtremeInputs) {
    const TransformKernels* kernel = TransformKernelsFor(GetParam());
    if (!kernel) GTEST_SKIP() << TransformKernelName(GetParam()) << " not available here";
    const TransformKernels* scalar = TransformKernelsFor(TransformKernel::kScalar);
    ASSERT_NE(scalar, nullptr);
    std::mt19937 rng(1180);
    const int16_t extremes[] = {-32768, 32767, -32767, 0, 1, -1, 2047, -2048, 16384, -16384};
    for (int n = 0; n < 60000; ++n) {
        alignas(16) int16_t block[64];
        const int mode = n % 8;
        for (int i = 0; i < 64; ++i) {
            switch (mode) {
            case 0: block[i] = int16_t(rng()); break;                                        // anything
            case 1: block[i] = extremes[rng() % 10]; break;                                  // extremes only
            case 2: block[i] = int16_t(int(rng() % 4096) - 2048); break;                     // decoder range
            case 3: block[i] = (rng() % 8) ? 0 : int16_t(int(rng() % 4096) - 2048); break;   // sparse
            case 4: block[i] = (rng() & 1) ? 32767 : -32768; break;                          // rails
            case 5:                                                                          // top-left 4x4 only
                block[i] = (i % 8 < 4 && i / 8 < 4) ? int16_t(rng() % 3 ? int(rng() % 4096) - 2048 : int(rng())) : 0;
                break;
            case 6:  // 4x4 and one coefficient just outside it
                block[i] = (i % 8 < 4 && i / 8 < 4) ? int16_t(int(rng() % 4096) - 2048) : 0;
                if (i == 63) block[std::array{4, 32, 36, 7, 56, 63}[rng() % 6]] = int16_t(1 + rng() % 5);
                break;
            default: block[i] = int16_t((i + n) % 2 ? n * 7 : -n * 13); break;               // patterns
            }
        }
        if (n < 4) std::fill(block, block + 64, int16_t(n & 1 ? 32767 : -32768));

        alignas(16) int16_t a[64], b[64];
        std::memcpy(a, block, sizeof a);
        std::memcpy(b, block, sizeof b);
        scalar->inverse(a);
        kernel->inverse(b);
        ASSERT_EQ(std::memcmp(a, b, sizeof a), 0) << "in-place kernel, input " << n;

        // The put form takes the transposed layout and writes into a strided picture.
        alignas(16) int16_t transposed[64];
        for (int v = 0; v < 8; ++v)
            for (int h = 0; h < 8; ++h) transposed[8 * h + v] = block[8 * v + h];
        uint8_t pa[8 * 24], pb[8 * 24];
        std::memset(pa, 0xAB, sizeof pa);
        std::memset(pb, 0xAB, sizeof pb);
        alignas(16) int16_t ta[64], tb[64];
        std::memcpy(ta, transposed, sizeof ta);
        std::memcpy(tb, transposed, sizeof tb);
        scalar->inversePut(ta, pa + 4, 24);
        kernel->inversePut(tb, pb + 4, 24);
        for (int i = 0; i < 64; ++i) ASSERT_EQ(tb[i], 0) << "coefficients left behind, input " << n;
        ASSERT_EQ(std::memcmp(pa, pb, sizeof pa), 0) << "put kernel, input " << n;
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x) ASSERT_EQ(pa[4 + 24 * y + x], a[8 * y + x]);
        for (int y = 0; y < 8; ++y) {
            ASSERT_EQ(pa[24 * y + 3], 0xAB);   // nothing written beside the block
            ASSERT_EQ(pa[24 * y + 12], 0xAB);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Kernels, TransformKernelTest,
                         testing::Values(TransformKernel::kScalar, TransformKernel::kSse2, TransformKernel::kAvx2),
                         [](const testing::TestParamInfo<TransformKernel>& info) {
                             return std::string(TransformKernelName(info.param));
                         });

TEST(InverseTransform, ActiveKernelIsTheBestAvailable) {
    const TransformKernel active = ActiveTransformKernel();
    EXPECT_NE(TransformKernelsFor(active), nullptr);
    EXPECT_EQ(&ActiveTransformKernels(), TransformKernelsFor(active));
#if defined(__x86_64__)
    EXPECT_EQ(active, __builtin_cpu_supports("avx2") ? TransformKernel::kAvx2 : TransformKernel::kSse2);
#endif
}

}  // namespace
}  // namespace quillo
