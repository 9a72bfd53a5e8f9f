// quillo info: a summary of a recording.
#include <cstdio>
#include <memory>
#include <string>

#include "cli/Command.h"
#include "cli/Interrupt.h"
#include "cli/Json.h"
#include "cli/SourceOpen.h"
#include "stream/FrameSource.h"
#include "stream/InputCheck.h"

namespace quillo::cli {
namespace {

// Scans a recording once from start to end and prints totals, either as text or as one JSON
// object. Run opens a FrameSource, reads frames without their bytes and gathers counts and times
// in a Summary. ChannelList, ChannelArray and CountMap then turn the per-channel counters into
// output. The reasons for stopping are examined only after the loop: an interrupt gives no
// summary, while a read error after some frames still prints one, marked as partial, and ends with
// a failure status.
const char kUsage[] =
    "usage: quillo info FILE [--disk] [--codec N] [--json] [--keep-going]\n"
    "\n"
    "Reads a recording from start to end and prints its size, blocks, first and last frame\n"
    "time, the video and audio channels seen and the frame counts.\n"
    "\n"
    "  --disk      FILE is a DVR disk (block device or disk image), read in recording order\n"
    "              from the ring's oldest chunk round to its newest; size and blocks are then\n"
    "              those of the recorded part of the ring\n"
    "  --codec N   codec type of the stream, 0-6 (default 6)\n"
    "  --json      print the same as one JSON object\n"
    "\n"
    "  --keep-going  a file's unreadable blocks are passed over as a disk's are\n"
    "\n"
    "A block of a file that cannot be read ends the scan: the summary covers what came before\n"
    "it, says so (\"partial\":true), and the status is 1.\n"
    "\n" QUILLO_UNREADABLE_HELP;

// Each frame read adds one to frames, to either videoFrames or audioFrames, and to one channel
// counter. The video counters therefore add up to videoFrames and the audio counters to
// audioFrames.
struct Summary {
    uint64_t size = 0;
    uint64_t frames = 0;
    uint64_t videoFrames = 0, keyPictures = 0, audioFrames = 0;
    uint64_t video[16] = {};
    uint64_t audio[4] = {};
    // Frames may come without a time, so these say whether first and last hold real values. Both
    // stay false if no frame had one.
    bool haveFirst = false, haveLast = false;
    SystemTime first{}, last{};
};

// Lists the channels with a non-zero count, separated by spaces: counts of 5, 0, 2 give "0 2".
// counts must hold at least n entries. If no channel was seen the result is "none", so the printed
// line is not left blank.
std::string ChannelList(const uint64_t* counts, int n) {
    std::string s;
    for (int ch = 0; ch < n; ++ch) {
        if (!counts[ch]) continue;
        if (!s.empty()) s += " ";
        s += std::to_string(ch);
    }
    return s.empty() ? "none" : s;
}

// Applies the same filter as ChannelList but yields numbers: counts of 5, 0, 2 give [0,2]. With no
// channels it stays an empty array.
Json ChannelArray(const uint64_t* counts, int n) {
    Json list = Json::array();
    for (int ch = 0; ch < n; ++ch) {
        if (counts[ch]) list.push_back(ch);
    }
    return list;
}

// Pairs each channel seen with its count. JSON object keys are strings, hence the conversion:
// counts of 5, 0, 2 give {"0":5,"2":2}. Starting from an object keeps the result {} when no
// channel was seen.
Json CountMap(const uint64_t* counts, int n) {
    Json map = Json::object();
    for (int ch = 0; ch < n; ++ch) {
        if (counts[ch]) map[std::to_string(ch)] = counts[ch];
    }
    return map;
}

void Declare(Args& args) {
    args.Value("codec");
    args.Flag("disk");
    args.Flag("json");
    args.Flag("keep-going");
}

int Run(const Args& args) {
    const Command& self = args.Self();
    if (args.Positional().size() != 1) return UsageError(self, "expected one FILE");
    int64_t codec = 6;
    if (!args.GetInt("codec", codec, 6)) return kExitUsage;
    if (codec < 0 || codec > 6) return UsageError(self, "--codec must be 0-6");
    const std::string& path = args.Positional()[0];

    FrameSource source;
    if (!OpenRecording(source, path, args.Has("disk"), static_cast<int>(codec), args.Has("keep-going"))) return kExitFailedInput;
    Summary s;
    s.size = source.GetSize();
    for (;;) {
        // Only the frames' kinds and lengths are wanted, not their bytes.
        const size_t n = source.ReadNext(nullptr);
        // Zero means the end, an interrupt or a read error; the checks after the loop find out
        // which.
        if (n == 0) break;
        ++s.frames;
        SystemTime t;
        if (source.GetTime(t)) {
            // first is set once and last is overwritten each time, so they are the times of the
            // first and last timed frames in reading order, not the earliest and latest. Frames
            // timed 10:05, none, 10:01 give 10:05 and 10:01.
            if (!s.haveFirst) s.first = t;
            s.haveFirst = true;
            s.last = t;
            s.haveLast = true;
        }
        if (source.IsAudio()) {
            ++s.audioFrames;
            // The mask keeps the index inside the four counters; a channel of 5 would be counted
            // under 1.
            ++s.audio[source.GetChannel() & 3];
        } else {
            ++s.videoFrames;
            // The same for sixteen counters: a channel of 17 would be counted under 1.
            ++s.video[source.GetChannel() & 15];
            // The kind is looked at only for frames longer than three bytes; shorter ones still
            // count as video.
            if (n > 3 && source.GetKind() == kKindKeyPicture) ++s.keyPictures;
        }
    }
    // Tested before anything is printed, because an interrupted scan would give totals that look
    // complete.
    if (InterruptSignal() != 0) return kExitFailedInput;
    // The second argument is the direction of reading, and this scan only goes forwards.
    const bool readError = StoppedByReadError(source, false);
    // Without frames there is nothing to summarise, so only the reason is given: the read error if
    // there was one, otherwise that no frames were found.
    if (s.frames == 0) {
        if (readError) {
            FailReadError(source, path);
        } else {
            FailInput(path, kNoFramesFound);
        }
        return kExitFailedInput;
    }
    // Integer division counts whole blocks only: 10000 bytes are 2 blocks, and the remaining 1808
    // bytes show only in the size.
    const uint64_t blocks = s.size / kBlockSize;
    const std::string first = s.haveFirst ? FormatTime(s.first) : "";
    const std::string last = s.haveLast ? FormatTime(s.last) : "";
    if (args.Has("json")) {
        // Times that were never seen become null here, while the text output below says "unknown".
        Json summary = {{"file", path},
                       {"size", s.size},
                       {"blocks", blocks},
                       {"first_time", s.haveFirst ? Json(first) : Json(nullptr)},
                       {"last_time", s.haveLast ? Json(last) : Json(nullptr)},
                       {"frames", s.frames},
                       {"video_frames", s.videoFrames},
                       {"key_pictures", s.keyPictures},
                       {"audio_frames", s.audioFrames},
                       {"video_channels", ChannelArray(s.video, 16)},
                       {"audio_channels", ChannelArray(s.audio, 4)},
                       {"video_counts", CountMap(s.video, 16)},
                       {"audio_counts", CountMap(s.audio, 4)}};
        // The key is present only when the scan was cut short, so a reader must take its absence
        // as false.
        if (readError) summary["partial"] = true;
        if (!source.Unreadable().empty()) summary["unreadable_bytes"] = RangeBytes(source.Unreadable());
        if (!source.Unreadable().empty()) summary["unreadable_bytes"] = RangeBytes(source.Unreadable());
        PrintJsonLine(summary);
    } else {
        std::printf("File:            %s\n", path.c_str());
        std::printf("Size:            %llu bytes (%llu blocks of 4096)\n", static_cast<unsigned long long>(s.size),
                    static_cast<unsigned long long>(blocks));
        std::printf("First time:      %s\n", s.haveFirst ? first.c_str() : "unknown");
        std::printf("Last time:       %s\n", s.haveLast ? last.c_str() : "unknown");
        std::printf("Frames:          %llu (%llu video, %llu key pictures; %llu audio)\n",
                    static_cast<unsigned long long>(s.frames), static_cast<unsigned long long>(s.videoFrames),
                    static_cast<unsigned long long>(s.keyPictures), static_cast<unsigned long long>(s.audioFrames));
        std::printf("Video channels:  %s\n", ChannelList(s.video, 16).c_str());
        for (int ch = 0; ch < 16; ++ch)
            if (s.video[ch]) std::printf("  channel %2d:    %llu pictures\n", ch, static_cast<unsigned long long>(s.video[ch]));
        std::printf("Audio channels:  %s\n", ChannelList(s.audio, 4).c_str());
        for (int ch = 0; ch < 4; ++ch)
            if (s.audio[ch]) std::printf("  channel %2d:    %llu frames\n", ch, static_cast<unsigned long long>(s.audio[ch]));
        if (readError) std::printf("Partial:         the summary covers the stream before a block that cannot be read\n");
    }
    // The summary is flushed first so that it comes out ahead of the error message, even when
    // standard output is buffered. The status is a failure although a summary was printed.
    if (readError) {
        std::fflush(stdout);
        FailReadError(source, path);
        return kExitFailedInput;
    }
    // Blocks that were passed over did not stop the scan, but they still turn the status into a
    // failure.
    if (ReportUnreadable(path, source.Unreadable())) return kExitFailedInput;
    return FinishStandardOutput();
}

}  // namespace

// Run, Declare and kUsage are in an unnamed namespace, which lets the other commands use the same
// names. The registration has to stay in the same file to reach them.
QUILLO_COMMAND("info", "summarise a recording (size, times, channels, frame counts)", kUsage, Declare, Run);

}  // namespace quillo::cli
