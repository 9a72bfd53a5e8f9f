/*
 * Parses a frame's header, finds its slices by their start codes, and decodes them block by block
 * into a planar 4:2:0 picture. ParseHeader stores the quantiser, picture size and slice offsets
 * that DecodePicture then uses, so it has to accept the same frame first. Each slice names its own
 * macroblock row, and each block goes through entropy decoding and then either a flat fill or the
 * inverse transform. Blocks that an update picture does not code are left as they are in the
 * output buffer.
 */
#include "codec/VideoDecoder.h"

#include <cstring>

#include "codec/BitReader.h"
#include "codec/BlockDecoder.h"
#include "codec/InverseTransform.h"

namespace quillo {
namespace {

// Indexed by CodecType, so the order must follow the enum: kCodecZKB is 6 and therefore comes
// last.
const char* const kCodecNames[kCodecTypeCount] = {"ZK_ZKA", "ZK_ZKC", "ZK_ZKD", "ZK_ZKE",
                                                  "ZK_ZKE2", "ZK_ZKE3", "ZK_ZKB"};

constexpr uint32_t kSliceStartPrefix = 0x000001;

// A DC-only block: eight rows of one value.
inline void FillBlock(uint8_t* dst, ptrdiff_t stride, uint8_t sample) {
    // The multiplication copies the byte into all eight positions: 0x80 gives 0x8080808080808080.
    // No carry can arise, since a sample is at most 255.
    const uint64_t row = 0x0101010101010101ull * sample;
    for (int y = 0; y < 8; ++y) std::memcpy(dst + y * stride, &row, 8);
}

bool IsFrameStartCode(uint32_t scanner) { return scanner >= 0x000001F8 && scanner <= 0x000001FD; }

}  // namespace

const char* CodecTypeName(int codecType) {
    return codecType >= 0 && codecType < kCodecTypeCount ? kCodecNames[codecType] : nullptr;
}

int CodecTypeFromName(const char* name) {
    if (!name) return -1;
    for (int i = 0; i < kCodecTypeCount; ++i)
        if (std::strcmp(name, kCodecNames[i]) == 0) return i;
    return -1;
}

VideoDecoder::VideoDecoder(const DspContext& dsp) : dsp_(dsp) { Reset(kCodecZKB); }

// A bad type stores -1, which makes ParseHeader refuse every frame until a valid Reset.
bool VideoDecoder::Reset(int codecType) {
    width_ = 0;
    height_ = 0;
    quantiser_ = 0;
    sliceCount_ = 0;
    accepted_ = false;
    if (codecType < 0 || codecType >= kCodecTypeCount) {
        codecType_ = -1;
        return false;
    }
    codecType_ = codecType;
    return true;
}

uint32_t VideoDecoder::SliceOffset(int index) const {
    return index >= 0 && index < sliceCount_ && index < kMaxSliceOffsets ? sliceOffsets_[index] : 0;
}

bool VideoDecoder::ParseHeader(const uint8_t* frame, size_t length) {
    // Withdrawn before anything is checked, so a rejected frame also blocks DecodePicture, even
    // when the size of an earlier picture is still stored.
    accepted_ = false;
    if (!frame || length <= 5 || codecType_ < 0) return false;
    if (frame[0] != 0 || frame[1] != 0 || frame[2] != 1 || (frame[3] != 0xF8 && frame[3] != 0xF9)) return false;
    const uint8_t code = frame[3];
    const uint8_t b4 = frame[4];
    const uint8_t b5 = frame[5];  // length > 5, so byte 5 exists
    twoChannel_ = secondChannel_ = hideFirst_ = hideSecond_ = 0;
    switch (codecType_) {
    case kCodecZKA:
        channel_ = (b4 & 7) >= 4 ? 0 : (b4 & 7);
        quantiser_ = (b4 >> 3) & 15;
        key_ = b4 >> 7;
        break;
    case kCodecZKD:
        channel_ = 0;
        quantiser_ = (b4 >> 3) & 15;
        key_ = b4 >> 7;
        break;
    case kCodecZKE3:
        channel_ = b4 & 15;
        quantiser_ = b4 >> 4;
        key_ = code == 0xF9;
        twoChannel_ = b5 >> 7;
        secondChannel_ = (b5 >> 3) & 15;
        hideFirst_ = (b5 >> 2) & 1;
        hideSecond_ = (b5 >> 1) & 1;
        break;
    default:  // 1, 3, 4, 6
        channel_ = b4 & 15;
        quantiser_ = b4 >> 4;
        key_ = code == 0xF9;
        break;
    }
    // A quantiser of 0 passes here, but DecodePicture refuses it.
    if (quantiser_ == 15) return false;

    // The slice search of a 32-bit shift register that starts as all ones at
    // byte 5, done by looking at the byte that would be the 01 of a start
    // code: a byte above 1 rules out itself and the two after it.
    int count = 0;
    // i points at the possible 01, so starting at 7 covers a prefix in bytes 5 to 7. The bound i +
    // 1 < length keeps the code byte after it readable.
    for (size_t i = 7; i + 1 < length;) {
        const uint8_t b = frame[i];
        if (b > 1) {
            i += 3;
            continue;
        }
        // A zero may belong to a prefix whose 01 is the very next byte, so advance by only one.
        if (b == 0) {
            ++i;
            continue;
        }
        if (frame[i - 1] == 0 && frame[i - 2] == 0) {
            if (IsFrameStartCode(0x00000100u | frame[i + 1])) break;  // the next frame begins here
            if (count == 17) {  // an 18th slice: no picture has that many
                sliceCount_ = 18;
                return false;
            }
            // At most 17 offsets get this far, which fits the 20 entries of sliceOffsets_.
            sliceOffsets_[count++] = uint32_t(i - 2);
        }
        i += 3;
    }
    sliceCount_ = count;
    // Only two picture heights exist: 14 slices give 224 lines and 17 give 272.
    if (count != 14 && count != 17) return false;
    width_ = kPictureWidth;
    height_ = uint32_t(count) * 16;
    accepted_ = true;
    return true;
}

bool VideoDecoder::DecodePicture(const uint8_t* frame, size_t length, uint8_t* picture, size_t pictureBytes) {
    if (!picture || !frame || length < 5 || quantiser_ == 0 || width_ == 0 || height_ == 0) return false;
    if (!accepted_ || pictureBytes < PictureBytes()) return false;

    const BlockQuantiser q(quantiser_);
    const auto put = dsp_.transform->inversePut;
    const ptrdiff_t lumaStride = ptrdiff_t(width_);
    const ptrdiff_t chromaStride = lumaStride / 2;
    uint8_t* const planeY = picture;
    uint8_t* const planeU = planeY + size_t(width_) * height_;
    uint8_t* const planeV = planeU + size_t(width_ / 2) * (height_ / 2);
    const uint32_t rows = height_ / 16;
    const int columns = int(width_ / 16);
    const bool key = key_ != 0;

    // Zero between blocks: the transform clears what it read, and a DC-only
    // block clears its one coefficient.
    alignas(16) int16_t block[64] = {};
    BitReader reader;
    for (int s = 0; s < sliceCount_; ++s) {
        reader.Reset(frame, length, sliceOffsets_[s]);
        if (reader.Read(24) != kSliceStartPrefix) return false;
        // The position comes from the slice's own row number and not from s, so it has to be
        // checked against the picture height.
        const uint32_t row = reader.Read(5);
        if (row >= rows) return false;
        uint8_t* const rowY = planeY + ptrdiff_t(row) * 16 * lumaStride;
        uint8_t* const rowU = planeU + ptrdiff_t(row) * 8 * chromaStride;
        uint8_t* const rowV = planeV + ptrdiff_t(row) * 8 * chromaStride;
        for (int m = 0; m < columns; ++m) {
            unsigned coded = 0x3F;
            if (!key) {
                // Six zero bits end an update slice early. They cannot be a column step, because
                // steps start at 1.
                if (reader.Peek(6) == 0) {
                    reader.AlignToByte();
                    break;
                }
                // The step counts from the last coded column, and m already stands one past it.
                // After column 2, m is 3, and a step of 4 leads to column 6.
                m += int(reader.Read(6)) - 1;
                // A skip past the row's end would place the macroblock outside the
                // picture: the slice ends there.
                if (m >= columns) break;
                // The four bits select luma blocks. Both chroma blocks of a coded macroblock are
                // always present.
                coded = 0x30 | reader.Read(4);
            }
            for (int i = 0; i < 6; ++i) {
                if (!(coded & (1u << i))) continue;
                int last = 0;
                if (!DecodeBlock(reader, q, kZigzagTransposed, block, last)) return false;
                uint8_t* dst;
                ptrdiff_t stride;
                if (i < 4) {
                    // Blocks 0 to 3 run left to right, then down: block 3 lies 8 rows down and 8
                    // samples right.
                    dst = rowY + ptrdiff_t(8 * (i >> 1)) * lumaStride + 16 * m + 8 * (i & 1);
                    stride = lumaStride;
                } else {
                    dst = (i == 4 ? rowU : rowV) + 8 * m;
                    stride = chromaStride;
                }
                // With last at 0 only the DC was set, so the transform is skipped. Its clearing is
                // skipped too, hence the reset of block[0].
                if (last == 0) {
                    FillBlock(dst, stride, DcOnlySample(block[0]));
                    block[0] = 0;
                } else {
                    put(block, dst, stride);
                }
            }
        }
    }
    return true;
}

}  // namespace quillo
