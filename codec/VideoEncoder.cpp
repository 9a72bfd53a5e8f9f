/*
 * Encodes a planar 4:2:0 picture into the frame format that VideoDecoder reads, as a full key
 * picture or as an update that codes only chosen macroblocks. Encode writes the header and then
 * one slice per macroblock row, and each block passes through a forward DCT, quantisation and
 * run/level coding. On request it also rebuilds the samples a decoder would get, so that later
 * updates can be compared with them. The finished frame is parsed by a VideoDecoder and discarded
 * if the slices found are not the ones written. Failures return 0.
 */
#include "codec/VideoEncoder.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "codec/BitWriter.h"
#include "codec/CoefficientTables.h"
#include "codec/InverseTransform.h"

namespace quillo {
namespace {

// basis[u][x] = C(u)/2 * cos((2x + 1) u pi / 16), C(0) = 1/sqrt(2): the DCT of
// ISO/IEC 11172-2 whose inverse the decoder implements.
struct DctBasis {
    // Indexed by frequency first and sample position second, so both passes of ForwardDct can
    // share it.
    float c[8][8];
    DctBasis() {
        const double pi = 3.14159265358979323846;
        for (int u = 0; u < 8; ++u)
            for (int x = 0; x < 8; ++x)
                c[u][x] = float((u == 0 ? std::sqrt(0.5) : 1.0) / 2 * std::cos((2 * x + 1) * u * pi / 16));
    }
};

// Built on the first call and shared by all encoders afterwards.
const DctBasis& Basis() {
    static const DctBasis basis;
    return basis;
}

// F[8 * v + u] of an 8x8 block of samples.
void ForwardDct(const uint8_t* src, ptrdiff_t stride, float* out) {
    // Separable form, rows first and then columns: 1024 multiplications instead of 4096. A flat
    // block of value 100 gives F[0] = 800, eight times the mean, and zero elsewhere up to float
    // rounding.
    const DctBasis& b = Basis();
    float rows[8][8];  // rows[y][u]
    for (int y = 0; y < 8; ++y)
        for (int u = 0; u < 8; ++u) {
            float s = 0;
            for (int x = 0; x < 8; ++x) s += b.c[u][x] * float(src[y * stride + x]);
            rows[y][u] = s;
        }
    for (int v = 0; v < 8; ++v)
        for (int u = 0; u < 8; ++u) {
            float s = 0;
            for (int y = 0; y < 8; ++y) s += b.c[v][y] * rows[y][u];
            out[8 * v + u] = s;
        }
}

// What the decoder makes of magnitude m with weight W*Q (before the sign).
inline int Dequantise(int magnitude, int weight, bool negative) {
    // The shift drops the fraction: magnitude 3 with weight 50 gives 150 >> 2 = 37. The limits
    // differ by sign, 2047 above and -2048 below.
    const int value = (magnitude * weight) >> 2;
    return negative ? -(value > 2048 ? 2048 : value) : (value > 2047 ? 2047 : value);
}

// The magnitude 0..255 whose dequantised value is nearest to the coefficient.
inline int Quantise(float coefficient, int weight) {
    const bool negative = coefficient < 0;
    const float target = std::fabs(coefficient);
    // The truncated estimate can be one too low, so the next magnitude is compared as well. With
    // weight 50, a coefficient of 34 estimates 2, which dequantises to 25, while 3 gives 37 and is
    // nearer, so 3 wins. A tie keeps the smaller one.
    int m = int(target * 4.0f / float(weight));
    if (m > 255) m = 255;
    // Leaves room for m + 1, so the result never exceeds 255.
    if (m < 255) {
        const float here = std::fabs(float(Dequantise(m, weight, negative)) - (negative ? -target : target));
        const float next = std::fabs(float(Dequantise(m + 1, weight, negative)) - (negative ? -target : target));
        if (next < here) ++m;
    }
    return m;
}

void WriteCoefficient(BitWriter& w, int run, int level) {
    const int magnitude = std::abs(level);
    // The table is searched by magnitude alone, and the sign follows as one extra bit, 1 for
    // negative.
    if (const CoefficientCode* code = FindCoefficientCode(run, magnitude)) {
        w.Write(code->bits, code->length);
        w.Write(level < 0 ? 1 : 0, 1);
        return;
    }
    // Escape: 6-bit run, then the level in 8 bits, or 16 when it does not fit in
    // 8 (levels are kept within -255..255, which keeps zero runs short).
    w.Write(kEscapeBits, kEscapeLength);
    w.Write(uint32_t(run), 6);
    // Levels 1 to 127 are written as they are. The byte values 0 and 128 never occur in the short
    // form, which frees them to introduce the two long forms.
    if (level >= 1 && level <= 127) {
        w.Write(uint32_t(level), 8);
    } else if (level >= 128) {
        // Long positive form for 128 to 255: a zero byte, then the level.
        w.Write(0, 8);
        w.Write(uint32_t(level), 8);
    } else if (level >= -127) {
        // Levels -127 to -1 become the bytes 129 to 255, which is their 8-bit two's complement.
        w.Write(uint32_t(level + 256), 8);
    } else {
        // Long negative form for -255 to -128: the byte 128, then level + 256, so -200 is written
        // as 128 and 56.
        w.Write(128, 8);
        w.Write(uint32_t(level + 256), 8);
    }
}

// Codes one block and, when recon is given, stores the decoder's samples there.
void EncodeBlock(BitWriter& w, const uint8_t* src, ptrdiff_t stride, int quantiser, uint8_t* recon) {
    float f[64];
    ForwardDct(src, stride, f);
    alignas(16) int16_t coefficients[64] = {};
    // DC 0 is never written: a zero byte next to the zero bits of other codes
    // could form a start code. Mean 0 and mean 1 look the same.
    long dc = std::lround(f[0] / 8.0f);
    // f[0] is eight times the block's mean, so dc is the mean itself, kept within 1..255 to fit 8
    // bits.
    dc = dc < 1 ? 1 : dc > 255 ? 255 : dc;
    w.Write(uint32_t(dc), 8);
    // Stored in transform scale, where the inverse divides by 8 again.
    coefficients[0] = int16_t(8 * dc);
    // Counts the zeros since the last coded coefficient. Zeros at the end of the block are never
    // written, because the end-of-block code implies them.
    int run = 0;
    for (int p = 1; p < 64; ++p) {
        // p walks the zigzag order in which codes are written, while c is the raster index used by
        // f, the matrix and coefficients.
        const int c = kZigzag[p];
        const int weight = kIntraMatrix[c] * quantiser;
        const int magnitude = Quantise(f[c], weight);
        if (magnitude == 0) {
            ++run;
            continue;
        }
        const bool negative = f[c] < 0;
        WriteCoefficient(w, run, negative ? -magnitude : magnitude);
        // Keeps the dequantised value and not f[c], so the reconstruction shows the quantisation
        // loss the decoder will have.
        coefficients[c] = int16_t(Dequantise(magnitude, weight, negative));
        run = 0;
    }
    w.Write(kEndOfBlockBits, kEndOfBlockLength);
    if (recon) {
        // Works in place and leaves samples already clamped to 0..255, so the narrowing below
        // loses nothing.
        InverseTransform(coefficients);
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x) recon[y * stride + x] = uint8_t(coefficients[8 * y + x]);
    }
}

// True when some sample of the 8x8 blocks differs by more than threshold.
bool Differs(const uint8_t* a, const uint8_t* b, ptrdiff_t stride, int threshold) {
    for (int y = 0; y < 8; ++y) {
        // With a threshold of 0 any difference counts, so comparing whole rows gives the same
        // answer as the sample loop.
        if (threshold == 0) {
            if (std::memcmp(a + y * stride, b + y * stride, 8) != 0) return true;
            continue;
        }
        for (int x = 0; x < 8; ++x)
            if (std::abs(int(a[y * stride + x]) - int(b[y * stride + x])) > threshold) return true;
    }
    return false;
}

// Keeps each field within its header bits, so one cannot spill into another. Quantisers 0 and 15
// are excluded because the decoder refuses them, and type 0 allows channels up to 3 because 4 to 7
// read back as 0.
bool ValidHeader(const PictureParams& p) {
    if (p.codecType < 0 || p.codecType >= kCodecTypeCount) return false;
    if (p.quantiser < 1 || p.quantiser > 14) return false;
    if (p.codecType == kCodecZKA) return p.channel >= 0 && p.channel <= 3;
    if (p.codecType == kCodecZKD) return true;
    if (p.channel < 0 || p.channel > 15) return false;
    return p.codecType != kCodecZKE3 || (p.secondChannel >= 0 && p.secondChannel <= 15);
}

}  // namespace

