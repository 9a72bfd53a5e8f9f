// AVI, MP4 and MKV export: every file read back by ffprobe and FFmpeg; the
// uncompressed pictures and the sound compared byte for byte with what the
// recording holds.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <string>
#include <vector>

extern "C" {
#include <libavformat/avformat.h>
}

#include "ExportSupport.h"
#include "codec/AudioDecoder.h"
#include "codec/ColourConversion.h"
#include "codec/VideoDecoder.h"
#include "export/AviExporter.h"
#include "export/OutputFile.h"
#include "stream/FrameSource.h"

using namespace quillo;
using namespace quillo::test;

namespace {

using Bytes = std::vector<uint8_t>;

// What one channel's export must hold: each of its pictures decoded into a
// buffer of its own (black at first; update pictures before the first key
// picture drawn on it), converted bottom row first and line-doubled.
std::vector<Bytes> ExpectedPictures(const std::string& tvf, int channel) {
    FrameSource s;
    EXPECT_TRUE(s.Open(tvf, false));
    s.SetFormat(kCodecZKB);
    VideoDecoder d;
    d.Reset(kCodecZKB);
    Bytes frame(FrameSource::kBufferSize), picture(414720, 0), rgb(640 * 272 * 3), doubled(640 * 544 * 3);
    std::vector<Bytes> out;
    for (size_t n; (n = s.ReadNext(frame.data())) != 0;) {
        if (s.IsAudio() || !d.ParseHeader(frame.data(), n) || d.Channel() != channel) continue;
        if (!d.DecodePicture(frame.data(), n, picture.data(), picture.size())) continue;
        const int w = int(d.Width()), h = int(d.Height());
        ConvertArrival(picture.data(), w, h, rgb.data(), kPixelRgb24, true);
        DoubleLines(rgb.data(), w, h, doubled.data(), w, 2 * h);
        out.emplace_back(doubled.begin(), doubled.begin() + 3 * w * 2 * h);
    }
    return out;
}

// The sound an export carries for an audio channel: offset blocks' bytes
// raised by 128, then converted as the player converts them.
Bytes ExpectedSound(const std::string& tvf, int audioChannel) {
    FrameSource s;
    EXPECT_TRUE(s.Open(tvf, false));
    s.SetFormat(kCodecZKB);
    AudioDecoder a;
    a.SetFormat(kAudioUpcm8, 16000, nullptr);
    Bytes frame(FrameSource::kBufferSize), converted(2 * FrameSource::kBufferSize), out;
    for (size_t n; (n = s.ReadNext(frame.data())) != 0;) {
        if (!s.IsAudio() || s.GetChannel() != audioChannel) continue;
        if (s.AudioIsOffset()) {
            for (size_t i = 0; i < n; ++i) frame[i] = uint8_t(frame[i] + 128);
        }
        size_t m = 0;
        a.Convert(frame.data(), n, converted.data(), &m);
        out.insert(out.end(), converted.begin(), converted.begin() + m);
    }
    return out;
}

// The packets of a file per stream, as the demuxer reads them.
struct Packets {
    std::vector<Bytes> video;
    Bytes audio;
    bool opened = false;
};

Packets ReadPackets(const std::string& path) {
    Packets p;
    AVFormatContext* ctx = nullptr;
    if (avformat_open_input(&ctx, path.c_str(), nullptr, nullptr) < 0) return p;
    p.opened = avformat_find_stream_info(ctx, nullptr) >= 0;
    AVPacket* pkt = av_packet_alloc();
    while (av_read_frame(ctx, pkt) >= 0) {
        const AVMediaType type = ctx->streams[pkt->stream_index]->codecpar->codec_type;
        if (type == AVMEDIA_TYPE_VIDEO) p.video.emplace_back(pkt->data, pkt->data + pkt->size);
        if (type == AVMEDIA_TYPE_AUDIO) p.audio.insert(p.audio.end(), pkt->data, pkt->data + pkt->size);
        av_packet_unref(pkt);
    }
    av_packet_free(&pkt);
    avformat_close_input(&ctx);
    return p;
}

std::string Text(const std::string& path) {
    const auto b = ReadFileBytes(path);
    return std::string(b.begin(), b.end());
}

// A recording shared by the tests: 4 channels with sound, 3 seconds.
const std::string& Recording() {
    static TempDir dir;
    static const std::string path = Synth(dir, "cam.tvf", {"--seconds", "3", "--audio"});
    return path;
}

}  // namespace

