/*
 * Runs the tool's frames and info commands on files built in a temporary directory and checks exit
 * status, stdout and stderr. A fixture writes one small recording with known frames before its
 * tests run, and expected offsets and MD5 sums come from the stream builder instead of being typed
 * in. The last test needs no valid recording: it passes unusable files and wrong arguments and
 * compares status and message.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <random>
#include <sstream>

#include "common/stream_fixture.h"
#include "common/testutil.h"
#include "platform/Md5.h"
#include "stream/StreamBlock.h"

using namespace quillo;
using quillo::test::Lines;
using quillo::test::RunCli;
using quillo::test::StreamFixture;
using quillo::test::TempDir;

namespace {

class CliFrames : public ::testing::Test {
protected:
    void SetUp() override {
        // 1285750800 is 09:00:00 UTC on 2010-09-29, while the tests expect 17:00:00, eight hours
        // later. The 7 comes back as "spacing".
        fx_.builder.SetBlockFields(1285750800, 1, 7);
        fx_.Video(0, 3000, true, 1);
        fx_.Audio(1, 512, 2);
        // Channel 13 does not fit in three bits, which lets the codec test tell a masked channel
        // number from a plain one.
        fx_.Video(13, 9000, false, 3);
        // This frame only ends the one before it. Nothing follows it, so it is not reported: the
        // tests expect three lines from four frames, and no video channel 1.
        fx_.Video(1, 100, true, 4);
        data_ = fx_.Finish();
        path_ = dir_.File("rec.tvf");
        ASSERT_TRUE(WriteWholeFile(path_, data_));
    }
    TempDir dir_;
    StreamFixture fx_;
    std::vector<uint8_t> data_;
    std::string path_;
};

}  // namespace

TEST_F(CliFrames, ForwardFollowsTheContract) {
    auto r = RunCli({"frames", path_});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const auto lines = Lines(r.out);
    // Stop on a wrong count, since the indexing below would read past the end of a shorter vector.
    ASSERT_EQ(lines.size(), 3u);
    const auto d0 = fx_.Delivered(0);
    // Comparing the whole line pins the key order and the lack of spaces in the JSON. Going
    // forward, "position" is where the next frame starts, so frame 0 reports the offset of frame
    // 1.
    EXPECT_EQ(lines[0], "{\"kind\":\"video\",\"channel\":0,\"length\":3000,\"time\":\"2010-09-29 17:00:00\","
                        "\"spacing\":7,\"word\":1,\"position\":" + std::to_string(fx_.frames[1].offset) +
                        ",\"md5\":\"" + Md5Hex(d0.data(), d0.size()) + "\"}");
    const auto d1 = fx_.Delivered(1);
    EXPECT_NE(lines[1].find("\"kind\":\"audio\",\"channel\":1,\"length\":512,"), std::string::npos) << lines[1];
    EXPECT_NE(lines[1].find(Md5Hex(d1.data(), d1.size())), std::string::npos);
    EXPECT_NE(lines[2].find("\"channel\":13,\"length\":9000,"), std::string::npos);

    r = RunCli({"frames", path_, "--max", "1"});
    EXPECT_EQ(Lines(r.out).size(), 1u);
}

TEST_F(CliFrames, BackwardAndFrom) {
    auto r = RunCli({"frames", path_, "--backward"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    auto lines = Lines(r.out);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_NE(lines[0].find("\"channel\":13,\"length\":9000,"), std::string::npos);
    // Going backward, the earliest frame comes last, and its "position" is four bytes past its own
    // start, not the start of the next frame.
    EXPECT_NE(lines[2].find("\"position\":" + std::to_string(fx_.frames[0].offset + 4) + ","), std::string::npos);

    // One byte into the audio frame its beginning is already missed, so the first frame found is
    // the 9000-byte video.
    r = RunCli({"frames", path_, "--from", std::to_string(fx_.frames[1].offset + 1)});
    lines = Lines(r.out);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("\"length\":9000"), std::string::npos);
}

TEST_F(CliFrames, DiskImageAndCodecType) {
    std::vector<uint8_t> disk = data_;
    SwapBytePairs(disk.data(), disk.size());
    const std::string img = dir_.File("disk.img");
    ASSERT_TRUE(WriteWholeFile(img, disk));
    auto a = RunCli({"frames", path_});
    auto b = RunCli({"frames", img, "--disk"});
    EXPECT_EQ(b.exitCode, 0);
    // Equal text covers positions and MD5 sums too, so --disk has to deliver the same bytes as the
    // unswapped file.
    EXPECT_EQ(a.out, b.out);
    auto c = RunCli({"frames", path_, "--codec", "0"});
    const auto lines = Lines(c.out);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_NE(lines[2].find("\"channel\":5,"), std::string::npos);  // 13 & 0x07
}

TEST_F(CliFrames, Info) {
    auto r = RunCli({"info", path_, "--json"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.out.find("\"size\":" + std::to_string(data_.size()) + ",\"blocks\":" +
                         std::to_string(data_.size() / 4096)),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("\"first_time\":\"2010-09-29 17:00:00\""), std::string::npos);
    EXPECT_NE(r.out.find("\"video_channels\":[0,13],\"audio_channels\":[1]"), std::string::npos) << r.out;
    r = RunCli({"info", path_});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_NE(r.out.find("Video channels:  0 13"), std::string::npos) << r.out;
}

// Status 1 stands for a file that cannot be used, 2 for a wrong command line. Rows that pair an
// unusable file with a bad option expect 2, so the option error takes precedence.
TEST(CliBadInput, ClearMessagesAndExitCodes) {
    TempDir dir;
    const std::string empty = dir.File("empty.tvf");
    WriteWholeFile(empty, {});
    const std::string small = dir.File("small.tvf");
    WriteWholeFile(small, std::vector<uint8_t>(100, 1));
    // The size is 65536, the same number given to --from below: an offset equal to the file size
    // already counts as beyond the end.
    std::vector<uint8_t> noise(64 * 1024);
    std::mt19937 rng(7);
    // Values run from 2 to 201, and the fixed seed gives the same bytes on each run.
    for (auto& b : noise) b = static_cast<uint8_t>(rng() % 200 + 2);  // no 00 00 01
    const std::string random = dir.File("random.bin");
    WriteWholeFile(random, noise);
    const std::string noread = dir.File("noread.tvf");
    WriteWholeFile(noread, std::vector<uint8_t>(8192, 0));
    chmod(noread.c_str(), 0);
    // Root can read a file whose mode is 0, so the permission check at the end is skipped for it.
    const bool root = geteuid() == 0;

    struct Case {
        std::vector<std::string> args;
        int exit;
        std::string err;
    } cases[] = {
        {{"frames", dir.File("missing.tvf")}, 1, "no such file"},
        {{"info", dir.File("missing.tvf")}, 1, "no such file"},
        {{"frames", dir.Path()}, 1, "is a directory"},
        {{"info", empty}, 1, "empty file"},
        {{"frames", small}, 1, "not a recording"},
        {{"info", random}, 1, "not a recording"},
        {{"frames", random}, 1, "not a recording"},
        {{"frames", random, "--from", "65536"}, 2, "beyond the end"},
        {{"frames"}, 2, "expected one FILE"},
        {{"frames", small, "--codec", "9"}, 2, "--codec must be 0-6"},
        {{"frames", small, "--max", "x"}, 2, "not a number"},
        {{"frames", small, "--bogus"}, 2, "unknown option"},
        {{"nosuchcommand"}, 2, "unknown command"},
        {{}, 2, "usage"},
    };
    for (const Case& c : cases) {
        auto r = RunCli(c.args);
        std::string joined;
        for (auto& a : c.args) joined += a + " ";
        EXPECT_EQ(r.exitCode, c.exit) << joined << r.err;
        EXPECT_NE(r.err.find(c.err), std::string::npos) << joined << r.err;
    }
    if (!root) {
        auto r = RunCli({"frames", noread});
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_NE(r.err.find("permission denied"), std::string::npos);
    }
    // Help goes to stdout with status 0.
    auto r = RunCli({"--help"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_NE(r.out.find("frames"), std::string::npos);
    r = RunCli({"frames", "--help"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_NE(r.out.find("--backward"), std::string::npos);
}
