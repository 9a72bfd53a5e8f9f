// quillo audio: the sound of one audio channel, as the player would play it,
// written as a WAV file.
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "cli/Command.h"
#include "cli/Interrupt.h"
#include "cli/Json.h"
#include "cli/SourceOpen.h"
#include "codec/AudioDecoder.h"
#include "platform/OutputFile.h"
#include "stream/FrameSource.h"

namespace quillo::cli {
namespace {

const char kUsage[] =
    "usage: quillo audio FILE --channel N --out OUT.wav [--format NAME] [--disk] [--keep-going]\n"
    "\n"
    "Writes the sound of audio channel N (0-3) of a recording as a WAV file: every audio\n"
    "frame of that channel in stream order, with 128 added to each byte where the block word\n"
    "says the sound is stored offset (as the player does),\n"
    "converted from the audio format NAME. The file is 16000 Hz mono PCM, 8-bit unsigned\n"
    "for ZK_UPCM8 and ZK_SPCM8, 16-bit signed for the others. A frame the player could not\n"
    "hold (more than 8192 bytes once converted) is left out, as the player leaves it out.\n"
    "A block that cannot be read ends the sound: OUT.wav holds what came before it, the\n"
    "summary has \"partial\":true and the status is 1.\n"
    "On success prints one JSON object:\n"
    "  {\"out\":PATH,\"channel\":N,\"format\":NAME,\"rate\":16000,\"bits\":8|16,\n"
    "   \"frames\":N,\"dropped\":N,\"bytes\":N,\"seconds\":S}\n"
    "\n"
    "  --channel N    audio channel, 0-3 (frames 00 00 01 FA+N)\n"
    "  --out OUT.wav  the file to write (replaced if it exists); a pipe, a device or - (standard\n"
    "                 output) is written straight into, with the streaming header (sizes all ones)\n"
    "  --format NAME  ZK_UPCM8 (default), ZK_SPCM8, ZK_UPCM16, ZK_SPCM16, ZK_ALAW, ZK_MLAW\n"
    "  --disk         FILE is a DVR disk (block device or disk image), read in recording\n"
    "                 order from the ring's oldest chunk round to its newest\n"
    "  --keep-going   a file's unreadable blocks are passed over as a disk's are\n"
    "\n" QUILLO_UNREADABLE_HELP;

constexpr uint32_t kSampleRate = 16000;
// The player converts into a buffer of this size and drops what would not fit.
constexpr size_t kPlayerConvertBuffer = 8192;
// 12 bytes of RIFF header, 24 of the "fmt " chunk and 8 of the "data" chunk header.
constexpr size_t kWavHeaderSize = 44;
// The sizes of a WAV written into a pipe, which is never rewound: all ones, "as long as the data goes".
constexpr uint32_t kStreamingSize = 0xFFFFFFFFu;

// WAV numbers are little-endian whatever the host is: 16000 (0x3E80) is stored as 80 3E.
void Put16(uint8_t* p, uint16_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}
void Put32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

// Fills all 44 bytes of h. The RIFF size counts the pad byte and the data size does not: 5 data
// bytes give 36 + 6 = 42 and 5. The streaming size is tested separately because rounding it up to
// even would wrap to 0.
void WavHeader(uint8_t* h, const WaveFormat& wf, uint32_t dataBytes) {
    const uint32_t padded = dataBytes + (dataBytes & 1);
    std::memcpy(h, "RIFF", 4);
    Put32(h + 4, dataBytes == kStreamingSize ? kStreamingSize : 36 + padded);
    std::memcpy(h + 8, "WAVEfmt ", 8);
    Put32(h + 16, 16);
    Put16(h + 20, wf.formatTag);
    Put16(h + 22, wf.channels);
    Put32(h + 24, wf.samplesPerSec);
    Put32(h + 28, wf.avgBytesPerSec);
    Put16(h + 32, wf.blockAlign);
    Put16(h + 34, wf.bitsPerSample);
    std::memcpy(h + 36, "data", 4);
    Put32(h + 40, dataBytes);
}

// Compares device and inode, so a link to the same file is recognised under another name. When
// either path cannot be examined, as with an output not yet created, the answer is false.
bool SameFile(const std::string& a, const std::string& b) {
    struct stat sa {}, sb {};
    return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
}

void Declare(Args& args) {
    args.Value("channel");
    args.Value("out");
    args.Value("format");
    args.Flag("disk");
    args.Flag("keep-going");
}

// Options are checked before the input is opened, and the input before the output, so a usage
// mistake or a bad recording leaves an existing output untouched. The loop then converts and
// writes frame by frame, and the code after it sorts out why reading stopped.
int Run(const Args& args) {
    const Command& self = args.Self();
    if (args.Positional().size() != 1) return UsageError(self, "expected one FILE");
    if (!args.Has("channel")) return UsageError(self, "--channel is required");
    if (!args.Has("out") || args.Get("out").empty()) return UsageError(self, "--out is required");
    int64_t channel = 0;
    if (!args.GetInt("channel", channel, 0)) return kExitUsage;
    if (channel < 0 || channel > 3) return UsageError(self, "--channel must be 0-3");
    const std::string formatName = args.Get("format", AudioDecoder::FormatName(kAudioUpcm8));
    // 0 is the answer for an unknown name, so it cannot serve as a format.
    const int format = AudioDecoder::FindFormat(formatName);
    if (format == 0) return UsageError(self, "unknown audio format '" + formatName + "'");
    const std::string& path = args.Positional()[0];
    const std::string out = args.Get("out");

    FrameSource source;
    if (!OpenRecording(source, path, args.Has("disk"), 6, args.Has("keep-going"))) return kExitFailedInput;
    // This must come before the output is opened, which could otherwise replace the recording
    // being read.
    if (SameFile(path, out)) return UsageError(self, "--out names the input file");

    AudioDecoder decoder;
    WaveFormat wf;
    // Fills wf, from which the header, the bit depth in the summary and the duration are taken.
    decoder.SetFormat(format, kSampleRate, &wf);

    OutputOptions options;
    options.inputs = {path};
    options.stop = &InterruptFlag();
    OutputFile file;
    if (!file.Open(out, options)) {
        FailInput(out, file.Error());
        return kExitFailedInput;
    }
    auto fail = [&](const std::string& who, const std::string& reason) {
        file.Abandon();
        FailInput(who, reason);
        return kExitFailedInput;
    };

    // A pipe or a device cannot be rewound to complete the header: it gets the
    // streaming form, whose sizes say "up to the end", as players read it.
    uint8_t header[kWavHeaderSize] = {};
    // For a seekable file the header stays 44 zero bytes for now; they hold its place until the
    // data size is known.
    if (!file.Seekable()) WavHeader(header, wf, kStreamingSize);
    if (!file.Write(header, sizeof header)) return fail(out, file.Error());
    std::unique_ptr<uint8_t[]> frame(new uint8_t[FrameSource::kBufferSize]);
    // Twice the input size, because an A-law or mu-law byte becomes a 16-bit sample.
    std::unique_ptr<uint8_t[]> converted(new uint8_t[2 * FrameSource::kBufferSize]);
    uint64_t data = 0, frames = 0, dropped = 0;
    // Leaves room in the 32-bit RIFF size for the 36 header bytes it counts and a pad byte. The
    // largest total is 36 + 4294967258 = 4294967294, one below the streaming value.
    constexpr uint64_t kMaxData = 0xFFFFFFFFull - 36 - 1;
    for (;;) {
        const size_t n = source.ReadNext(frame.get());
        // 0 can mean the end, an unreadable block or an interrupt; these are told apart after the
        // loop.
        if (n == 0) break;
        if (!source.IsAudio() || source.GetChannel() != channel) continue;
        // Measured by the converted length, not by n: an A-law frame of 5000 bytes would become
        // 10000 and is dropped.
        if (decoder.ConvertedLength(n) > kPlayerConvertBuffer) {
            ++dropped;
            continue;
        }
        // Works in place on the stored bytes, so it has to run before Convert.
        if (source.AudioIsOffset()) AudioDecoder::FlipSampleSign(frame.get(), n);
        size_t m = 0;
        decoder.Convert(frame.get(), n, converted.get(), &m);
        // Tested before the write, so the data never outgrows what the header can state. The limit
        // holds for a pipe as well.
        if (data + m > kMaxData) return fail(out, "sound too long for a WAV file (4 GiB)");
        if (!file.Write(converted.get(), m)) return fail(out, file.Error());
        data += m;
        ++frames;
    }
    // Interrupted: a file not yet complete is removed (a pipe keeps what it took).
    if (InterruptSignal() != 0) {
        // Comes before the read error test, since a stopped scan also ends short of the stream's
        // end.
        file.Abandon();
        return kExitFailedInput;
    }
    const bool readError = StoppedByReadError(source, false);
    // Without a single frame no WAV is kept. A read error is named as the cause before the channel
    // is called empty, because the sound might lie beyond the bad block.
    if (frames == 0) {
        file.Abandon();
        if (readError) {
            FailReadError(source, path);
            return kExitFailedInput;
        }
        return fail(path, "no audio frames on channel " + std::to_string(channel) +
                              (dropped ? " that the player could play" : ""));
    }
    // The cast loses nothing, as kMaxData is below 2^32.
    const uint32_t dataBytes = static_cast<uint32_t>(data);
    // RIFF chunks are padded to an even length. The pad byte is not added to data, so the summary
    // and the duration leave it out.
    if ((dataBytes & 1) != 0) {
        const uint8_t pad = 0;
        if (!file.Write(&pad, 1)) return fail(out, file.Error());
    }
    if (file.Seekable()) {
        WavHeader(header, wf, dataBytes);
        if (!file.WriteAt(0, header, sizeof header)) return fail(out, file.Error());
    }
    // The summary is printed only once the output is committed, so a success line does not appear
    // for a file that failed at the last step.
    if (!file.Commit()) return fail(out, file.Error());
    Json summary = {{"out", out},
                    {"channel", static_cast<int>(channel)},
                    {"format", formatName},
                    {"rate", wf.samplesPerSec},
                    {"bits", unsigned{wf.bitsPerSample}},
                    {"frames", frames},
                    {"dropped", dropped},
                    {"bytes", data}};
    // A read error ends the sound early: the file holds what came before it,
    // complete, and the summary says it is partial.
    if (readError) summary["partial"] = true;
    std::string line = JsonText(summary);
    // Seconds always with three decimals ("20.000"), which a JSON library does
    // not write: the last field goes in by hand.
    char seconds[48];
    // 320000 bytes last 20.000 seconds at 8 bits (16000 bytes a second) and 10.000 at 16 bits.
    std::snprintf(seconds, sizeof seconds, ",\"seconds\":%.3f}", static_cast<double>(data) / wf.avgBytesPerSec);
    // Drops the closing brace; the seconds text begins with a comma and brings its own.
    line.pop_back();
    // With the sound on standard output, the summary goes to stderr.
    std::fprintf(file.IsStandardOutput() ? stderr : stdout, "%s%s\n", line.c_str(), seconds);
    if (readError) {
        std::fflush(stdout);
        FailReadError(source, path, out);
        return kExitFailedInput;
    }
    // The WAV is already committed here: passed-over ranges change the exit status but do not
    // remove the file.
    if (ReportUnreadable(path, source.Unreadable())) return kExitFailedInput;
    return FinishStandardOutput();
}

}  // namespace

QUILLO_COMMAND("audio", "write the sound of one audio channel as a WAV file", kUsage, Declare, Run);

}  // namespace quillo::cli