TEST(AviExport, UncompressedPicturesAndSoundAreTheRecordingsOwn) {
    const std::string& tvf = Recording();
    ASSERT_FALSE(tvf.empty());
    TempDir dir;
    const auto r = RunCli({"export-avi", tvf, dir.File("cam.AVI"), "--codec", "rawvideo", "--no-stamp"});
    ASSERT_EQ(r.exitCode, 0) << r.err;

    for (int ch = 0; ch < 4; ++ch) {
        SCOPED_TRACE(ch);
        const std::string name = dir.File("cam-CH" + std::to_string(ch + 1) + ".AVI");
        const auto probe = Probe(name);
        ASSERT_FALSE(probe.empty());
        EXPECT_EQ(Stream(probe, 0, "codec_name"), "rawvideo");
        EXPECT_EQ(Stream(probe, 0, "width"), "640");
        EXPECT_EQ(Stream(probe, 0, "height"), "544");
        const std::vector<Bytes> expected = ExpectedPictures(tvf, ch);
        ASSERT_GT(expected.size(), 10u);
        EXPECT_EQ(Stream(probe, 0, "nb_read_frames"), std::to_string(expected.size()));
        EXPECT_NE(r.out.find("\"name\":\"" + name + "\",\"channel\":" + std::to_string(ch + 1) +
                             ",\"frames\":" + std::to_string(expected.size())),
                  std::string::npos)
            << r.out;

        // Only the first two channels carry sound: 8-bit PCM, mono, 16 kHz.
        if (ch < 2) {
            EXPECT_EQ(Stream(probe, 1, "codec_name"), "pcm_u8");
            EXPECT_EQ(Stream(probe, 1, "sample_rate"), "16000");
            EXPECT_EQ(Stream(probe, 1, "channels"), "1");
            // Sound and pictures last equally long: the rate comes from the sound.
            EXPECT_NEAR(std::stod(Stream(probe, 0, "duration")), ExpectedSound(tvf, ch).size() / 16000.0, 0.06);
        } else {
            EXPECT_EQ(Stream(probe, 1, "codec_type"), "");
        }

        const Packets p = ReadPackets(name);
        ASSERT_EQ(p.video.size(), expected.size());
        for (size_t i = 0; i < expected.size(); ++i) ASSERT_EQ(p.video[i], expected[i]) << "picture " << i;
        if (ch < 2) {
            EXPECT_EQ(p.audio, ExpectedSound(tvf, ch));
        }
    }

    // The stored rows are bottom first and the header says so: a decoder
    // shows the picture upright.
    const std::string first = dir.File("first.rgb");
    ASSERT_EQ(Shell("ffmpeg -v error -y -i '" + dir.File("cam-CH2.AVI") + "' -frames:v 1 -f rawvideo -pix_fmt bgr24 '" +
                    first + "'"),
              0);
    const auto upright = ReadFileBytes(first);
    const Bytes stored = ExpectedPictures(tvf, 1).front();
    ASSERT_EQ(upright.size(), stored.size());
    const size_t row = 640 * 3;
    for (size_t y = 0; y < 544; ++y) {
        ASSERT_TRUE(std::equal(upright.begin() + y * row, upright.begin() + (y + 1) * row,
                               stored.begin() + (543 - y) * row))
            << "row " << y;
    }
}

