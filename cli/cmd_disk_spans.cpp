// quillo disk-spans: what a DVR disk recorded, span by span in recording order, and the gaps.
#include <cstdio>
#include <string>

#include "cli/Command.h"
#include "cli/DiskCommon.h"
#include "cli/Interrupt.h"
#include "cli/Json.h"
#include "cli/SourceOpen.h"
#include "stream/DiskSpans.h"
#include "stream/FrameSource.h"

namespace quillo::cli {
namespace {

// Lists the recorded spans of a DVR disk and the gaps between them. Run scans the disk for its
// ring, opens the recording in ring order and feeds each video frame's position, time and channel
// to a SpanBuilder, which does the grouping. Nothing is printed until the reading has ended.
// Passed-over ranges are reported after the list and turn the status into a failure.
const char kUsage[] =
    "usage: quillo disk-spans DISK [--gap SECONDS]\n"
    "\n"
    "Reads the recording of a DVR disk (block device or image file), read-only, in recording\n"
    "order (from the ring's oldest chunk round to its newest), and prints one JSON line per\n"
    "recorded span and per gap between two spans, in that order:\n"
    "  {\"span\":I,\"first_time\":TEXT,\"last_time\":TEXT,\"first_block_time\":T,\"last_block_time\":T,\n"
    "   \"from\":POS,\"to\":POS,\"first_chunk\":C,\"last_chunk\":C,\"chunks\":N,\"cameras\":[CH,...],\n"
    "   \"video_frames\":N}\n"
    "  {\"gap\":I,\"from_time\":TEXT,\"to_time\":TEXT,\"seconds\":S}\n"
    "Times are the recorder's (as the player shows them); block times are seconds since 1970.\n"
    "from and to are positions in recording order (as the frames and export-tvf commands count\n"
    "them for a disk); chunks are the disk's (128 sectors each).\n"
    "A span ends where the time jumps forward by more than the gap or goes back.\n"
    "\n"
    "  --gap SECONDS  the longest pause inside one span (default 10)\n"
    "\n"
    "A block that cannot be read is passed over (sector by sector, the rest as zeros); the\n"
    "ranges passed over are listed as one JSON line on stderr ({\"unreadable\":[{\"from\":BYTE,\n"
    "\"to\":BYTE},...],\"unreadable_bytes\":N}, bytes of the disk) and the status is 1.\n";

void Declare(Args& args) { args.Value("gap"); }

// Bit n of the mask stands for channel n, counted from 0, and the list comes out in ascending
// order. A mask of 5 (bits 0 and 2) gives [0,2]; a mask of 0 gives an empty list.
Json Cameras(uint32_t bits) {
    Json list = Json::array();
    for (int ch = 0; ch < 32; ++ch) {
        if (bits & (1u << ch)) list.push_back(ch);
    }
    return list;
}

int Run(const Args& args) {
    const Command& self = args.Self();
    if (args.Positional().size() != 1) return UsageError(self, "expected one DISK");
    int64_t gap = 10;
    if (!args.GetInt("gap", gap, 10)) return kExitUsage;
    // The upper limit is the largest value the builder's 32-bit gap can hold, so the cast further
    // down loses nothing.
    if (gap < 0 || gap > 0xFFFFFFFFll) return UsageError(self, "--gap must be 0-4294967295 seconds");
    const std::string& path = args.Positional()[0];
    DiskInfo info;
    ScanResult scan;
    if (!ScanDiskForCommand(path, info, scan)) return kExitFailedInput;
    FrameSource source;
    if (!OpenRecording(source, path, true, 6)) return kExitFailedInput;
    // Built after the recording is open, because the ring's first byte and length are asked from
    // the source.
    SpanBuilder builder(info, source.RingFirst(), source.RingBytes(), static_cast<uint32_t>(gap));
    while (source.ReadNext(nullptr) != 0) {
        // Sound blocks do not take part: spans, cameras and frame counts come from video alone.
        if (source.IsAudio()) continue;
        SystemTime t;
        // A frame whose time cannot be had is still handed over, with block time 0.
        builder.AddVideo(source.GetPosition(), source.GetTime(t) ? SystemTimeToBlockTime(t) : 0, source.GetChannel());
    }
    // Checked before the list is printed, so an interrupted reading does not pass for the whole
    // recording.
    if (InterruptSignal() != 0) return kExitFailedInput;
    const auto& spans = builder.Finish();
    for (size_t i = 0; i < spans.size(); ++i) {
        const RecordedSpan& s = spans[i];
        // A gap line goes before every span but the first, numbered after the span it follows.
        // Three spans print as span 0, gap 0, span 1, gap 1, span 2.
        if (i > 0) {
            const RecordedSpan& p = spans[i - 1];
            // Both times are widened to signed 64 bits before subtracting, because a span also
            // ends where the time goes back. From 1000 to 400 the gap is -600 seconds.
            PrintJsonLine({{"gap", i - 1},
                           {"from_time", BlockTimeText(p.lastTime)},
                           {"to_time", BlockTimeText(s.firstTime)},
                           {"seconds", int64_t{s.firstTime} - int64_t{p.lastTime}}});
        }
        PrintJsonLine({{"span", i},
                       {"first_time", BlockTimeText(s.firstTime)},
                       {"last_time", BlockTimeText(s.lastTime)},
                       {"first_block_time", s.firstTime},
                       {"last_block_time", s.lastTime},
                       {"from", s.from},
                       {"to", s.to},
                       {"first_chunk", s.firstChunk},
                       {"last_chunk", s.lastChunk},
                       {"chunks", s.chunks},
                       {"cameras", Cameras(s.cameras)},
                       {"video_frames", s.videoFrames}});
    }
    // Comes before the check for an empty list, so a disk with unreadable ranges and no spans is
    // reported by its ranges and not also as having no frames.
    if (ReportUnreadable(path, source.Unreadable())) return kExitFailedInput;
    if (spans.empty()) {
        FailInput(path, "no recorded frames found");
        return kExitFailedInput;
    }
    return FinishStandardOutput();
}

}  // namespace

QUILLO_COMMAND("disk-spans", "list the recorded spans and gaps of a DVR disk in recording order", kUsage, Declare,
               Run);

}  // namespace quillo::cli
