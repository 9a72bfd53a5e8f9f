// The inverse transform kernels on arbitrary coefficients: every kernel the
// processor has must give the plain kernel's samples, in place and written into
// a picture (transposed input, any stride, coefficients left zero), and a
// DC-only block must give DcOnlySample everywhere.
//
// Input: byte 0 flags (bit 0: coefficients as the block decoder makes them,
// DC 0..2040 and the rest -2048..2047; otherwise the whole 16-bit range;
// bits 1-4: stride - 8), then 64 coefficients of two bytes (missing ones 0).
#include <cstring>
#include <memory>
#include <vector>

#include "FuzzSupport.h"
#include "codec/InverseTransform.h"

using namespace quillo;
using quillo::fuzz::InputReader;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    SetMessages(&quillo::fuzz::Quiet());
    quillo::fuzz::WriteSeedsIfAsked([](auto write) {
        uint32_t rnd = 21;
        for (int variant = 0; variant < 12; ++variant) {
            std::vector<uint8_t> seed = {static_cast<uint8_t>(variant)};
            const int used = 1 + variant * 5;  // from DC only to most coefficients
            for (int i = 0; i < 64; ++i) {
                const uint32_t r = quillo::fuzz::NextRandom(rnd);
                const int16_t c = i < used ? int16_t(r % 4096) - 2048 : 0;
                seed.push_back(static_cast<uint8_t>(c >> 8));
                seed.push_back(static_cast<uint8_t>(c));
            }
            write("block" + std::to_string(variant), seed);
        }
    });
    return 0;
}

extern "C" FUZZ_NOT_EXPLORED int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    InputReader in(data, size);
    const uint8_t flags = in.Byte();
    const ptrdiff_t stride = 8 + ((flags >> 1) & 15);
    int16_t coefficients[64];
    for (int16_t& c : coefficients) c = static_cast<int16_t>(in.Byte() << 8 | in.Byte());
    if (flags & 1) {
        coefficients[0] = static_cast<int16_t>(8 * (uint16_t(coefficients[0]) % 256));
        for (int i = 1; i < 64; ++i) coefficients[i] = static_cast<int16_t>(coefficients[i] % 2048);
    }

    const TransformKernels* plain = TransformKernelsFor(TransformKernel::kScalar);
    FUZZ_CHECK(plain != nullptr);
    int16_t want[64];
    std::memcpy(want, coefficients, sizeof want);
    plain->inverse(want);
    for (int16_t s : want) FUZZ_CHECK(s >= 0 && s <= 255);

    // The same coefficients transposed, as the decoder lays them out for inversePut.
    int16_t transposed[64];
    for (int v = 0; v < 8; ++v)
        for (int h = 0; h < 8; ++h) transposed[8 * h + v] = coefficients[8 * v + h];

    const size_t pictureBytes = size_t(7 * stride + 8);
    for (TransformKernel k : {TransformKernel::kScalar, TransformKernel::kSse2, TransformKernel::kAvx2}) {
        const TransformKernels* kernels = TransformKernelsFor(k);
        if (!kernels) continue;
        int16_t block[64];
        std::memcpy(block, coefficients, sizeof block);
        kernels->inverse(block);
        FUZZ_CHECK(std::memcmp(block, want, sizeof want) == 0);

        // Deliberately not 16-byte aligned: the kernels promise unaligned access.
        alignas(32) int16_t storage[65];
        int16_t* const put = storage + 1;
        std::memcpy(put, transposed, sizeof transposed);
        // Exactly the bytes the eight rows reach, so ASan sees a write past the last one.
        std::unique_ptr<uint8_t[]> picture(new uint8_t[pictureBytes]);
        std::memset(picture.get(), 0x5A, pictureBytes);
        kernels->inversePut(put, picture.get(), stride);
        for (int i = 0; i < 64; ++i) FUZZ_CHECK(put[i] == 0);
        for (int y = 0; y < 8; ++y) {
            for (int x = 0; x < 8; ++x) FUZZ_CHECK(picture[y * stride + x] == want[8 * y + x]);
            if (y < 7)
                for (ptrdiff_t x = 8; x < stride; ++x) FUZZ_CHECK(picture[y * stride + x] == 0x5A);
        }
    }

    bool dcOnly = true;
    for (int i = 1; i < 64; ++i) dcOnly = dcOnly && coefficients[i] == 0;
    if (dcOnly && (flags & 1)) {
        const uint8_t sample = DcOnlySample(coefficients[0]);
        for (int16_t s : want) FUZZ_CHECK(s == sample);
    }
    return 0;
}