TEST(AviExport, EveryCompressorAndContainerGivesFilesFFmpegReads) {
    const std::string& tvf = Recording();
    ASSERT_FALSE(tvf.empty());
    const size_t pictures = ExpectedPictures(tvf, 0).size();
    struct Case {
        std::string output;
        std::string codec;   // --codec, empty for the container's default
        std::string video;   // ffprobe's codec name
        std::string sound;
    };
    std::vector<Case> cases;
    for (const CompressorInfo& c : ListCompressors()) {
        if (c.name == "rawvideo") continue;
        const std::string probeName = c.name == "libx264" ? "h264" : c.name;
        cases.push_back({"c_" + c.name + ".avi", c.name, probeName, "pcm_u8"});
    }
    EXPECT_GE(cases.size(), 3u);  // MJPEG, MPEG-4 and FFV1 at least
    const std::string timed = DefaultTimedEncoder() == "mpeg4" ? "mpeg4" : "h264";
    cases.push_back({"t.mp4", "", timed, "aac"});
    cases.push_back({"t.mkv", "", timed, "pcm_u8"});

    TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.output);
        std::vector<std::string> args = {"export-avi", tvf, dir.File(c.output), "--channels", "1,3"};
        if (!c.codec.empty()) args.insert(args.end(), {"--codec", c.codec, "--quality", "80"});
        const auto r = RunCli(args);
        ASSERT_EQ(r.exitCode, 0) << r.err;
        const std::string dot = c.output.substr(c.output.rfind('.'));
        const std::string stem = c.output.substr(0, c.output.rfind('.'));
        const auto with = Probe(dir.File(stem + "-CH1" + dot));
        EXPECT_EQ(Stream(with, 0, "codec_name"), c.video);
        EXPECT_EQ(Stream(with, 0, "nb_read_frames"), std::to_string(pictures));
        EXPECT_EQ(Stream(with, 1, "codec_name"), c.sound);
        const auto without = Probe(dir.File(stem + "-CH3" + dot));
        EXPECT_EQ(Stream(without, 0, "codec_name"), c.video);
        EXPECT_EQ(Stream(without, 1, "codec_type"), "");
        // Timed containers run as long as the recording: 3 s.
        if (dot != ".avi") {
            EXPECT_NEAR(std::stod(with.at("format.duration")), 3.0, 0.1);
        }
    }
}

TEST(AviExport, TimedContainersKeepTheRecordingsPace) {
    // Four channels at 20 pictures/s each: a channel without sound gets the
    // rate measured over the recording, and plays as long as the MKV whose
    // pictures keep their own times.
    const std::string& tvf = Recording();
    TempDir dir;
    ASSERT_EQ(RunCli({"export-avi", tvf, dir.File("p.avi"), "--channels", "3", "--codec", "mjpeg"}).exitCode, 0);
    ASSERT_EQ(RunCli({"export-avi", tvf, dir.File("p.mkv"), "--channels", "3"}).exitCode, 0);
    const auto avi = Probe(dir.File("p-CH3.avi"));
    const auto mkv = Probe(dir.File("p-CH3.mkv"));
    EXPECT_NEAR(std::stod(Stream(avi, 0, "duration")), 3.0, 0.06);
    EXPECT_EQ(Stream(avi, 0, "r_frame_rate"), "20/1");
    EXPECT_NEAR(std::stod(mkv.at("format.duration")), 3.0, 0.1);
    const std::string manifest = Text(dir.File("p.mkv.manifest.json"));
    EXPECT_NE(manifest.find("\"measured_rate\": 20.000"), std::string::npos) << manifest;
}

TEST(AviExport, StampsTheTimeTopLeftInWhiteWithABlackOutline) {
    const std::string& tvf = Recording();
    TempDir dir;
    ASSERT_EQ(RunCli({"export-avi", tvf, dir.File("s.avi"), "--channels", "1", "--no-audio"}).exitCode, 0);
    const Packets p = ReadPackets(dir.File("s-CH1.avi"));
    ASSERT_FALSE(p.video.empty());
    // The first character is the '2' of 2010: its top bar is white at (10, 8),
    // with the outline drawn one pixel up and left in black.
    auto pixel = [&](int x, int y) {
        const uint8_t* px = p.video[0].data() + (size_t(543 - y) * 640 + x) * 3;
        return std::vector<int>{px[0], px[1], px[2]};
    };
    EXPECT_EQ(pixel(10, 8), (std::vector<int>{255, 255, 255}));
    EXPECT_EQ(pixel(10, 7), (std::vector<int>{0, 0, 0}));
    EXPECT_EQ(Probe(dir.File("s-CH1.avi")).count("streams.stream.1.codec_name"), 0u);  // --no-audio
}

