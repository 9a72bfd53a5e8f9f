#pragma once
// Decoder for the DVR's block-transform video codec: one video frame (starting
// with 00 00 01 F8 or F9) in, one planar YUV 4:2:0 picture out.
//
// Usage (one instance per thread; nothing is shared between instances):
//
//     VideoDecoder dec;
//     dec.Reset(kCodecZKB);
//     if (dec.ParseHeader(frame, len) &&
//         dec.DecodePicture(frame, len, picture, sizeof picture)) {
//         // picture holds Width() x Height() luma, then U, then V
//         // (Width()/2 x Height()/2 each), rows without padding.
//     }
//
// ParseHeader fills the header fields (also for frames it rejects, except when
// the frame is too short or has a bad start code) and locates the slices.
// DecodePicture decodes what the last *accepted* ParseHeader found; it writes
// only coded blocks, so the buffer must keep its content between calls: an
// update picture is drawn on top of whatever the buffer holds. On failure the
// blocks decoded so far stay in the buffer.
//
// Every operation returns true for success and false for failure; no input,
// however damaged, makes the decoder read outside [frame, frame + length) or
// write outside [picture, picture + pictureBytes). Nothing is allocated.
#include <cstddef>
#include <cstdint>

#include "codec/DspContext.h"

namespace quillo {

// Header layouts of the DVR family; the numbers are stored in settings and streams.
enum CodecType : int {
    kCodecZKA = 0,   // "ZK_ZKA": b4 = key:1 quantiser:4 channel:3 (channel 4..7 reads as 0)
    kCodecZKC = 1,   // "ZK_ZKC": b4 = quantiser:4 channel:4, key = start code F9
    kCodecZKD = 2,   // "ZK_ZKD": b4 as type 0 (channel always 0), b5-b6 sequence number
    kCodecZKE = 3,   // "ZK_ZKE": as type 1
    kCodecZKE2 = 4,  // "ZK_ZKE2": as type 1
    kCodecZKE3 = 5,  // "ZK_ZKE3": as type 1, plus b5 = two-channel:1 second:4 hide1:1 hide2:1 unused:1
    kCodecZKB = 6,   // "ZK_ZKB": as type 1; the type of recorded files
};
constexpr int kCodecTypeCount = 7;

// "ZK_ZKA" ... "ZK_ZKB", or nullptr for a number outside 0..6.
const char* CodecTypeName(int codecType);
// The number for a configured name, or -1 for an unknown one (the caller then
// reports "Unkown Video Format").
int CodecTypeFromName(const char* name);

constexpr int kMacroblocksPerRow = 40;    // width 640 / 16
constexpr int kMaxSliceOffsets = 20;
constexpr uint32_t kPictureWidth = 640;
// Largest decoded picture: 640 x 272 x 3/2.
constexpr size_t kMaxPictureBytes = 640 * 272 * 3 / 2;

class VideoDecoder {
public:
    // dsp: the kernels to decode with (the best this processor has unless given).
    explicit VideoDecoder(const DspContext& dsp = DefaultDspContext());
    void SetDsp(const DspContext& dsp) { dsp_ = dsp; }
    const DspContext& Dsp() const { return dsp_; }

    // Sets the header layout; clears width, height, quantiser and the reader.
    // False for a codec type outside 0..6, which leaves the decoder unusable
    // until a valid Reset.
    bool Reset(int codecType);

    // Reads the picture header of one frame (frame points at the 00 of its start
    // code) and locates its slices. True: the picture is acceptable.
    bool ParseHeader(const uint8_t* frame, size_t length);

    // Decodes the picture located by the last accepted ParseHeader of the same
    // frame into picture (pictureBytes must cover Width() * Height() * 3 / 2).
    // True when every slice decoded, false on the first error.
    bool DecodePicture(const uint8_t* frame, size_t length, uint8_t* picture, size_t pictureBytes);

    // Results of the last ParseHeader.
    int GetCodecType() const { return codecType_; }
    uint32_t Width() const { return width_; }
    uint32_t Height() const { return height_; }
    int Channel() const { return channel_; }
    bool IsKey() const { return key_ != 0; }
    int Quantiser() const { return quantiser_; }
    // Type 5 only (0 for the other types).
    bool IsTwoChannel() const { return twoChannel_ != 0; }
    int SecondChannel() const { return secondChannel_; }
    bool HideFirst() const { return hideFirst_ != 0; }
    bool HideSecond() const { return hideSecond_ != 0; }
    // Slices found by the last ParseHeader; offsets are of each slice's 00 00 01
    // from the start of the frame (at most kMaxSliceOffsets are kept).
    int SliceCount() const { return sliceCount_; }
    uint32_t SliceOffset(int index) const;
    size_t PictureBytes() const { return size_t(width_) * height_ * 3 / 2; }

private:
    DspContext dsp_;
    int codecType_ = kCodecZKB;
    uint32_t width_ = 0;
    uint32_t height_ = 0;
    int key_ = 0;
    int channel_ = 0;
    int quantiser_ = 0;
    int twoChannel_ = 0;
    int secondChannel_ = 0;
    int hideFirst_ = 0;
    int hideSecond_ = 0;
    int sliceCount_ = 0;
    bool accepted_ = false;       // DecodePicture only runs after an accepted header
    uint32_t sliceOffsets_[kMaxSliceOffsets] = {};
};

}  // namespace quillo
