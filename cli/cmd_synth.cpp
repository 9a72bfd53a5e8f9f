// quillo synth: a deterministic demo recording.
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "cli/Command.h"
#include "cli/Interrupt.h"
#include "codec/DemoScene.h"
#include "codec/VideoEncoder.h"
#include "platform/OutputFile.h"
#include "stream/StreamBlock.h"
#include "stream/StreamBuilder.h"
#include "stream/DiskImageBuilder.h"

namespace quillo::cli {
namespace {

// The defaults shown stand in two more places, the members of Options and the fallbacks given to
// GetInt in Run; all three have to be changed together.
const char kUsage[] =
    "usage: quillo synth OUT.TVF [--seconds S] [--channels N] [--height 224|272] [--audio] [--seed N]\n"
    "                    [--codec N] [--quantiser Q] [--disk-image [--wrap] [--disk-mb MB]]\n"
    "\n"
    "Writes a demo recording: every camera channel shows a moving object, its name and a running\n"
    "clock over a gradient; a key picture at least every 2 seconds per channel, update pictures\n"
    "in between that code only what changed. The same options give the same bytes.\n"
    "\n"
    "  --seconds S    length in seconds, 1-3600 (default 10)\n"
    "  --channels N   camera channels, 1-16 (default 4; codec 0: at most 4, codec 2: 1)\n"
    "  --height H     picture height, 224 or 272 (default 272)\n"
    "  --audio        a 440 Hz tone on audio channel 0 and 660 Hz on channel 1, 8-bit PCM at\n"
    "                 16 kHz, with a tick at every second of the clock\n"
    "  --seed N       varies the objects' paths and colours (default 1)\n"
    "  --codec N      codec type 0-6 (default 6, \"ZK_ZKB\"); type 5 pairs the channels into\n"
    "                 two-channel pictures\n"
    "  --quantiser Q  1-14 (default 5)\n"
    "  --disk-image   OUT is a DVR disk image instead: the recording in the disk's ring of\n"
    "                 chunks, with index table, event log and identifier (try it with\n"
    "                 quillo disk-info, or open it in the viewer as a disk); a read-only\n"
    "                 sparse file, or front to back into a pipe, a device or - (standard output)\n"
    "  --wrap         the ring is a quarter smaller than the recording, so it has wrapped\n"
    "  --disk-mb MB   size of the (sparse) image in MiB (default: the smallest that holds it)\n";

// The recording starts at this wall-clock reading (the recorder's zone).
constexpr SystemTime kStart{2010, 9, 0, 29, 17, 0, 0, 0};
constexpr int kSampleRate = 16000;
constexpr int kAudioFrameMs = 50;
// 16000 samples a second for 50 ms make 800 samples. The division leaves no remainder, so
// consecutive frames join without a gap or an overlap.
constexpr int kAudioFrameSamples = kSampleRate * kAudioFrameMs / 1000;
constexpr int kKeyIntervalMs = 2000;

// Run checks the ranges before it fills this in. Synthesizer relies on them and does not test them
// again; its masks, for one, have room for a height of 272 and no more.
struct Options {
    int seconds = 10;
    int channels = 4;
    int height = 272;
    bool audio = false;
    uint32_t seed = 1;
    int codec = kCodecZKB;
    int quantiser = 5;
};

// The picture interval the player derives from a picture (microseconds).
int PictureIntervalUs(int codec, int height) {
    const bool slow = codec == kCodecZKA || codec == kCodecZKD;
    if (height == 224) return slow ? 33333 : 16666;
    return slow ? 25000 : 12500;
}

// Samples of one audio frame: a steady tone, and a short loud burst in the
// first 20 ms of every second. Stored offset by 128 from unsigned 8-bit (the
// blocks say so in their word), as the recorder writes them.
void MakeAudio(int audioChannel, uint64_t firstSample, uint8_t* out) {
    const double tone = audioChannel == 0 ? 440.0 : 660.0;
    for (int i = 0; i < kAudioFrameSamples; ++i) {
        const uint64_t n = firstSample + static_cast<uint64_t>(i);
        const double t = static_cast<double>(n) / kSampleRate;
        // 16000 / 50 is 320 samples, the 20 ms burst.
        const bool tick = n % kSampleRate < kSampleRate / 50;
        // The burst is a square wave: n / 4 changes parity every 4 samples, a period of 8 samples
        // or 2000 Hz. Its height of 110 stands out against the tone's 40.
        const double value = tick ? 110.0 * (((n / 4) % 2) ? 1.0 : -1.0) : 40.0 * std::sin(2 * M_PI * tone * t);
        // The result stays between 18 and 238, so it needs no clipping. Raising either amplitude
        // above 127 would let it leave the range of a byte.
        const int unsignedSample = 128 + static_cast<int>(std::lround(value));
        // A value of 110 is stored as 110, and -110 goes through 18 to -110, which the cast turns
        // into 146.
        out[i] = static_cast<uint8_t>(unsignedSample - 128);
    }
}

// Draws, encodes and multiplexes one recording and hands its bytes to the sink through builder_.
// Run is meant to be called once per object: the pictures remembered in shown_ carry over from one
// picture to the next and are not reset.
class Synthesizer {
public:
    using Sink = std::function<bool(const uint8_t* bytes, size_t length)>;
    // Members are initialised in the order they are declared, and some sizes depend on earlier
    // members: half_ and rightHalf_ ask scene_, and shown_ copies the size of picture_. Moving
    // those declarations would read members not yet built. A picture takes one and a half bytes
    // per pixel, 261120 at height 272, and the masks hold 40 by 17 macroblocks, enough for 640 by
    // 272; height 224 uses only the first 14 rows.
    Synthesizer(const Options& o, Sink sink)
        : o_(o),
          builder_(o.codec == kCodecZKB, std::move(sink)),
          scene_(o.codec == kCodecZKE3 ? 320 : 640, o.height, o.seed),
          picture_(640 * static_cast<size_t>(o.height) * 3 / 2),
          half_(scene_.PictureBytes()),
          rightHalf_(scene_.PictureBytes()),
          shown_(static_cast<size_t>(o.channels), std::vector<uint8_t>(picture_.size())),
          shownSet_(static_cast<size_t>(o.channels), false),
          channelMask_(40 * 17),
          mask_(40 * 17),
          frame_(VideoEncoder::kMaxFrameBytes),
          samples_(kAudioFrameSamples) {}

