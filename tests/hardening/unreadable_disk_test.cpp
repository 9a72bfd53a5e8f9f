// Reading on past what cannot be read: a disk's bad sectors are passed over and named,
// a file keeps its rule (stop at the error) unless told to go on.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/testutil.h"
#include "export/OutputFile.h"
#include "hardening/child_process.h"
#include "stream/DiskLayout.h"

namespace quillo::test {
namespace {

#ifdef QUILLO_READ_FAULT_SHIM

// Checks what quillo does when parts of its input cannot be read, by running it as a child process
// with a preloaded shim that makes reads over chosen byte ranges fail. Two synthetic recordings, a
// wrapped disk image and a plain file, are made once and shared by the tests, which must therefore
// leave them unchanged. Faulty runs are held against the same command without the shim, or against
// a copy with zeros in the failed places. Besides the data that survives, the tests check the
// reporting: exit status 1, and the places named in the output, on stderr or in a manifest.
class Unreadable : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // Disk() and File() build their paths from dir_, so it is set before either is called.
        dir_ = new TempDir;
        ASSERT_EQ(RunCli({"synth", Disk(), "--disk-image", "--wrap", "--seconds", "12", "--audio"}).exitCode, 0);
        ASSERT_EQ(RunCli({"synth", File(), "--seconds", "12", "--audio"}).exitCode, 0);
    }
    static void TearDownTestSuite() {
        delete dir_;
        dir_ = nullptr;
    }
    static std::string Disk() { return dir_->File("wrapped.img"); }
    static std::string File() { return dir_->File("same.tvf"); }

    // quillo with reads of `faulty` failing over the given ranges ("OFFSET:LENGTH,...").
    Outcome Run(std::vector<std::string> args, const std::string& faulty, const std::string& ranges) {
        // The shim picks its file by device and inode, so only reads of the file named by faulty
        // fail; what a command writes elsewhere and reads back is unaffected.
        const std::vector<std::string> env = {
            "LD_PRELOAD=" QUILLO_READ_FAULT_SHIM, "QUILLO_FAULT_FILE=" + faulty, "QUILLO_FAULT_RANGES=" + ranges,
            // The shim is not built with the sanitizers, whose runtime wants to be first.
            std::string("ASAN_OPTIONS=verify_asan_link_order=0:") +
                (std::getenv("ASAN_OPTIONS") ? std::getenv("ASAN_OPTIONS") : "")};
        return RunChild(Child{std::move(args), env}, io_);
    }

    TempDir io_;
    TempDir work_;
    static TempDir* dir_;
};
TempDir* Unreadable::dir_ = nullptr;

// A whole 4096-byte block, and one 512-byte sector of another (its other seven sectors
// still read): disk bytes inside the ring, which holds more than 18 chunks of 65,536.
constexpr uint64_t kBadBlock = 8 * 65536 + 3 * 4096;
// Bytes 816,128 to 816,640, the third sector of the block at 815,104. The shim fails a read that
// touches the range at all, so a read of the whole block fails too, and naming just these 512
// bytes takes smaller reads.
constexpr uint64_t kBadSector = 12 * 65536 + 7 * 4096 + 1024;