// Builds the shared DCT table now, so the first picture does not pay for it.
VideoEncoder::VideoEncoder() { Basis(); }

uint32_t VideoEncoder::SliceOffset(int index) const {
    return index >= 0 && index < sliceCount_ ? sliceOffsets_[index] : 0;
}

int VideoEncoder::EncodePicture(const uint8_t* yuv420, int width, int height, int channel, int codecType,
                                int quantiser, bool key, const uint8_t* previousYuv, uint8_t* out,
                                size_t outCapacity) {
    PictureParams p;
    p.codecType = codecType;
    p.channel = codecType == kCodecZKD ? 0 : channel;
    p.quantiser = quantiser;
    p.key = key;
    // An update without a previous picture has nothing to compare with, and Encode then codes
    // every macroblock in full.
    p.previousYuv = key ? nullptr : previousYuv;
    return Encode(p, yuv420, width, height, out, outCapacity);
}

int VideoEncoder::ChangedMacroblocks(const uint8_t* current, const uint8_t* previous, int width, int height,
                                     int threshold, uint8_t* mask) {
    // Returns before touching mask, so a result of 0 means either no change or unusable arguments.
    if (!current || !previous || !mask || width <= 0 || height <= 0 || width % 16 || height % 16) return 0;
    const int columns = width / 16, rows = height / 16;
    const ptrdiff_t cw = width / 2;
    const uint8_t* const curU = current + size_t(width) * height;
    const uint8_t* const prevU = previous + size_t(width) * height;
    const size_t chromaSize = size_t(cw) * (height / 2);
    int coded = 0;
    for (int r = 0; r < rows; ++r)
        for (int m = 0; m < columns; ++m) {
            uint8_t flags = 0;
            for (int i = 0; i < 4; ++i) {
                // Offset of luma block i in the picture. At width 640, r = 1, m = 2 and i = 3 give
                // 24 * 640 + 32 + 8 = 15400.
                const size_t at = size_t(16 * r + 8 * (i >> 1)) * width + 16 * m + 8 * (i & 1);
                if (Differs(current + at, previous + at, width, threshold)) flags |= uint8_t(1u << i);
            }
            const size_t at = size_t(8 * r) * cw + 8 * m;
            // Chroma is examined only when no luma block changed, since any coded macroblock
            // carries both chroma blocks anyway. The special value keeps the entry from reading as
            // a skip.
            if (!flags && (Differs(curU + at, prevU + at, cw, threshold) ||
                           Differs(curU + chromaSize + at, prevU + chromaSize + at, cw, threshold)))
                flags = kMacroblockChromaOnly;
            mask[r * columns + m] = flags;
            coded += flags != 0;
        }
    return coded;
}

