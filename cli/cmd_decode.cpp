// quillo decode: the player's forward presentation path (the same Presenter)
// without pacing or sound, one JSON line per picture handed to the display.
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string>

#include "cli/Command.h"
#include "cli/Interrupt.h"
#include "cli/Json.h"
#include "cli/SourceOpen.h"
#include "codec/BmpWriter.h"
#include "codec/ColourConversion.h"
#include "codec/VideoDecoder.h"
#include "platform/HashPool.h"
#include "platform/OutputFile.h"
#include "present/Presenter.h"
#include "stream/FrameSource.h"
#include "stream/InputCheck.h"

namespace quillo::cli {
namespace {

const char kUsage[] =
    "usage: quillo decode FILE [--disk] [--codec N] [--raw] [--max N] [--out DIR [--force]]\n"
    "                    [--hash md5|sha256|none] [--keep-going]\n"
    "\n"
    "Plays FILE forwards as the player does at normal speed, without waiting and without\n"
    "sound, and prints one JSON line per picture handed to the display (one per shown half\n"
    "of a two-channel picture):\n"
    "  {\"channel\":C,\"width\":W,\"height\":H,\"key\":0|1,\"quantiser\":Q,\"time\":\"...\"|null,\"md5\":\"...\"}\n"
    "md5 is taken over the W x H x 3/2 bytes of planar YUV 4:2:0 shown; --hash sha256 gives\n"
    "\"sha256\" in its place, --hash none leaves the digest out.\n"
    "\n"
    "  --disk      FILE is a DVR disk (block device or disk image), played in recording order\n"
    "              from the ring's oldest chunk round to its newest, as the viewer plays it\n"
    "  --codec N   codec type of the stream, 0-6 (default 6)\n"
    "  --raw       decode and show every picture the decoder accepts: no waiting for a\n"
    "              channel's first key picture, no check of hidden two-channel pictures\n"
    "  --max N     stop after N pictures\n"
    "  --out DIR   also write every picture as DIR/NNNNNN-chCC.bmp (created if missing); a\n"
    "              picture that is there already stops the run, unless --force\n"
    "  --force     replace pictures already in DIR\n"
    "  --hash KIND digest of each picture: md5 (default), sha256 or none\n"
    "  --keep-going a file's unreadable blocks are passed over as a disk's are\n"
    "\n" QUILLO_UNREADABLE_HELP;

// Prints one line per picture handed over and, with --out, writes it as a BMP.
// Digests are taken on worker threads; each line is printed, in order, once
// its digest is there, and only for a picture whose BMP (with --out) was written.
class Listing : public PictureSink {
public:
    // One RGB buffer serves the whole run: it holds the full picture width at PAL height, three
    // bytes per pixel, and each Show overwrites it. HashKey is not asked for a name when the kind
    // is kNone; key_ is then null and the lines carry no digest.
    Listing(int64_t max, std::string outDir, bool force, HashKind hash)
        : max_(max),
          outDir_(std::move(outDir)),
          rgb_(new uint8_t[size_t(kPictureWidth) * kPalPictureHeight * 3]),
          pool_(hash),
          key_(hash == HashKind::kNone ? nullptr : HashKey(hash)) {
        // Each picture is whole under its name or not there; they can be made again, so
        // they are not synced one by one.
        bmpOptions_.replace = force;
        bmpOptions_.durable = false;
        bmpOptions_.stop = &InterruptFlag();
    }

    bool Show(const PresentedPicture& p) override {
        const size_t bytes = static_cast<size_t>(p.width) * p.height * 3 / 2;
        // Field by field, not from an initialiser list: the list's [key, value]
        // pairs are arrays whose destruction allocates, in a destructor, where
        // running out of memory cannot be reported but only abort the program.
        Json line = Json::object();
        line["channel"] = p.channel;
        line["width"] = p.width;
        line["height"] = p.height;
        line["key"] = p.header.IsKey() ? 1 : 0;
        line["quantiser"] = p.header.Quantiser();
        line["time"] = p.time.valid ? Json(FormatTime(p.time.time)) : Json(nullptr);
        if (!outDir_.empty()) {
            char name[64];
            std::snprintf(name, sizeof name, "/%06lld-ch%02d.bmp", static_cast<long long>(shown_), p.channel);
            const std::string path = outDir_ + name;
            std::string error = "cannot convert the picture";
            if (!ConvertArrival(p.yuv, p.width, p.height, rgb_.get(), kPixelRgb24, true) ||
                !WriteBmp(path, rgb_.get(), p.width, p.height, bmpOptions_, &error)) {
                Flush();
                FailInput(path, error == "already exists" ? "already exists (--force replaces it)" : error);
                failed_ = true;
                return false;
            }
        }
        pool_.Submit(p.yuv, bytes, [line = std::move(line), this](const std::string& hex) mutable {
            if (key_) line[key_] = hex;
            PrintJsonLine(line);
        });
        ++shown_;
        return Wanted();
    }

