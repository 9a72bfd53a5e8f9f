// AVI, MP4 and MKV export: every file read back by ffprobe and FFmpeg; the
// uncompressed pictures and the sound compared byte for byte with what the
// recording holds.
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <fstream>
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
#include "export/TimeStamp.h"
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
            // The addition wraps within a byte, turning signed samples into unsigned ones: 0
            // becomes 128, 0x80 becomes 0, and 200 becomes 328 - 256 = 72.
            for (size_t i = 0; i < n; ++i) frame[i] = uint8_t(frame[i] + 128);
        }
        size_t m = 0;
        a.Convert(frame.data(), n, converted.data(), &m);
        // Only the first m bytes are from this block; the rest of the buffer may still hold an
        // earlier, longer one.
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

// Gathers the undecoded payload of each stream: video stays split by packet so that pictures can
// be compared one by one, sound is joined into a single run. If the file cannot be opened, the
// result is empty and opened stays false.
Packets ReadPackets(const std::string& path) {
    Packets p;
    AVFormatContext* ctx = nullptr;
    if (avformat_open_input(&ctx, path.c_str(), nullptr, nullptr) < 0) return p;
    p.opened = avformat_find_stream_info(ctx, nullptr) >= 0;
    AVPacket* pkt = av_packet_alloc();
    while (av_read_frame(ctx, pkt) >= 0) {
        const AVMediaType type = ctx->streams[pkt->stream_index]->codecpar->codec_type;
        // The bytes are copied because the packet's data is released by the unref at the end of
        // each round.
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
    // Both statics are set up on the first call and kept until the program ends. The folder is
    // declared first so that it exists before the recording is made and outlives the path. A
    // failed synth leaves the path empty for the whole run, which the tests guard against with
    // ASSERT_FALSE.
    static TempDir dir;
    static const std::string path = Synth(dir, "cam.tvf", {"--seconds", "3", "--audio"});
    return path;
}

}  // namespace

