#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <sstream>

#include "common/testutil.h"
#include "disk/disk_fixture.h"
#include "stream/DiskImageBuilder.h"
#include "stream/StreamBuilder.h"
#include "stream/StreamBlock.h"

using namespace quillo;
using quillo::test::Lines;
using quillo::test::ReadFileBytes;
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
    std::snprintf(expected, sizeof expected,
                  "{\"sectors\":%llu,\"sector_size\":512,\"ring_size\":%u,\"wrapped\":1,\"begin_chunk\":%u,"
                  "\"end_chunk\":%u,\"disk_id\":\"51564431\",\"begin_time\":%u,\"end_time\":%u,\"warnings\":[],"
                  "\"index\":\"used\"}",
                  static_cast<unsigned long long>(info.sectorCount), info.ringSize, info.beginChunk, info.endChunk,
                  info.beginTime, info.endTime);
    EXPECT_EQ(lines[0], expected);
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

namespace {

// A listing's lines without their positions, which count bytes of the disk's view on one
// side and of the file on the other.
std::vector<std::string> WithoutPositions(const std::string& out) {
    std::vector<std::string> lines;
    const std::regex position(",\"position\":[0-9]+");
    for (const std::string& line : Lines(out)) lines.push_back(std::regex_replace(line, position, ""));
    return lines;
}

// Where `part` lies in `whole` as one unbroken run, its first line left aside (the frame
// torn where the view starts); npos when it does not.
size_t RunWithin(const std::vector<std::string>& part, const std::vector<std::string>& whole) {
    if (part.size() < 2) return std::string::npos;
    const auto at = std::find(whole.begin(), whole.end(), part[1]);
    if (at == whole.end() || size_t(whole.end() - at) < part.size() - 1) return std::string::npos;
    return std::equal(part.begin() + 1, part.end(), at) ? size_t(at - whole.begin()) : std::string::npos;
}

std::string JsonField(const std::string& text, const std::string& key) {
    std::smatch m;
    const std::regex field("\"" + key + "\":(\"[^\"]*\"|[0-9]+)");
    return std::regex_search(text, m, field) ? m[1].str() : std::string();
}

}  // namespace

TEST_F(DiskCli, WrappedDiskReadsInRecordingOrderLikeTheSameRecordingAsAFile) {
    // The same recording as a TVF file: the disk keeps its newest three quarters.
    const std::string tvf = dir_->File("same.tvf");
    ASSERT_EQ(RunCli({"synth", tvf, "--seconds", "12"}).exitCode, 0);
    const auto whole = WithoutPositions(RunCli({"frames", tvf}).out);

    const auto disk = RunCli({"frames", "--disk", Image()});
    ASSERT_EQ(disk.exitCode, 0) << disk.err;
    const auto part = WithoutPositions(disk.out);
    const size_t at = RunWithin(part, whole);
    ASSERT_NE(at, std::string::npos);
    EXPECT_EQ(at + part.size() - 1, whole.size());  // up to the newest frame
    EXPECT_GT(part.size(), whole.size() / 2);

    // Backwards from the end of the view, the same frames the other way round (a frame's time
    // is the block it starts in going backwards, so the digests are compared).
    auto digests = [](const std::string& out) {
        std::vector<std::string> md5;
        for (const std::string& line : Lines(out)) md5.push_back(JsonField(line, "md5"));
        return md5;
    };
    auto back = digests(RunCli({"frames", "--disk", Image(), "--backward", "--max", "400"}).out);
    ASSERT_EQ(back.size(), 400u);
    std::reverse(back.begin(), back.end());
    const auto forward = digests(RunCli({"frames", tvf}).out);
    EXPECT_TRUE(std::search(forward.begin(), forward.end(), back.begin(), back.end()) != forward.end());

    // The summary's first and last times are the recording's, not the disk order's.
    const auto info = RunCli({"info", "--disk", Image(), "--json"});
    ASSERT_EQ(info.exitCode, 0) << info.err;
    EXPECT_EQ(JsonField(info.out, "last_time"), JsonField(RunCli({"info", tvf, "--json"}).out, "last_time"));
    EXPECT_EQ(JsonField(info.out, "first_time"), JsonField(Lines(disk.out)[0], "time"));
    EXPECT_LT(JsonField(info.out, "first_time"), JsonField(info.out, "last_time"));

    // decode --disk shows the newest pictures as the file's decode does.
    const auto decodedDisk = Lines(RunCli({"decode", "--disk", Image()}).out);
    const auto decodedFile = Lines(RunCli({"decode", tvf}).out);
    ASSERT_GT(decodedDisk.size(), decodedFile.size() / 2);
    EXPECT_TRUE(std::equal(decodedDisk.end() - 40, decodedDisk.end(), decodedFile.end() - 40));
}