TEST(AviExport, ChannelsWithoutPicturesAndRecordingsWithoutSoundGetNeither) {
    TempDir dir;
    const std::string tvf = Synth(dir, "two.tvf", {"--seconds", "2", "--channels", "2"});
    ASSERT_FALSE(tvf.empty());
    const auto r = RunCli({"export-avi", tvf, dir.File("o.avi"), "--channels", "1,3"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(::access(dir.File("o-CH1.avi").c_str(), F_OK), 0);
    EXPECT_NE(::access(dir.File("o-CH3.avi").c_str(), F_OK), 0);
    EXPECT_EQ(r.out.find("o-CH3"), std::string::npos) << r.out;
    // Sound asked for, none recorded: no sound stream.
    const auto probe = Probe(dir.File("o-CH1.avi"));
    EXPECT_EQ(Stream(probe, 0, "codec_type"), "video");
    EXPECT_EQ(probe.count("streams.stream.1.codec_type"), 0u);

    // A channel selection with no pictures at all is an error, not an empty success.
    EXPECT_EQ(RunCli({"export-avi", tvf, dir.File("n.avi"), "--channels", "4"}).exitCode, 1);
}

TEST(AviExport, ManifestAndSubtitlesSayWhatWasReadAndWritten) {
    const std::string& tvf = Recording();
    TempDir dir;
    const auto r = RunCli({"export-avi", tvf, dir.File("m.avi"), "--channels", "2", "--codec", "mjpeg"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.out.find("\"manifest\":\"" + dir.File("m.avi.manifest.json") + "\""), std::string::npos) << r.out;
    const std::string m = Text(dir.File("m.avi.manifest.json"));
    std::string source, file;
    ASSERT_TRUE(Sha256File(tvf, source));
    ASSERT_TRUE(Sha256File(dir.File("m-CH2.avi"), file));
    EXPECT_NE(m.find("\"sha256\": \"" + source + "\""), std::string::npos) << m;
    EXPECT_NE(m.find("\"sha256\": \"" + file + "\""), std::string::npos) << m;
    EXPECT_NE(r.out.find(file), std::string::npos);
    EXPECT_NE(m.find("\"first_time\": \"2010-09-29 17:00:00\""), std::string::npos) << m;
    EXPECT_NE(m.find("\"last_time\": \"2010-09-29 17:00:02\""), std::string::npos) << m;
    EXPECT_NE(m.find("\"codec\": \"mjpeg\""), std::string::npos) << m;

    // One cue per second of recording time, back to back.
    const std::string srt = Text(dir.File("m-CH2.srt"));
    EXPECT_EQ(srt.substr(0, srt.find("\n\n") + 2), "1\n00:00:00,000 --> 00:00:01,000\n2010-09-29 17:00:00\n\n") << srt;
    EXPECT_NE(srt.find("3\n00:00:02,000 --> "), std::string::npos) << srt;
    EXPECT_EQ(srt.find("4\n"), std::string::npos) << srt;
    // ffmpeg reads it as subtitles.
    EXPECT_EQ(Stream(Probe(dir.File("m-CH2.srt"), false), 0, "codec_name"), "subrip");
    // Nothing is left under a temporary name.
    for (const std::string& n : ListDir(dir.Path())) EXPECT_EQ(n.find(".tmp"), std::string::npos) << n;
}

TEST(AviExport, TimeSpanTakesOnlyWhatWasRecordedThen) {
    const std::string& tvf = Recording();
    TempDir dir;
    const auto r = RunCli({"export-avi", tvf, dir.File("t.mkv"), "--channels", "1", "--start", "2010-09-29 17:00:01",
                           "--end", "2010-09-29 17:00:01"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const auto probe = Probe(dir.File("t-CH1.mkv"));
    EXPECT_EQ(Stream(probe, 0, "nb_read_frames"), "20");
    EXPECT_NEAR(std::stod(probe.at("format.duration")), 1.0, 0.1);
    const std::string m = Text(dir.File("t.mkv.manifest.json"));
    EXPECT_NE(m.find("\"first_time\": \"2010-09-29 17:00:01\""), std::string::npos) << m;
    EXPECT_EQ(m.find("\"from_byte\": 0,"), std::string::npos) << m;

    EXPECT_EQ(RunCli({"export-avi", tvf, dir.File("u.avi"), "--start", "2011-01-01 00:00:00", "--end",
                      "2011-01-01 00:01:00"}).exitCode,
              1);
    EXPECT_EQ(RunCli({"export-avi", tvf, dir.File("u.avi"), "--start", "2010-09-29 17:00:01"}).exitCode, 2);
    EXPECT_EQ(RunCli({"export-avi", tvf, dir.File("u.avi"), "--start", "yesterday", "--end", "today"}).exitCode, 2);
}

TEST(AviExport, NeverWritesOverItsInput) {
    TempDir dir;
    // A recording that happens to carry the name the first channel's file would get.
    const std::string tvf = Synth(dir, "in-CH1.avi", {"--seconds", "1", "--channels", "1"});
    ASSERT_FALSE(tvf.empty());
    const auto before = ReadFileBytes(tvf);
    const auto r = RunCli({"export-avi", tvf, dir.File("in.avi")});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("input"), std::string::npos) << r.err;
    EXPECT_EQ(ReadFileBytes(tvf), before);
}

TEST(AviExport, CancelLeavesCompleteFiles) {
    TempDir dir;
    const std::string tvf = Synth(dir, "long.tvf", {"--seconds", "20", "--audio"});
    ASSERT_FALSE(tvf.empty());
    AviExporter e;
    e.Configure(kCodecZKB, kAudioUpcm8, 4, 16000, 2);
    e.SetChannelMask(0x3);
    CompressOptions mjpeg;
    mjpeg.handler = "mjpeg";
    e.SetCompressOptions(mjpeg);
    std::atomic<int> shown{0};
    e.SetPreview([&shown](int, const uint8_t*, int, int) { ++shown; });
    ASSERT_TRUE(e.OpenInput(tvf));
    ASSERT_TRUE(e.Prepare(dir.File("c.avi")));
    ASSERT_TRUE(e.Start());
    while (shown < 30) usleep(1000);
    e.Stop();
    ASSERT_TRUE(e.IsDone());
    EXPECT_TRUE(e.Cancelled());
    const auto files = e.Files();
    ASSERT_EQ(files.size(), 2u);
    for (const ExportedFile& f : files) {
        SCOPED_TRACE(f.name);
        EXPECT_TRUE(f.complete);
        EXPECT_GT(f.pictures, 0);
        EXPECT_LT(f.pictures, 400);  // cut short
        const auto probe = Probe(f.name);
        EXPECT_EQ(Stream(probe, 0, "codec_name"), "mjpeg");
        EXPECT_EQ(Stream(probe, 0, "nb_read_frames"), std::to_string(f.pictures));
        EXPECT_EQ(Stream(probe, 1, "codec_name"), "pcm_u8");
    }
    EXPECT_TRUE(e.ManifestWritten());
    EXPECT_NE(Text(e.ManifestName()).find("\"cancelled\": true"), std::string::npos);
}

TEST(AviExport, CompressorList) {
    const auto list = ListCompressors();
    ASSERT_FALSE(list.empty());
    EXPECT_EQ(list.front().name, "rawvideo");
    CompressOptions o;
    EXPECT_EQ(CompressorName(o), "");  // uncompressed has no compressor name
    o.handler = "mjpeg";
    EXPECT_NE(CompressorName(o).find("JPEG"), std::string::npos);
    o.handler = "no-such-encoder";
    EXPECT_EQ(CompressorName(o), "");
}

TEST(AviExport, AWriteErrorIsToldAndLeavesNoFile) {
    // The file system refuses to grow the file past 2 MiB, as a full disk would.
    const std::string& tvf = Recording();
    TempDir dir;
    const std::string err = dir.File("err.txt");
    const int status = Shell("sh -c \"trap '' XFSZ; ulimit -f 4096; exec '" + std::string(QUILLO_CLI_PATH) +
                             "' export-avi '" + tvf + "' '" + dir.File("e.avi") + "' --channels 1 --no-audio\" >/dev/null 2>'" +
                             err + "'");
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
    // The file, and the system's reason.
    EXPECT_NE(Text(err).find("e-CH1.avi: write failed: file too large"), std::string::npos)
        << Text(err);
    // Neither the name nor a temporary: what could not be completed is not kept.
    for (const std::string& n : ListDir(dir.Path())) EXPECT_EQ(n.find("e-CH1"), std::string::npos) << n;
    const std::string m = Text(dir.File("e.avi.manifest.json"));
    EXPECT_NE(m.find("\"complete\": false"), std::string::npos) << m;
}
