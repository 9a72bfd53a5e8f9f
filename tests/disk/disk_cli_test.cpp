/*
 * Runs the command line through RunCli and checks exit codes, standard output and the error text.
 * One wrapped image is synthesized before the first test and shared, so tests must leave it
 * unchanged. For disk-info and disk-seek the expected output is built from ScanDisk and GoToTime
 * on the same image, which ties the printed text to the library's results instead of to fixed
 * numbers. The other tests add files of their own to the shared folder, so each name there must
 * stay unique.
 */
#include <gtest/gtest.h>

#include <sstream>

#include "common/testutil.h"
#include "stream/DiskImageBuilder.h"

using namespace quillo;
using quillo::test::Lines;
using quillo::test::RunCli;
using quillo::test::TempDir;

namespace {

// A synthesized wrapped disk image, made once for the suite.
class DiskCli : public ::testing::Test {
protected:
    // googletest calls this once, before the suite's first test. The folder is held by pointer so
    // that it is created here and destroyed in TearDownTestSuite, not during static initialisation
    // and program exit.
    static void SetUpTestSuite() {
        dir_ = new TempDir;
        const auto r = RunCli({"synth", dir_->File("wrapped.img"), "--disk-image", "--wrap", "--seconds", "12"});
        ASSERT_EQ(r.exitCode, 0) << r.err;
    }
    static void TearDownTestSuite() {
        delete dir_;
        dir_ = nullptr;
    }
    static std::string Image() { return dir_->File("wrapped.img"); }
    static TempDir* dir_;
};
TempDir* DiskCli::dir_ = nullptr;

}  // namespace

TEST_F(DiskCli, InfoPrintsTheScanAsOneLine) {
    const auto r = RunCli({"disk-info", Image()});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const auto lines = Lines(r.out);
    ASSERT_EQ(lines.size(), 1u);
    DiskInfo info;
    ASSERT_EQ(ScanDisk(Image(), info).status, ScanStatus::kOk);
    char expected[512];
    // The whole line is compared, so key order and spacing count too. A line beyond the 512 bytes
    // would be cut off by snprintf and fail the comparison.
    std::snprintf(expected, sizeof expected,
                  "{\"sectors\":%llu,\"sector_size\":512,\"ring_size\":%u,\"wrapped\":1,\"begin_chunk\":%u,"
                  "\"end_chunk\":%u,\"disk_id\":\"51564431\",\"begin_time\":%u,\"end_time\":%u,\"warnings\":[]}",
                  static_cast<unsigned long long>(info.sectorCount), info.ringSize, info.beginChunk, info.endChunk,
                  info.beginTime, info.endTime);
    EXPECT_EQ(lines[0], expected);
    // In a full ring the oldest chunk follows the newest, and the modulo covers the ring's end:
    // with 24 chunks and the newest at 23, the oldest is 0.
    EXPECT_EQ(info.beginChunk, (info.endChunk + 1) % info.ringSize);
    EXPECT_LT(info.beginTime, info.endTime);
}

TEST_F(DiskCli, EventsListOneLinePerEntryWithTheListsLabels) {
    const auto r = RunCli({"disk-events", Image()});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const auto lines = Lines(r.out);
    // ASSERT, because lines[0] and lines[10] are read below. There, rfind with position 0 can
    // match only at the start of the line, which makes it a prefix test.
    ASSERT_EQ(lines.size(), 12u);
    // The oldest events were recorded over when the ring went round.
    EXPECT_EQ(lines[0].rfind("{\"index\":0,\"type\":0,\"label\":\"*ОШИБКА*\",\"time\":1285750800,\"valid\":false", 0),
              0u)
        << lines[0];
    EXPECT_NE(lines[10].find("\"type\":3,\"label\":\"@СТОП ЗАПИСИ@\",\"time\":1285750811,\"valid\":true"),
              std::string::npos)
        << lines[10];
}

TEST_F(DiskCli, SeekReportsChunkPositionAndProbes) {
    DiskInfo info;
    ASSERT_EQ(ScanDisk(Image(), info).status, ScanStatus::kOk);
    // The sum stays within 32 unsigned bits: two times near 1,285,750,800 add up to about 2.57
    // billion, below the limit of 4,294,967,295.
    const uint32_t t = (info.beginTime + info.endTime) / 2;
    const TimeSearchResult expected = GoToTime(Image(), info, t);
    const auto r = RunCli({"disk-seek", Image(), std::to_string(t)});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    std::string probes;
    for (const uint32_t p : expected.probes) probes += (probes.empty() ? "" : ",") + std::to_string(p);
    // The position is the chunk's byte offset, 65536 per chunk. It is widened to 64 bits first,
    // since from chunk 65536 on the product no longer fits in 32.
    EXPECT_EQ(r.out, "{\"chunk\":" + std::to_string(expected.chunk) + ",\"position\":" +
                         std::to_string(uint64_t{expected.chunk} * 65536) + ",\"probes\":[" + probes + "]}\n");
    EXPECT_EQ(expected.probes.front(), 0u);  // a wrapped ring looks at chunk 0 first
}

