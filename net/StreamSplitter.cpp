/*
 * Stores incoming bytes in the buffer of the current mode while a shift register of the last four
 * watches for start codes. StartCode only marks a frame complete; the next byte triggers HandOver,
 * which queues the frame and empties its buffer before that byte is stored. Feed stores long
 * stretches without start codes in bulk and must leave the same counts and shift register behind.
 * A control message interrupts a frame and returns to it through previousMode_.
 */
#include "net/StreamSplitter.h"

#include <algorithm>
#include <cstring>

#include "net/Protocol.h"

namespace quillo {

StreamSplitter::StreamSplitter(FrameQueue& video, FrameQueue& audio)
    : video_(video),
      audio_(audio),
      videoBuffer_(std::make_unique<uint8_t[]>(kVideoBufferBytes)),
      audioBuffer_(std::make_unique<uint8_t[]>(kAudioBufferBytes)) {
    // Frame bytes go in from offset 4, so this prefix stays and only its kind byte is rewritten.
    videoBuffer_[0] = 0;
    videoBuffer_[1] = 0;
    videoBuffer_[2] = 1;
    videoBuffer_[3] = kKindUpdatePicture;
    control_[0] = 0;
    control_[1] = 0;
    control_[2] = 1;
    control_[3] = net::kControlKind;
}

// The handler runs inside Feed, on the feeding thread. Its message pointer leads into control_,
// which the next control message overwrites.
void StreamSplitter::SetControlHandler(ControlHandler handler, void* context) {
    handler_ = handler;
    context_ = context;
}

// videoCount_ leaves out the four prefix bytes but includes the four of the next start code, so
// the two cancel: 10 payload bytes give a count of 14, which is also the record's length.
void StreamSplitter::HandOver() {
    if (videoComplete_) {
        QueueRecord record;
        record.data = videoBuffer_.get();
        record.capacity = uint32_t(kVideoBufferBytes);
        // The counted start code that ended the frame falls off the end; a frame
        // that outgrew the buffer keeps its full count, and the queue refuses it.
        record.length = uint32_t(std::min<size_t>(videoCount_, 0xFFFFFFFFu));
        record.timeStamp = kLiveTimeStamp;
        video_.Put(record);
        videoCount_ = 0;
        videoComplete_ = false;
        if (videoPending_ > 0) --videoPending_;
        // The new kind had to wait while the old frame still used the buffer.
        if (nextKindWaiting_) {
            videoBuffer_[3] = nextKind_;
            nextKindWaiting_ = false;
        }
    }
    if (audioComplete_) {
        QueueRecord record;
        record.data = audioBuffer_.get();
        record.capacity = uint32_t(kAudioBufferBytes);
        // Sound has no prefix to offset the ending start code, so its four bytes come off here:
        // 160 sample bytes count as 164.
        const size_t length = audioCount_ >= 4 ? audioCount_ - 4 : audioCount_;
        record.length = uint32_t(std::min<size_t>(length, 0xFFFFFFFFu));
        audio_.Put(record);
        audioCount_ = 0;
        audioSkip_ = 0;
        audioComplete_ = false;
        if (audioPending_ > 0) --audioPending_;
    }
}

void StreamSplitter::Store(uint8_t b) {
    switch (mode_) {
    case Mode::kVideo:
        if (4 + videoCount_ < kVideoBufferBytes) videoBuffer_[4 + videoCount_] = b;
        ++videoCount_;
        if (runInMode_ < 4) ++runInMode_;
        break;
    case Mode::kAudio:
        if (audioCount_ < kAudioBufferBytes) audioBuffer_[audioCount_] = b;
        // The two bytes after the start code are overwritten by the first samples.
        if (audioSkip_ < 2) {
            ++audioSkip_;
        } else {
            ++audioCount_;
        }
        if (runInMode_ < 4) ++runInMode_;
        break;
    case Mode::kControl:
        if (controlCount_ < kControlBufferBytes) control_[controlCount_] = b;
        ++controlCount_;
        // The declared length covers the whole message: for 20, sixteen bytes follow the start
        // code. One below 8 ends the message at 8 bytes, and it is not handed over.
        if (controlCount_ == 8) controlLength_ = net::HexToWord(control_ + 4);
        if (controlCount_ >= 8 && controlCount_ >= controlLength_) {
            mode_ = previousMode_;
            runInMode_ = 0;
            if (controlLength_ > kControlBufferBytes) {
                ++oversizeControl_;
            } else if (controlLength_ >= net::kControlHeaderBytes && handler_) {
                handler_(context_, control_, controlLength_);
            }
            controlCount_ = 4;
        }
        break;
    case Mode::kNone:
        break;
    }
}

void StreamSplitter::StoreRun(const uint8_t* bytes, size_t length) {
    if (mode_ == Mode::kVideo) {
        const size_t room = 4 + videoCount_ < kVideoBufferBytes ? kVideoBufferBytes - 4 - videoCount_ : 0;
        std::memcpy(videoBuffer_.get() + 4 + videoCount_, bytes, std::min(room, length));
        videoCount_ += length;
    } else if (mode_ == Mode::kAudio) {
        const size_t room = audioCount_ < kAudioBufferBytes ? kAudioBufferBytes - audioCount_ : 0;
        std::memcpy(audioBuffer_.get() + audioCount_, bytes, std::min(room, length));
        audioCount_ += length;
    }
    runInMode_ = uint32_t(std::min<size_t>(4, runInMode_ + length));
}

void StreamSplitter::EnterMode(Mode mode) {
    previousMode_ = mode_;
    mode_ = mode;
    runInMode_ = 0;
}

void StreamSplitter::StartCode(uint8_t kind) {
    switch (kind) {
    case kKindUpdatePicture:
    case kKindKeyPicture:
        if (videoPending_ > 0) {
            videoComplete_ = true;
            nextKind_ = kind;
            nextKindWaiting_ = true;
        } else {
            videoBuffer_[3] = kind;
        }
        if (audioPending_ > 0) audioComplete_ = true;
        ++videoPending_;
        EnterMode(Mode::kVideo);
        break;
    case kKindAudioFirst:
        if (audioPending_ > 0) audioComplete_ = true;
        if (videoPending_ > 0) videoComplete_ = true;
        ++audioPending_;
        EnterMode(Mode::kAudio);
        break;
    case net::kControlKind:
        // Entering again would make previousMode_ kControl, and the message's end would not lead
        // back to the frame.
        if (mode_ == Mode::kControl) break;
        // The start code went into the frame being assembled before it was
        // recognised. Left there, a picture would gain one more slice start and
        // the decoder would refuse it, so take back what was stored of it.
        if (mode_ == Mode::kVideo) {
            // With 100 payload bytes stored, the count stands at 104 here and goes back to 100.
            // runInMode_ is below 4 when the start code shares its first zeros with the end of an
            // earlier control message.
            videoCount_ -= std::min<size_t>(runInMode_, videoCount_);
        } else if (mode_ == Mode::kAudio) {
            audioCount_ -= std::min<size_t>(runInMode_, audioCount_);
        }
        EnterMode(Mode::kControl);
        controlCount_ = 4;
        controlLength_ = 0;
        break;
    default:
        break;
    }
}

void StreamSplitter::FeedByte(uint8_t b) {
    shift_ = shift_ << 8 | b;
    if (videoComplete_ || audioComplete_) HandOver();
    Store(b);
    if ((shift_ & 0xFFFFFF00u) == 0x00000100u) StartCode(uint8_t(shift_));
}

// Bulk storing is open only where a byte has no effect besides being stored, so a waiting
// hand-over, a kind byte, control bytes and the two skipped sound bytes go through FeedByte.
bool StreamSplitter::FastPathOpen() const {
    if (videoComplete_ || audioComplete_) return false;
    if ((shift_ & 0x00FFFFFFu) == 0x000001u) return false;  // the next byte is a start code's kind
    return mode_ == Mode::kVideo || mode_ == Mode::kNone || (mode_ == Mode::kAudio && audioSkip_ == 2);
}

void StreamSplitter::Feed(const uint8_t* bytes, size_t length) {
    size_t i = 0;
    while (i < length) {
        // The first three bytes go singly because the search looks back two bytes and the shift
        // register is rebuilt from four, all within this call's buffer.
        if (i < 3 || !FastPathOpen()) {
            FeedByte(bytes[i++]);
            continue;
        }
        // Between start codes nothing but storage happens: find the next byte
        // that follows 00 00 01 and store everything before it in one go.
        size_t stop = length;
        size_t from = i;
        while (from < length) {
            const void* found = std::memchr(bytes + from, 1, length - from);
            if (!found) break;
            const size_t at = size_t(static_cast<const uint8_t*>(found) - bytes);
            // Stops just after the 01: with 00 00 01 at 10 to 12, stop is 13, and the kind byte at
            // 13 goes through FeedByte.
            if (bytes[at - 1] == 0 && bytes[at - 2] == 0) {
                stop = at + 1;
                break;
            }
            from = at + 1;
        }
        if (stop > length) stop = length;
        StoreRun(bytes + i, stop - i);
        shift_ = uint32_t(bytes[stop - 4]) << 24 | uint32_t(bytes[stop - 3]) << 16 |
                 uint32_t(bytes[stop - 2]) << 8 | bytes[stop - 1];
        i = stop;
    }
}

}  // namespace quillo
