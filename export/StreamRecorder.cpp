#include "export/StreamRecorder.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "codec/VideoDecoder.h"
#include "platform/RecordingPath.h"
#include "stream/StreamBlock.h"

namespace quillo {

namespace {
uint64_t MonotonicMs() {
    return uint64_t(std::chrono::duration_cast<std::chrono::milliseconds>(
                        std::chrono::steady_clock::now().time_since_epoch())
                        .count());
}

std::string SizeText(uint64_t bytes) {
    char text[48];
    if (bytes >= (uint64_t(1) << 30) && bytes % (uint64_t(1) << 30) == 0) {
        std::snprintf(text, sizeof text, "%llu GiB", static_cast<unsigned long long>(bytes >> 30));
    } else if (bytes >= (uint64_t(1) << 20)) {
        std::snprintf(text, sizeof text, "%.1f MiB", double(bytes) / double(1 << 20));
    } else {
        std::snprintf(text, sizeof text, "%llu bytes", static_cast<unsigned long long>(bytes));
    }
    return text;
}

// Where a reader's scan would find a start code of a frame (00 00 01 F8-FD)
// in head + samples other than the head's own: the index in samples of its
// kind byte, or length when there is none. The head ends in two zero bytes,
// so samples that begin with 01 Fx are one too.
size_t ReaderStartCodeIn(const uint8_t* samples, size_t length) {
    uint32_t shift = 0x01FA0000u;  // the head's last four bytes: 01 FA 00 00
    for (size_t i = 0; i < length; ++i) {
        const uint8_t b = samples[i];
        if ((shift & 0xFFFFFF) == 0x000001 && IsFrameKind(b)) return i;
        shift = (shift << 8) | b;
    }
    return length;
}
}  // namespace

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

void StreamRecorder::SetMinimumFreeSpace(uint64_t bytes) {
    std::lock_guard<std::mutex> lock(mutex_);
    minimumFree_ = bytes;
}

void StreamRecorder::SetSyncInterval(uint32_t ms) {
    std::lock_guard<std::mutex> lock(mutex_);
    syncIntervalMs_ = ms;
}

bool StreamRecorder::Start(const std::string& fileName, const OutputOptions& options) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (recording_.load()) return false;
    error_.clear();
    failed_.store(false);
    nameTaken_.store(false);
    stoppedForSpace_.store(false);
    if (!HeaderTypeWritten()) {
        error_ = "recording codec type " + std::to_string(recordingType_) + " is not supported";
        return false;
    }
    bytesWritten_.store(0);
    pictures_.store(0);
    soundFrames_.store(0);
    fileBytes_.store(0);
    filePictures_.store(0);
    fileSoundFrames_.store(0);
    blockFill_ = 0;
    pendingPictures_ = 0;
    pendingSound_ = 0;
    started_ = false;
    spacing_ = 0;
    // The sequence numbers stay: the first picture of this recording is
    // compared with the last one of the previous.
    giveUp_.store(false);
    OutputOptions o = options;
    if (!o.giveUp) o.giveUp = &giveUp_;
    o.inPlace = true;
    if (!file_.Open(fileName, o)) {
        error_ = fileName + ": " + file_.Error();
        nameTaken_.store(file_.Error() == "already exists");
        return false;
    }
    uint64_t free = 0;
    if (minimumFree_ > 0 && file_.FreeBytes(free) && free < minimumFree_) {
        // Refused before anything is written: the empty file is not kept.
        error_ = fileName + ": less than " + SizeText(minimumFree_) + " free on the disk";
        stoppedForSpace_.store(true);
        file_.Abandon();
        ::unlink(fileName.c_str());
        return false;
    }
    fileName_ = fileName;
    lastSyncMs_ = MonotonicMs();
    recording_.store(true);
    return true;
}