    // Returns false on a signal, when the builder has failed or when the encoder refuses a
    // picture. What has gone to the sink by then is incomplete, and the callers discard it.
    bool Run() {
        // Two channels share a picture in this codec, rounded up: 5 channels make 3 streams, and
        // the last picture's right half has no channel of its own.
        const int pictureStreams = o_.codec == kCodecZKE3 ? (o_.channels + 1) / 2 : o_.channels;
        // Pictures follow each other at (spacing + 1) picture intervals, the
        // spacing chosen for about 25 pictures per second and stream, at most
        // one picture per interval in all.
        const int interval = PictureIntervalUs(o_.codec, o_.height);
        const int wanted = 1000000 / (25 * pictureStreams);
        // Adding half an interval rounds to the nearest whole number of intervals. With the
        // defaults, interval 12500 and wanted 10000 give 1 - 1 = 0: a picture every 12.5 ms, 20 a
        // second for each of the 4 streams. A single channel wants 40000, which gives 3 - 1 = 2
        // and a picture every 37.5 ms.
        const int spacing = std::clamp((wanted + interval / 2) / interval - 1, 0, 127);
        const uint64_t periodUs = static_cast<uint64_t>(spacing + 1) * static_cast<uint64_t>(interval);
        const uint64_t totalUs = static_cast<uint64_t>(o_.seconds) * 1000000;
        const uint64_t perStreamPeriodUs = periodUs * static_cast<uint64_t>(pictureStreams);
        // Rounding down keeps the distance between key pictures within the 2 seconds: 2000000 /
        // 50000 is 40 with the defaults, and 2000000 / 37500 gives 53 for one channel. The lower
        // bound of 1 keeps the remainder taken with keyEvery below from dividing by zero.
        const uint64_t keyEvery = std::max<uint64_t>(1, kKeyIntervalMs * 1000ull / perStreamPeriodUs);
        const uint32_t startTime = SystemTimeToBlockTime(kStart);
        const uint16_t word = o_.audio ? 0x0101 : 0x0001;

        uint64_t audioUs = 0;
        for (uint64_t k = 0;; ++k) {
            // Worked out from k on each turn instead of added up. The loop ends before totalUs, so
            // no picture carries a time past the requested length.
            const uint64_t t = k * periodUs;
            if (t >= totalUs) break;
            // Asked once per picture, which bounds how much work is still done after a signal or a
            // failed write.
            if (InterruptSignal() != 0 || builder_.Failed()) return false;
            const uint32_t second = static_cast<uint32_t>(t / 1000000);
            builder_.SetBlockFields(startTime + second, word, static_cast<uint8_t>(spacing));
            // Prints once for each tenth second, second 0 included, since lastReported_ starts at
            // a value no second can have. The carriage return lets each report overwrite the one
            // before.
            if (progress_ && second % 10 == 0 && second != lastReported_) {
                lastReported_ = second;
                std::fprintf(stderr, "\rquillo synth: %u of %d s", second, o_.seconds);
            }

            // Sound runs on its own 50 ms clock and catches up with the picture about to be
            // written, so a frame due at time t goes in ahead of the picture of time t. At 12.5 ms
            // per picture that is one pair of frames every fourth turn.
            while (o_.audio && audioUs <= t) {
                const uint64_t first = audioUs * kSampleRate / 1000000;
                for (int ch = 0; ch < 2; ++ch) {
                    MakeAudio(ch, first, samples_.data());
                    builder_.AddAudioFrame(ch, samples_.data(), samples_.size());
                }
                audioUs += kAudioFrameMs * 1000;
            }

            // The streams take turns: with 4 streams, k = 6 is stream 2 and its picture number j =
            // 1.
            const int stream = static_cast<int>(k % static_cast<uint64_t>(pictureStreams));
            const uint64_t j = k / static_cast<uint64_t>(pictureStreams);
            // Key pictures of the channels are staggered so that a player that
            // joins late soon meets one.
            const uint64_t stagger = keyEvery * static_cast<uint64_t>(stream) / static_cast<uint64_t>(pictureStreams);
            // A stream's first picture is a key because nothing precedes it. After that the
            // stagger moves the keys forward: with keyEvery 40 and 4 streams, stream 1 has a
            // stagger of 10 and its keys fall on j = 0, 30, 70 and so on. No gap grows beyond
            // keyEvery.
            const bool key = j == 0 || (j + stagger) % keyEvery == 0;
            if (!EncodePicture(stream, t / 1000, startTime + second, key)) return false;
        }
        // The reader delivers a frame when the next start code arrives, so the
        // last picture needs one after it.
        builder_.AddFrame(kKindUpdatePicture, nullptr, 0);
        builder_.Finish(0);
        if (progress_ && lastReported_ != kNone) std::fprintf(stderr, "\rquillo synth: %d of %d s\n", o_.seconds, o_.seconds);
        // Asked after Finish, so that a write that fails during the last step counts too.
        return !builder_.Failed();
    }

private:
    // Draws the stream's scene, limits an update picture to what changed, encodes it, then
    // remembers it as the stream's latest. The clock in the picture comes from the same block time
    // as the block fields, so the two agree.
    bool EncodePicture(int stream, uint64_t elapsedMs, uint32_t blockTime, bool key) {
        SystemTime now;
        BlockTimeToSystemTime(blockTime, now);
        char clock[32];
        std::snprintf(clock, sizeof clock, "%02u:%02u:%02u", now.hour, now.minute, now.second);

        PictureParams p;
        p.codecType = o_.codec;
        p.quantiser = o_.quantiser;
        p.key = key;
        if (o_.codec == kCodecZKE3) {
            // Stream 2 carries channels 4 and 5. Each half is drawn 320 wide, as the constructor
            // sets up the scene for this codec, and the two are then joined into one 640 wide
            // picture.
            const int left = 2 * stream, right = 2 * stream + 1;
            scene_.Draw(left, elapsedMs, clock, half_.data());
            scene_.Draw(right, elapsedMs, clock, rightHalf_.data());
            VideoEncoder::ComposeTwoChannel(half_.data(), rightHalf_.data(), o_.height, picture_.data());
            p.channel = left;
            p.twoChannel = true;
            p.secondChannel = right & 15;
            // With an odd number of channels the last right half belongs to none: of 5 channels,
            // stream 2 would show channel 5, which does not exist. It is drawn and encoded all the
            // same, but marked hidden.
            p.hideSecond = right >= o_.channels;
        } else {
            scene_.Draw(stream, elapsedMs, clock, picture_.data());
            p.channel = o_.codec == kCodecZKD ? 0 : stream;
        }
        if (!key) {
            // The decoder draws every channel into one picture buffer, and a
            // viewer or an export may decode any selection of the channels: a
            // macroblock is skipped only where every channel's last picture
            // already shows what this one does, so every selection sees the
            // same pictures.
            std::fill(mask_.begin(), mask_.end(), uint8_t{kMacroblockSkip});
            // The loop takes in this stream's own last picture as well as the others'. Streams
            // without a picture so far are skipped; in the two-channel codec shown_ also has
            // entries that no stream ever fills.
            for (size_t other = 0; other < shown_.size(); ++other) {
                if (!shownSet_[other]) continue;
                VideoEncoder::ChangedMacroblocks(picture_.data(), shown_[other].data(), 640, o_.height, 0,
                                                 channelMask_.data());
                // The marks add up: a macroblock that differs from even one stream's last picture
                // is coded.
                for (size_t i = 0; i < mask_.size(); ++i) mask_[i] |= channelMask_[i];
            }
            // Set for update pictures only; a key picture leaves the mask at its default.
            p.mask = mask_.data();
        }
        const int n = encoder_.Encode(p, picture_.data(), 640, o_.height, frame_.data(), frame_.size());
        if (n <= 0) {
            std::fprintf(stderr, "quillo synth: the encoder refused a picture\n");
            return false;
        }
        // Coded or skipped, every macroblock now shows this picture.
        std::memcpy(shown_[static_cast<size_t>(stream)].data(), picture_.data(), picture_.size());
        shownSet_[static_cast<size_t>(stream)] = true;
        builder_.Append(frame_.data(), static_cast<size_t>(n));
        return true;
    }

