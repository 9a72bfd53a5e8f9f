/*
 * Runs the audio command on small made-up recordings and compares the WAV it writes with the sound
 * that was put in. The shared recording has sound on channels 0 and 1; tests that need other frame
 * sizes or block fields build their own in the same temporary directory. Expected samples come
 * from the stream fixture, with 128 added where the block word asks for it, and the header is read
 * field by field. Further tests cover refused arguments, files that cannot be read or created, and
 * output that would land on the recording itself.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "codec/AudioDecoder.h"
#include "common/stream_fixture.h"
#include "common/testutil.h"

using namespace quillo;
using quillo::test::ReadFileBytes;
using quillo::test::RunCli;
using quillo::test::StreamFixture;
using quillo::test::TempDir;

namespace {

// WAV numbers are little-endian. The top byte is cast before the shift because a uint8_t is
// promoted to int, where a value of 0x80 or more shifted by 24 would run into the sign bit.
// Nothing is range-checked, so the callers assert the size of the file first.
uint32_t Get32(const std::vector<uint8_t>& b, size_t at) {
    return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<uint32_t>(b[at + 3]) << 24);
}
uint16_t Get16(const std::vector<uint8_t>& b, size_t at) { return static_cast<uint16_t>(b[at] | (b[at + 1] << 8)); }

bool FileExists(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

// Output of ffprobe as key=value pairs; empty when ffprobe cannot be run.
std::map<std::string, std::string> Probe(const std::string& path) {
    std::map<std::string, std::string> values;
    std::string text;
    // A negative result means the tool did not run. The map is then empty, which is why the caller
    // asks count() before at(), as at() throws on a missing key.
    if (test::RunTool({"ffprobe", "-v", "error", "-show_entries",
                       "stream=codec_name,sample_rate,channels,bits_per_sample:format=duration,format_name", "-of",
                       "default=noprint_wrappers=1", path},
                      text) < 0)
        return values;
    std::istringstream lines(text);
    for (std::string s; std::getline(lines, s);) {
        while (!s.empty() && s.back() == '\r') s.pop_back();
        // Splits at the first equals sign and skips lines that have none.
        const auto eq = s.find('=');
        if (eq != std::string::npos) values[s.substr(0, eq)] = s.substr(eq + 1);
    }
    return values;
}

bool HaveFfprobe() { return std::system("ffprobe -version >/dev/null 2>&1") == 0; }

// Audio on channels 0 and 1 between video pictures; 20 frames of 800 samples
// on channel 1 make one second at 16 kHz.
class AudioCli : public ::testing::Test {
protected:
    // Channel 1 gets 20 x 800 = 16000 samples and channel 0 gets 20 x 300 = 6000. The last
    // argument differs from frame to frame, so that sound from the wrong channel or in the wrong
    // order does not compare equal.
    void SetUp() override {
        // The sound stored offset by 128, as the block word says (bit 8).
        fx_.builder.SetBlockFields(1285750800, 0x0101, 5);
        for (int i = 0; i < 20; ++i) {
            fx_.Video(i % 4, 1500, true, static_cast<uint8_t>(i));
            fx_.Audio(1, 800, static_cast<uint8_t>(40 + i));
            fx_.Audio(0, 300, static_cast<uint8_t>(80 + i));
        }
        fx_.Video(0, 200, true, 99);  // ends the last audio frame
        ASSERT_TRUE(WriteWholeFile(path_, fx_.Finish()));
    }
    // What the player feeds Convert for channel ch: the samples, each +128.
    std::vector<uint8_t> PlayerBytes(int ch) const {
        std::vector<uint8_t> all;
        for (size_t i = 0; i < fx_.frames.size(); ++i) {
            // The kind of an audio frame is 0xFA plus its channel, so channel 1 is 0xFB.
            if (fx_.frames[i].kind != 0xFA + ch) continue;
            // The cast keeps the low eight bits, so the sum wraps: 0x80 becomes 0x00 and 200
            // becomes 72.
            for (uint8_t b : fx_.Delivered(i)) all.push_back(static_cast<uint8_t>(b + 128));
        }
        return all;
    }

    // Has to be declared before the two paths, which are initialized from it in order of
    // declaration.
    TempDir dir_;
    StreamFixture fx_;
    std::string path_ = dir_.File("rec.tvf");
    std::string out_ = dir_.File("ch.wav");
};

// Checks every field of the 44-byte header and then all the samples. The size at offset 4 leaves
// out the first eight bytes of the file, hence 36 plus the data.
TEST_F(AudioCli, WritesTheChannelAsPcm8Wav) {
    const auto r = RunCli({"audio", path_, "--channel", "1", "--out", out_});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.out.find("\"frames\":20"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("\"seconds\":1.000"), std::string::npos) << r.out;
    const std::vector<uint8_t> wav = ReadFileBytes(out_);
    ASSERT_EQ(wav.size(), 44u + 16000u);
    EXPECT_EQ(std::string(wav.begin(), wav.begin() + 4), "RIFF");
    EXPECT_EQ(Get32(wav, 4), 36u + 16000u);
    EXPECT_EQ(std::string(wav.begin() + 8, wav.begin() + 16), "WAVEfmt ");
    EXPECT_EQ(Get32(wav, 16), 16u);
    EXPECT_EQ(Get16(wav, 20), 1);      // PCM
    EXPECT_EQ(Get16(wav, 22), 1);      // mono
    EXPECT_EQ(Get32(wav, 24), 16000u);
    EXPECT_EQ(Get32(wav, 28), 16000u);
    EXPECT_EQ(Get16(wav, 32), 1);
    EXPECT_EQ(Get16(wav, 34), 8);
    EXPECT_EQ(std::string(wav.begin() + 36, wav.begin() + 40), "data");
    EXPECT_EQ(Get32(wav, 40), 16000u);
    EXPECT_EQ(std::vector<uint8_t>(wav.begin() + 44, wav.end()), PlayerBytes(1));
    // A successful run leaves only the finished file, without the temporary one beside it.
    EXPECT_FALSE(FileExists(out_ + ".part"));
}

TEST_F(AudioCli, SoundStoredAsItCameIsWrittenAsItIs) {
    // Block word 1 (a live recording's): no 128 added, so silence stays 0x80.
    StreamFixture plain;
    // The same fields as in SetUp except for the block word: 1 has bit 8 clear where 0x0101 has it
    // set.
    plain.builder.SetBlockFields(1285750800, 1, 5);
    for (int i = 0; i < 4; ++i) {
        plain.Video(0, 600, true, static_cast<uint8_t>(i));
        plain.Audio(0, 400, static_cast<uint8_t>(0x80 + i));
    }
    plain.Video(0, 200, true, 9);
    const std::string path = dir_.File("plain.tvf");
    ASSERT_TRUE(WriteWholeFile(path, plain.Finish()));
    const auto r = RunCli({"audio", path, "--channel", "0", "--out", out_});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    std::vector<uint8_t> expected;
    for (size_t i = 0; i < plain.frames.size(); ++i) {
        if (plain.frames[i].kind != 0xFA) continue;
        const std::vector<uint8_t> samples = plain.Delivered(i);
        expected.insert(expected.end(), samples.begin(), samples.end());
    }
    const std::vector<uint8_t> wav = ReadFileBytes(out_);
    // Four frames of 400 samples; this also makes sure that the comparison below is not made
    // against an empty list.
    ASSERT_EQ(expected.size(), 1600u);
    EXPECT_EQ(std::vector<uint8_t>(wav.begin() + 44, wav.end()), expected);
}

// Each stored byte is an index into the mu-law table and gives one 16-bit sample. The data
// therefore doubles, the block size is 2 and the byte rate is 32000. The 128 is added before the
// lookup, as PlayerBytes does.
TEST_F(AudioCli, CompandedFormatsBecomeSixteenBit) {
    const auto r = RunCli({"audio", path_, "--channel", "0", "--out", out_, "--format", "ZK_MLAW"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const std::vector<uint8_t> wav = ReadFileBytes(out_);
    const std::vector<uint8_t> in = PlayerBytes(0);
    ASSERT_EQ(wav.size(), 44u + 2 * in.size());
    EXPECT_EQ(Get16(wav, 34), 16);
    EXPECT_EQ(Get16(wav, 32), 2);
    EXPECT_EQ(Get32(wav, 28), 32000u);
    EXPECT_EQ(Get32(wav, 40), 2 * in.size());
    for (size_t i = 0; i < in.size(); ++i) {
        ASSERT_EQ(static_cast<int16_t>(Get16(wav, 44 + 2 * i)), AudioDecoder::MulawTable()[in[i]]) << i;
    }
}

TEST_F(AudioCli, FfprobeReadsRateChannelsAndDuration) {
    if (!HaveFfprobe()) GTEST_SKIP() << "ffprobe is not installed";
    struct Case {
        const char* format;
        const char* codec;
        int channel;
        const char* duration;
    };
    const Case cases[] = {
        {"ZK_UPCM8", "pcm_u8", 1, "1.000000"},
        {"ZK_ALAW", "pcm_s16le", 1, "1.000000"},
        {"ZK_SPCM8", "pcm_u8", 0, "0.375000"},  // 20 x 300 samples
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        const auto r = RunCli({"audio", path_, "--channel", std::to_string(c.channel), "--out", out_, "--format", c.format});
        ASSERT_EQ(r.exitCode, 0) << r.err;
        const auto probe = Probe(out_);
        EXPECT_EQ(probe.count("format_name") ? probe.at("format_name") : "", "wav");
        EXPECT_EQ(probe.count("codec_name") ? probe.at("codec_name") : "", c.codec);
        EXPECT_EQ(probe.count("sample_rate") ? probe.at("sample_rate") : "", "16000");
        EXPECT_EQ(probe.count("channels") ? probe.at("channels") : "", "1");
        EXPECT_EQ(probe.count("duration") ? probe.at("duration") : "", c.duration);
    }
}

// The limit applies to the expanded size, so the same recording gives different results by format.
// In A-law only the second frame fits, with exactly 8192 bytes; in 8 bits both do, 5000 + 4096 =
// 9096 bytes.
TEST_F(AudioCli, FramesThePlayerCannotHoldAreLeftOut) {
    StreamFixture fx;
    fx.Audio(2, 5000, 1);  // 10000 bytes once expanded: more than the player's 8192
    fx.Audio(2, 4096, 2);  // exactly 8192
    fx.Video(0, 100, true, 3);
    const std::string path = dir_.File("big.tvf");
    ASSERT_TRUE(WriteWholeFile(path, fx.Finish()));
    auto r = RunCli({"audio", path, "--channel", "2", "--out", out_, "--format", "ZK_ALAW"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.out.find("\"frames\":1,\"dropped\":1,\"bytes\":8192"), std::string::npos) << r.out;
    // In an 8-bit format both fit.
    r = RunCli({"audio", path, "--channel", "2", "--out", out_});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.out.find("\"frames\":2,\"dropped\":0,\"bytes\":9096"), std::string::npos) << r.out;
}

// RIFF chunks start on even offsets, so 101 bytes of data are followed by one padding byte. The
// data chunk still says 101, while the file and the RIFF size count 102.
TEST_F(AudioCli, OddLengthDataIsPaddedToAWord) {
    StreamFixture fx;
    fx.Audio(3, 101, 1);
    fx.Video(0, 100, true, 3);
    const std::string path = dir_.File("odd.tvf");
    ASSERT_TRUE(WriteWholeFile(path, fx.Finish()));
    const auto r = RunCli({"audio", path, "--channel", "3", "--out", out_});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const std::vector<uint8_t> wav = ReadFileBytes(out_);
    ASSERT_EQ(wav.size(), 44u + 102u);
    EXPECT_EQ(Get32(wav, 40), 101u);
    EXPECT_EQ(Get32(wav, 4), 36u + 102u);
}

// Exit code 2 stands for arguments that are refused and 1 for a failure met while working on the
// files. No case may leave an output or a .part file, and since all of them share one output path,
// a file left by one would also fail those after it.
TEST_F(AudioCli, Failures) {
    struct Case {
        std::vector<std::string> args;
        int exit;
        const char* message;
    };
    const std::string missing = dir_.File("missing.tvf");
    const std::string noDir = dir_.File("no/such/dir/x.wav");
    const Case cases[] = {
        {{"audio", path_, "--out", out_}, 2, "--channel is required"},
        {{"audio", path_, "--channel", "1"}, 2, "--out is required"},
        {{"audio", path_, "--channel", "4", "--out", out_}, 2, "--channel must be 0-3"},
        {{"audio", path_, "--channel", "x", "--out", out_}, 2, "not a number"},
        {{"audio", path_, "--channel", "1", "--out", out_, "--format", "ZK_PCM"}, 2, "unknown audio format 'ZK_PCM'"},
        {{"audio", "--channel", "1", "--out", out_}, 2, "expected one FILE"},
        {{"audio", missing, "--channel", "1", "--out", out_}, 1, "missing.tvf: no such file"},
        {{"audio", path_, "--channel", "2", "--out", out_}, 1, "no audio frames on channel 2"},
        {{"audio", path_, "--channel", "1", "--out", noDir}, 1, "x.wav: cannot create"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        const auto r = RunCli(c.args);
        EXPECT_EQ(r.exitCode, c.exit);
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_FALSE(FileExists(out_));
        EXPECT_FALSE(FileExists(out_ + ".part"));
    }
}

// The second name is a symbolic link to the recording, so comparing the two paths as text would
// not be enough to notice it. The bytes are compared at the end because the exit code alone would
// not show that the file had been touched.
TEST_F(AudioCli, NeverWritesOverTheRecording) {
    const std::vector<uint8_t> before = ReadFileBytes(path_);
    const std::string link = dir_.File("link.wav");
    ASSERT_EQ(::symlink(path_.c_str(), link.c_str()), 0);
    for (const std::string& out : {path_, link}) {
        const auto r = RunCli({"audio", path_, "--channel", "1", "--out", out});
        EXPECT_EQ(r.exitCode, 2);
        EXPECT_NE(r.err.find("names the input file"), std::string::npos) << r.err;
    }
    EXPECT_EQ(ReadFileBytes(path_), before);
}

}  // namespace
