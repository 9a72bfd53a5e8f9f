// The AVI export on a hostile stream: the scan that works out each channel's
// picture rate from the recording times, the writers of the three containers,
// the subtitle files of the recording times, the manifest.
//
// Checks: every file the export calls complete is one FFmpeg's demuxer opens,
// with as many video packets as the export says it wrote, at least one; it
// has its subtitle file and manifest beside it; what is not complete is not
// there under its name.
//
// Input: byte 0 codec type (mod 7), byte 1 channel mask (low 4 bits; 0: all),
// byte 2 flags (bit 0 with sound, bit 1 the time stamp, bit 2 MJPEG instead
// of uncompressed, bits 3-4 container: AVI, MKV, MP4, bit 5 a time span),
// bytes 3-10 the span's two block times, then the stream.
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

extern "C" {
#include <libavformat/avformat.h>
}

#include "FuzzSupport.h"
#include "codec/DemoScene.h"
#include "codec/VideoEncoder.h"
#include "export/AviExporter.h"
#include "stream/StreamBuilder.h"

using namespace quillo;
using quillo::fuzz::InputReader;

namespace {

// Video packets in a file as FFmpeg's demuxer reads it; -1 when it cannot open it.
FUZZ_NOT_EXPLORED int VideoPackets(const std::string& path) {
    AVFormatContext* ctx = nullptr;
    if (avformat_open_input(&ctx, path.c_str(), nullptr, nullptr) < 0) return -1;
    int n = 0;
    if (avformat_find_stream_info(ctx, nullptr) >= 0) {
        AVPacket* p = av_packet_alloc();
        while (av_read_frame(ctx, p) >= 0) {
            if (ctx->streams[p->stream_index]->codecpar->codec_type == AVMEDIA_TYPE_VIDEO) ++n;
            av_packet_unref(p);
        }
        av_packet_free(&p);
    } else {
        n = -1;
    }
    avformat_close_input(&ctx);
    return n;
}

bool Exists(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    SetMessages(&quillo::fuzz::Quiet());
    av_log_set_level(AV_LOG_QUIET);
    quillo::fuzz::WriteSeedsIfAsked([](auto write) {
        VideoEncoder enc;
        std::vector<uint8_t> out(VideoEncoder::kMaxFrameBytes);
        int n = 0;
        for (int codec : {6, 5, 0}) {
            for (uint8_t flags : {uint8_t(0x03), uint8_t(0x0C), uint8_t(0x16 | 0x20)}) {
                DemoScene scene(640, 224, 2);
                std::vector<uint8_t> a(scene.PictureBytes()), recon(scene.PictureBytes());
                StreamBuilder sb(codec == 6);
                for (int k = 0; k < 12; ++k) {
                    // Three pictures a second of recording time, then a jump back.
                    sb.SetBlockFields(1285750800u + (k < 9 ? k / 3 : 1), 1, 1);
                    scene.Draw(k % 2, 40 * k, "12:00:00", a.data());
                    PictureParams p;
                    p.codecType = codec;
                    p.channel = k % 2;
                    p.quantiser = 12;
                    p.key = k < 2 || k % 5 == 0;
                    p.previousYuv = p.key ? nullptr : recon.data();
                    p.reconstruction = recon.data();
                    p.twoChannel = codec == 5;
                    p.secondChannel = 1;
                    const int len = enc.Encode(p, a.data(), 640, 224, out.data(), out.size());
                    if (len > 0) sb.Append(out.data(), size_t(len));
                    std::vector<uint8_t> sound(320, uint8_t(0x70 + k));
                    sb.AddAudioFrame(k % 2, sound.data(), sound.size());
                }
                sb.Finish(0);
                std::vector<uint8_t> seed = {static_cast<uint8_t>(codec), 0, flags, 0x4C, 0xA3, 0x0D, 0x10,
                                             0x4C, 0xA3, 0x0D, 0x12};
                seed.insert(seed.end(), sb.Data().begin(), sb.Data().end());
                write("stream" + std::to_string(n++), seed);
            }
        }
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static quillo::fuzz::ScratchFile source("avisrc");
    static const std::string base = [] {
        const char* dir = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
        return std::string(dir) + "/quillo-fuzz-aviout-" + std::to_string(getpid());
    }();
    InputReader in(data, size);
    const int codec = in.Byte() % 7;
    const unsigned mask = in.Byte() & 0xF;
    const uint8_t flags = in.Byte();
    const uint32_t from = in.U32(), to = in.U32();
    if (in.RestSize() < 4096 || !source.Write(in.Rest(), in.RestSize())) return 0;
    static const char* const kExtensions[] = {".avi", ".mkv", ".mp4", ".avi"};
    const std::string output = base + kExtensions[(flags >> 3) & 3];

    AviExporter e;
    e.Configure(codec, 1, 4, 16000, 2);
    e.SetChannelMask(mask ? mask : 0xF);
    e.SetWithAudio(flags & 1);
    e.SetStamp(flags & 2);
    CompressOptions compress;
    compress.handler = flags & 4 ? "mjpeg" : "rawvideo";
    e.SetCompressOptions(compress);
    if (flags & 0x20) e.SetTimeSpan(from, to);
    FUZZ_CHECK(e.OpenInput(source.Path()));
    std::vector<std::string> made;
    if (e.Prepare(output) && e.Start()) {
        // An export that never ends is libFuzzer's -timeout to judge: a wall-clock
        // bound of its own would call a loaded machine a hang.
        while (!e.IsDone()) std::this_thread::sleep_for(std::chrono::microseconds(100));
        for (const ExportedFile& f : e.Files()) {
            made.push_back(f.name);
            if (!f.subtitles.empty()) made.push_back(f.subtitles);
            if (!f.complete) {
                FUZZ_CHECK(!Exists(f.name));
                continue;
            }
            if (f.error.empty()) FUZZ_CHECK(!f.subtitles.empty());
            // A channel whose pictures none decoded (a codec type that is not the
            // stream's) is a failure, never a complete file without pictures.
            // (Before a read error the file holds what came before it, which may be nothing.)
            FUZZ_CHECK(f.pictures > 0 || e.ReadFailed());
            const int packets = VideoPackets(f.name);
            FUZZ_CHECK(f.pictures == 0 ? packets <= 0 : packets == f.pictures);
        }
        if (!e.Files().empty() && e.ManifestWritten()) {
            FUZZ_CHECK(Exists(e.ManifestName()));
            made.push_back(e.ManifestName());
        }
    }
    for (const std::string& name : made) ::unlink(name.c_str());
    return 0;
}