TEST_F(DiskCli, ExportTvfAcrossTheRingsEndCopiesInRecordingOrder) {
    DiskInfo info;
    ASSERT_EQ(ScanDisk(Image(), info).status, ScanStatus::kOk);
    ASSERT_TRUE(info.wrapped);
    // Four chunks either side of where the view passes from the ring's last chunk to chunk 0.
    const uint64_t wrapAt = uint64_t{info.ringSize - info.beginChunk} * kChunkBytes;
    const uint64_t from = wrapAt - 4 * kChunkBytes, to = wrapAt + 4 * kChunkBytes - 1;
    const std::string out = dir_->File("across");
    const auto r = RunCli({"export-tvf", Image(), "--disk", "--from", std::to_string(from), "--to",
                           std::to_string(to), out});
    ASSERT_EQ(r.exitCode, 0) << r.err;

    const std::string tvf = dir_->File("same.tvf");
    if (ReadFileBytes(tvf).empty()) {
        ASSERT_EQ(RunCli({"synth", tvf, "--seconds", "12"}).exitCode, 0);
    }
    const auto copied = WithoutPositions(RunCli({"frames", out + ".TVF"}).out);
    ASSERT_GT(copied.size(), 20u);
    EXPECT_NE(RunWithin(copied, WithoutPositions(RunCli({"frames", tvf}).out)), std::string::npos);

    const std::string manifest(reinterpret_cast<const char*>(ReadFileBytes(out + ".manifest.json").data()),
                               ReadFileBytes(out + ".manifest.json").size());
    const uint64_t ringBytes = uint64_t{info.ringSize} * kChunkBytes;
    const std::string ranges = "\"disk_ranges\":[{\"from_byte\":" + std::to_string(ringBytes - 4 * kChunkBytes) +
                               ",\"to_byte\":" + std::to_string(ringBytes) + "},{\"from_byte\":0,\"to_byte\":" +
                               std::to_string(4 * kChunkBytes) + "}]";
    std::string compact;
    for (const char c : manifest) {
        if (c != ' ' && c != '\n') compact += c;
    }
    EXPECT_NE(compact.find("\"order\":\"recording\""), std::string::npos) << manifest;
    EXPECT_NE(compact.find(ranges), std::string::npos) << manifest;
    EXPECT_NE(compact.find("\"first_time\":"), std::string::npos) << manifest;
}

namespace {
// The first word a coreutils digest tool prints for a file.
std::string ToolDigest(const std::string& tool, const std::string& path) {
    std::string command = tool + " '" + path + "'";
    FILE* p = ::popen(command.c_str(), "r");
    if (!p) return "";
    char line[256] = {};
    const bool got = std::fgets(line, sizeof line, p) != nullptr;
    ::pclose(p);
    std::string text = got ? line : "";
    return text.substr(0, text.find(' '));
}
}  // namespace

TEST_F(DiskCli, HashGivesTheImagesSha256AndMd5InOnePass) {
    // Larger than one piece of the read, and not a whole number of them.
    const std::string image = dir_->File("hash.img");
    ASSERT_EQ(RunCli({"synth", image, "--disk-image", "--seconds", "3", "--disk-mb", "21"}).exitCode, 0);
    const auto r = RunCli({"disk-hash", image});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_TRUE(r.err.empty()) << r.err;  // no terminal: no progress
    EXPECT_EQ(r.out, "{\"disk\":\"" + image + "\",\"size\":" + std::to_string(21u << 20) + ",\"sha256\":\"" +
                         ToolDigest("sha256sum", image) + "\",\"md5\":\"" + ToolDigest("md5sum", image) +
                         "\",\"unreadable\":[],\"unreadable_bytes\":0}\n");
    EXPECT_EQ(RunCli({"disk-hash"}).exitCode, 2);
    EXPECT_EQ(RunCli({"disk-hash", dir_->File("none.img")}).exitCode, 1);
}

