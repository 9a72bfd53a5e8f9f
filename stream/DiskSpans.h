#pragma once
// The spans a DVR recorded and the gaps between them, from the frames of a recording in
// recording order (a disk's ring view): a span ends where the time jumps forward by more
// than the gap allowed, or goes back (the clock was set back, or older data follows).
#include <cstdint>
#include <string>
#include <vector>

#include "stream/DiskLayout.h"

namespace quillo {

struct RecordedSpan {
    uint32_t firstTime = 0;  // block times, seconds since 1970 (the recorder's clock)
    uint32_t lastTime = 0;
    uint64_t from = 0;  // positions of the view after the reads of its first and its last frame
    uint64_t to = 0;
    uint32_t firstChunk = 0;  // chunks of the disk holding its first and last frame
    uint32_t lastChunk = 0;
    uint64_t chunks = 0;      // chunks of the ring it runs over
    uint32_t cameras = 0;     // bit n: video of camera channel n seen
    uint64_t videoFrames = 0;
};

class SpanBuilder {
public:
    // gapSeconds: a forward jump of more than this starts a new span.
    SpanBuilder(const DiskInfo& info, uint64_t ringFirst, uint64_t ringBytes, uint32_t gapSeconds);
    // One video frame: where its read ended (view position), its block time (0: none), its channel.
    void AddVideo(uint64_t position, uint32_t time, int channel);
    const std::vector<RecordedSpan>& Finish();

private:
    uint32_t ChunkOf(uint64_t position) const;

    DiskInfo info_;
    uint64_t ringFirst_, ringBytes_;
    uint32_t gap_;
    bool open_ = false;
    std::vector<RecordedSpan> spans_;
};

// "%04d-%02d-%02d %02d:%02d:%02d" of a block time as the player shows it (the recorder's zone).
std::string BlockTimeText(uint32_t time);

}  // namespace quillo