TEST_F(Unreadable, DiskCommandsPassOverBadSectorsNameThemAndEndWithStatusOne) {
    const std::string ranges = std::to_string(kBadBlock) + ":4096," + std::to_string(kBadSector) + ":512";
    // The end of each entry is exclusive: 536,576 to 540,672 is 4,096 bytes, and the 512 of the
    // sector bring the total to 4,608.
    const std::string list = "{\"unreadable\":[{\"from\":" + std::to_string(kBadBlock) + ",\"to\":" +
                             std::to_string(kBadBlock + 4096) + "},{\"from\":" + std::to_string(kBadSector) +
                             ",\"to\":" + std::to_string(kBadSector + 512) + "}],\"unreadable_bytes\":4608}";
    // 18 chunks end at byte 1,179,647. The bad places, in chunks 8 and 12 counted from 0, lie
    // inside that span, so the copy has to meet both.
    const std::string view = std::to_string(18 * 65536 - 1);
    const std::vector<std::vector<std::string>> commands = {
        {"frames", Disk(), "--disk"},
        {"decode", Disk(), "--disk"},
        {"info", Disk(), "--disk", "--json"},
        {"audio", Disk(), "--disk", "--channel", "0", "--out", work_.File("sound.wav")},
        {"export-tvf", Disk(), "--disk", "--from", "0", "--to", view, work_.File("copy"), "--force"},
    };
    for (const auto& args : commands) {
        // The clean run goes first: both runs write to the same paths, so the files left for the
        // checks after the loop come from the faulty one.
        const Outcome clean = RunChild(Child{args}, io_);
        ASSERT_EQ(clean.exitCode, 0) << args[0] << ": " << clean.err;
        const Outcome o = Run(args, Disk(), ranges);
        EXPECT_EQ(o.exitCode, 1) << args[0] << ": " << o.err;
        const auto err = Lines(o.err);
        ASSERT_EQ(err.size(), 2u) << o.err;
        EXPECT_EQ(err[0], list) << args[0];
        EXPECT_EQ(err[1], "quillo: " + Disk() +
                              ": 4608 bytes in 2 ranges could not be read; passed over (listed above), the rest was read");
        const auto lines = Lines(o.out), all = Lines(clean.out);
        if (args[0] == "frames" || args[0] == "decode") {
            // On past both places to the ring's newest frame; only frames across them are lost.
            ASSERT_GT(lines.size(), all.size() * 9 / 10) << args[0];
            // Losing nothing would mean that the failing reads were never met.
            EXPECT_LT(lines.size(), all.size()) << args[0];
            EXPECT_EQ(lines.back(), all.back()) << args[0];
        }
        if (args[0] == "info") {
            EXPECT_NE(o.out.find("\"unreadable_bytes\":4608"), std::string::npos) << o.out;
            EXPECT_EQ(o.out.find("\"partial\""), std::string::npos) << o.out;
        }
    }
    // The copy is the whole span: only the bytes that could not be read differ (zeros), and
    // the manifest names them and does not call itself complete.
    const std::string copy = Slurp(work_.File("copy.TVF"));
    // Made anew under another name, since the faulty run has overwritten the clean copy.TVF.
    ASSERT_EQ(RunCli({"export-tvf", Disk(), "--disk", "--from", "0", "--to", view, work_.File("clean")}).exitCode, 0);
    const std::string clean = Slurp(work_.File("clean.TVF"));
    ASSERT_EQ(copy.size(), clean.size());
    size_t differ = 0;
    for (size_t i = 0; i < copy.size(); ++i) {
        if (copy[i] != clean[i]) {
            ++differ;
            EXPECT_EQ(copy[i], 0) << i;
        }
    }
    // Bytes that are zero in the source as well do not show as different, so the count may fall
    // short of 4,608 but not pass it. The lower bound shows that real data lay in those places.
    EXPECT_GT(differ, 1000u);
    EXPECT_LE(differ, 4608u);
    // Spaces and line breaks are dropped so that the searches below do not depend on how the
    // manifest is indented.
    std::string manifest;
    for (const char c : Slurp(work_.File("copy.manifest.json"))) {
        if (c != ' ' && c != '\n') manifest += c;
    }
    EXPECT_NE(manifest.find("\"complete\":false"), std::string::npos) << manifest;
    EXPECT_NE(manifest.find("\"unreadable\":[{\"from_byte\":" + std::to_string(kBadBlock) + ",\"to_byte\":" +
                            std::to_string(kBadBlock + 4096) + "},{\"from_byte\":" + std::to_string(kBadSector)),
              std::string::npos)
        << manifest;
    EXPECT_NE(manifest.find("\"unreadable_bytes\":4608"), std::string::npos) << manifest;
}