    // Prints every line still waiting for its digest.
    void Flush() {
        // Finish comes first because the callbacks write into the stdio buffer that fflush then
        // empties.
        pool_.Finish();
        std::fflush(stdout);
    }
    // A negative limit means none. With --max 0 this is false from the start, so not a single
    // frame is read.
    bool Wanted() const { return !failed_ && (max_ < 0 || shown_ < max_); }
    bool Failed() const { return failed_; }
    int64_t Shown() const { return shown_; }

private:
    int64_t max_;
    std::string outDir_;
    std::unique_ptr<uint8_t[]> rgb_;
    HashPool pool_;
    const char* key_;  // of the digest, nullptr for none
    OutputOptions bmpOptions_;
    int64_t shown_ = 0;
    bool failed_ = false;
};

void Declare(Args& args) { args.Value("codec").Value("max").Value("out").Value("hash").Flag("raw").Flag("force").Flag("disk").Flag("keep-going"); }

int Run(const Args& args) {
    const Command& self = args.Self();
    if (args.Positional().size() != 1) return UsageError(self, "expected one FILE");
    int64_t codec, max;
    if (!args.GetInt("codec", codec, 6) || !args.GetInt("max", max, -1)) return kExitUsage;
    if (codec < 0 || codec > 6) return UsageError(self, "--codec must be 0-6");
    if (args.Has("max") && max < 0) return UsageError(self, "--max must be 0 or more");
    const std::string outDir = args.Get("out");
    if (args.Has("out") && outDir.empty()) return UsageError(self, "--out needs a folder");

    const std::optional<HashKind> hash = ParseHashKind(args.Get("hash", "md5"));
    if (!hash) return UsageError(self, "--hash must be md5, sha256 or none");

    const std::string& path = args.Positional()[0];
    FrameSource source;
    if (!OpenRecording(source, path, args.Has("disk"), static_cast<int>(codec), args.Has("keep-going"))) return kExitFailedInput;
    // A folder link planted by another user is not followed, as no output link is.
    if (const std::string refused = OutputPathProblem(outDir); !refused.empty()) {
        FailInput(outDir, refused);
        return kExitFailedInput;
    }
    if (!outDir.empty() && ::mkdir(outDir.c_str(), 0777) != 0 && errno != EEXIST) {
        FailInput(outDir, std::string("cannot create the folder: ") + std::strerror(errno));
        return kExitFailedInput;
    }
    // --raw shows what the decoder makes of every frame, without the player's checks.
    PresentRules rules;
    if (args.Has("raw")) rules.waitForKey = rules.skipHiddenPairs = false;
    Presenter presenter(rules);
    presenter.Reset(static_cast<int>(codec));
    Listing listing(max, outDir, args.Has("force"), *hash);
    std::unique_ptr<uint8_t[]> frame(new uint8_t[FrameSource::kBufferSize]);
    uint64_t framesRead = 0;
    if (!presenter.Allocate()) {
        FailInput(path, "out of memory");
        return kExitFailedInput;
    }
    while (listing.Wanted()) {
        const size_t length = source.ReadNext(frame.get());
        if (length == 0) break;  // the end, or a block that cannot be read
        ++framesRead;
        if (source.IsAudio()) continue;
        presenter.PresentFrame(frame.get(), length, PictureTime::Of(source), listing);
    }
    listing.Flush();
    if (listing.Failed()) return kExitFailedInput;
    if (max != 0 && framesRead == 0) {
        FailInput(path, kNoFramesFound);
        return kExitFailedInput;
    }
    if ((max < 0 || listing.Shown() < max) && StoppedByReadError(source, false)) {
        FailReadError(source, path);
        return kExitFailedInput;
    }
    if (ReportUnreadable(path, source.Unreadable())) return kExitFailedInput;
    return kExitOk;
}

}  // namespace

QUILLO_COMMAND("decode", "decode the pictures of a recording as the player shows them", kUsage, Declare, Run);

}  // namespace quillo::cli
