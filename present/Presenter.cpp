/*
 * Checks a frame's header, decodes the frame into one shared buffer and hands the sink either the
 * whole picture or its two halves. The checks leave their verdict in a member that the decode step
 * reads, so the two must run in that order on the same frame. A per-channel bit set carries the
 * wait for a key picture from one frame to the next.
 */
#include "present/Presenter.h"

#include <cstring>
#include <new>

namespace quillo {
namespace {

bool IsChannel(int c) { return c >= 0 && c <= 15; }

}  // namespace

// Any height other than 224, zero included, takes the second pair of intervals. Type 0 at height
// 224 gives 33333.
uint32_t PictureInterval(int codecType, uint32_t height) {
    // Types 0 and 2 send half as many pictures per second as the others.
    const bool halfRate = codecType == kCodecZKA || codecType == kCodecZKD;
    if (height == kNtscPictureHeight) return halfRate ? 33333 : 16666;
    return halfRate ? 25000 : 12500;
}

Presenter::Presenter(const PresentRules& rules) : rules_(rules) {}

bool Presenter::Allocate() {
    picture_.reset(new (std::nothrow) uint8_t[kPictureBufferBytes]());
    bool ok = picture_ != nullptr;
    if (rules_.splitPairs) {
        for (auto& half : halves_) {
            half.reset(new (std::nothrow) uint8_t[kHalfPictureBytes]());
            ok = ok && half != nullptr;
        }
    }
    // One failed allocation frees them all, so IsAllocated never reports true for a partial set.
    if (!ok) Release();
    return ok;
}

void Presenter::Release() {
    picture_.reset();
    halves_[0].reset();
    halves_[1].reset();
}

Admission Presenter::Admit(const uint8_t* frame, size_t length) {
    Admission a;
    a.parsed = decoder_.ParseHeader(frame, length) != 0;
    // A frame too short for a header leaves the previous header's fields in
    // place; the checks then go by those, and the frame is passed over anyway.
    const int c = decoder_.Channel();
    // Bit c stands for channel c: with keyWait_ at 0x0008 only channel 3 still waits. A channel
    // outside 0..15 has no bit and never waits.
    if (rules_.waitForKey && IsChannel(c)) a.waitsForKey = ((keyWait_ >> c) & 1) != 0 && !decoder_.IsKey();
    if (rules_.skipHiddenPairs) {
        a.hidden = decoder_.IsTwoChannel() && decoder_.HideFirst() && decoder_.HideSecond();
    }
    // Under the full mask even a channel outside 0..15 stays selected; under any other mask such a
    // channel is refused.
    if (rules_.channels != 0xFFFF) a.selected = IsChannel(c) && ((rules_.channels >> c) & 1) != 0;
    admission_ = a;
    return a;
}

PresentResult Presenter::Present(const uint8_t* frame, size_t length, const PictureTime& time, PictureSink& sink) {
    if (!admission_.Admitted() || !picture_) return PresentResult::kPassedOver;
    const int channel = decoder_.Channel();
    // The wait ends on admission, before the decode, so a failed decode does not bring it back.
    if (IsChannel(channel)) keyWait_ = uint16_t(keyWait_ & ~(1u << channel));
    if (!decoder_.DecodePicture(frame, length, picture_.get(), kPictureBufferBytes)) {
        return PresentResult::kDecodeFailed;
    }
    const int width = int(decoder_.Width());
    const int height = int(decoder_.Height());
    // Without splitPairs the half buffers were never allocated, so this branch must return before
    // SplitHalves.
    if (!decoder_.IsTwoChannel() || !rules_.splitPairs) {
        const bool more = sink.Show({channel, picture_.get(), width, height, time, decoder_});
        return more ? PresentResult::kShown : PresentResult::kStopped;
    }
    // Two cameras side by side: each half is a picture of its own.
    SplitHalves(width, height);
    if (!decoder_.HideFirst() && !sink.Show({channel, halves_[0].get(), width / 2, height, time, decoder_})) {
        return PresentResult::kStopped;
    }
    if (!decoder_.HideSecond() &&
        !sink.Show({decoder_.SecondChannel(), halves_[1].get(), width / 2, height, time, decoder_})) {
        return PresentResult::kStopped;
    }
    return PresentResult::kShown;
}

PresentResult Presenter::PresentFrame(const uint8_t* frame, size_t length, const PictureTime& time,
                                      PictureSink& sink) {
    Admit(frame, length);
    return Present(frame, length, time, sink);
}

void Presenter::SplitHalves(int width, int height) {
    // Left and right halves of every Y, U and V row, plane after plane.
    const uint8_t* src = picture_.get();
    uint8_t* left = halves_[0].get();
    uint8_t* right = halves_[1].get();
    const int rows[3] = {height, height / 2, height / 2};
    const int widths[3] = {width, width / 2, width / 2};
    for (int plane = 0; plane < 3; ++plane) {
        // A 640 x 224 picture has luma halves of 320 bytes and chroma halves of 160, so each side
        // gets 71,680 + 2 x 17,920 = 107,520 bytes, a complete 320 x 224 picture.
        const size_t half = size_t(widths[plane] / 2);
        for (int row = 0; row < rows[plane]; ++row) {
            std::memcpy(left, src, half);
            std::memcpy(right, src + half, half);
            left += half;
            right += half;
            src += widths[plane];
        }
    }
}

}  // namespace quillo
