#pragma once
// Cuts the bytes a DVR sends into video frames, audio frames and control
// messages. The wire is the recorded stream without its blocks: frames opened
// by 00 00 01 F8/F9 (video) or FA (sound), and control messages opened by
// 00 00 01 FE that may arrive anywhere, even inside a frame.
//
// Bytes may arrive cut anywhere: the splitter keeps its state between calls,
// so a start code or a control message split over two reads is found all the
// same. A frame is handed on one byte after the start code that ends it
// (video and sound frames end each other), so the last frame before a pause
// waits for the next start code. Bytes before the first start code are dropped.
//
// Frames go to the two queues: a video frame as its start code and its bytes,
// with the live time stamp; a sound frame as its samples only (the two bytes
// after 00 00 01 FA are not samples). Frames too long for a queue buffer, or
// arriving while a queue is full, are dropped by the queue. A control message
// goes to the handler once its last byte is in; one longer than the control
// buffer is passed over up to its declared end. A control message found inside
// a frame is taken out of it, start code and all, so the frame reads on as if
// the message had not been there.
//
// One thread only; nothing is allocated after construction.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "net/FrameQueue.h"
#include "stream/StreamBlock.h"

namespace quillo {

class StreamSplitter {
public:
    static constexpr size_t kVideoBufferBytes = kMaxFrameSize;
    static constexpr size_t kAudioBufferBytes = 4096;
    static constexpr size_t kControlBufferBytes = 1024;
    // Live frames carry no time of their own.
    static constexpr SystemTime kLiveTimeStamp{2006, 1, 0, 1, 10, 0, 0, 0};

    // message: the whole control message (start code included), length >= 12.
    using ControlHandler = void (*)(void* context, const uint8_t* message, size_t length);

    StreamSplitter(FrameQueue& video, FrameQueue& audio);
    void SetControlHandler(ControlHandler handler, void* context);

    void Feed(const uint8_t* bytes, size_t length);

    // Control messages passed over because they did not fit the control buffer.
    uint64_t OversizeControlCount() const { return oversizeControl_; }

private:
    enum class Mode : uint8_t { kNone, kVideo, kAudio, kControl };

    void FeedByte(uint8_t b);
    void HandOver();
    void Store(uint8_t b);
    void StoreRun(const uint8_t* bytes, size_t length);
    void StartCode(uint8_t kind);
    void EnterMode(Mode mode);
    bool FastPathOpen() const;

    FrameQueue& video_;
    FrameQueue& audio_;
    ControlHandler handler_ = nullptr;
    void* context_ = nullptr;

    uint32_t shift_ = 0xFFFFFFFFu;
    Mode mode_ = Mode::kNone;
    Mode previousMode_ = Mode::kNone;
    // Bytes stored in the current mode since it was entered, up to 4: how much
    // of a control message's start code went into the frame before it was seen.
    uint32_t runInMode_ = 0;

    std::unique_ptr<uint8_t[]> videoBuffer_;
    size_t videoCount_ = 0;
    int videoPending_ = 0;
    uint8_t nextKind_ = 0;
    bool nextKindWaiting_ = false;
    bool videoComplete_ = false;

    std::unique_ptr<uint8_t[]> audioBuffer_;
    size_t audioCount_ = 0;
    int audioSkip_ = 0;
    int audioPending_ = 0;
    bool audioComplete_ = false;

    uint8_t control_[kControlBufferBytes];
    size_t controlCount_ = 4;
    size_t controlLength_ = 0;
    uint64_t oversizeControl_ = 0;
};

}  // namespace quillo