TEST_F(DiskCli, DamagedIndexStillPrintsWithAWarning) {
    DiskImageWriter w;
    const std::string path = dir_->File("blank.img");
    ASSERT_TRUE(w.Create(path, SmallestDiskSectors(8)));
    // Only the identifier is written, so the index table stays empty and the scan falls back to an
    // all-zero record. That record does not repeat 01020304 either, hence the second warning, yet
    // the exit code stays 0.
    const uint8_t id[4] = {1, 2, 3, 4};
    ASSERT_TRUE(w.WriteIdentifier(id));
    ASSERT_TRUE(w.Finish());
    const auto r = RunCli({"disk-info", path});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.out.find("\"ring_size\":0,\"wrapped\":0,\"begin_chunk\":0,\"end_chunk\":0,\"disk_id\":\"01020304\""),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("\"warnings\":[\"the index table holds no record\",\"HDD неисправен!~\"]"),
              std::string::npos)
        << r.out;
}

TEST_F(DiskCli, FailuresAndBadUsage) {
    const std::string small = dir_->File("small.img");
    {
        DiskImageWriter w;
        // 16000 sectors are fewer than the 16404 that the smallest disk with an index table needs.
        // The inner block ends the writer's life before the commands open the file.
        ASSERT_TRUE(w.Create(small, 16000));
        ASSERT_TRUE(w.Finish());
    }
    // Exit code 1 means a well-formed command that failed on its input, with one line on stderr; 2
    // means bad arguments, whose message is not checked. The time 4294967296 is 2^32, one more
    // than 32 bits can hold.
    struct Case {
        std::vector<std::string> args;
        int exit;
        const char* err;  // part of the one line on stderr, for exit 1
    } cases[] = {
        {{"disk-info", dir_->File("missing.img")}, 1, "no such file"},
        {{"disk-info", small}, 1, "too small for a DVR disk"},
        {{"disk-events", dir_->Path()}, 1, "is a directory"},
        {{"disk-seek", small, "100"}, 1, "too small"},
        {{"disk-info"}, 2, nullptr},
        {{"disk-info", Image(), Image()}, 2, nullptr},
        {{"disk-seek", Image()}, 2, nullptr},
        {{"disk-seek", Image(), "-5"}, 2, nullptr},
        {{"disk-seek", Image(), "4294967296"}, 2, nullptr},
        {{"disk-events", Image(), "--bogus"}, 2, nullptr},
    };
    for (const Case& c : cases) {
        const auto r = RunCli(c.args);
        EXPECT_EQ(r.exitCode, c.exit) << c.args[0] << " " << (c.args.size() > 1 ? c.args[1] : "");
        EXPECT_TRUE(r.out.empty());
        if (c.err) {
            EXPECT_EQ(Lines(r.err).size(), 1u) << r.err;
            EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
        }
    }
}

TEST_F(DiskCli, SynthDiskImageOptions) {
    const std::string plain = dir_->File("plain.img");
    ASSERT_EQ(RunCli({"synth", plain, "--disk-image", "--seconds", "3", "--disk-mb", "64"}).exitCode, 0);
    DiskInfo info;
    ASSERT_EQ(ScanDisk(plain, info).status, ScanStatus::kOk);
    // 64 MiB in sectors of 512 bytes: 2048 per MiB, 131,072 in all.
    EXPECT_EQ(info.sectorCount, 64u * 2048);
    EXPECT_FALSE(info.wrapped);
    EXPECT_GT(info.endChunk, 0u);
    EXPECT_LT(info.endChunk, info.ringSize);
    // The same recording plays from the image as from the file.
    const std::string tvf = dir_->File("plain.tvf");
    ASSERT_EQ(RunCli({"synth", tvf, "--seconds", "3"}).exitCode, 0);
    const auto fromDisk = RunCli({"frames", "--disk", plain, "--max", "50"});
    const auto fromFile = RunCli({"frames", tvf, "--max", "50"});
    EXPECT_EQ(fromDisk.out, fromFile.out);

    // Wrapping needs a disk image, so --wrap alone is a usage error, while a recording too long
    // for the requested size fails only as the work is done. The added digits give new file names,
    // so plain.img stays untouched.
    EXPECT_EQ(RunCli({"synth", plain + "2", "--wrap"}).exitCode, 2);
    const auto tooSmall = RunCli({"synth", plain + "3", "--disk-image", "--seconds", "30", "--disk-mb", "9"});
    EXPECT_EQ(tooSmall.exitCode, 1);
    EXPECT_NE(tooSmall.err.find("does not fit"), std::string::npos) << tooSmall.err;
}
