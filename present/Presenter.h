#pragma once
// From a read video frame to the pictures a viewer shows. Every worker that
// decodes goes through here: the player thread, `quillo decode`, the AVI
// export worker and the network-mode loop. Each owns one Presenter, and with
// it the decoder and the picture buffer every channel decodes into, so no two
// workers ever draw an update picture on each other's pictures.
//
//     Presenter presenter(rules);          // what this worker checks
//     presenter.Reset(codecType);
//     presenter.Allocate();                // picture buffer starts black (zero)
//     ...read a frame...
//     presenter.PresentFrame(frame, length, PictureTime::Of(source), sink);
//
// A caller that acts between the checks and the decode (the player pauses a
// step there, and sleeps when a channel still waits for its key picture) calls
// Admit, looks at the Admission, then Present. The header is parsed once, in
// Admit; Present decodes what Admit accepted.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "codec/VideoDecoder.h"
#include "stream/StreamBlock.h"

namespace quillo {

// The shared picture buffer and the two half-picture buffers of a two-channel
// picture. The picture buffer has room for a 720 x 576 luma plane, well over
// the largest picture the decoder writes.
constexpr size_t kPictureBufferBytes = size_t(720) * 576;  // 414,720
constexpr size_t kHalfPictureBytes = kPictureBufferBytes / 2;  // 207,360
static_assert(kPictureBufferBytes >= kMaxPictureBytes, "a decoded picture must fit the picture buffer");

// Heights of the two picture sizes the DVR sends.
constexpr uint32_t kNtscPictureHeight = 224;
constexpr uint32_t kPalPictureHeight = 272;
// Microseconds between pictures before any picture has been decoded.
constexpr uint32_t kFallbackPictureInterval = 33333;

// Microseconds between pictures for the last picture's codec type and height.
uint32_t PictureInterval(int codecType, uint32_t height);

// The time handed on with a picture; all zero when the frame had none.
struct PictureTime {
    SystemTime time{};
    bool valid = false;
    // The time of the frame a source has just delivered.
    template <typename Source>
    static PictureTime Of(const Source& source) {
        PictureTime t;
        t.valid = source.GetTime(t.time);
        if (!t.valid) t.time = SystemTime{};
        return t;
    }
};

// One picture handed over. The bytes are planar YUV 4:2:0 (width x height
// luma, then U, then V, rows without padding) and stay valid until the sink
// returns; header is the frame's parsed header (key, quantiser, codec type).
struct PresentedPicture {
    int channel;
    const uint8_t* yuv;
    int width;
    int height;
    const PictureTime& time;
    const VideoDecoder& header;
};

class PictureSink {
public:
    virtual ~PictureSink() = default;
    // False ends the frame: a second half of a two-channel picture is not handed over.
    virtual bool Show(const PresentedPicture& picture) = 0;
};

// What a worker checks before it decodes.
struct PresentRules {
    // A channel's update pictures are passed over until its first key picture
    // (again after every WaitForKeys).
    bool waitForKey = true;
    // Two-channel pictures with both halves hidden are passed over undecoded.
    bool skipHiddenPairs = true;
    // Two-channel pictures are handed over as their two halves (each as its own
    // channel), not whole.
    bool splitPairs = true;
    // Bit n: pictures of channel n are decoded. Others are passed over undecoded.
    uint16_t channels = 0xFFFF;
};

// The checks on a frame's header, made once per frame by Admit.
struct Admission {
    bool parsed = false;       // the decoder accepted the header
    bool waitsForKey = false;  // an update picture of a channel still waiting for its key picture
    bool hidden = false;       // a two-channel picture with both halves hidden
    bool selected = true;      // its channel is one the rules decode
    bool Admitted() const { return parsed && selected && !waitsForKey && !hidden; }
};

enum class PresentResult {
    kPassedOver,    // not admitted: nothing decoded
    kDecodeFailed,  // the blocks decoded so far stay in the picture buffer
    kShown,         // decoded and handed over (halves the header hides are not)
    kStopped,       // decoded; the sink ended the frame early
};

class Presenter {
public:
    explicit Presenter(const PresentRules& rules = PresentRules{});
    Presenter(const Presenter&) = delete;
    Presenter& operator=(const Presenter&) = delete;

    // The buffers, cleared to zero, so that update pictures before the first
    // key picture draw on black. False when they cannot be had.
    bool Allocate();
    void Release();
    bool IsAllocated() const { return picture_ != nullptr; }

    // The header layout for the frames to come (see VideoDecoder::Reset).
    bool Reset(int codecType) { return decoder_.Reset(codecType); }
    // Every channel waits for a key picture again (after a jump or in reverse).
    void WaitForKeys() { keyWait_ = 0xFFFF; }
    // The key-wait set as it stands at a given point of the stream (a seek that restarts there).
    void SetKeyWaitSet(uint16_t set) { keyWait_ = set; }

    // Parses the frame's header and makes the checks the rules ask for.
    Admission Admit(const uint8_t* frame, size_t length);
    // Decodes the frame Admit last accepted (the same frame) into the picture
    // buffer and hands it to sink, split into halves where the rules say so.
    PresentResult Present(const uint8_t* frame, size_t length, const PictureTime& time, PictureSink& sink);
    // Admit, then Present when admitted.
    PresentResult PresentFrame(const uint8_t* frame, size_t length, const PictureTime& time, PictureSink& sink);

    // The last parsed header.
    const VideoDecoder& Header() const { return decoder_; }
    const PresentRules& Rules() const { return rules_; }
    uint16_t KeyWaitSet() const { return keyWait_; }
    // The picture buffer as the last decode left it.
    const uint8_t* Picture() const { return picture_.get(); }

private:
    void SplitHalves(int width, int height);

    PresentRules rules_;
    VideoDecoder decoder_;
    Admission admission_;
    uint16_t keyWait_ = 0xFFFF;
    std::unique_ptr<uint8_t[]> picture_;
    std::unique_ptr<uint8_t[]> halves_[2];
};

}  // namespace quillo