TEST_F(Unreadable, DiskHashCountsWhatCannotBeReadAsZerosAndSaysWhere) {
    const std::string ranges = std::to_string(kBadBlock) + ":4096," + std::to_string(kBadSector) + ":512";
    const Outcome o = Run({"disk-hash", Disk()}, Disk(), ranges);
    EXPECT_EQ(o.exitCode, 1);
    EXPECT_NE(o.err.find("4608 bytes in 2 ranges could not be read; hashed as zeros"), std::string::npos) << o.err;
    // The digests of the same image with zeros where the reads failed.
    std::string zeroed = Slurp(Disk());
    std::fill_n(zeroed.begin() + kBadBlock, 4096, '\0');
    std::fill_n(zeroed.begin() + kBadSector, 512, '\0');
    const std::string copy = work_.File("zeroed.img");
    FILE* f = std::fopen(copy.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(std::fwrite(zeroed.data(), 1, zeroed.size(), f), zeroed.size());
    std::fclose(f);
    const Outcome expected = RunChild(Child{{"disk-hash", copy}}, io_);
    ASSERT_EQ(expected.exitCode, 0);
    // The key, its quotes, the colon and the value's opening quote take key.size() + 4 characters,
    // 7 for md5; the value is 32 hex digits for md5 and 64 for sha256.
    auto field = [](const std::string& text, const std::string& key) {
        const size_t at = text.find("\"" + key + "\":\"");
        return at == std::string::npos ? std::string() : text.substr(at + key.size() + 4, key == "md5" ? 32 : 64);
    };
    // Equal digests mean that the failed bytes were replaced and not skipped: leaving out 4,608
    // bytes would shorten the hashed data and change both.
    EXPECT_EQ(field(o.out, "sha256"), field(expected.out, "sha256"));
    EXPECT_EQ(field(o.out, "md5"), field(expected.out, "md5"));
    EXPECT_NE(o.out.find("\"unreadable\":[{\"from\":" + std::to_string(kBadBlock) + ",\"to\":" +
                         std::to_string(kBadBlock + 4096) + "},{\"from\":" + std::to_string(kBadSector) + ",\"to\":" +
                         std::to_string(kBadSector + 512) + "}],\"unreadable_bytes\":4608"),
              std::string::npos)
        << o.out;
}

TEST_F(Unreadable, DiskBookkeepingThatCannotBeReadIsSaidNotShownAsValues) {
    DiskInfo info;
    // Scanned in this process, without the shim: the sector count it yields decides where the
    // index slots and the event log lie.
    ASSERT_EQ(ScanDisk(Disk(), info).status, ScanStatus::kOk);
    const uint64_t slot0 = IndexSlotSector(info.sectorCount, 0) * 512;
    const uint64_t log = EventLogSector(info.sectorCount) * 512;
    const std::string ranges = std::to_string(slot0) + ":512," + std::to_string(log) + ":1024";

    const Outcome scan = Run({"disk-info", Disk()}, Disk(), ranges);
    EXPECT_EQ(scan.exitCode, 1) << scan.err;
    EXPECT_NE(scan.out.find("index slot 0 cannot be read (disk byte " + std::to_string(slot0) + ")"), std::string::npos)
        << scan.out;
    EXPECT_NE(scan.err.find("cannot be read"), std::string::npos) << scan.err;

    const Outcome events = Run({"disk-events", Disk()}, Disk(), ranges);
    EXPECT_EQ(events.exitCode, 1);
    // With the start of the log lost no events are listed: stdout stays empty and the message goes
    // to stderr.
    EXPECT_TRUE(events.out.empty()) << events.out;
    EXPECT_NE(events.err.find("the event log cannot be read (disk byte " + std::to_string(log) + ")"),
              std::string::npos)
        << events.err;
    // Read whole, both are as before.
    EXPECT_EQ(RunChild(Child{{"disk-info", Disk()}}, io_).exitCode, 0);
    EXPECT_EQ(RunChild(Child{{"disk-events", Disk()}}, io_).exitCode, 0);
}

TEST_F(Unreadable, AviExportPassesOverBadSectorsAndItsManifestSaysWhatItsHashCovers) {
    // A disk always, a file when told to go on: the same two places, read as zeros.
    struct Case {
        // Picks the input, the option and the way offsets are mapped below. In the file the bad
        // places are bytes 245,760 to 249,856 and 370,688 to 371,200.
        bool disk;
        uint64_t badBlock, badSector;
    } cases[] = {{true, kBadBlock, kBadSector}, {false, 60 * 4096, 90 * 4096 + 2048}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.disk ? "disk" : "file --keep-going");
        const std::string input = c.disk ? Disk() : File();
        const std::string ranges =
            std::to_string(c.badBlock) + ":4096," + std::to_string(c.badSector) + ":512";
        auto args = [&](const std::string& out) {
            std::vector<std::string> a = {"export-avi", input, work_.File(out), "--codec", "mjpeg", "--frame-hashes"};
            a.push_back(c.disk ? "--disk" : "--keep-going");
            return a;
        };
        // Both cases write into the same work_, so the letter keeps their files apart: dbad.avi
        // and fbad.avi.
        const std::string tag = c.disk ? "d" : "f";
        const Outcome clean = RunChild(Child{args(tag + "clean.avi")}, io_);
        ASSERT_EQ(clean.exitCode, 0) << clean.err;
        const Outcome o = Run(args(tag + "bad.avi"), input, ranges);
        EXPECT_EQ(o.exitCode, 1) << o.err;
        const auto err = Lines(o.err);
        ASSERT_EQ(err.size(), 2u) << o.err;
        EXPECT_EQ(err[0], "{\"unreadable\":[{\"from\":" + std::to_string(c.badBlock) + ",\"to\":" +
                              std::to_string(c.badBlock + 4096) + "},{\"from\":" + std::to_string(c.badSector) +
                              ",\"to\":" + std::to_string(c.badSector + 512) + "}],\"unreadable_bytes\":4608}");
        EXPECT_EQ(err[1], "quillo: " + input +
                              ": 4608 bytes in 2 ranges could not be read; passed over (listed above), the rest was read");

        const auto good = nlohmann::json::parse(Slurp(work_.File(tag + "clean.avi.manifest.json")));
        const auto bad = nlohmann::json::parse(Slurp(work_.File(tag + "bad.avi.manifest.json")));
        EXPECT_EQ(good["complete"], true);
        EXPECT_EQ(bad["complete"], false);
        const auto& src = bad["source"];
        EXPECT_EQ(src["sha256"], "");
        // A digest over zeros put in for lost bytes is not the source's own, so it goes under
        // sha256_of_bytes_read, and this field says what filled the gaps.
        EXPECT_EQ(src["unreadable_hashed_as"], "zeros");
        EXPECT_EQ(src["unreadable_bytes"], 4608);
        ASSERT_EQ(src["unreadable"].size(), 2u);
        EXPECT_EQ(src["unreadable"][1]["from_byte"], c.badSector);
        EXPECT_EQ(src["unreadable"][1]["to_byte"], c.badSector + 512);
        // The whole span was read, and each hash is of its bytes as they lie, in the order
        // read: the clean one of the source, the other with zeros where nothing could be read.
        EXPECT_EQ(src["bytes_read_from"], good["source"]["span"]["from_byte"]);
        EXPECT_EQ(src["bytes_read_to"], good["source"]["span"]["to_byte"]);
        const std::string image = Slurp(input);
        // Rebuilds the hashed bytes from the input in the order the export read them: for the
        // disk, the part up to the ring's end and then the part from its start.
        std::string asRead;
        if (c.disk) {
            ASSERT_EQ(src["span"]["order"], "recording");
            ASSERT_EQ(src["span"]["disk_ranges"].size(), 2u) << "the span crosses the ring's end";
            for (const auto& r : src["span"]["disk_ranges"]) {
                const uint64_t from = r["from_byte"], to = r["to_byte"];
                asRead += image.substr(from, to - from);
            }
        } else {
            asRead = image.substr(src["bytes_read_from"], uint64_t{src["bytes_read_to"]} - uint64_t{src["bytes_read_from"]});
        }
        // Hashed before the zeros go in below, as the clean run's digest covers the real bytes.
        Sha256 whole;
        whole.Update(asRead.data(), asRead.size());
        EXPECT_EQ(good["source"]["sha256"], whole.FinishHex());
        // Where the ring starts again on the disk: the bytes before it came first.
        const uint64_t firstDisk = c.disk ? uint64_t{src["span"]["disk_ranges"][0]["from_byte"]} : 0;
        const uint64_t firstLength = c.disk ? uint64_t{src["span"]["disk_ranges"][0]["to_byte"]} - firstDisk : 0;
        for (const auto& r : src["unreadable"]) {
            const uint64_t from = r["from_byte"], to = r["to_byte"];
            // Turns a disk byte into a place in asRead. With a first range of 1,000,000 to
            // 1,300,000, byte 1,000,500 maps to 500, and byte 536,576, in the second range, to
            // 300,000 + 536,576 = 836,576. This relies on the second range starting at disk byte
            // 0, and on a file's span starting at byte 0.
            const uint64_t at = c.disk ? (from >= firstDisk ? from - firstDisk : firstLength + from) : from;
            // As many bytes go in as come out, so later positions do not shift.
            asRead.replace(at, to - from, to - from, '\0');
        }
        Sha256 zeros;
        zeros.Update(asRead.data(), asRead.size());
        EXPECT_EQ(src["sha256_of_bytes_read"], zeros.FinishHex());

        // Each channel goes on past both places to its last picture; only pictures across them are lost.
        ASSERT_EQ(bad["files"].size(), good["files"].size());
        // Summed over the files, because the two places need not cost every channel a picture.
        int64_t lost = 0;
        for (size_t i = 0; i < good["files"].size(); ++i) {
            const auto &g = good["files"][i], b = bad["files"][i];
            EXPECT_EQ(b["complete"], false);
            EXPECT_EQ(b["last_time"], g["last_time"]);
            EXPECT_EQ(b["frame_sha256"].back(), g["frame_sha256"].back());
            EXPECT_GT(b["pictures"], int64_t{g["pictures"]} * 9 / 10);
            lost += int64_t{g["pictures"]} - int64_t{b["pictures"]};
        }
        EXPECT_GT(lost, 0);
    }
}

