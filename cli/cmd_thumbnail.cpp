// quillo thumbnail: a small picture of a recording for file managers: the first
// key picture of its camera, or of the first four cameras side by side.
#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "cli/Command.h"
#include "cli/Json.h"
#include "cli/SourceOpen.h"
#include "codec/ColourConversion.h"
#include "codec/PngWriter.h"
#include "present/Presenter.h"
#include "stream/FrameSource.h"
#include "stream/InputCheck.h"

namespace quillo::cli {
namespace {

// A file manager asks for the thumbnails of a whole folder at once: only the
// start of each recording is read, which holds every camera's first key picture
// in what recorders write.
constexpr uint64_t kReadBytes = 64 * kBlockSize;  // 256 KiB
constexpr int kMosaicCameras = 4;

const char kUsage[] =
    "usage: quillo thumbnail INPUT OUTPUT.png [--size N] [--codec N] [--force]\n"
    "\n"
    "Writes a PNG picture of the TVF recording INPUT for file managers: the first key picture\n"
    "of its camera, or with more than one camera the first key pictures of the first four\n"
    "(the lowest channel numbers) in a 2 x 2 mosaic, a camera without one dark. Only the first\n"
    "256 KiB of INPUT are read. The picture is 4:3, its longer side N pixels. OUTPUT is\n"
    "written under a temporary name and renamed when complete. Prints one JSON line:\n"
    "  {\"out\":PATH,\"width\":W,\"height\":H,\"channels\":[C,...]}\n"
    "Exit status 1 when no key picture is found in what was read.\n"
    "\n"
    "  --size N    the longer side in pixels, 16-2048 (default 256)\n"
    "  --codec N   codec type of the stream, 0-6 (default 6)\n"
    "  --force     replace OUTPUT when it exists\n";

struct Camera {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> bgr;  // top row first
};

// Keeps the first key picture of every camera, as the player would show it.
class FirstKeys : public PictureSink {
public:
    bool Show(const PresentedPicture& p) override {
        seen_.insert(p.channel);
        if (!p.header.IsKey() || cameras_.count(p.channel)) return true;
        Camera c;
        c.width = p.width;
        c.height = p.height;
        c.bgr.resize(size_t(p.width) * p.height * 3);
        if (ConvertArrival(p.yuv, p.width, p.height, c.bgr.data(), kPixelRgb24, false))
            cameras_.emplace(p.channel, std::move(c));
        return true;
    }
    void Saw(int channel) { seen_.insert(channel); }
    bool Has(int channel) const { return cameras_.count(channel) != 0; }
    // Every camera seen so far has its picture.
    bool Complete() const {
        return std::all_of(seen_.begin(), seen_.end(), [&](int c) { return Has(c); });
    }
    size_t Count() const { return cameras_.size(); }
    const std::set<int>& Seen() const { return seen_; }
    const Camera* Get(int channel) const {
        const auto it = cameras_.find(channel);
        return it == cameras_.end() ? nullptr : &it->second;
    }

private:
    std::set<int> seen_;
    std::map<int, Camera> cameras_;
};

// Area average of the source pixels each output pixel covers (nearest pixel when enlarging).
void Scale(const Camera& src, uint8_t* dst, int dstWidth, int dstHeight, size_t dstStride) {
    for (int y = 0; y < dstHeight; ++y) {
        const int y0 = int(int64_t(y) * src.height / dstHeight);
        const int y1 = std::max(y0 + 1, int(int64_t(y + 1) * src.height / dstHeight));
        uint8_t* row = dst + dstStride * size_t(y);
        for (int x = 0; x < dstWidth; ++x) {
            const int x0 = int(int64_t(x) * src.width / dstWidth);
            const int x1 = std::max(x0 + 1, int(int64_t(x + 1) * src.width / dstWidth));
            uint32_t sum[3] = {0, 0, 0};
            for (int sy = y0; sy < y1; ++sy) {
                const uint8_t* s = src.bgr.data() + (size_t(sy) * src.width + x0) * 3;
                for (int sx = x0; sx < x1; ++sx, s += 3) {
                    sum[0] += s[0];
                    sum[1] += s[1];
                    sum[2] += s[2];
                }
            }
            const uint32_t n = uint32_t(y1 - y0) * uint32_t(x1 - x0);
            for (int c = 0; c < 3; ++c) row[3 * x + c] = uint8_t((sum[c] + n / 2) / n);
        }
    }
}

void Declare(Args& args) { args.Value("size").Value("codec").Flag("force"); }

int Run(const Args& args) {
    const Command& self = args.Self();
    if (args.Positional().size() != 2) return UsageError(self, "expected INPUT and OUTPUT");
    int64_t size, codec;
    if (!args.GetInt("size", size, 256) || !args.GetInt("codec", codec, 6)) return kExitUsage;
    if (size < 16 || size > 2048) return UsageError(self, "--size must be 16-2048");
    if (codec < 0 || codec > 6) return UsageError(self, "--codec must be 0-6");
    const std::string& path = args.Positional()[0];
    const std::string& out = args.Positional()[1];
    if (out.empty()) return UsageError(self, "OUTPUT is empty");

    FrameSource source;
    if (!OpenRecording(source, path, false, static_cast<int>(codec))) return kExitFailedInput;
    // The source ends, for this reader, after the first kReadBytes.
    source.SetRing(0, kReadBytes);
    Presenter presenter;
    presenter.Reset(static_cast<int>(codec));
    if (!presenter.Allocate()) {
        FailInput(path, "out of memory");
        return kExitFailedInput;
    }
    FirstKeys keys;
    std::unique_ptr<uint8_t[]> frame(new uint8_t[FrameSource::kBufferSize]);
    bool anyFrame = false;
    for (;;) {
        const size_t length = source.ReadNext(frame.get());
        if (length == 0) break;
        anyFrame = true;
        if (source.IsAudio()) continue;
        const int channel = source.GetChannel();
        // A camera that shows again once every camera has its picture has come round:
        // the others have all been seen.
        const bool cameBack = keys.Has(channel) && keys.Complete();
        keys.Saw(channel);
        if (cameBack) break;
        presenter.PresentFrame(frame.get(), length, PictureTime::Of(source), keys);
        if (keys.Count() >= size_t(kMosaicCameras)) break;
    }
    if (!anyFrame) {
        FailInput(path, kNoFramesFound);
        return kExitFailedInput;
    }
    if (keys.Count() == 0) {
        FailInput(path, "no key picture in its first 256 KiB");
        return kExitFailedInput;
    }

    std::vector<int> shown;
    for (int c : keys.Seen()) {
        if (int(shown.size()) < kMosaicCameras) shown.push_back(c);
    }
    const int width = static_cast<int>(size);
    const int height = static_cast<int>(size * 3 / 4);
    const size_t stride = size_t(width) * 3;
    std::vector<uint8_t> picture(stride * height, 0);
    if (shown.size() == 1) {
        Scale(*keys.Get(shown[0]), picture.data(), width, height, stride);
    } else {
        // Cells split the picture exactly, whatever its size is.
        std::fill(picture.begin(), picture.end(), uint8_t(24));
        for (size_t i = 0; i < shown.size(); ++i) {
            const Camera* camera = keys.Get(shown[i]);
            if (!camera) continue;
            const int col = int(i % 2), row = int(i / 2);
            const int x0 = width * col / 2, x1 = width * (col + 1) / 2;
            const int y0 = height * row / 2, y1 = height * (row + 1) / 2;
            Scale(*camera, picture.data() + size_t(y0) * stride + size_t(x0) * 3, x1 - x0, y1 - y0, stride);
        }
    }
    OutputOptions options;
    options.replace = args.Has("force");
    options.inputs = {path};
    options.durable = false;  // a thumbnail can be made again
    std::string error;
    if (!WritePng(out, picture.data(), width, height, options, &error)) {
        FailInput(out, error == "already exists" ? "already exists (--force replaces it)" : error);
        return kExitFailedInput;
    }
    Json channels = Json::array();
    for (int c : shown) channels.push_back(c);
    PrintJsonLine({{"out", out}, {"width", width}, {"height", height}, {"channels", channels}});
    return FinishStandardOutput();
}

}  // namespace

QUILLO_COMMAND("thumbnail", "write a PNG thumbnail of a recording's first pictures", kUsage, Declare, Run);

}  // namespace quillo::cli
