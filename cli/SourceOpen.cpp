/*
 * Opens a recording with its read policy, ring, format and stop flag set, and afterwards explains
 * how the reading ended. A command calls OpenRecording first, reads until nothing comes, then asks
 * StoppedByReadError whether that was the end, and ReportUnreadable what was passed over.
 */
#include "cli/SourceOpen.h"
#include "stream/InputCheck.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "cli/Command.h"
#include "cli/Interrupt.h"
#include "stream/StreamBlock.h"

namespace quillo::cli {

bool ReportUnreadable(const std::string& path, const std::vector<ByteRange>& unreadable) {
    if (unreadable.empty()) return false;
    std::fflush(stdout);
    std::string json = "{\"unreadable\":[";
    for (size_t i = 0; i < unreadable.size(); ++i) {
        json += std::string(i ? "," : "") + "{\"from\":" + std::to_string(unreadable[i].from) +
                ",\"to\":" + std::to_string(unreadable[i].to) + "}";
    }
    const uint64_t bytes = RangeBytes(unreadable);
    json += "],\"unreadable_bytes\":" + std::to_string(bytes) + "}";
    std::fprintf(stderr, "%s\n", json.c_str());
    FailInput(path, std::to_string(bytes) + " bytes in " + std::to_string(unreadable.size()) +
                        (unreadable.size() == 1 ? " range" : " ranges") +
                        " could not be read; passed over (listed above), the rest was read");
    return true;
}

bool OpenRecording(FrameSource& source, const std::string& path, bool disk, int codecType, bool keepGoing) {
    if (!CheckInputFile(path, disk)) return false;
    // The frame source reports a size it cannot find as "Open Error"; fold that into our one line.
    std::string reported;
    // The callback refers to a local string, so it is taken off again right after Open. Only the
    // first report is kept.
    source.SetStatusReport([&reported](const Status& status) {
        if (reported.empty()) reported = status.text;
    });
    const bool opened = source.Open(path, disk);
    source.SetStatusReport(nullptr);
    if (!opened) {
        FailInput(path, reported.empty() ? "cannot be opened" : reported + " (its size cannot be found)");
        return false;
    }
    if (source.GetSize() < kBlockSize) {
        FailInput(path, kTooShortForRecording);
        return false;
    }
    source.SetPassOverUnreadable(disk || keepGoing);
    if (disk) {
        // An empty view leaves the source without a ring, and it then reads from its own start.
        const RingView view = DiskRecordingView(path);
        if (view.ringBytes != 0) source.SetRing(view.firstByte, view.ringBytes);
    }
    source.SetFormat(codecType);
    // SIGINT and SIGTERM end a scan through a long stretch without frames too.
    source.SetStopFlag(&InterruptFlag());
    return true;
}

RingView DiskRecordingView(const std::string& path) {
    std::unique_ptr<DiskAccess> disk = OpenDisk(path);
    if (!disk) return {};
    DiskInfo info;
    if (ScanDiskInOrder(*disk, info).status != ScanStatus::kOk) return {};
    RingView view = PlaybackRing(info);
    if (view.ringBytes == 0 || info.wrapped) return view;
    const uint64_t chunkBytes = info.ChunkDiskBytes();
    // An index becomes a count, which is also the index of the next chunk to probe. With endChunk
    // 4, counting starts at 5; if chunks 5 and 6 have times not before endTime and chunk 7 is
    // older, the view ends after 7 chunks.
    uint64_t chunks = uint64_t{info.endChunk} + 1;
    std::vector<uint8_t> block(kBlockSize);
    while (chunks < info.ringSize && disk->Read(chunks * chunkBytes, block.data(), block.size())) {
        // The header is parsed only after the byte pairs are swapped out of disk order.
        SwapBytePairs(block.data(), block.size());
        const uint32_t t = ParseBlockHeader(block.data(), true).time;
        // A time of 0 or one before the end time marks a chunk that does not continue the
        // recording.
        if (t == 0 || t < info.endTime) break;
        ++chunks;
    }
    view.ringBytes = std::min(view.ringBytes, chunks * chunkBytes);
    return view;
}

bool StoppedByReadError(const FrameSource& source, bool backward) {
    if (source.Interrupted()) return false;
    const uint64_t pos = source.GetPosition();
    const uint64_t size = source.GetSize();
    // Forward, a tail shorter than a block is a normal end: with 10 blocks and 100 bytes, stopping
    // at block 10 gives false and stopping at block 9 gives true. Backward, position 0 is the
    // normal end, and a position still at the end of the last whole block gives false too.
    return backward ? pos != 0 && pos < size - size % kBlockSize : pos + kBlockSize <= size;
}

void FailReadError(const FrameSource& source, const std::string& path, const std::string& partialOutput) {
    const uint64_t pos = source.GetPosition();
    std::string reason = "read error in the block at byte " + std::to_string(pos - pos % kBlockSize);
    if (!partialOutput.empty()) reason += "; " + partialOutput + " is partial (what came before it)";
    FailInput(path, reason);
}

}  // namespace quillo::cli