    // Cannot be a real second, as a recording has at most 3600 of them.
    static constexpr uint32_t kNone = ~0u;
    Options o_;
    // Long recordings report their progress on a terminal.
    const bool progress_ = ::isatty(2) != 0;
    uint32_t lastReported_ = kNone;
    StreamBuilder builder_;
    DemoScene scene_;
    VideoEncoder encoder_;
    std::vector<uint8_t> picture_;    // the picture being encoded
    std::vector<uint8_t> half_;       // left half of a two-channel picture
    std::vector<uint8_t> rightHalf_;
    std::vector<std::vector<uint8_t>> shown_;  // per picture stream: what its last picture shows
    std::vector<bool> shownSet_;
    std::vector<uint8_t> channelMask_;  // one stream's changes, while the mask is built
    std::vector<uint8_t> mask_;
    std::vector<uint8_t> frame_;
    std::vector<uint8_t> samples_;
};

// The recording goes into memory first, then into the ring of a disk image.
// The image's name is taken first, so that one that cannot serve is refused
// before the work.
int SynthDiskImage(const Options& o, const std::string& path, bool wrap, uint64_t diskMb) {
    DiskImageOptions d;
    d.output.stop = &InterruptFlag();
    DiskImageWriter image;
    if (!image.Open(path, d.output)) {
        FailInput(path, image.Error());
        return kExitFailedInput;
    }
    char* data = nullptr;
    size_t size = 0;
    // The library sets data and size reliably only when the stream is flushed or closed, so
    // neither may be read before the fclose below. The buffer belongs to the caller and must be
    // freed, after a failed run too.
    FILE* memory = ::open_memstream(&data, &size);
    if (!memory) {
        FailInput(path, "out of memory");
        return kExitFailedInput;
    }
    // The synthesizer is a temporary that is gone at the end of this statement, so its picture
    // buffers are released before the recording is copied, and nothing can still write to the
    // stream when it is closed.
    bool ok = std::make_unique<Synthesizer>(o, [memory](const uint8_t* bytes, size_t length) {
                  return std::fwrite(bytes, 1, length, memory) == length;
              })->Run();
    // fclose stands first so that the stream is closed even when the run failed; the other order
    // would skip it. It can also report a last write that found no memory.
    ok = std::fclose(memory) == 0 && ok;
    std::vector<uint8_t> recording(data, data + size);
    std::free(data);
    if (InterruptSignal() != 0) return kExitFailedInput;  // the temporary goes with the image
    if (!ok || recording.size() < kBlockSize) {
        FailInput(path, "could not synthesize the recording");
        return kExitFailedInput;
    }
    // Rounds up to whole chunks: a recording one block longer than a chunk needs 2.
    const uint32_t chunks = static_cast<uint32_t>((recording.size() / kBlockSize + kBlocksPerChunk - 1) / kBlocksPerChunk);
    // Unwrapped, the DVR has room left; wrapped, the oldest quarter is overwritten and the
    // index record trails the newest chunk, as a DVR's does.
    d.ringChunks = wrap ? std::max<uint32_t>(2, chunks - chunks / 4) : chunks + chunks / 4 + 1;
    d.indexLag = wrap ? 2 : 0;
    // A MiB is 2048 sectors of 512 bytes. Without --disk-mb the value stays 0, which leaves the
    // size to the builder.
    d.sectors = diskMb * 2048;
    // The log ends with the recording's last second, hence the - 1: 10 seconds starting at s cover
    // s to s + 9.
    d.events = DemoEventLog(SystemTimeToBlockTime(kStart), SystemTimeToBlockTime(kStart) + o.seconds - 1);
    std::string error;
    DiskImageLayout layout;
    if (!BuildDiskImage(image, recording, d, &layout, &error)) {
        // A stop asked for by the user is no error worth a message; the exit status alone tells
        // it.
        if (InterruptSignal() == 0) FailInput(path, error);
        return kExitFailedInput;
    }
    return kExitOk;
}

void Declare(Args& args) {
    args.Value("seconds");
    args.Value("channels");
    args.Value("height");
    args.Value("seed");
    args.Value("codec");
    args.Value("quantiser");
    args.Value("disk-mb");
    args.Flag("audio");
    args.Flag("disk-image");
    args.Flag("wrap");
}

int Run(const Args& args) {
    const Command& self = args.Self();
    if (args.Positional().size() != 1) return UsageError(self, "expected one OUT.TVF");
    int64_t seconds, channels, height, seed, codec, quantiser;
    // The variables above start without a value and are filled by these calls, so nothing may read
    // them before all six have succeeded.
    if (!args.GetInt("seconds", seconds, 10) || !args.GetInt("channels", channels, 4) ||
        !args.GetInt("height", height, 272) || !args.GetInt("seed", seed, 1) || !args.GetInt("codec", codec, 6) ||
        !args.GetInt("quantiser", quantiser, 5)) {
        return kExitUsage;
    }
    // The ranges are tested while the values are still 64 bits wide. Only then do the casts below
    // lose nothing; cast first, a seed of 4294967296 would turn into 0 and pass.
    if (seconds < 1 || seconds > 3600) return UsageError(self, "--seconds must be 1-3600");
    if (channels < 1 || channels > 16) return UsageError(self, "--channels must be 1-16");
    if (height != 224 && height != 272) return UsageError(self, "--height must be 224 or 272");
    if (seed < 0 || seed > 0xFFFFFFFFll) return UsageError(self, "--seed must be 0-4294967295");
    if (codec < 0 || codec > 6) return UsageError(self, "--codec must be 0-6");
    if (quantiser < 1 || quantiser > 14) return UsageError(self, "--quantiser must be 1-14");
    if (codec == kCodecZKA && channels > 4) return UsageError(self, "codec 0 carries at most 4 channels");
    if (codec == kCodecZKD && channels > 1) return UsageError(self, "codec 2 carries one channel");

    Options o;
    o.seconds = static_cast<int>(seconds);
    o.channels = static_cast<int>(channels);
    o.height = static_cast<int>(height);
    o.audio = args.Has("audio");
    o.seed = static_cast<uint32_t>(seed);
    o.codec = static_cast<int>(codec);
    o.quantiser = static_cast<int>(quantiser);

    const std::string& path = args.Positional()[0];
    // Entered for any of the three options, so that --wrap or --disk-mb alone is reported instead
    // of being silently ignored.
    if (args.Has("disk-image") || args.Has("wrap") || args.Has("disk-mb")) {
        int64_t diskMb = 0;
        if (!args.GetInt("disk-mb", diskMb, 0)) return kExitUsage;
        if (!args.Has("disk-image")) return UsageError(self, "--wrap and --disk-mb go with --disk-image");
        // The upper limit of 2^31 MiB becomes 2^42 sectors in SynthDiskImage, well within 64 bits.
        if (diskMb < 0 || diskMb > (int64_t{1} << 31)) return UsageError(self, "--disk-mb must be 1-2147483648");
        return SynthDiskImage(o, path, args.Has("wrap"), static_cast<uint64_t>(diskMb));
    }
    OutputOptions options;
    options.stop = &InterruptFlag();
    OutputFile file;
    if (!file.Open(path, options)) {
        FailInput(path, file.Error());
        return kExitFailedInput;
    }
    bool ok;
    {
        // The sink refers to file, so file must outlive the synthesizer. The inner block ends the
        // synthesizer before Commit, when there is nothing left that could write.
        auto synth = std::make_unique<Synthesizer>(
            o, [&file](const uint8_t* bytes, size_t length) { return file.Write(bytes, length); });
        ok = synth->Run();
    }
    if (InterruptSignal() != 0) return kExitFailedInput;  // the temporary goes with file
    // Commit runs only after a complete synthesis. When the file has no error of its own, as after
    // a picture the encoder refused, the general message takes its place.
    if (!ok || !file.Commit()) {
        FailInput(path, file.Error().empty() ? "could not write the recording" : file.Error());
        return kExitFailedInput;
    }
    return kExitOk;
}

}  // namespace

QUILLO_COMMAND("synth", "write a deterministic demo recording", kUsage, Declare, Run);

}  // namespace quillo::cli