TEST_F(DiskCli, ExportAviTakesACamerasSpanByTimeStraightOffTheDisk) {
    DiskInfo info;
    ASSERT_EQ(ScanDisk(Image(), info).status, ScanStatus::kOk);
    // The recording time where the ring's end is crossed, and a span of four seconds round it.
    const uint64_t wrapAt = uint64_t{info.ringSize - info.beginChunk} * kChunkBytes;
    const auto atWrap = RunCli({"frames", "--disk", Image(), "--from", std::to_string(wrapAt), "--max", "1"});
    ASSERT_EQ(atWrap.exitCode, 0) << atWrap.err;
    const std::string when = JsonField(atWrap.out, "time");
    ASSERT_EQ(when.size(), 21u) << atWrap.out;  // "YYYY-MM-DD HH:MM:SS" quoted
    const int second = std::stoi(when.substr(18, 2));
    ASSERT_GE(second, 3);
    auto at = [&](int s) {
        char text[32];
        std::snprintf(text, sizeof text, "%s%02d", when.substr(1, 17).c_str(), s);
        return std::string(text);
    };
    const std::string tvf = dir_->File("same.tvf");
    if (ReadFileBytes(tvf).empty()) {
        ASSERT_EQ(RunCli({"synth", tvf, "--seconds", "12"}).exitCode, 0);
    }
    const std::string fromDisk = dir_->File("disk"), fromFile = dir_->File("file");
    const auto d = RunCli({"export-avi", Image(), fromDisk + ".avi", "--disk", "--channels", "1,3", "--start",
                           at(second - 2), "--end", at(second + 2)});
    ASSERT_EQ(d.exitCode, 0) << d.err;
    const auto f = RunCli({"export-avi", tvf, fromFile + ".avi", "--channels", "1,3", "--start", at(second - 2), "--end",
                           at(second + 2)});
    ASSERT_EQ(f.exitCode, 0) << f.err;
    // The same pictures, in the same order at the same times, as from the recording's file.
    EXPECT_EQ(std::regex_replace(d.out, std::regex(fromDisk), "X"), std::regex_replace(f.out, std::regex(fromFile), "X"));
    EXPECT_NE(d.out.find("\"frames\":"), std::string::npos);
    for (const char* srt : {"-CH1.avi.srt", "-CH3.avi.srt"}) {
        EXPECT_TRUE(ReadFileBytes(fromDisk + srt) == ReadFileBytes(fromFile + srt)) << srt;
        EXPECT_FALSE(ReadFileBytes(fromDisk + srt).empty()) << srt;
    }
}

TEST_F(DiskCli, DamagedIndexIsReadByTheDisksOwnBlocks) {
    DiskInfo sound;
    ASSERT_EQ(ScanDisk(Image(), sound).status, ScanStatus::kOk);
    ASSERT_TRUE(sound.wrapped);
    const auto image = ReadFileBytes(Image());
    const uint64_t table = IndexSlotSector(sound.sectorCount, 0) * 512;
    const size_t tableBytes = IndexSlotCount(sound.sectorCount) * 2 * 512;
    // Not wrapped, up to the oldest chunk: begin (chunk 0, among the newest) after the end.
    std::vector<uint8_t> inverted(512, 0);
    IndexRecord r;
    std::memcpy(r.diskId, "QVD1", 4);
    r.ringSize = sound.ringSize;
    r.wrapped = 0;
    r.writeChunk = sound.beginChunk;
    r.sequence = 0xFFFFFFF0;
    StoreIndexRecord(r, inverted.data());
    SwapBytePairs(inverted.data(), inverted.size());
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"zeroed", std::vector<uint8_t>(tableBytes, 0)},
        {"ones", std::vector<uint8_t>(tableBytes, 0xFF)},
        {"inverted", inverted},
    };
    const auto inOrder = RunCli({"frames", "--disk", Image(), "--hash", "md5"});
    ASSERT_EQ(inOrder.exitCode, 0);
    for (const Case& c : cases) {
        const std::string path = dir_->File(std::string(c.name) + ".img");
        {
            FILE* f = std::fopen(path.c_str(), "wb");
            ASSERT_NE(f, nullptr);
            ASSERT_EQ(std::fwrite(image.data(), 1, image.size(), f), image.size());
            std::fclose(f);
        }
        test::OverwriteImage(path, table, c.bytes);
        const auto info = RunCli({"disk-info", path});
        ASSERT_EQ(info.exitCode, 0) << c.name << ": " << info.err;
        EXPECT_NE(info.out.find("\"ring_size\":" + std::to_string(sound.ringSize) + ",\"wrapped\":1,\"begin_chunk\":" +
                                std::to_string(sound.beginChunk) + ",\"end_chunk\":" + std::to_string(sound.endChunk)),
                  std::string::npos)
            << c.name << ": " << info.out;
        EXPECT_NE(info.out.find(kIndexNotUsedWarning), std::string::npos) << c.name;
        EXPECT_NE(info.out.find(",\"index\":\"rebuilt\"}"), std::string::npos) << c.name;
        // Played, searched and exported as the sound disk is.
        EXPECT_EQ(RunCli({"frames", "--disk", path, "--hash", "md5"}).out, inOrder.out) << c.name;
        const std::string t = std::to_string((sound.beginTime + sound.endTime) / 2);
        EXPECT_EQ(JsonField(RunCli({"disk-seek", path, t}).out, "chunk"),
                  JsonField(RunCli({"disk-seek", Image(), t}).out, "chunk"))
            << c.name;
    }
    // A sound index is used as it is.
    EXPECT_NE(RunCli({"disk-info", Image()}).out.find(",\"index\":\"used\"}"), std::string::npos);
}