// Places two pictures 320 wide side by side. Each must hold height * 480 bytes, out640 must hold
// height * 960, and height has to be even for the chroma planes.
void VideoEncoder::ComposeTwoChannel(const uint8_t* left, const uint8_t* right, int height, uint8_t* out640) {
    const uint8_t* halves[2] = {left, right};
    for (int h = 0; h < 2; ++h) {
        const uint8_t* src = halves[h];
        uint8_t* dst = out640;
        // Y rows of 320, then U and V rows of 160, side by side in rows of 640 / 320.
        for (int y = 0; y < height; ++y) std::memcpy(dst + size_t(y) * 640 + h * 320, src + size_t(y) * 320, 320);
        // Moves past the luma plane to U. The inner loop does the same from U to V, so source and
        // destination stay in step.
        src += size_t(320) * height;
        dst += size_t(640) * height;
        for (int plane = 0; plane < 2; ++plane) {
            for (int y = 0; y < height / 2; ++y)
                std::memcpy(dst + size_t(y) * 320 + h * 160, src + size_t(y) * 160, 160);
            src += size_t(160) * (height / 2);
            dst += size_t(320) * (height / 2);
        }
    }
}

int VideoEncoder::Encode(const PictureParams& params, const uint8_t* yuv420, int width, int height, uint8_t* out,
                         size_t outCapacity) {
    // 224 and 272 lines make 14 and 17 slices, the only counts ParseHeader accepts.
    if (!yuv420 || !out || width != int(kPictureWidth) || (height != 224 && height != 272)) return 0;
    if (!ValidHeader(params)) return 0;
    const int rows = height / 16;
    const int columns = kMacroblocksPerRow;

    // Stays null for key pictures and for updates without a mask or a previous picture. A mask
    // from the caller takes precedence over the comparison.
    const uint8_t* mask = nullptr;
    if (!params.key) {
        if (params.mask) {
            mask = params.mask;
        } else if (params.previousYuv) {
            ChangedMacroblocks(yuv420, params.previousYuv, width, height, params.updateThreshold, mask_);
            mask = mask_;
        }
    }

    BitWriter w(out, outCapacity);
    const int channel = params.codecType == kCodecZKD ? 0 : params.channel;
    w.Write(0x000001, 24);
    w.WriteByte(params.key ? 0xF9 : 0xF8);
    switch (params.codecType) {
    case kCodecZKA:
    case kCodecZKD:
        // Key flag, four quantiser bits, three channel bits: a key picture with quantiser 5 on
        // channel 2 gives 0x80 | 0x28 | 2 = 0xAA.
        w.WriteByte(uint8_t((params.key ? 0x80 : 0) | (params.quantiser << 3) | channel));
        if (params.codecType == kCodecZKD) {
            // The sequence number takes bytes 5 and 6, high byte first.
            w.WriteByte(uint8_t(params.sequence >> 8));
            w.WriteByte(uint8_t(params.sequence));
        }
        break;
    case kCodecZKE3:
        w.WriteByte(uint8_t((params.quantiser << 4) | channel));
        w.WriteByte(uint8_t((params.twoChannel ? 0x80 : 0) | (params.secondChannel << 3) |
                            (params.hideFirst ? 4 : 0) | (params.hideSecond ? 2 : 0)));
        break;
    default:
        w.WriteByte(uint8_t((params.quantiser << 4) | channel));
        break;
    }

    const ptrdiff_t lumaStride = width, chromaStride = width / 2;
    const uint8_t* const srcU = yuv420 + size_t(width) * height;
    const uint8_t* const srcV = srcU + size_t(chromaStride) * (height / 2);
    // Optional. Only coded blocks are stored, so for an update the buffer must already hold the
    // picture the update is drawn on.
    uint8_t* const reconY = params.reconstruction;
    uint8_t* const reconU = reconY ? reconY + size_t(width) * height : nullptr;
    uint8_t* const reconV = reconU ? reconU + size_t(chromaStride) * (height / 2) : nullptr;

    int codedMacroblocks = 0;
    for (int r = 0; r < rows; ++r) {
        // Taken before the prefix is written, so it points at the first 00, as the decoder's
        // offsets do.
        sliceOffsets_[r] = uint32_t(w.BytesWritten());
        w.Write(0x000001, 24);
        w.Write(uint32_t(r), 5);
        // Starting at -1 makes every step at least 1: coding columns 0 and 5 writes 1 and then 5.
        // A zero step would read as the end of the slice, and the largest, 40, fits 6 bits.
        int previous = -1;  // last coded column
        for (int m = 0; m < columns; ++m) {
            unsigned coded = 0x3F;
            if (!params.key) {
                const uint8_t choice = mask ? mask[r * columns + m] : uint8_t(kMacroblockAll);
                if (choice == kMacroblockSkip) continue;
                w.Write(uint32_t(m - previous), 6);
                // Only the luma choice is sent, since the decoder takes both chroma blocks for
                // granted. A chroma-only macroblock therefore still costs its four bits.
                w.Write(choice & 0x0F, 4);
                coded = 0x30 | (choice & 0x0F);
                previous = m;
            }
            ++codedMacroblocks;
            for (int i = 0; i < 6; ++i) {
                if (!(coded & (1u << i))) continue;
                if (i < 4) {
                    const size_t at = size_t(16 * r + 8 * (i >> 1)) * lumaStride + 16 * m + 8 * (i & 1);
                    EncodeBlock(w, yuv420 + at, lumaStride, params.quantiser, reconY ? reconY + at : nullptr);
                } else {
                    const size_t at = size_t(8 * r) * chromaStride + 8 * m;
                    const uint8_t* src = (i == 4 ? srcU : srcV) + at;
                    uint8_t* recon = reconY ? (i == 4 ? reconU : reconV) + at : nullptr;
                    EncodeBlock(w, src, chromaStride, params.quantiser, recon);
                }
            }
        }
        // An update slice that does not reach the row's end says so with six zero bits.
        if (!params.key && previous != columns - 1) w.Write(0, 6);
        // The decoder looks for start codes at whole bytes, so the next slice must begin on one. A
        // row with nothing coded still gets its slice, because the decoder needs the full count.
        w.AlignToByte();
    }
    // Checked before the output is read back, as a frame cut off by a full buffer is of no use.
    if (w.Failed()) return 0;
    const size_t length = w.BytesWritten();

    // The codec has no escape for start codes in slice data: prove that the
    // decoder finds exactly the slices written, and nothing else.
    VideoDecoder check;
    check.Reset(params.codecType);
    if (!check.ParseHeader(out, length) || check.SliceCount() != rows) return 0;
    for (int r = 0; r < rows; ++r)
        if (check.SliceOffset(r) != sliceOffsets_[r]) return 0;

    // The counts are stored only once the frame has passed the check, so a failed call leaves them
    // unchanged.
    sliceCount_ = rows;
    codedMacroblocks_ = codedMacroblocks;
    return int(length);
}

}  // namespace quillo
