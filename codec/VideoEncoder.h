#pragma once
// Encoder for the DVR's video codec. It makes the pictures of demo recordings,
// test fixtures and fuzz seeds; VideoDecoder reads everything it writes.
//
// Pictures are planar YUV 4:2:0, 640 wide, 224 or 272 lines (14 or 17 slices):
// Y (640 x h), then U, then V (320 x h/2 each), rows without padding.
//
// Quick use (one key picture, then an update picture with what changed):
//
//     VideoEncoder enc;
//     std::vector<uint8_t> out(VideoEncoder::kMaxFrameBytes);
//     int n = enc.EncodePicture(cur, 640, 272, /*channel*/ 2, kCodecZKB,
//                               /*quantiser*/ 4, /*key*/ true, nullptr,
//                               out.data(), out.size());
//     // out[0..n) = 00 00 01 F9, header byte(s), 17 slices: one whole frame,
//     // ready for StreamBuilder::Append.
//     n = enc.EncodePicture(next, 640, 272, 2, kCodecZKB, 4, /*key*/ false,
//                           /*previousYuv*/ cur, out.data(), out.size());
//     // 00 00 01 F8 ...: only macroblocks in which some sample differs from
//     // previousYuv by more than the update threshold (default 0) are coded;
//     // within those, only the luma blocks that changed.
//
// Each call returns the frame length (start code included) or 0 on failure
// (bad arguments, output buffer too small). Nothing is allocated per picture.
//
// Notes for callers:
// - The frame source delivers frames of at most 131,072 bytes; a key picture of
//   pure noise at quantiser 1 (about 320 KB) is larger than that. A camera-like
//   640 x 272 key picture is about 26 KB at quantiser 2, 16 KB at 4, 10 KB at 8
//   (every coded block costs at least its 8-bit DC and end of block).
// - An update picture is decoded on top of whatever the display buffer holds, so
//   compare against what the decoder shows: pass the reconstruction (see
//   PictureParams::reconstruction) of the previous picture as previousYuv, or
//   accept a little drift with the source picture.
// - The encoder never writes a byte sequence 00 00 01 inside slice data (DC values
//   are kept in 1..255, escaped levels in -255..255, which bounds any run of
//   zero bits to fewer than 23) and checks every frame it writes; a frame that
//   would break this is refused (0), never written.
#include <cstddef>
#include <cstdint>

#include "codec/VideoDecoder.h"

namespace quillo {

// Per-macroblock choice for update pictures (one byte per macroblock, row by
// row, 40 per row): 0 skips the macroblock; any other value codes it, with
// bits 0..3 choosing luma blocks 0 (top left), 1 (top right), 2 (bottom left),
// 3 (bottom right). The two chroma blocks of a coded macroblock are always coded.
enum MacroblockCoding : uint8_t {
    kMacroblockSkip = 0,
    kMacroblockAll = 0x0F,          // every luma block and the chroma
    kMacroblockChromaOnly = 0x10,   // U and V only
};

struct PictureParams {
    int codecType = kCodecZKB;
    int channel = 0;           // 0..15 (type 0: 0..3; type 2 has no channel field)
    int quantiser = 4;         // 1..14
    bool key = true;           // key picture (every macroblock) or update picture
    uint16_t sequence = 0;     // type 2: picture sequence number, bytes 5-6 big-endian
    // Type 5: two channels side by side (left half = channel, right half = secondChannel).
    bool twoChannel = false;
    int secondChannel = 0;
    bool hideFirst = false;
    bool hideSecond = false;
    // Update pictures: which macroblocks to code. An explicit mask (rows * 40
    // bytes, see MacroblockCoding) wins; otherwise previousYuv is compared
    // with the new picture using updateThreshold; with neither, every
    // macroblock is coded (an update picture that replaces everything).
    const uint8_t* mask = nullptr;
    const uint8_t* previousYuv = nullptr;
    int updateThreshold = 0;   // coded when some |sample - previous| > threshold
    // When set (a width * height * 3/2 buffer), receives exactly what the decoder
    // will show for the coded blocks; skipped blocks are left as they are, so a
    // buffer kept across pictures tracks the decoder's picture buffer. It may be
    // the same buffer as previousYuv (the comparison is done before anything is
    // written).
    uint8_t* reconstruction = nullptr;
};

class VideoEncoder {
public:
    // Enough for any picture this encoder writes (a 272-line picture of noise at
    // quantiser 1 with every coefficient escaped stays below this).
    static constexpr size_t kMaxFrameBytes = 2u << 20;

    VideoEncoder();

    // The short form: key or update picture of one channel, mask-free.
    int EncodePicture(const uint8_t* yuv420, int width, int height, int channel, int codecType,
                      int quantiser, bool key, const uint8_t* previousYuv, uint8_t* out,
                      size_t outCapacity);

    // The full form: every header field, mask or threshold, reconstruction.
    int Encode(const PictureParams& params, const uint8_t* yuv420, int width, int height,
               uint8_t* out, size_t outCapacity);

    // Facts about the last successful picture.
    int CodedMacroblocks() const { return codedMacroblocks_; }
    int SliceCount() const { return sliceCount_; }
    // Offsets of the slices' 00 00 01 within the last frame.
    uint32_t SliceOffset(int index) const;

    // Fills mask (rows * 40 bytes) with the luma-block choice for every macroblock
    // in which current and previous differ by more than threshold. Returns the
    // number of macroblocks to be coded.
    static int ChangedMacroblocks(const uint8_t* current, const uint8_t* previous, int width,
                                  int height, int threshold, uint8_t* mask);

    // Builds one 640-wide picture of a type-5 two-channel frame from two halves of
    // 320 x height (planar 4:2:0 each).
    static void ComposeTwoChannel(const uint8_t* left, const uint8_t* right, int height,
                                  uint8_t* out640);

private:
    int codedMacroblocks_ = 0;
    int sliceCount_ = 0;
    uint32_t sliceOffsets_[kMaxSliceOffsets] = {};
    uint8_t mask_[kMacroblocksPerRow * 17] = {};
};

}  // namespace quillo