TEST_F(Unreadable, AFileStopsAtTheBadBlockKeepingEverythingBeforeItUnlessToldToGoOn) {
    // In the file's second MiB, which export-tvf reads as one run.
    const uint64_t bad = 300 * 4096;
    const std::string ranges = std::to_string(bad) + ":4096";
    const std::string to = std::to_string(Slurp(File()).size() - 1);

    const Outcome stop = Run({"export-tvf", File(), "--from", "0", "--to", to, work_.File("part")}, File(), ranges);
    EXPECT_EQ(stop.exitCode, 1);
    EXPECT_NE(stop.err.find("read error in the block at byte " + std::to_string(bad) + "; the files hold the " +
                            std::to_string(bad) + " bytes before it"),
              std::string::npos)
        << stop.err;
    const std::string part = Slurp(work_.File("part.TVF"));
    // Neither the bad block nor any filler for it is written: the part ends where the block
    // begins.
    EXPECT_EQ(part.size(), bad);
    EXPECT_EQ(part, Slurp(File()).substr(0, bad));

    const Outcome on = Run({"frames", File(), "--keep-going"}, File(), ranges);
    EXPECT_EQ(on.exitCode, 1);
    EXPECT_EQ(Lines(on.err).front(), "{\"unreadable\":[{\"from\":" + std::to_string(bad) + ",\"to\":" +
                                         std::to_string(bad + 4096) + "}],\"unreadable_bytes\":4096}");
    const auto all = Lines(RunCli({"frames", File()}).out);
    const auto got = Lines(on.out);
    EXPECT_EQ(got.back(), all.back());
    EXPECT_GT(got.size(), all.size() * 9 / 10);
    // Without --keep-going the listing ends at the block, so it must be shorter than the one that
    // went on.
    const Outcome stopped = Run({"frames", File()}, File(), ranges);
    EXPECT_EQ(stopped.exitCode, 1);
    EXPECT_LT(Lines(stopped.out).size(), got.size());
}

#endif

}  // namespace
}  // namespace quillo::test
