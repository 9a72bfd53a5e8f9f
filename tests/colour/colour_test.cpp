/*
 * Checks the conversions from planar YUV 4:2:0 to packed RGB, and the two line-doubling functions,
 * against worked values and against each other. Helpers build each picture as one buffer, the Y
 * plane followed by quarter-size U and V planes, which the tests pass to ConvertArrival,
 * ConvertRedraw or, for a chosen kernel, ConvertArrivalWith. Fixed colours pin down the
 * arithmetic, and the SIMD kernels are then held to the scalar output byte for byte. Several
 * output buffers start out filled with a marker byte, so that stray writes show. Kernels the
 * processor lacks are passed over, so coverage depends on the machine.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "codec/ColourConversion.h"

using namespace quillo;

namespace {

// A width x height picture filled with one colour.
std::vector<uint8_t> FlatPicture(int width, int height, uint8_t y, uint8_t u, uint8_t v) {
    const size_t luma = static_cast<size_t>(width) * height;
    // Each chroma plane holds a quarter of the luma count, so 8 x 2 takes 16 + 4 + 4 = 24 bytes.
    // Width and height must be even for the planes to fill the buffer exactly.
    std::vector<uint8_t> picture(luma * 3 / 2);
    std::memset(picture.data(), y, luma);
    std::memset(picture.data() + luma, u, luma / 4);
    std::memset(picture.data() + luma + luma / 4, v, luma / 4);
    return picture;
}

constexpr ConvertKernel kKernels[] = {ConvertKernel::kScalar, ConvertKernel::kSsse3, ConvertKernel::kAvx2};
constexpr ConvertKernel kSimdKernels[] = {ConvertKernel::kSsse3, ConvertKernel::kAvx2};

struct Rgb {
    int r, g, b;
    // EXPECT_EQ in the value tests compares whole colours through this.
    bool operator==(const Rgb&) const = default;
};

// Converts a flat 8 x 2 picture and reports its first pixel, which stands for the whole picture
// because every sample in a plane is equal.
Rgb ConvertOne(bool arrival, uint8_t y, uint8_t u, uint8_t v) {
    const auto picture = FlatPicture(8, 2, y, u, v);
    std::vector<uint8_t> out(8 * 2 * 3);
    const bool ok = arrival ? ConvertArrival(picture.data(), 8, 2, out.data(), kPixelRgb24, false)
                            : ConvertRedraw(picture.data(), 8, 2, out.data(), kPixelRgb24, false);
    // EXPECT rather than ASSERT, because a fatal assertion returns without a value and so can't be
    // used in a function that returns one. After a failure the caller still gets a colour from the
    // buffer.
    EXPECT_TRUE(ok);
    // RGB 24 is stored blue first, so the bytes are turned round to give r, g, b.
    return {out[2], out[1], out[0]};
}

std::vector<uint8_t> RandomPicture(int width, int height, std::mt19937& rng, bool extremes) {
    // Both ends of the byte range, and the neighbours of 16, 128 and 235, where clamping and sign
    // changes are most likely to differ between kernels.
    static const uint8_t kExtremes[] = {0, 1, 15, 16, 17, 127, 128, 129, 234, 235, 236, 254, 255};
    std::vector<uint8_t> picture(static_cast<size_t>(width) * height * 3 / 2);
    std::uniform_int_distribution<int> any(0, 255);
    // The bounds of the distribution are inclusive, so the top index is the element count less
    // one; sizeof gives that count because the elements are single bytes.
    std::uniform_int_distribution<int> pick(0, sizeof kExtremes - 1);
    for (auto& b : picture) b = static_cast<uint8_t>(extremes ? kExtremes[pick(rng)] : any(rng));
    return picture;
}

}  // namespace

TEST(ColourConversion, ArrivalValues) {
    struct Case {
        uint8_t y, u, v;
        Rgb rgb;
    };
    const Case cases[] = {
        {16, 128, 128, {0, 0, 0}},          // studio black
        {235, 128, 128, {255, 255, 255}},   // studio white reaches full scale
        {0, 128, 128, {0, 0, 0}},           // below black is black
        {128, 64, 192, {232, 102, 0}},      // each multiply-high rounds down on its own
        {255, 255, 255, {255, 125, 255}},   // clamped above
        {145, 54, 34, {0, 255, 0}},         // clamped below
        {81, 90, 240, {254, 0, 0}},
    };
    for (const Case& c : cases) {
        // The three inputs are cast to int so that a failure prints numbers and not characters.
        EXPECT_EQ(ConvertOne(true, c.y, c.u, c.v), c.rgb) << int(c.y) << "," << int(c.u) << "," << int(c.v);
    }
}

TEST(ColourConversion, RedrawValues) {
    struct Case {
        uint8_t y, u, v;
        Rgb rgb;
    };
    const Case cases[] = {
        {0, 128, 128, {0, 0, 0}},
        {0, 128, 0, {1, 91, 0}},  // a negative result shows as 1, not 0
        {255, 128, 128, {255, 255, 255}},
        {16, 128, 128, {16, 16, 16}},  // luma taken as full range
        {255, 0, 255, {255, 208, 28}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ConvertOne(false, c.y, c.u, c.v), c.rgb) << int(c.y) << "," << int(c.u) << "," << int(c.v);
    }
}

TEST(ColourConversion, PixelPacking) {
    struct Case {
        uint8_t y, u, v;
        int format;
        std::vector<uint8_t> bytes;  // the first pixel as stored
    };
    // For (232, 102, 0) RGB 555 keeps 29, 12 and 0, the top five bits of each: 29 << 10 | 12 << 5
    // = 0x7580, stored low byte first as 80 75. RGB 565 keeps six bits of green, 25, giving 29 <<
    // 11 | 25 << 5 = 0xEB20. BGR 565 swaps the ends: 25 << 5 | 29 = 0x033D.
    const Case cases[] = {
        {235, 128, 128, kPixelRgb555, {0xFF, 0x7F}},
        {235, 128, 128, kPixelRgb565, {0xFF, 0xFF}},
        {235, 128, 128, kPixelBgr565, {0xFF, 0xFF}},
        {235, 128, 128, kPixelRgb32, {0xFF, 0xFF, 0xFF, 0x00}},
        {81, 90, 240, kPixelRgb555, {0x00, 0x7C}},  // (254, 0, 0)
        {81, 90, 240, kPixelRgb565, {0x00, 0xF8}},
        {81, 90, 240, kPixelBgr565, {0x1F, 0x00}},
        {81, 90, 240, kPixelRgb24, {0x00, 0x00, 0xFE}},
        {128, 64, 192, kPixelRgb555, {0x80, 0x75}},  // (232, 102, 0)
        {128, 64, 192, kPixelRgb565, {0x20, 0xEB}},
        {128, 64, 192, kPixelBgr565, {0x3D, 0x03}},
        {128, 64, 192, kPixelRgb32, {0x00, 0x66, 0xE8, 0x00}},
    };
    for (const Case& c : cases) {
        const auto picture = FlatPicture(32, 2, c.y, c.u, c.v);
        for (const ConvertKernel kernel : kKernels) {
            if (!ConvertKernelAvailable(kernel)) continue;
            // Sized for the widest format, four bytes a pixel, plus one byte so that the marker
            // check below stays inside the buffer even for RGB 32.
            std::vector<uint8_t> out(32 * 2 * 4 + 1, 0xAA);
            ASSERT_TRUE(ConvertArrivalWith(kernel, picture.data(), 32, 2, out.data(), c.format, false));
            const std::vector<uint8_t> first(out.begin(), out.begin() + static_cast<long>(c.bytes.size()));
            EXPECT_EQ(first, c.bytes) << "format " << c.format << " kernel " << int(kernel);
            // Rows are packed without padding: exactly width * height pixels are written.
            const size_t written = static_cast<size_t>(32 * 2 * BytesPerPixel(c.format));
            EXPECT_EQ(out[written], 0xAA);
            // This works only while no expected pixel ends in 0xAA, since such a byte would look
            // unwritten. Keep that in mind when adding cases.
            EXPECT_NE(out[written - 1], 0xAA);
        }
    }
}

TEST(ColourConversion, BottomUpReversesRows) {
    std::mt19937 rng(7);
    const int width = 640, height = 224;
    const auto picture = RandomPicture(width, height, rng, false);
    for (const bool arrival : {true, false}) {
        // Walks the formats by numeric value, so kPixelRgb555 and kPixelRgb32 must stay the lowest
        // and highest of a run without gaps.
        for (int format = kPixelRgb555; format <= kPixelRgb32; ++format) {
            const size_t stride = static_cast<size_t>(width) * BytesPerPixel(format);
            std::vector<uint8_t> down(stride * height), up(stride * height);
            auto convert = arrival ? ConvertArrival : ConvertRedraw;
            ASSERT_TRUE(convert(picture.data(), width, height, down.data(), format, false));
            ASSERT_TRUE(convert(picture.data(), width, height, up.data(), format, true));
            for (int r = 0; r < height; ++r) {
                // Row 0 of one picture must equal row 223 of the other, and so on, with the bytes
                // inside each row in unchanged order.
                ASSERT_EQ(0, std::memcmp(up.data() + stride * r, down.data() + stride * (height - 1 - r), stride))
                    << "row " << r << " format " << format << (arrival ? " arrival" : " redraw");
            }
        }
    }
    // The first 1,920 bytes of a bottom-up RGB 24 picture are its last row.
    auto flat = FlatPicture(width, height, 16, 128, 128);
    // Only the last luma row becomes white; the chroma is neutral throughout. At 640 x 3 = 1,920
    // bytes a row, bytes 0 to 1919 of the output must be 255 and byte 1920 starts the black row
    // above it.
    std::memset(flat.data() + width * (height - 1), 235, width);
    std::vector<uint8_t> out(width * height * 3);
    ASSERT_TRUE(ConvertArrival(flat.data(), width, height, out.data(), kPixelRgb24, true));
    EXPECT_EQ(out[0], 255);
    EXPECT_EQ(out[1919], 255);
    EXPECT_EQ(out[1920], 0);
}

TEST(ColourConversion, RejectsBadArguments) {
    // Larger than any size in the cases, so a call that wrongly accepts its arguments fails the
    // expectation without running off either buffer.
    const auto picture = FlatPicture(648, 4, 100, 100, 100);
    std::vector<uint8_t> out(648 * 4 * 4, 0xAA);
    struct Case {
        bool arrival;
        int width, height, format;
    };
    const Case cases[] = {
        {true, 12, 2, kPixelRgb24},  // arrival needs a multiple of 8
        {true, 0, 2, kPixelRgb24},   {true, 8, 3, kPixelRgb24},  // odd height has no chroma row for the last line
        {true, 8, 0, kPixelRgb24},   {true, 8, 2, 0},            {true, 8, 2, 6},
        {false, 7, 2, kPixelRgb24},  {false, 8, 1, kPixelRgb24}, {false, 8, 2, 9},
    };
    for (const Case& c : cases) {
        auto convert = c.arrival ? ConvertArrival : ConvertRedraw;
        EXPECT_FALSE(convert(picture.data(), c.width, c.height, out.data(), c.format, false))
            << c.width << "x" << c.height << " format " << c.format;
    }
    EXPECT_FALSE(ConvertArrival(nullptr, 8, 2, out.data(), kPixelRgb24, false));
    EXPECT_FALSE(ConvertArrival(picture.data(), 8, 2, nullptr, kPixelRgb24, false));
    // A rejected call must leave the output alone. This has to come before the accepted redraw
    // call, which writes into the same buffer.
    for (const uint8_t b : out) ASSERT_EQ(b, 0xAA);
    // The redraw conversion takes any even width.
    EXPECT_TRUE(ConvertRedraw(picture.data(), 6, 2, out.data(), kPixelRgb24, false));
}

TEST(ColourConversion, SimdMatchesScalar) {
    int tested = 0;
    for (const ConvertKernel kernel : kSimdKernels) {
        if (!ConvertKernelAvailable(kernel)) continue;
        ++tested;
        SCOPED_TRACE(kernel == ConvertKernel::kAvx2 ? "AVX2" : "SSSE3");
        // Seeded afresh for each kernel, so both are tested on the same pictures whether or not
        // the other is available.
        std::mt19937 rng(20261218);
        struct Size {
            int width, height;
        };
        // Widths that are not multiples of 32 or 16 exercise the short rests of a row.
        const Size sizes[] = {{8, 2}, {24, 4}, {40, 6}, {48, 2}, {56, 2}, {320, 272}, {640, 224}, {640, 272}};
        for (const Size s : sizes) {
            for (const bool extremes : {false, true}) {
                const auto picture = RandomPicture(s.width, s.height, rng, extremes);
                for (int format = kPixelRgb555; format <= kPixelRgb32; ++format) {
                    for (const bool bottomUp : {false, true}) {
                        // One spare byte after the picture catches writes past its end.
                        const size_t size = static_cast<size_t>(s.width) * s.height * BytesPerPixel(format) + 1;
                        std::vector<uint8_t> scalar(size, 0x5A), simd(size, 0x5A);
                        ASSERT_TRUE(ConvertArrivalWith(ConvertKernel::kScalar, picture.data(), s.width, s.height,
                                                       scalar.data(), format, bottomUp));
                        ASSERT_TRUE(ConvertArrivalWith(kernel, picture.data(), s.width, s.height, simd.data(),
                                                       format, bottomUp));
                        ASSERT_EQ(scalar, simd) << s.width << "x" << s.height << " format " << format
                                                << (extremes ? " extremes" : " random") << (bottomUp ? " up" : "");
                        // Comparing the two buffers is not enough here: if both kernels overwrote
                        // the spare byte with the same value, they would still be equal.
                        ASSERT_EQ(simd.back(), 0x5A);
                    }
                }
            }
        }
        // Every (Y, U, V) combination: U runs along each chroma row, luma is
        // offset by the row so that every U meets every Y, each pass takes one V.
        const int width = 512, height = 256;
        std::vector<uint8_t> picture(width * height * 3 / 2);
        // At column x the U sample is x / 2 and the luma is x / 2 + r modulo 256, so the 256 rows
        // take each U through all Y values. For example, U 200 meets Y 10 in row 66, as 200 + 66 -
        // 256 = 10. Each pair occurs twice, in two neighbouring pixels.
        for (int r = 0; r < height; ++r)
            for (int x = 0; x < width; ++x) picture[r * width + x] = static_cast<uint8_t>(x / 2 + r);
        uint8_t* u = picture.data() + width * height;
        uint8_t* v = u + width * height / 4;
        // A chroma row is 256 samples wide, so the wrap of the cast falls at the row ends and
        // every chroma row is the same ramp from 0 to 255.
        for (int i = 0; i < width * height / 4; ++i) u[i] = static_cast<uint8_t>(i);
        std::vector<uint8_t> scalar(width * height * 3), simd(width * height * 3);
        // The counter is an int because a uint8_t would wrap from 255 to 0 and the loop would not
        // end.
        for (int vv = 0; vv < 256; ++vv) {
            std::memset(v, vv, width * height / 4);
            ASSERT_TRUE(ConvertArrivalWith(ConvertKernel::kScalar, picture.data(), width, height, scalar.data(),
                                           kPixelRgb24, false));
            ASSERT_TRUE(
                ConvertArrivalWith(kernel, picture.data(), width, height, simd.data(), kPixelRgb24, false));
            ASSERT_EQ(scalar, simd) << "V " << vv;
        }
    }
    // The skip returns from the test, so the check of the active kernel below runs only where at
    // least one SIMD kernel was compared.
    if (tested == 0) GTEST_SKIP() << "no SIMD kernel on this processor";
    // The conversion everyone calls uses the widest kernel there is.
    const ConvertKernel best = ConvertKernelAvailable(ConvertKernel::kAvx2)    ? ConvertKernel::kAvx2
                               : ConvertKernelAvailable(ConvertKernel::kSsse3) ? ConvertKernel::kSsse3
                                                                               : ConvertKernel::kScalar;
    EXPECT_EQ(ActiveConvertKernel(), best);
}

// Doubling in YUV and then converting gives the rows that converting and then
// doubling gives (the export's two paths): luma of every kind, one chroma per
// picture so that only the row order and the doubling rule can differ, within
// the conversion's rounding.
TEST(ColourConversion, DoubleLinesYuv420MatchesTheRgbDoubling) {
    constexpr int w = 16, h = 6;
    for (const auto& [u, v] : {std::pair{128, 128}, std::pair{90, 200}}) {
        std::vector<uint8_t> yuv(w * h * 3 / 2);
        // Luma stays within 16 to 235. The row term changes the pattern from line to line, so a
        // swapped or wrongly repeated row shows up: row 0 starts at 16, row 1 at 16 + 663 % 220 =
        // 19.
        for (int i = 0; i < w * h; ++i) yuv[i] = static_cast<uint8_t>(16 + (i * 37 + i / w * 71) % 220);
        std::fill(yuv.begin() + w * h, yuv.begin() + w * h * 5 / 4, static_cast<uint8_t>(u));
        std::fill(yuv.begin() + w * h * 5 / 4, yuv.end(), static_cast<uint8_t>(v));
        std::vector<uint8_t> rgb(w * h * 3), viaRgb(w * h * 6), doubled(w * h * 3), viaYuv(w * h * 6);
        // Bottom-up output puts the picture's top line last in the buffer. DoubleLines repeats the
        // last row it is given, so the YUV path must repeat the top line, not the bottom one, to
        // agree.
        ASSERT_TRUE(ConvertArrival(yuv.data(), w, h, rgb.data(), kPixelRgb24, true));
        ASSERT_TRUE(DoubleLines(rgb.data(), w, h, viaRgb.data(), w, 2 * h));
        ASSERT_TRUE(DoubleLinesYuv420(yuv.data(), w, h, doubled.data()));
        ASSERT_TRUE(ConvertArrival(doubled.data(), w, 2 * h, viaYuv.data(), kPixelRgb24, true));
        // One path averages before converting and the other after, so their roundings can differ
        // by one step.
        for (size_t i = 0; i < viaRgb.size(); ++i) ASSERT_NEAR(viaYuv[i], viaRgb[i], 1) << i;
    }
    // Room for a valid 8 x 4 picture of 48 bytes and its doubled form of 96. The calls below fail
    // for an odd height, an odd width and a null source.
    uint8_t src[8 * 4 * 3 / 2] = {}, dst[sizeof src * 2];
    EXPECT_FALSE(DoubleLinesYuv420(src, 8, 3, dst));
    EXPECT_FALSE(DoubleLinesYuv420(src, 7, 4, dst));
    EXPECT_FALSE(DoubleLinesYuv420(nullptr, 8, 4, dst));
}

TEST(ColourConversion, DoubleLines) {
    // Two rows of one pixel each.
    const uint8_t src[] = {10, 20, 30, 21, 40, 255};
    uint8_t dst[12];
    ASSERT_TRUE(DoubleLines(src, 1, 2, dst, 1, 4));
    // Each source row is followed by its average with the next, rounded down: (10 + 21) / 2 gives
    // 15 and (30 + 255) / 2 gives 142. The last row has no successor and is repeated.
    const uint8_t expected[] = {10, 20, 30, 15, 30, 142, 21, 40, 255, 21, 40, 255};
    EXPECT_EQ(0, std::memcmp(dst, expected, sizeof dst));

    std::memset(dst, 0xAA, sizeof dst);
    // The target must have the same width and exactly twice the height; anything else is refused
    // before a byte is written.
    EXPECT_FALSE(DoubleLines(src, 1, 2, dst, 1, 3));
    EXPECT_FALSE(DoubleLines(src, 1, 2, dst, 2, 4));
    EXPECT_FALSE(DoubleLines(src, 1, 2, nullptr, 1, 4));
    for (const uint8_t b : dst) EXPECT_EQ(b, 0xAA);
}