bool StreamRecorder::StartNumbered(const std::string& fileName, const OutputOptions& options) {
    for (int n = 1; n <= kMaxNumberedNames; ++n) {
        if (Start(NumberedRecordingPath(fileName, n), options)) return true;
        if (!NameTaken()) return false;
    }
    return false;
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

bool StreamRecorder::WriteBlock() {
    blockFill_ = 0;
    if (!file_.Write(block_, kBlockSize) || !file_.Flush()) {
        // Part of the block may have reached the file: cut it back to the
        // blocks that are whole (a pipe keeps what it took).
        const std::string why = file_.Error();
        file_.SetLength(fileBytes_.load());
        Fail(fileName_ + ": " + why);
        return false;
    }
    fileBytes_.fetch_add(kBlockSize);
    filePictures_.fetch_add(pendingPictures_);
    fileSoundFrames_.fetch_add(pendingSound_);
    pendingPictures_ = 0;
    pendingSound_ = 0;
    const uint64_t now = MonotonicMs();
    if (now - lastSyncMs_ < syncIntervalMs_) return true;
    lastSyncMs_ = now;
    if (!file_.Sync()) {
        Fail(fileName_ + ": " + file_.Error());
        return false;
    }
    uint64_t free = 0;
    if (minimumFree_ > 0 && file_.FreeBytes(free) && free < minimumFree_) {
        // Before the disk is full: the DVR must not fill it, and what is recorded stays whole.
        stoppedForSpace_.store(true);
        Fail(fileName_ + ": recording stopped, less than " + SizeText(minimumFree_) + " free on the disk");
        return false;
    }
    return true;
}

bool StreamRecorder::Put(const uint8_t* bytes, size_t len) {
    std::memcpy(block_ + blockFill_, bytes, len);
    blockFill_ += len;
    bytesWritten_.fetch_add(len);
    return blockFill_ < kBlockSize || WriteBlock();
}

bool StreamRecorder::Append(const uint8_t* bytes, size_t len) {
    while (len > 0) {
        if (blockFill_ == 0) {
            uint8_t header[kBlockHeaderSize];
            BuildHeader(header);
            if (!Put(header, sizeof header)) return false;
            continue;
        }
        const size_t n = std::min<size_t>(len, kBlockSize - blockFill_);
        if (!Put(bytes, n)) return false;
        bytes += n;
        len -= n;
    }
    return true;
}

void StreamRecorder::Completed(uint64_t& pending, std::atomic<uint64_t>& total, std::atomic<uint64_t>& inFile) {
    total.fetch_add(1);
    // A frame that ended a block has just been written with it.
    if (blockFill_ == 0) {
        inFile.fetch_add(1);
    } else {
        ++pending;
    }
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
    Completed(pendingPictures_, pictures_, filePictures_);
    return true;
}

bool StreamRecorder::AppendSound(const uint8_t* samples, size_t length) {
    // The two bytes after the start code carry nothing, but readers skip them:
    // without them the first two samples of every frame would be lost.
    static constexpr uint8_t kHead[kAudioHeadBytes] = {0x00, 0x00, 0x01, kKindAudioFirst, 0x00, 0x00};
    return Append(kHead, sizeof kHead) && Append(samples, length);
}

bool StreamRecorder::WriteAudio(const uint8_t* samples, size_t length) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!recording_.load()) return false;
    blockTime_ = now_();
    if (!started_) return false;
    if (!samples && length) return false;
    // Cut just before the kind byte of a would-be start code: the first part
    // ends in 00 00 01, which the next head's 00 00 01 FA does not complete,
    // and the second begins with a byte that is not 01.
    for (;;) {
        const size_t cut = ReaderStartCodeIn(samples, length);
        if (!AppendSound(samples, cut)) return false;
        if (cut == length) break;
        samples += cut;
        length -= cut;
    }
    Completed(pendingSound_, soundFrames_, fileSoundFrames_);
    return true;
}

void StreamRecorder::Fail(const std::string& what) {
    error_ = what;
    failed_.store(true);
    // What was written stays: the file is closed with its whole blocks.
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
    if (blockFill_ != 0) {
        static constexpr uint8_t kZeros[kBlockSize] = {};
        // A failed pad has already closed the file.
        if (!Put(kZeros, kBlockSize - blockFill_)) return false;
    }
    // A write that fails here still leaves what reached the file under the name.
    if (!file_.Flush()) {
        Fail(fileName_ + ": " + file_.Error());
        return false;
    }
    return Finish();
}

}  // namespace quillo
