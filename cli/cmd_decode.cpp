// quillo decode: the player's forward presentation path without pacing or
// sound, one JSON line per picture handed to the display.
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "cli/Command.h"
#include "cli/SourceOpen.h"
#include "codec/BmpWriter.h"
#include "codec/ColourConversion.h"
#include "codec/VideoDecoder.h"
#include "platform/Md5.h"
#include "stream/FrameSource.h"

namespace quillo::cli {
namespace {

const char kUsage[] =
    "usage: quillo decode FILE [--codec N] [--raw] [--max N] [--out DIR]\n"
    "\n"
    "Plays FILE forwards as the player does at normal speed, without waiting and without\n"
    "sound, and prints one JSON line per picture handed to the display (one per shown half\n"
    "of a two-channel picture):\n"
    "  {\"channel\":C,\"width\":W,\"height\":H,\"key\":0|1,\"quantiser\":Q,\"time\":\"...\"|null,\"md5\":\"...\"}\n"
    "md5 is taken over the W x H x 3/2 bytes of planar YUV 4:2:0 shown.\n"
    "\n"
    "  --codec N   codec type of the stream, 0-6 (default 6)\n"
    "  --raw       decode and show every picture the decoder accepts: no waiting for a\n"
    "              channel's first key picture, no check of hidden two-channel pictures\n"
    "  --max N     stop after N pictures\n"
    "  --out DIR   also write every picture as DIR/NNNNNN-chCC.bmp (created if missing)\n";

// The player's buffers: one picture shared by every channel and two halves.
constexpr size_t kPictureBufferBytes = 414720;
constexpr size_t kHalfBufferBytes = 207360;

class Presenter {
public:
    Presenter(FrameSource& source, int codec, bool raw, int64_t max, std::string outDir)
        : source_(source),
          raw_(raw),
          max_(max),
          outDir_(std::move(outDir)),
          frame_(new uint8_t[FrameSource::kBufferSize]),
          picture_(new uint8_t[kPictureBufferBytes]()),
          left_(new uint8_t[kHalfBufferBytes]()),
          right_(new uint8_t[kHalfBufferBytes]()),
          rgb_(new uint8_t[640 * 272 * 3]) {
        decoder_.Reset(codec);
    }

    // False when a BMP could not be written.
    bool Run() {
        while (max_ < 0 || shown_ < max_) {
            const size_t length = source_.ReadNext(frame_.get());
            if (length == 0) break;  // the end, or a block that cannot be read
            ++framesRead_;
            if (source_.IsAudio()) continue;
            if (!raw_) {
                // Key check, then the channel check on the header just parsed.
                decoder_.ParseHeader(frame_.get(), length);
                if (WaitsForKey()) continue;
                if (decoder_.IsTwoChannel() && decoder_.HideFirst() && decoder_.HideSecond()) continue;
            }
            if (!Present(length)) return false;
        }
        return true;
    }

    uint64_t FramesRead() const { return framesRead_; }
    int64_t Shown() const { return shown_; }

private:
    bool WaitsForKey() const {
        return !raw_ && (keyWait_ & (1u << decoder_.Channel())) != 0 && !decoder_.IsKey();
    }

    bool Present(size_t length) {
        if (!decoder_.ParseHeader(frame_.get(), length)) return true;
        if (WaitsForKey()) return true;
        keyWait_ &= ~(1u << decoder_.Channel());
        if (!decoder_.DecodePicture(frame_.get(), length, picture_.get(), kPictureBufferBytes)) return true;

        SystemTime t;
        const bool haveTime = source_.GetTime(t);
        const int width = static_cast<int>(decoder_.Width());
        const int height = static_cast<int>(decoder_.Height());
        if (!decoder_.IsTwoChannel()) return Show(decoder_.Channel(), picture_.get(), width, height, haveTime, t);

        Split(width, height);
        if (!decoder_.HideFirst() && !Show(decoder_.Channel(), left_.get(), width / 2, height, haveTime, t)) {
            return false;
        }
        if (!decoder_.HideSecond() && (max_ < 0 || shown_ < max_) &&
            !Show(decoder_.SecondChannel(), right_.get(), width / 2, height, haveTime, t)) {
            return false;
        }
        return true;
    }

