// quillo frames: one JSON line per frame the frame source delivers.
#include <cstdio>
#include <memory>
#include <optional>
#include <string>

#include "cli/Command.h"
#include "cli/Interrupt.h"
#include "cli/Json.h"
#include "cli/SourceOpen.h"
#include "platform/HashPool.h"
#include "stream/FrameSource.h"
#include "stream/InputCheck.h"

namespace quillo::cli {
namespace {

// Walks a recording frame by frame, forwards or backwards, and prints one JSON line for each. Run
// opens a FrameSource, seeks to the start position, then loops: read a frame, describe it in a
// JsonLine, and either print it at once or hand it to a HashPool that supplies the digest. The
// pool's line callback completes and writes the text, so Finish has to run before output is
// flushed or an error is reported. The exit status is settled after the loop from the interrupt
// state, the unreadable ranges and the number of lines.
const char kUsage[] =
    "usage: quillo frames FILE [--disk] [--codec N] [--backward] [--from BYTE] [--max N]\n"
    "                    [--hash md5|sha256|none] [--keep-going]\n"
    "\n"
    "Lists the frames of a recording, one JSON object per line:\n"
    "  {\"kind\":\"video\"|\"audio\",\"channel\":N,\"length\":N,\"time\":\"YYYY-MM-DD HH:MM:SS\"|null,\n"
    "   \"spacing\":N,\"word\":N,\"position\":N,\"md5\":HEX}\n"
    "length and md5 cover the delivered bytes (video from its start code, audio the samples);\n"
    "position is the reader's position after the read. --hash sha256 gives \"sha256\":HEX in\n"
    "place of md5, --hash none leaves the digest out.\n"
    "\n"
    "  --disk       FILE is a DVR disk (block device or disk image): bytes of each pair exchanged,\n"
    "               read in recording order, from the ring's oldest chunk round to its newest (an\n"
    "               unwrapped ring up to its newest chunk). position and --from then count bytes\n"
    "               of that order, as the viewer's positions do: disk byte = (begin chunk's byte\n"
    "               + position) mod ring bytes. A disk that does not scan as a DVR disk is read\n"
    "               in its own order.\n"
    "  --codec N    codec type of the stream, 0-6 (default 6)\n"
    "  --backward   read backwards, from --from (default: the last byte; in a cut-off file\n"
    "               the end of the last whole block)\n"
    "  --from BYTE  start at this byte offset\n"
    "  --max N      stop after N frames\n"
    "  --hash KIND  digest of each frame: md5 (default), sha256 or none\n"
    "  --keep-going a file's unreadable blocks are passed over as a disk's are\n"
    "\n" QUILLO_UNREADABLE_HELP;

void Declare(Args& args) {
    args.Value("codec");
    args.Value("from");
    args.Value("max");
    args.Value("hash");
    args.Flag("disk");
    args.Flag("backward");
    args.Flag("keep-going");
}

int Run(const Args& args) {
    const Command& self = args.Self();
    if (args.Positional().size() != 1) return UsageError(self, "expected one FILE");
    // Here -1 stands for "not given": from then leaves the start position to the direction of
    // reading, and max sets no limit.
    int64_t codec = 6, from = -1, max = -1;
    if (!args.GetInt("codec", codec, 6) || !args.GetInt("from", from, -1) || !args.GetInt("max", max, -1))
        return kExitUsage;
    if (codec < 0 || codec > 6) return UsageError(self, "--codec must be 0-6");
    // The test needs Has, because without the option from holds its default of -1, which is not an
    // error.
    if (args.Has("from") && from < 0) return UsageError(self, "--from must not be negative");
    const std::optional<HashKind> hash = ParseHashKind(args.Get("hash", "md5"));
    if (!hash) return UsageError(self, "--hash must be md5, sha256 or none");
    const std::string& path = args.Positional()[0];

    FrameSource source;
    if (!OpenRecording(source, path, args.Has("disk"), static_cast<int>(codec), args.Has("keep-going"))) return kExitFailedInput;
    // The sign is tested before the cast, since -1 converted to unsigned would look like an offset
    // beyond every file.
    if (from >= 0 && static_cast<uint64_t>(from) >= source.GetSize())
        return UsageError(self, "--from is beyond the end of " + path + " (" + std::to_string(source.GetSize()) +
                                    " bytes)");
    const bool backward = args.Has("backward");
    if (backward) {
        // A cut-off recording ends in a partial block, which no read can use: a
        // backward scan starting inside it would end at once, so it starts where
        // the whole blocks end.
        const uint64_t size = source.GetSize();
        // With 4096-byte blocks, a size of 10000 leaves 1808 bytes over, so whole is 8192 and the
        // scan starts there. With a size of exactly 8192 nothing is left over and it starts at the
        // last byte, 8191. An explicit --from is used as given.
        const uint64_t whole = size - size % kBlockSize;
        source.Seek(from >= 0 ? static_cast<uint64_t>(from) : (whole < size ? whole : size - 1));
    } else if (from >= 0) {
        source.Seek(static_cast<uint64_t>(from));
    }

    // Digests are taken on worker threads; each line is printed, in order, once
    // its digest is there. A frame is read straight into the pool's batch.
    HashPool pool(*hash);
    // A null key doubles as the sign that no digest is wanted; the loop tests it rather than the
    // hash kind.
    const char* const key = *hash == HashKind::kNone ? nullptr : HashKey(*hash);
    std::string printed;
    // The callback appends key, so it must not run when key is null; the loop calls SubmitLine
    // only when it is set. The string is reused from line to line to save allocations. It is
    // captured by reference and destroyed before the pool, so the pool has to be finished before
    // Run returns, as both ways out of the loop do.
    pool.SetLine([&printed, key](std::string_view open, std::string_view hex) {
        printed.assign(open);
        printed.append(",\"").append(key).append("\":\"").append(hex).append("\"}\n");
        std::fwrite(printed.data(), 1, printed.size(), stdout);
    });
    JsonLine line;
    SystemTime lastTime{};
    std::string lastTimeText;
    int64_t lines = 0;
    while (max < 0 || lines < max) {
        // Without a digest the frames' bytes are not wanted.
        uint8_t* const into = key ? pool.Space(FrameSource::kBufferSize) : nullptr;
        const size_t n = backward ? source.ReadPrevious(into) : source.ReadNext(into);
        // Zero covers an interrupt, a read error and the plain end of the recording, so the cases
        // are told apart here.
        if (n == 0) {
            if (InterruptSignal() != 0) break;  // the lines listed are flushed; main gives the status
            if (StoppedByReadError(source, backward)) {
                // Frames read before the error may still be waiting for their digests. Finishing
                // the pool and flushing puts their lines out ahead of the error message.
                pool.Finish();
                std::fflush(stdout);
                FailReadError(source, path);
                return kExitFailedInput;
            }
            break;
        }
        SystemTime t;
        line.Begin().Str("kind", source.IsAudio() ? "audio" : "video").Int("channel", source.GetChannel());
        line.UInt("length", n);
        if (source.GetTime(t)) {
            // The time changes once a block at most: format it only then.
            if (!(t == lastTime)) {
                lastTime = t;
                lastTimeText = FormatTime(t);
            }
            line.Str("time", lastTimeText);
        } else {
            line.Null("time");
        }
        line.Int("spacing", source.GetPictureSpacing()).UInt("word", source.GetBlockWord());
        line.UInt("position", source.GetPosition());
        // Close gives a complete object, ready to print. Open leaves off the end, because the
        // callback still has to add the digest field and the closing brace.
        if (!key) {
            const std::string& text = line.Close();
            std::fwrite(text.data(), 1, text.size(), stdout);
        } else {
            pool.SubmitLine(n, line.Open());
        }
        ++lines;
    }
    pool.Finish();
    if (InterruptSignal() != 0) return kExitFailedInput;
    if (ReportUnreadable(path, source.Unreadable())) return kExitFailedInput;
    // No frames is a failure only for a scan of the whole recording. With --from the start may lie
    // after the last frame, and --max 0 asks for none, so both may end with an empty list.
    if (lines == 0 && !args.Has("from") && max != 0) {
        FailInput(path, kNoFramesFound);
        return kExitFailedInput;
    }
    return FinishStandardOutput();
}

}  // namespace

QUILLO_COMMAND("frames", "list the frames of a recording as JSON Lines", kUsage, Declare, Run);

}  // namespace quillo::cli
