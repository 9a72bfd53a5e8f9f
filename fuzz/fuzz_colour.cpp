// Colour conversion over arbitrary geometry and samples: every kernel of the
// arrival conversion must give the scalar kernel's bytes, the redraw
// conversion and the line doubler must stay inside their buffers, and a
// geometry the conversions refuse must leave the output untouched.
//
// Input: byte 0 width / 8 (mod 128, so 0 is tried), byte 1 height / 2 (mod 32), byte 2 pixel format (mod 7: 0 and 6 are unknown), byte 3
// flags (bit 0 bottom-up, bit 1 an odd width or height), then samples, repeated
// to fill the picture.
#include <memory>
#include <vector>

#include "FuzzSupport.h"
#include "codec/ColourConversion.h"

using namespace quillo;
using quillo::fuzz::InputReader;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    SetMessages(&quillo::fuzz::Quiet());
    quillo::fuzz::WriteSeedsIfAsked([](auto write) {
        uint32_t rnd = 9;
        const int sizes[][2] = {{640, 62}, {640, 16}, {320, 30}, {8, 2}, {24, 6}, {72, 10}, {1000, 2}};
        int n = 0;
        for (const auto& s : sizes) {
            for (int format = 1; format <= 5; ++format) {
                std::vector<uint8_t> seed = {static_cast<uint8_t>(s[0] / 8), static_cast<uint8_t>(s[1] / 2),
                                             static_cast<uint8_t>(format), static_cast<uint8_t>(n & 1)};
                for (int i = 0; i < 3000; ++i) seed.push_back(static_cast<uint8_t>(quillo::fuzz::NextRandom(rnd)));
                write("colour" + std::to_string(n++), seed);
            }
        }
    });
    return 0;
}

extern "C" FUZZ_NOT_EXPLORED int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    InputReader in(data, size);
    // Widths to 1016 cover every kernel's tail; more lines would only cost time.
    int width = (in.Byte() % 128) * 8;
    int height = (in.Byte() % 32) * 2;
    const int format = in.Byte() % 7;
    const uint8_t flags = in.Byte();
    if (flags & 2) {
        width += 1 + (flags >> 4) % 7;  // not a multiple of 8; odd when the added part is
        height += (flags >> 2) & 1;
    }
    const bool bottomUp = flags & 1;
    if (in.Empty()) return 0;

    const size_t pictureBytes = size_t(width) * height + 2 * (size_t(width / 2) * (height / 2));
    std::unique_ptr<uint8_t[]> picture(new uint8_t[pictureBytes ? pictureBytes : 1]);
    for (size_t i = 0; i < pictureBytes; ++i) picture[i] = in.Rest()[i % in.RestSize()];

    const int bpp = BytesPerPixel(format);
    const size_t outBytes = size_t(width) * height * (bpp ? bpp : 4);
    // Exactly the size the conversion may write, so ASan sees a byte too far.
    std::unique_ptr<uint8_t[]> scalar(new uint8_t[outBytes ? outBytes : 1]);
    std::unique_ptr<uint8_t[]> other(new uint8_t[outBytes ? outBytes : 1]);
    const bool valid = bpp != 0 && height > 0 && height % 2 == 0 && width > 0;
    const bool arrivalOk = valid && width % 8 == 0;

    if (outBytes) std::memset(scalar.get(), 0xA5, outBytes);
    const bool s = ConvertArrivalWith(ConvertKernel::kScalar, picture.get(), width, height, scalar.get(), format, bottomUp);
    FUZZ_CHECK(s == arrivalOk);
    if (!s) {
        for (size_t i = 0; i < outBytes; ++i) FUZZ_CHECK(scalar[i] == 0xA5);
    }
    for (ConvertKernel k : {ConvertKernel::kSsse3, ConvertKernel::kAvx2}) {
        if (!ConvertKernelAvailable(k)) continue;
        if (outBytes) std::memset(other.get(), 0xA5, outBytes);
        const bool r = ConvertArrivalWith(k, picture.get(), width, height, other.get(), format, bottomUp);
        FUZZ_CHECK(r == s);
        if (r) FUZZ_CHECK(std::memcmp(other.get(), scalar.get(), outBytes) == 0);
    }

    const bool redraw = ConvertRedraw(picture.get(), width, height, other.get(), format, bottomUp);
    FUZZ_CHECK(redraw == (valid && width % 2 == 0));

    // The line doubler on the 24-bit rows of the picture's luma bytes.
    if (width > 0 && height > 0 && width <= 1024) {
        const size_t rows = size_t(width) * 3 * height;
        std::vector<uint8_t> src(rows);
        for (size_t i = 0; i < rows; ++i) src[i] = picture[i % pictureBytes];
        std::unique_ptr<uint8_t[]> doubled(new uint8_t[rows * 2]);
        FUZZ_CHECK(DoubleLines(src.data(), width, height, doubled.get(), width, 2 * height));
        FUZZ_CHECK(!DoubleLines(src.data(), width, height, doubled.get(), width, 2 * height - 1));
        FUZZ_CHECK(std::memcmp(doubled.get(), src.data(), size_t(width) * 3) == 0);
    }
    return 0;
}