    // Left and right halves of every Y, U and V row into the half buffers.
    void Split(int width, int height) {
        const uint8_t* src = picture_.get();
        uint8_t* l = left_.get();
        uint8_t* r = right_.get();
        const int rows[3] = {height, height / 2, height / 2};
        const int widths[3] = {width, width / 2, width / 2};
        for (int plane = 0; plane < 3; ++plane) {
            const int half = widths[plane] / 2;
            for (int row = 0; row < rows[plane]; ++row) {
                std::memcpy(l, src, static_cast<size_t>(half));
                std::memcpy(r, src + half, static_cast<size_t>(half));
                l += half;
                r += half;
                src += widths[plane];
            }
        }
    }

    bool Show(int channel, const uint8_t* yuv, int width, int height, bool haveTime, const SystemTime& t) {
        const size_t bytes = static_cast<size_t>(width) * height * 3 / 2;
        uint8_t digest[16];
        Md5(yuv, bytes, digest);
        char hex[33];
        for (int i = 0; i < 16; ++i) std::snprintf(hex + 2 * i, 3, "%02x", digest[i]);
        char time[32] = "null";
        if (haveTime) std::snprintf(time, sizeof time, "\"%s\"", FormatTime(t).c_str());
        std::printf("{\"channel\":%d,\"width\":%d,\"height\":%d,\"key\":%d,\"quantiser\":%d,\"time\":%s,\"md5\":\"%s\"}\n",
                    channel, width, height, decoder_.IsKey() ? 1 : 0, decoder_.Quantiser(), time, hex);
        if (!outDir_.empty()) {
            char name[64];
            std::snprintf(name, sizeof name, "/%06lld-ch%02d.bmp", static_cast<long long>(shown_), channel);
            const std::string path = outDir_ + name;
            if (!ConvertArrival(yuv, width, height, rgb_.get(), kPixelRgb24, true) ||
                !WriteBmp(path, rgb_.get(), width, height)) {
                std::fflush(stdout);
                FailInput(path, "cannot write the picture");
                return false;
            }
        }
        ++shown_;
        return true;
    }

    FrameSource& source_;
    VideoDecoder decoder_;
    bool raw_;
    int64_t max_;
    std::string outDir_;
    unsigned keyWait_ = 0xFFFF;
    int64_t shown_ = 0;
    uint64_t framesRead_ = 0;
    std::unique_ptr<uint8_t[]> frame_;
    std::unique_ptr<uint8_t[]> picture_;
    std::unique_ptr<uint8_t[]> left_;
    std::unique_ptr<uint8_t[]> right_;
    std::unique_ptr<uint8_t[]> rgb_;
};

int Run(int argc, char** argv) {
    const Command& self = *FindCommand("decode");
    Args args;
    if (!args.Parse(argc, argv, {"codec", "max", "out"}, {"raw"})) return UsageError(self, "bad options");
    if (args.Positional().size() != 1) return UsageError(self, "expected one FILE");
    int64_t codec, max;
    if (!args.GetInt("codec", codec, 6) || !args.GetInt("max", max, -1)) return kExitUsage;
    if (codec < 0 || codec > 6) return UsageError(self, "--codec must be 0-6");
    if (args.Has("max") && max < 0) return UsageError(self, "--max must be 0 or more");
    const std::string outDir = args.Get("out");
    if (args.Has("out") && outDir.empty()) return UsageError(self, "--out needs a folder");

    const std::string& path = args.Positional()[0];
    FrameSource source;
    if (!OpenRecording(source, path, false, static_cast<int>(codec))) return kExitFailedInput;
    if (!outDir.empty() && ::mkdir(outDir.c_str(), 0777) != 0 && errno != EEXIST) {
        FailInput(outDir, std::string("cannot create the folder: ") + std::strerror(errno));
        return kExitFailedInput;
    }
    Presenter presenter(source, static_cast<int>(codec), args.Has("raw"), max, outDir);
    const bool ok = presenter.Run();
    std::fflush(stdout);
    if (!ok) return kExitFailedInput;
    if (max != 0 && presenter.FramesRead() == 0) {
        FailInput(path, "not a recording (no frames found)");
        return kExitFailedInput;
    }
    if ((max < 0 || presenter.Shown() < max) && StoppedByReadError(source, false)) {
        FailReadError(source, path);
        return kExitFailedInput;
    }
    return kExitOk;
}

}  // namespace

QUILLO_COMMAND("decode", "decode the pictures of a recording as the player shows them", kUsage, Run);

}  // namespace quillo::cli
