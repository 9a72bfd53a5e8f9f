#include "export/StreamRecorder.h"

#include <algorithm>
#include <ctime>

#include "codec/VideoDecoder.h"
#include "stream/StreamBlock.h"

namespace quillo {

StreamRecorder::StreamRecorder() : now_([] { return static_cast<uint32_t>(std::time(nullptr)); }) {}

StreamRecorder::~StreamRecorder() { Stop(); }

void StreamRecorder::SetTimeSource(TimeSource now) {
    std::lock_guard<std::mutex> lock(mutex_);
    now_ = std::move(now);
}

void StreamRecorder::Init(int sourceCodecType, int recordingCodecType, int split) {
    std::lock_guard<std::mutex> lock(mutex_);
    sourceType_ = sourceCodecType;
    recordingType_ = recordingCodecType;
    split_ = split;
}

bool StreamRecorder::HeaderTypeWritten() const {
    return recordingType_ == kCodecZKE2 || recordingType_ == kCodecZKE3 || recordingType_ == kCodecZKB;
}

std::string StreamRecorder::LastError() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return error_;
}

std::string StreamRecorder::FileName() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return fileName_;
}

bool StreamRecorder::ToStandardOutput() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return file_.IsStandardOutput();
}

bool StreamRecorder::Start(const std::string& fileName, const OutputOptions& options) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (recording_.load()) return false;
    error_.clear();
    failed_.store(false);
    if (!HeaderTypeWritten()) {
        error_ = "recording codec type " + std::to_string(recordingType_) + " is not supported";
        return false;
    }
    bytesWritten_.store(0);
    pictures_.store(0);
    soundFrames_.store(0);
    started_ = false;
    spacing_ = 0;
    // The sequence numbers stay: the first picture of this recording is
    // compared with the last one of the previous.
    giveUp_.store(false);
    OutputOptions o = options;
    if (!o.giveUp) o.giveUp = &giveUp_;
    if (!file_.Open(fileName, o)) {
        error_ = fileName + ": " + file_.Error();
        return false;
    }
    fileName_ = fileName;
    recording_.store(true);
    return true;
}

void StreamRecorder::BuildHeader(uint8_t* h) const {
    const uint32_t t = blockTime_;
    if (recordingType_ == kCodecZKB) {
        h[0] = uint8_t(t >> 24);
        h[1] = uint8_t(t >> 16);
        h[2] = uint8_t(t >> 8);
        h[3] = uint8_t(t);
        h[4] = uint8_t(kBlockWord >> 8);
        h[5] = uint8_t(kBlockWord);
    } else {
        h[0] = uint8_t(t);
        h[1] = uint8_t(t >> 8);
        h[2] = uint8_t(t >> 16);
        h[3] = uint8_t(t >> 24);
        h[4] = uint8_t(kBlockWord);
        h[5] = uint8_t(kBlockWord >> 8);
    }
    h[6] = uint8_t(spacing_ & 0x7F);
    h[7] = HeaderCheck(h, 7);
}

void StreamRecorder::UpdateSpacing(uint8_t* frame) {
    previousSequence_ = lastSequence_;
    lastSequence_ = uint16_t(frame[5] << 8 | frame[6]);
    // The distance is taken in 32 bits, so a sequence that wrapped gives a
    // huge distance, which lands on the 0x80000000 limit below.
    const uint64_t d = lastSequence_ >= previousSequence_
                           ? uint64_t(lastSequence_ - previousSequence_)
                           : (uint64_t(1) << 32) - uint64_t(previousSequence_ - lastSequence_);
    uint32_t spacing = 0;
    if (d > 1) spacing = d - 1 > 0x7FFFFFFFu ? 0x80000000u : uint32_t(d - 1);
    spacing_ = spacing + 1;
}

bool StreamRecorder::Put(const uint8_t* bytes, size_t len) {
    if (!file_.Write(bytes, len)) {
        Fail(fileName_ + ": " + file_.Error());
        return false;
    }
    bytesWritten_.fetch_add(len);
    return true;
}