TEST_F(DiskCli, DamagedIndexOfARecorderWhoseClockWasSetBackKeepsTheOrderOfWriting) {
    // A wrapped ring whose recorder's clock went back 3 s while it wrote the newest lap:
    // recording chunk k lies in disk chunk k mod R, the newest lap in front of the oldest.
    const std::string tvf = dir_->File("stepped-source.tvf");
    ASSERT_EQ(RunCli({"synth", tvf, "--seconds", "12"}).exitCode, 0);
    std::vector<uint8_t> recording = ReadFileBytes(tvf);
    const uint32_t total = static_cast<uint32_t>(recording.size() / kChunkBytes);
    recording.resize(uint64_t{total} * kChunkBytes);  // whole chunks: the newest one ends the ring
    const uint32_t ring = total * 3 / 4;
    const uint32_t step = ring + (total - ring) / 2;  // a recording chunk of the newest lap
    ASSERT_GT(step, ring);
    ASSERT_LT(step, total - 1);
    for (size_t b = size_t{step} * kBlocksPerChunk; b < recording.size() / kBlockSize; ++b) {
        uint8_t* block = recording.data() + b * kBlockSize;
        const BlockHeader h = ParseBlockHeader(block, false);
        BuildBlockHeader(block, h.time - 3, h.word, h.spacing, false);
    }
    DiskImageOptions options;
    options.ringChunks = ring;
    DiskImageLayout layout;
    std::string error;
    const std::string sound = dir_->File("stepped.img"), damaged = dir_->File("stepped-zeroed.img");
    ASSERT_TRUE(BuildDiskImage(sound, recording, options, &layout, &error)) << error;
    ASSERT_TRUE(layout.wrapped);
    ASSERT_TRUE(BuildDiskImage(damaged, recording, options, nullptr, &error)) << error;
    const uint64_t sectors = layout.sectors;
    test::OverwriteImage(damaged, IndexSlotSector(sectors, 0) * 512,
                         std::vector<uint8_t>(IndexSlotCount(sectors) * 2 * 512, 0));

    // The disk in the order the recorder wrote it is the recording's last R chunks as a file.
    const std::string tail = dir_->File("stepped-tail.tvf");
    ASSERT_TRUE(WriteWholeFile(tail, std::vector<uint8_t>(recording.end() - int64_t{ring} * kChunkBytes,
                                                          recording.end())));
    const auto written = RunCli({"frames", tail, "--hash", "md5"});
    ASSERT_EQ(written.exitCode, 0) << written.err;
    EXPECT_EQ(RunCli({"frames", "--disk", sound, "--hash", "md5"}).out, written.out);
    const auto rebuilt = RunCli({"frames", "--disk", damaged, "--hash", "md5"});
    EXPECT_EQ(rebuilt.exitCode, 0) << rebuilt.err;
    EXPECT_EQ(rebuilt.out, written.out) << "frame by frame, across the step of the clock and the ring's end";
    DiskInfo info;
    ASSERT_EQ(ScanDiskInOrder(damaged, info).status, ScanStatus::kOk);
    EXPECT_FALSE(info.indexUsed);
    EXPECT_EQ(info.beginChunk, total % ring);
    EXPECT_EQ(info.endChunk, (total - 1) % ring);

    // Ordered by their first blocks' times (equal times by disk position), the chunks would
    // not be in that order: those written after the clock went back would come among those
    // written before it, and every frame that runs from one chunk into the next there would
    // be cut in two.
    const auto image = ReadFileBytes(damaged);
    std::vector<uint32_t> order(ring), byTime(ring);
    for (uint32_t i = 0; i < ring; ++i) order[i] = (info.beginChunk + i) % ring;
    auto timeOf = [&](uint32_t chunk) {
        std::vector<uint8_t> head(image.begin() + int64_t{chunk} * kChunkBytes,
                                  image.begin() + int64_t{chunk} * kChunkBytes + kBlockHeaderSize);
        SwapBytePairs(head.data(), head.size());
        return ParseBlockHeader(head.data(), false).time;
    };
    for (uint32_t i = 0; i < ring; ++i) byTime[i] = i;
    std::stable_sort(byTime.begin(), byTime.end(), [&](uint32_t a, uint32_t b) { return timeOf(a) < timeOf(b); });
    EXPECT_NE(byTime, order);
    const auto stepAt = std::find(byTime.begin(), byTime.end(), step % ring);
    ASSERT_NE(stepAt, byTime.end());
    EXPECT_NE(stepAt[-1], (step - 1) % ring) << "the chunk after the step would not follow the one written before it";
}
