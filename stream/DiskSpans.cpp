/*
 * Groups video frames, fed in recording order, into spans of continuous time. AddVideo extends the
 * newest span or appends another, with ChunkOf turning view positions into disk chunk numbers.
 * Finish comes last, as it fills in the chunk counts.
 */
#include "stream/DiskSpans.h"

#include "stream/StreamBlock.h"

namespace quillo {

SpanBuilder::SpanBuilder(const DiskInfo& info, uint64_t ringFirst, uint64_t ringBytes, uint32_t gapSeconds)
    : info_(info), ringFirst_(ringFirst), ringBytes_(ringBytes), gap_(gapSeconds) {}

uint32_t SpanBuilder::ChunkOf(uint64_t position) const {
    // With ringFirst_ 300 and ringBytes_ 400, position 150 wraps to disk byte 50.
    const uint64_t disk = ringBytes_ == 0 ? position : (ringFirst_ + position) % ringBytes_;
    return static_cast<uint32_t>(disk / info_.ChunkDiskBytes());
}

void SpanBuilder::AddVideo(uint64_t position, uint32_t time, int channel) {
    // Frames of no known time belong to the span they lie in.
    if (time == 0 && !open_) return;
    RecordedSpan* span = open_ ? &spans_.back() : nullptr;
    // Testing for a backward step first keeps the unsigned subtraction from wrapping.
    if (time != 0 && span && (time < span->lastTime || time - span->lastTime > gap_)) span = nullptr;
    if (!span) {
        RecordedSpan s;
        s.firstTime = s.lastTime = time;
        s.from = position;
        s.firstChunk = ChunkOf(position);
        spans_.push_back(s);
        span = &spans_.back();
        open_ = true;
    }
    if (time != 0) span->lastTime = time;
    span->to = position;
    // A read ends where the next frame's start code begins: the frame's last byte is before it.
    span->lastChunk = ChunkOf(position > 0 ? position - 1 : 0);
    if (channel >= 0 && channel < 32) span->cameras |= 1u << channel;
    ++span->videoFrames;
}

const std::vector<RecordedSpan>& SpanBuilder::Finish() {
    const uint64_t chunk = info_.ChunkDiskBytes();
    // Counted in view positions, which keep rising where the disk chunk numbers wrap; with
    // 100-byte chunks, from 50 and to 200 give 2, as byte 200 is not included.
    for (RecordedSpan& s : spans_) s.chunks = (s.to > s.from ? s.to - 1 : s.from) / chunk - s.from / chunk + 1;
    open_ = false;
    return spans_;
}

std::string BlockTimeText(uint32_t time) {
    SystemTime t;
    if (!BlockTimeToSystemTime(time, t)) return std::string();
    return FormatTime(t);
}

}  // namespace quillo