bool StreamRecorder::Append(const uint8_t* bytes, size_t len) {
    while (len > 0) {
        const uint64_t used = bytesWritten_.load() % kBlockSize;
        if (used == 0) {
            uint8_t header[kBlockHeaderSize];
            BuildHeader(header);
            if (!Put(header, sizeof header)) return false;
            continue;
        }
        const size_t n = std::min<uint64_t>(len, kBlockSize - used);
        if (!Put(bytes, n)) return false;
        bytes += n;
        len -= n;
    }
    return true;
}

bool StreamRecorder::WriteVideo(uint8_t* frame, size_t length) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!recording_.load()) return false;
    // Start code, header byte and, for the network codec, the sequence number.
    if (!frame || length < 7) return false;
    blockTime_ = now_();
    const bool key = (sourceType_ == kCodecZKA || sourceType_ == kCodecZKD) ? (frame[4] & 0x80) != 0
                                                                             : (frame[3] & 0x01) != 0;
    if (key) started_ = true;
    if (sourceType_ == kCodecZKD) {
        UpdateSpacing(frame);
        if (recordingType_ == kCodecZKC || recordingType_ == kCodecZKE || recordingType_ == kCodecZKE2 ||
            recordingType_ == kCodecZKE3 || recordingType_ == kCodecZKB) {
            if (frame[4] & 0x80) frame[3] = kKindKeyPicture;
            // These types keep the quantiser in the high nibble.
            frame[4] = uint8_t(frame[4] << 1);
        }
        if (split_ == 16) {
            frame[4] &= 0xF0;
            frame[5] &= 0x07;
        }
    }
    if (!started_) return false;
    if (!Append(frame, length)) return false;
    pictures_.fetch_add(1);
    return true;
}

bool StreamRecorder::WriteAudio(const uint8_t* samples, size_t length) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!recording_.load()) return false;
    blockTime_ = now_();
    if (!started_) return false;
    // The two bytes after the start code carry nothing, but readers skip them:
    // without them the first two samples of every frame would be lost.
    static constexpr uint8_t kHead[kAudioHeadBytes] = {0x00, 0x00, 0x01, kKindAudioFirst, 0x00, 0x00};
    if (!Append(kHead, sizeof kHead)) return false;
    // Stored offset by 128, as the block word says.
    uint8_t offset[512];
    for (size_t done = 0; done < length;) {
        const size_t n = std::min(sizeof offset, length - done);
        for (size_t i = 0; i < n; ++i) offset[i] = uint8_t(samples[done + i] ^ 0x80);
        if (!Append(offset, n)) return false;
        done += n;
    }
    soundFrames_.fetch_add(1);
    return true;
}

void StreamRecorder::Fail(const std::string& what) {
    error_ = what;
    failed_.store(true);
    // What was written stays: the file is closed and named as a finished one.
    const std::string keep = error_;
    Finish();
    error_ = keep;
}

bool StreamRecorder::Finish() {
    recording_.store(false);
    if (file_.Commit()) return true;
    if (error_.empty()) error_ = fileName_ + ": " + file_.Error();
    failed_.store(true);
    return false;
}

bool StreamRecorder::Stop() {
    // A write that waits for a stalled pipe's reader holds the lock: it gives up.
    if (recording_.load()) giveUp_.store(true);
    std::lock_guard<std::mutex> lock(mutex_);
    if (!recording_.load()) return false;
    const uint64_t used = bytesWritten_.load() % kBlockSize;
    if (used != 0) {
        static constexpr uint8_t kZeros[kBlockSize] = {};
        // A failed pad has already closed the file.
        if (!Put(kZeros, kBlockSize - used)) return false;
    }
    // A write that fails here still leaves what reached the file under the name.
    if (!file_.Flush()) {
        Fail(fileName_ + ": " + file_.Error());
        return false;
    }
    return Finish();
}

}  // namespace quillo