TEST(AviExport, UncompressedPicturesAndSoundAreTheRecordingsOwn) {
    const std::string& tvf = Recording();
    ASSERT_FALSE(tvf.empty());
    TempDir dir;
    // The time stamp is switched off because it would change pixels and break the byte comparison.
    const auto r = RunCli({"export-avi", tvf, dir.File("cam.AVI"), "--codec", "rawvideo", "--no-stamp"});
    ASSERT_EQ(r.exitCode, 0) << r.err;

    for (int ch = 0; ch < 4; ++ch) {
        SCOPED_TRACE(ch);
        // Channels count from 0 in the code and from 1 in file names and reports, and the suffix
        // goes before the extension: cam.AVI gives cam-CH1.AVI for channel 0.
        const std::string name = dir.File("cam-CH" + std::to_string(ch + 1) + ".AVI");
        const auto probe = Probe(name);
        ASSERT_FALSE(probe.empty());
        EXPECT_EQ(Stream(probe, 0, "codec_name"), "rawvideo");
        EXPECT_EQ(Stream(probe, 0, "width"), "640");
        EXPECT_EQ(Stream(probe, 0, "height"), "544");
        const std::vector<Bytes> expected = ExpectedPictures(tvf, ch);
        ASSERT_GT(expected.size(), 10u);
        // ffprobe counts these frames by reading the file through, so the number does not rest on
        // what the header claims.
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
            // Stream() gives an empty string for a missing key, so this says there is no second
            // stream at all.
            EXPECT_EQ(Stream(probe, 1, "codec_type"), "");
        }

        const Packets p = ReadPackets(name);
        // Must stop the test on a mismatch, since the loop below indexes both lists by the same i.
        ASSERT_EQ(p.video.size(), expected.size());
        for (size_t i = 0; i < expected.size(); ++i) ASSERT_EQ(p.video[i], expected[i]) << "picture " << i;
        if (ch < 2) {
            EXPECT_EQ(p.audio, ExpectedSound(tvf, ch));
        }
    }

    // The stored rows are bottom first and the header says so: a decoder
    // shows the picture upright.
    const std::string first = dir.File("first.rgb");
    // bgr24 is the byte order in which the stored rows already lie, so only the row order can
    // differ in the comparison.
    ASSERT_EQ(Shell("ffmpeg -v error -y -i '" + dir.File("cam-CH2.AVI") + "' -frames:v 1 -f rawvideo -pix_fmt bgr24 '" +
                    first + "'"),
              0);
    const auto upright = ReadFileBytes(first);
    const Bytes stored = ExpectedPictures(tvf, 1).front();
    ASSERT_EQ(upright.size(), stored.size());
    const size_t row = 640 * 3;
    for (size_t y = 0; y < 544; ++y) {
        // Row 0 of the upright picture is stored row 543, and row 543 is stored row 0.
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
        // Uncompressed output has its own, stricter test above.
        if (c.name == "rawvideo") continue;
        // The list names encoders while ffprobe names formats; libx264 is the one entry treated as
        // differing.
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
        // Channel 1 has sound and channel 3 has none, so each case covers a file with a sound
        // stream and a file without one.
        std::vector<std::string> args = {"export-avi", tvf, dir.File(c.output), "--channels", "1,3"};
        // Cases without a codec pass neither option, leaving the choice to the container's
        // default.
        if (!c.codec.empty()) args.insert(args.end(), {"--codec", c.codec, "--quality", "80"});
        const auto r = RunCli(args);
        ASSERT_EQ(r.exitCode, 0) << r.err;
        // Splits at the last dot so that the channel can go in between: t.mp4 becomes t-CH1.mp4.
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

// Encoders that take YUV get the decoder's planes doubled in YUV: their
// pictures are the uncompressed export's (the same rows in the same places,
// within the encoder's loss), and the stamp is white on black there too.
TEST(AviExport, YuvEncodersShowTheUncompressedPictures) {
    const std::string& tvf = Recording();
    TempDir dir;
    const std::vector<Bytes> expected = ExpectedPictures(tvf, 0);
    ASSERT_GT(expected.size(), 10u);
    // Mean squared error per byte, upright decoded pictures against the bottom-first expected ones.
    auto meanSquaredError = [&](const std::string& file, size_t& pictures) {
        const std::string raw = dir.File("decoded.rgb");
        EXPECT_EQ(Shell("ffmpeg -v error -y -i '" + file + "' -f rawvideo -pix_fmt bgr24 '" + raw + "'"), 0);
        const auto decoded = ReadFileBytes(raw);
        const size_t row = 640 * 3, picture = row * 544;
        pictures = decoded.size() / picture;
        double sum = 0;
        for (size_t i = 0; i < pictures && i < expected.size(); ++i) {
            for (size_t y = 0; y < 544; ++y) {
                const uint8_t* a = decoded.data() + i * picture + y * row;
                const uint8_t* b = expected[i].data() + (543 - y) * row;
                for (size_t k = 0; k < row; ++k) sum += double(a[k] - b[k]) * (a[k] - b[k]);
            }
        }
        return sum / double(std::max<size_t>(1, pictures) * picture);
    };
    for (const char* codec : {"mjpeg", "mpeg4"}) {
        SCOPED_TRACE(codec);
        ASSERT_EQ(RunCli({"export-avi", tvf, dir.File(std::string(codec) + ".avi"), "--channels", "1", "--no-audio",
                          "--no-stamp", "--codec", codec, "--quality", "90"})
                      .exitCode,
                  0);
        size_t pictures = 0;
        // A picture one row off (or in the wrong range) is several times further away.
        EXPECT_LT(meanSquaredError(dir.File(std::string(codec) + "-CH1.avi"), pictures), 12.0);
        EXPECT_EQ(pictures, expected.size());
    }
    ASSERT_EQ(RunCli({"export-avi", tvf, dir.File("s.avi"), "--channels", "1", "--no-audio", "--codec", "mjpeg",
                      "--quality", "90"})
                  .exitCode,
              0);
    const std::string raw = dir.File("stamped.rgb");
    ASSERT_EQ(Shell("ffmpeg -v error -y -i '" + dir.File("s-CH1.avi") + "' -frames:v 1 -f rawvideo -pix_fmt bgr24 '" +
                    raw + "'"),
              0);
    const auto upright = ReadFileBytes(raw);
    ASSERT_EQ(upright.size(), 640u * 544 * 3);
    // The '2' of 2010: white at (10, 8) inside its top bar, dark one row up in the outline.
    for (int k = 0; k < 3; ++k) {
        EXPECT_GT(upright[(8 * 640 + 10) * 3 + k], 200) << k;
        EXPECT_LT(upright[(7 * 640 + 10) * 3 + k], 100) << k;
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
    // No codec is named, and the pixels are then read straight from the packets, so this also
    // relies on AVI being uncompressed by default.
    ASSERT_EQ(RunCli({"export-avi", tvf, dir.File("s.avi"), "--channels", "1", "--no-audio"}).exitCode, 0);
    const Packets p = ReadPackets(dir.File("s-CH1.avi"));
    ASSERT_FALSE(p.video.empty());
    // The first character is the '2' of 2010: its top bar is white at (10, 8),
    // with the outline drawn one pixel up and left in black.
    auto pixel = [&](int x, int y) {
        // Rows are stored bottom first, so y is flipped: (10, 8) lies at ((543 - 8) * 640 + 10) *
        // 3 = 1,027,230. Black and white read the same in either colour byte order.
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
    // Channel 3 is asked for but the recording only has two; the export still succeeds because
    // channel 1 yields pictures.
    const auto r = RunCli({"export-avi", tvf, dir.File("o.avi"), "--channels", "1,3"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(::access(dir.File("o-CH1.avi").c_str(), F_OK), 0);
    EXPECT_NE(::access(dir.File("o-CH3.avi").c_str(), F_OK), 0);
    // The missing channel must not be reported either, as a caller may rely on the printed list of
    // files.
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
    const std::string srt = Text(dir.File("m-CH2.avi.srt"));
    EXPECT_EQ(srt.substr(0, srt.find("\n\n") + 2), "1\n00:00:00,000 --> 00:00:01,000\n2010-09-29 17:00:00\n\n") << srt;
    EXPECT_NE(srt.find("3\n00:00:02,000 --> "), std::string::npos) << srt;
    EXPECT_EQ(srt.find("4\n"), std::string::npos) << srt;
    // ffmpeg reads it as subtitles.
    EXPECT_EQ(Stream(Probe(dir.File("m-CH2.avi.srt"), false), 0, "codec_name"), "subrip");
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
    // Kept in memory because an export that wrote over the recording would destroy the only other
    // copy to compare with.
    const auto before = ReadFileBytes(tvf);
    // in.avi expands to in-CH1.avi for the first channel, which is the input itself; the clash
    // only shows after the channel suffix is added.
    const auto r = RunCli({"export-avi", tvf, dir.File("in.avi")});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("input"), std::string::npos) << r.err;
    EXPECT_EQ(ReadFileBytes(tvf), before);
}

TEST(AviExport, CancelLeavesCompleteFiles) {
    TempDir dir;
    // Long enough for the export to be still running when it is stopped: 20 seconds at 20
    // pictures/s are 400 pictures per channel.
    const std::string tvf = Synth(dir, "long.tvf", {"--seconds", "20", "--audio"});
    ASSERT_FALSE(tvf.empty());
    AviExporter e;
    e.Configure(kCodecZKB, kAudioUpcm8, 4, 16000, 2);
    // Bits 0 and 1 select channels 1 and 2, the two that carry sound.
    e.SetChannelMask(0x3);
    CompressOptions mjpeg;
    mjpeg.handler = "mjpeg";
    e.SetCompressOptions(mjpeg);
    // Atomic because the count is raised by the preview callback while this thread polls it.
    // Waiting for 30 previews makes sure that pictures have gone through before the stop.
    std::atomic<int> shown{0};
    e.SetPreview([&shown](int, const uint8_t*, int, int) { ++shown; });
    ASSERT_TRUE(e.OpenInput(tvf));
    ASSERT_TRUE(e.Prepare(dir.File("c.avi")));
    ASSERT_TRUE(e.Start());
    while (shown < 30) usleep(1000);
    e.Stop();
    // Checked straight after Stop() with no waiting, so Stop() has to return only when the export
    // has ended and the files can be read.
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
        // The reported count must match what the file holds, which shows that the file was closed
        // properly despite the stop.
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
    // An unknown encoder gives the same empty name as uncompressed output, so the name alone
    // cannot tell the two apart.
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

TEST(AviExport, ACodecTypeThatDecodesNoPictureIsAFailureNotAnEmptyFile) {
    // Quantiser 8 under type 6 reads as quantiser 0 under type 0: the headers pass
    // the scan, but not one picture decodes.
    TempDir dir;
    const std::string tvf = Synth(dir, "q8.tvf", {"--seconds", "1", "--quantiser", "8"});
    ASSERT_FALSE(tvf.empty());
    AviExporter e;
    e.Configure(kCodecZKA, kAudioUpcm8, 4, 16000, 2);
    e.SetChannelMask(0x3);
    ASSERT_TRUE(e.OpenInput(tvf));
    ASSERT_TRUE(e.Prepare(dir.File("w.avi")));
    ASSERT_GT(e.FrameCount(0), 0);
    ASSERT_TRUE(e.Start());
    while (!e.IsDone()) usleep(1000);
    const auto files = e.Files();
    ASSERT_FALSE(files.empty());
    for (const ExportedFile& f : files) {
        SCOPED_TRACE(f.name);
        EXPECT_FALSE(f.complete);
        EXPECT_EQ(f.pictures, 0);
        EXPECT_NE(f.error.find("could be decoded as codec type ZK_ZKA"), std::string::npos) << f.error;
    }
    // Neither a file nor its subtitles under a final name; the manifest says it failed.
    for (const std::string& n : ListDir(dir.Path())) EXPECT_EQ(n.find("w-CH"), std::string::npos) << n;
    ASSERT_TRUE(e.ManifestWritten());
    EXPECT_NE(Text(e.ManifestName()).find("\"complete\": false"), std::string::npos);
}

namespace {

// A recording's bytes from a whole block on (the stream picks up at the next start code).
std::string CutFrom(const TempDir& dir, const std::string& tvf, size_t blocks, const std::string& name) {
    const auto bytes = ReadFileBytes(tvf);
    std::ofstream(dir.File(name), std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()) + blocks * 4096, std::streamsize(bytes.size() - blocks * 4096));
    return dir.File(name);
}

// Recordings one after the other in one file, as a DVR whose clock was set back writes them.
std::string Join(const TempDir& dir, const std::vector<std::string>& parts, const std::string& name) {
    std::ofstream out(dir.File(name), std::ios::binary);
    for (const std::string& p : parts) {
        const auto bytes = ReadFileBytes(p);
        out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
    return dir.File(name);
}

// One line per entry of ffprobe's -show_entries, as "a=b|c=d".
std::vector<std::string> ProbeEntries(const std::string& path, const std::string& what) {
    std::vector<std::string> out;
    FILE* p = ::popen(("ffprobe -v error " + what + " -of compact=p=0 '" + path + "' 2>/dev/null").c_str(), "r");
    if (!p) return out;
    char line[4096];
    while (std::fgets(line, sizeof line, p)) {
        std::string s(line);
        while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
        if (!s.empty()) out.push_back(s);
    }
    ::pclose(p);
    return out;
}

std::string Sha256Of(const Bytes& b) {
    Sha256 sha;
    sha.Update(b.data(), b.size());
    return sha.FinishHex();
}

}  // namespace

TEST(AviExport, UpdatePicturesBeforeTheFirstKeyAreExportedOnBlack) {
    TempDir dir;
    const std::string whole = Synth(dir, "one.tvf", {"--seconds", "2", "--channels", "1"});
    ASSERT_FALSE(whole.empty());
    // Past the first key picture: the recording opens with update pictures.
    const std::string tvf = CutFrom(dir, whole, 3, "cut.tvf");
    const auto r = RunCli({"export-avi", tvf, dir.File("u.avi"), "--no-stamp"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const std::vector<Bytes> expected = ExpectedPictures(tvf, 0);
    const Packets p = ReadPackets(dir.File("u-CH1.avi"));
    ASSERT_EQ(p.video.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) ASSERT_EQ(p.video[i], expected[i]) << "picture " << i;
    // The first of them shows only what it codes: the rest is black.
    EXPECT_EQ(std::count(p.video[0].begin(), p.video[0].end(), 0) > std::ptrdiff_t(p.video[0].size() / 2), true);
    const size_t at = r.out.find("\"before_first_key\":");
    ASSERT_NE(at, std::string::npos) << r.out;
    const int before = std::stoi(r.out.substr(at + 19));
    EXPECT_GT(before, 0);
    EXPECT_NE(Text(dir.File("u.avi.manifest.json")).find("\"pictures_before_first_key\": " + std::to_string(before)),
              std::string::npos);
}

// Two recordings joined, the second one of another picture height and from a
// clock set back to the first's start: every picture is in the file, scaled
// to its size, on times that only move forward with the sound beside them.
TEST(AviExport, AClockStepAndAnotherSizeKeepEveryPictureInTime) {
    TempDir dir;
    const std::string a = Synth(dir, "a.tvf", {"--seconds", "2", "--channels", "1", "--height", "224", "--audio"});
    const std::string b = Synth(dir, "b.tvf", {"--seconds", "2", "--channels", "1", "--height", "272", "--audio"});
    ASSERT_FALSE(a.empty() || b.empty());
    const std::string tvf = Join(dir, {a, b}, "joined.tvf");
    const size_t first = ExpectedPictures(a, 0).size(), second = ExpectedPictures(b, 0).size();
    const size_t pictures = first + second;
    for (const std::string ext : {"mkv", "mp4", "avi"}) {
        SCOPED_TRACE(ext);
        const std::string out = dir.File("j." + ext), file = dir.File("j-CH1." + ext);
        const auto r = RunCli({"export-avi", tvf, out, "--codec", ext == "avi" ? "mjpeg" : ""});
        ASSERT_EQ(r.exitCode, 0) << r.err;
        EXPECT_NE(r.out.find("\"frames\":" + std::to_string(pictures) + ",\"before_first_key\":0,\"scaled\":" +
                             std::to_string(second) + ",\"time_steps\":1,"),
                  std::string::npos)
            << r.out;
        const auto probe = Probe(file);
        EXPECT_EQ(Stream(probe, 0, "nb_read_frames"), std::to_string(pictures));
        EXPECT_EQ(Stream(probe, 0, "height"), "448");
        // Four seconds of pictures and four of sound.
        EXPECT_NEAR(std::stod(probe.at("format.duration")), 4.0, 0.15);
        double soundEnd = 0;
        for (const std::string& e : ProbeEntries(file, "-select_streams a -show_entries packet=pts_time,duration_time")) {
            const size_t bar = e.find('|');
            soundEnd = std::max(soundEnd, std::stod(e.substr(e.find('=') + 1)) + std::stod(e.substr(e.find('=', bar) + 1)));
        }
        EXPECT_NEAR(soundEnd, 4.0, 0.15);
        if (ext == "avi") {
            EXPECT_NEAR(std::stod(Stream(probe, 0, "duration")), 4.0, 0.15);
        } else {
            // Presentation times only move forward, at the recording's spacing across the step.
            const auto times = ProbeEntries(file, "-select_streams v -show_entries packet=pts_time");
            ASSERT_EQ(times.size(), pictures);
            std::vector<double> pts;
            for (const std::string& t : times) pts.push_back(std::stod(t.substr(t.find('=') + 1)));
            std::sort(pts.begin(), pts.end());
            for (size_t i = 1; i < pts.size(); ++i) ASSERT_GT(pts[i], pts[i - 1]) << i;
            EXPECT_NEAR(pts[first] - pts[first - 1], 2.0 / first, 0.02);
            // A chapter for each stretch, named by its recording time.
            const auto chapters = ProbeEntries(file, "-show_chapters");
            ASSERT_EQ(chapters.size(), 2u);
            EXPECT_NE(chapters[1].find("title=2010-09-29 17:00:00"), std::string::npos) << chapters[1];
            EXPECT_NE(chapters[1].find("start_time=" + std::to_string(pts[first]).substr(0, 4)), std::string::npos)
                << chapters[1];
        }
        // The subtitles carry the recording's own times, on cues that move forward.
        const std::vector<std::string> srt = Lines(Text(dir.File("j-CH1." + ext + ".srt")));
        std::vector<std::string> shown;
        std::string last;
        for (size_t i = 0; i + 1 < srt.size(); ++i) {
            if (srt[i].find(" --> ") == std::string::npos) continue;
            // Back to back: each starts where the one before ended, and lasts.
            EXPECT_GE(srt[i].substr(0, 12), last) << srt[i];
            last = srt[i].substr(17);
            EXPECT_LT(srt[i].substr(0, 12), last) << srt[i];
            shown.push_back(srt[i + 1]);
        }
        EXPECT_EQ(shown, (std::vector<std::string>{"2010-09-29 17:00:00", "2010-09-29 17:00:01", "2010-09-29 17:00:00",
                                                   "2010-09-29 17:00:01"}));
        // The manifest lists the step.
        const std::string m = Text(out + ".manifest.json");
        EXPECT_NE(m.find("\"picture\": " + std::to_string(first) +
                         ",\n          \"before\": \"2010-09-29 17:00:01\",\n          \"after\": \"2010-09-29 17:00:00\""),
                  std::string::npos)
            << m;
        EXPECT_NE(m.find("\"pictures_scaled\": " + std::to_string(second)), std::string::npos) << m;
    }
}

TEST(AviExport, EncodersAreWhatWasAskedForOrRefused) {
    const std::string& tvf = Recording();
    TempDir dir;
    struct Case {
        std::string output, codec, message;
    };
    const std::vector<Case> cases = {
        {"x.mkv", "no-such-encoder", "unknown encoder no-such-encoder (for MKV this build has: "},
        {"x.avi", "no-such-encoder", "unknown encoder no-such-encoder (for AVI this build has: rawvideo, "},
        {"x.mkv", "rawvideo", "rawvideo cannot go into an MKV file (MKV takes: "},
        {"x.mp4", "rawvideo", "rawvideo cannot go into an MP4 file"},
        {"x.mp4", "ffv1", "ffv1 cannot go into an MP4 file"},
        {"x.avi", "aac", "unknown encoder aac"},  // a sound encoder is no video encoder
    };
    for (const Case& c : cases) {
        const auto r = RunCli({"export-avi", tvf, dir.File(c.output), "--codec", c.codec});
        EXPECT_EQ(r.exitCode, 2) << c.output << " " << c.codec;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    }
    EXPECT_TRUE(ListDir(dir.Path()).empty());
    // Lossless into MKV is FFV1, as asked.
    ASSERT_EQ(RunCli({"export-avi", tvf, dir.File("l.mkv"), "--codec", "ffv1", "--channels", "2"}).exitCode, 0);
    EXPECT_EQ(Stream(Probe(dir.File("l-CH2.mkv"), false), 0, "codec_name"), "ffv1");
}

TEST(AviExport, SixteenCamerasEachGetTheirFile) {
    TempDir dir;
    const std::string tvf = Synth(dir, "16.tvf", {"--seconds", "1", "--channels", "16"});
    ASSERT_FALSE(tvf.empty());
    const auto r = RunCli({"export-avi", tvf, dir.File("s.avi"), "--codec", "mjpeg"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    for (int ch : {1, 5, 16}) {
        const std::string name = dir.File("s-CH" + std::to_string(ch) + ".avi");
        EXPECT_EQ(Stream(Probe(name), 0, "nb_read_frames"), std::to_string(ExpectedPictures(tvf, ch - 1).size()));
        EXPECT_NE(r.out.find("\"name\":\"" + name + "\",\"channel\":" + std::to_string(ch) + ","), std::string::npos);
    }
    const std::vector<std::string> names = ListDir(dir.Path());
    EXPECT_EQ(std::count_if(names.begin(), names.end(),
                            [](const std::string& n) { return n.size() > 4 && n.substr(n.size() - 4) == ".avi"; }),
              16);
    const auto one = RunCli({"export-avi", tvf, dir.File("t.mkv"), "--channels", "12,16"});
    ASSERT_EQ(one.exitCode, 0) << one.err;
    EXPECT_EQ(Stream(Probe(dir.File("t-CH16.mkv"), false), 0, "codec_type"), "video");
    EXPECT_NE(::access(dir.File("t-CH1.mkv").c_str(), F_OK), 0);
    for (const char* bad : {"17", "0", "1,,2", "x", "01"}) {
        EXPECT_EQ(RunCli({"export-avi", tvf, dir.File("b.avi"), "--channels", bad}).exitCode, 2) << bad;
    }
}

TEST(AviExport, EachExportHasItsOwnManifestAndNothingIsReplacedUnasked) {
    const std::string& tvf = Recording();
    TempDir dir;
    const auto avi = RunCli({"export-avi", tvf, dir.File("same.AVI"), "--channels", "1", "--codec", "mjpeg"});
    ASSERT_EQ(avi.exitCode, 0) << avi.err;
    const auto mkv = RunCli({"export-avi", tvf, dir.File("same.mkv"), "--channels", "1"});
    ASSERT_EQ(mkv.exitCode, 0) << mkv.err;
    EXPECT_NE(Text(dir.File("same.AVI.manifest.json")).find(dir.File("same-CH1.AVI")), std::string::npos);
    EXPECT_NE(Text(dir.File("same.mkv.manifest.json")).find(dir.File("same-CH1.mkv")), std::string::npos);

    // Again under a name in use: refused before anything is written, unless --force.
    const auto before = ReadFileBytes(dir.File("same-CH1.AVI"));
    const auto names = ListDir(dir.Path());
    const auto again = RunCli({"export-avi", tvf, dir.File("same.AVI"), "--channels", "1", "--codec", "mpeg4"});
    EXPECT_EQ(again.exitCode, 1);
    EXPECT_NE(again.err.find(dir.File("same-CH1.AVI") + ": already exists (--force replaces it)"), std::string::npos)
        << again.err;
    EXPECT_EQ(ReadFileBytes(dir.File("same-CH1.AVI")), before);
    EXPECT_EQ(ListDir(dir.Path()), names);
    // A manifest alone under the name is as much an earlier export's record.
    std::ofstream(dir.File("other.avi.manifest.json")) << "{}";
    EXPECT_EQ(RunCli({"export-avi", tvf, dir.File("other.avi"), "--channels", "1"}).exitCode, 1);
    EXPECT_EQ(Text(dir.File("other.avi.manifest.json")), "{}");
    const auto forced = RunCli({"export-avi", tvf, dir.File("same.AVI"), "--channels", "1", "--codec", "mpeg4", "--force"});
    ASSERT_EQ(forced.exitCode, 0) << forced.err;
    EXPECT_EQ(Stream(Probe(dir.File("same-CH1.AVI"), false), 0, "codec_name"), "mpeg4");
}

TEST(AviExport, MetadataFrameHashesAndReproducibleFiles) {
    const std::string& tvf = Recording();
    TempDir dir;
    // The recording's start (17:00 in the recorder's zone, UTC+8) and the camera.
    for (const std::string ext : {"mkv", "mp4", "avi"}) {
        const std::string out = dir.File("meta." + ext);
        ASSERT_EQ(RunCli({"export-avi", tvf, out, "--channels", "3", "--codec", ext == "avi" ? "mjpeg" : ""}).exitCode,
                  0);
        const auto probe = Probe(dir.File("meta-CH3." + ext), false);
        EXPECT_EQ(probe.count("format.tags.title") ? probe.at("format.tags.title") : "", "CH3") << ext;
        if (ext != "avi") {
            EXPECT_EQ(probe.count("format.tags.creation_time") ? probe.at("format.tags.creation_time") : "",
                      "2010-09-29T09:00:00.000000Z")  // 17:00 on the recorder's clock, UTC+8
                << ext;
        }
    }
    // MKV and MP4 are the same bytes each time, also on a machine of another
    // size: the second export may use one processor only (children keep it).
    cpu_set_t all;
    ASSERT_EQ(sched_getaffinity(0, sizeof all, &all), 0);
    cpu_set_t one;
    CPU_ZERO(&one);
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
        if (CPU_ISSET(cpu, &all)) {
            CPU_SET(cpu, &one);
            break;
        }
    }
    for (const std::string ext : {"mkv", "mp4"}) {
        ASSERT_EQ(RunCli({"export-avi", tvf, dir.File("r1." + ext), "--channels", "1"}).exitCode, 0);
        ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
        const int second = RunCli({"export-avi", tvf, dir.File("r2." + ext), "--channels", "1"}).exitCode;
        ASSERT_EQ(sched_setaffinity(0, sizeof all, &all), 0);
        ASSERT_EQ(second, 0);
        EXPECT_TRUE(ReadFileBytes(dir.File("r1-CH1." + ext)) == ReadFileBytes(dir.File("r2-CH1." + ext))) << ext;
    }
    // Each picture's hash, of the pixels as an uncompressed file holds them.
    const auto r = RunCli({"export-avi", tvf, dir.File("h.avi"), "--channels", "2", "--frame-hashes"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const Packets p = ReadPackets(dir.File("h-CH2.avi"));
    ASSERT_GT(p.video.size(), 10u);
    const std::string m = Text(dir.File("h.avi.manifest.json"));
    std::string list = "\"frame_sha256\": [";
    for (size_t i = 0; i < p.video.size(); ++i) list += std::string(i ? "," : "") + "\n        \"" + Sha256Of(p.video[i]) + "\"";
    EXPECT_NE(m.find(list + "\n      ]"), std::string::npos) << m.substr(0, 2000);
}

TEST(AviExport, TheStampNamesTheCameraWhenAsked) {
    const std::string& tvf = Recording();
    TempDir dir;
    ASSERT_EQ(RunCli({"export-avi", tvf, dir.File("c.avi"), "--channels", "3", "--no-audio", "--stamp-camera"}).exitCode, 0);
    ASSERT_EQ(RunCli({"export-avi", tvf, dir.File("t.avi"), "--channels", "3", "--no-audio"}).exitCode, 0);
    ASSERT_EQ(RunCli({"export-avi", tvf, dir.File("n.avi"), "--channels", "3", "--no-audio", "--no-stamp"}).exitCode, 0);
    const Packets camera = ReadPackets(dir.File("c-CH3.avi")), time = ReadPackets(dir.File("t-CH3.avi")),
                  none = ReadPackets(dir.File("n-CH3.avi"));
    ASSERT_FALSE(camera.video.empty());
    // Only the stamp's rows differ; the camera's name is where the time starts without it.
    const size_t row = 640 * 3;
    auto stampRows = [&](const Bytes& a, const Bytes& b, bool inside) {
        return !std::equal(a.end() - (inside ? 24 : 544) * row, a.end() - (inside ? 0 : 24) * row, b.end() - (inside ? 24 : 544) * row);
    };
    EXPECT_TRUE(stampRows(camera.video[0], time.video[0], true));
    EXPECT_FALSE(stampRows(camera.video[0], time.video[0], false));
    EXPECT_FALSE(stampRows(camera.video[0], none.video[0], false));
    EXPECT_TRUE(stampRows(none.video[0], time.video[0], true));
    // Exactly the stamp with the camera's name before the time.
    Bytes expected = none.video[0];
    StampTime(expected.data(), 640, 544, "CH3 2010/09/29 17:00:00");
    EXPECT_TRUE(expected == camera.video[0]);
    EXPECT_EQ(RunCli({"export-avi", tvf, dir.File("x.avi"), "--no-stamp", "--stamp-camera"}).exitCode, 2);
}

TEST(AviExport, AReaderLeavingThePipeIsAnErrorNotASignal) {
    const std::string& tvf = Recording();
    TempDir dir;
    const std::string err = dir.File("err.txt"), status = dir.File("status.txt");
    Shell("sh -c \"'" + std::string(QUILLO_CLI_PATH) + "' export-avi '" + tvf +
          "' - --channels 1 --codec mjpeg 2>'" + err + "'; echo \\$? >'" + status + "'\" | head -c 1000 >/dev/null");
    EXPECT_EQ(Text(status), "1\n");
    EXPECT_NE(Text(err).find("write failed"), std::string::npos) << Text(err);
}
