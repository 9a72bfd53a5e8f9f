// TVF export: what the copy writes, from files, sparse giants and disks.
#include <fcntl.h>
#include <sys/wait.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "ExportSupport.h"
#include "export/OutputFile.h"
#include "export/TvfExporter.h"
#include "stream/StreamBlock.h"

using namespace quillo;
using namespace quillo::test;

namespace {

// A file that cannot be examined gives the largest 64-bit value, which no expected size in these
// tests equals, so a missing file fails a size check instead of passing as empty.
uint64_t FileSize(const std::string& path) {
    struct stat st{};
    return ::stat(path.c_str(), &st) == 0 ? static_cast<uint64_t>(st.st_size) : ~uint64_t{0};
}

bool Exists(const std::string& path) { return ::access(path.c_str(), F_OK) == 0; }

std::string Text(const std::string& path) {
    const auto b = quillo::test::ReadFileBytes(path);
    return std::string(b.begin(), b.end());
}

// There is no O_TRUNC, so repeated calls build up one file. Writing beyond the current end leaves
// a hole that reads as zeros, which the giant test uses to place data gigabytes apart. A failed
// ASSERT leaves this helper but does not stop the calling test.
void WriteAt(const std::string& path, uint64_t offset, const std::vector<uint8_t>& bytes) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::pwrite(fd, bytes.data(), bytes.size(), static_cast<off_t>(offset)), ssize_t(bytes.size()));
    ::close(fd);
}

// The result is cut to the bytes actually read: shorter than n where the file ends early, and
// empty when the file cannot be opened or read.
std::vector<uint8_t> ReadAt(const std::string& path, uint64_t offset, size_t n) {
    std::vector<uint8_t> out(n);
    const int fd = ::open(path.c_str(), O_RDONLY);
    if (fd < 0) return {};
    const ssize_t got = ::pread(fd, out.data(), n, static_cast<off_t>(offset));
    ::close(fd);
    out.resize(got > 0 ? static_cast<size_t>(got) : 0);
    return out;
}

// i * 7 alone repeats after 256 bytes, which would make all blocks of 4096 bytes alike and hide a
// block copied twice or out of order. The i >> 8 term adds 16 from one block to the next: with
// seed 3, block 0 starts with 3 and block 1 with 19. The pattern as a whole repeats after 64 KiB,
// more than any test here asks for.
std::vector<uint8_t> Pattern(size_t n, uint8_t seed) {
    std::vector<uint8_t> v(n);
    for (size_t i = 0; i < n; ++i) v[i] = static_cast<uint8_t>(seed + i * 7 + (i >> 8));
    return v;
}

// One export's outcome together with what its callbacks delivered, in order of arrival, so that a
// test can check the first and last entries.
struct Copied {
    bool ok;
    std::vector<TvfFileResult> files;
    std::vector<std::string> told;
    std::vector<int> percents;
    std::vector<std::string> statuses;
};

// Runs one export to its end. Start is expected to return true even for a span or name that is
// refused; the refusal shows in ok, which is read after Wait. The callbacks append to r by
// reference, so Wait also has to come before a test looks at the collected lists.
Copied Export(const std::string& source, bool disk, uint64_t in, uint64_t out, const std::string& base) {
    TvfExporter e;
    Copied r;
    e.SetSource(source, disk);
    e.SetSpan(in, out);
    e.SetOutput(base);
    TvfExporter::Callbacks c;
    c.message = [&r](const std::string& t) { r.told.push_back(t); };
    c.progress = [&r](int p) { r.percents.push_back(p); };
    c.status = [&r](const std::string& s) { r.statuses.push_back(s); };
    e.SetCallbacks(c);
    EXPECT_TRUE(e.Start());
    e.Wait();
    r.ok = e.Succeeded();
    r.files = e.Results();
    return r;
}

}  // namespace

TEST(TvfExport, CopiesWholeBlocksOfTheSpan) {
    TempDir dir;
    const std::string src = dir.File("src.tvf");
    const auto bytes = Pattern(8 * kBlockSize, 3);
    WriteAt(src, 0, bytes);

    // The marks are widened to block edges: 5000 goes down to 4096 and 20000 up to 20480, which
    // makes four blocks, 16384 bytes. A span that fits in one file gets the plain .TVF suffix,
    // without a piece number.
    const Copied r = Export(src, false, 5000, 20000, dir.File("CAPTURE"));
    ASSERT_TRUE(r.ok);
    ASSERT_EQ(r.files.size(), 1u);
    EXPECT_EQ(r.files[0].name, dir.File("CAPTURE.TVF"));
    EXPECT_EQ(r.files[0].bytes, 16384u);
    EXPECT_EQ(ReadFileBytes(dir.File("CAPTURE.TVF")),
              std::vector<unsigned char>(bytes.begin() + 4096, bytes.begin() + 20480));
    std::string sha;
    ASSERT_TRUE(Sha256File(dir.File("CAPTURE.TVF"), sha));
    EXPECT_EQ(r.files[0].sha256, sha);
    // The finished directory must hold no name containing .tmp, so nothing temporary may stay
    // behind after a successful export.
    for (const std::string& n : ListDir(dir.Path())) EXPECT_EQ(n.find(".tmp"), std::string::npos) << n;
    EXPECT_EQ(r.statuses.front(), "Начало экспорта");
    EXPECT_EQ(r.statuses.back(), "Конец экспорта");
    EXPECT_EQ(r.percents.back(), 100);
    for (int p : r.percents) EXPECT_TRUE(p >= 0 && p <= 100) << p;

    const auto manifest = ReadFileBytes(dir.File("CAPTURE.manifest.json"));
    const std::string m(manifest.begin(), manifest.end());
    EXPECT_NE(m.find("\"sha256\": \"" + sha + "\""), std::string::npos) << m;
    // The manifest keeps the mark as it was given, 5000, and not the block edge 4096 where the
    // copy began.
    EXPECT_NE(m.find("\"mark_in\": 5000"), std::string::npos) << m;
}

TEST(TvfExport, RefusesBadSpansAndMissingNamesWritingNothing) {
    TempDir dir;
    const std::string src = dir.File("src.tvf");
    WriteAt(src, 0, Pattern(8 * kBlockSize, 1));
    const auto before = ReadFileBytes(src);
    struct Case {
        uint64_t in, out;
        std::string base;
    };
    // The second case pins the upper limit: the source has 32768 bytes, and a mark-out of exactly
    // 32768 is already refused, so the mark must lie below the size.
    const std::vector<Case> cases = {
        {20000, 5000, dir.File("a")},             // out of order
        {5000, 8 * kBlockSize, dir.File("b")},    // at the source's end
        {5000, 20000, ""},                        // no output name
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        const Copied r = Export(src, false, cases[i].in, cases[i].out, cases[i].base);
        EXPECT_FALSE(r.ok) << i;
        EXPECT_TRUE(r.files.empty()) << i;
    }
    EXPECT_EQ(Export(src, false, 5000, 20000, "").told, std::vector<std::string>{"Please Set the Output File\r\n"});
    EXPECT_FALSE(Exists(dir.File("a.TVF")));
    EXPECT_FALSE(Exists(dir.File("b.TVF")));

    // An output that is the source is refused, the source untouched.
    const std::string same = dir.File("rec.TVF");
    WriteAt(same, 0, Pattern(8 * kBlockSize, 9));
    const auto sameBefore = ReadFileBytes(same);
    // The base name "rec" gains the .TVF suffix and so becomes the source's own path. The clash
    // can be seen only after the output name is built, not by comparing the two arguments.
    const Copied r = Export(same, false, 5000, 20000, dir.File("rec"));
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.told.size(), 1u);
    EXPECT_EQ(ReadFileBytes(same), sameBefore);
    EXPECT_EQ(ReadFileBytes(src), before);
}

TEST(TvfExport, SourceEndingInsideTheLastBlockIsCopiedAsItIs) {
    // The rounded span runs past the end: the copy stops with the bytes that
    // exist, no padding and no repeated block.
    TempDir dir;
    const std::string src = dir.File("src.tvf");
    const auto bytes = Pattern(3 * kBlockSize + 1000, 5);
    WriteAt(src, 0, bytes);
    // The source has 13288 bytes. The mark-out 13278 lies inside it but rounds up to 16384, so the
    // last block read is a short one of 1000 bytes. That counts as success, and no message is
    // given.
    const Copied r = Export(src, false, 100, bytes.size() - 10, dir.File("o"));
    ASSERT_EQ(r.files.size(), 1u);
    EXPECT_TRUE(r.ok);
    EXPECT_TRUE(r.told.empty());
    EXPECT_EQ(ReadFileBytes(dir.File("o.TVF")), std::vector<unsigned char>(bytes.begin(), bytes.end()));
}

TEST(TvfExport, DiskBlocksComeOutInStreamOrder) {
    TempDir dir;
    const std::string tvf = Synth(dir, "cam.tvf", {"--seconds", "2", "--channels", "1"});
    ASSERT_FALSE(tvf.empty());
    auto stream = ReadFileBytes(tvf);
    std::vector<uint8_t> disk(stream.begin(), stream.end());
    // The image holds the stream with the two bytes of each pair exchanged, the order in which the
    // exporter expects a disk. Exporting it with disk set must undo the exchange.
    SwapBytePairs(disk.data(), disk.size());
    const std::string image = dir.File("disk.img");
    WriteAt(image, 0, disk);

    // Marks one byte inside the outer blocks still take those blocks whole: 4097 goes down to 4096
    // and 20479 up to 20480, four blocks in all.
    const Copied r = Export(image, true, kBlockSize + 1, 5 * kBlockSize - 1, dir.File("cut"));
    ASSERT_TRUE(r.ok);
    const auto out = ReadFileBytes(dir.File("cut.TVF"));
    ASSERT_EQ(out.size(), 4 * kBlockSize);
    EXPECT_TRUE(std::equal(out.begin(), out.end(), stream.begin() + kBlockSize));
    // Each block starts with its big-endian block time: 2010-09-29 17:00 in the recorder's zone.
    const uint32_t t = uint32_t(out[0]) << 24 | uint32_t(out[1]) << 16 | uint32_t(out[2]) << 8 | out[3];
    SystemTime st;
    ASSERT_TRUE(BlockTimeToSystemTime(t, st));
    EXPECT_EQ(st.year, 2010);
    EXPECT_EQ(st.hour, 17);
}

TEST(TvfExport, GiantSpansSplitIntoFilesOfOneGiB) {
    constexpr uint64_t G = 1ull << 30;
    TempDir dir;
    const std::string src = dir.File("big.tvf");
    // Sparse: real bytes only around the places the files meet.
    const uint64_t start = 2 * kBlockSize;
    WriteAt(src, 0, Pattern(4 * kBlockSize, 1));
    // The three writes cover the blocks compared below: the start of the span, the two sides of
    // start + 1 GiB, and the two sides of start + 2 GiB. Elsewhere the source is a hole, so a
    // piece cut at the wrong place would show zeros or another seed's bytes.
    WriteAt(src, start + G - kBlockSize, Pattern(2 * kBlockSize, 2));
    WriteAt(src, start + 2 * G - kBlockSize, Pattern(2 * kBlockSize, 3));
    // The file is extended past the longest span because a mark-out at the source's end would be
    // refused.
    ASSERT_EQ(::truncate(src.c_str(), static_cast<off_t>(start + 2 * G + 4 * kBlockSize)), 0);

    struct Case {
        uint64_t span;
        std::vector<uint64_t> sizes;
    };
    // The first piece is a single block, and the following pieces end at multiples of 1 GiB
    // counted from it or from the start. For a span of 2 GiB the sizes are 4096, 1 GiB - 4096 and
    // 1 GiB, which add up to the span again.
    const std::vector<Case> cases = {
        {G + kBlockSize, {kBlockSize, G}},
        {2 * G, {kBlockSize, G - kBlockSize, G}},
    };
    for (const Case& c : cases) {
        // The number of pieces, 2 or 3, goes into the base name, so the cases do not meet each
        // other's files or manifests.
        const std::string base = dir.File("s" + std::to_string(c.sizes.size()));
        const Copied r = Export(src, false, start, start + c.span, base);
        ASSERT_TRUE(r.ok) << c.span;
        ASSERT_EQ(r.files.size(), c.sizes.size());
        uint64_t at = start;
        for (size_t i = 0; i < c.sizes.size(); ++i) {
            const std::string name = base + "_" + std::to_string(i + 1) + ".TVF";
            EXPECT_EQ(r.files[i].name, name);
            EXPECT_EQ(FileSize(name), c.sizes[i]) << name;
            // The first and last block of every file are the source's.
            EXPECT_EQ(ReadAt(name, 0, kBlockSize), ReadAt(src, at, kBlockSize)) << name;
            EXPECT_EQ(ReadAt(name, c.sizes[i] - kBlockSize, kBlockSize), ReadAt(src, at + c.sizes[i] - kBlockSize, kBlockSize))
                << name;
            at += c.sizes[i];
        }
        // The pieces are removed before the next case, since together they can take up to 2 GiB of
        // the temporary directory.
        for (const TvfFileResult& f : r.files) ::unlink(f.name.c_str());
    }
}

TEST(TvfExportCli, PrintsTheFilesAndRefusesItsInput) {
    TempDir dir;
    const std::string src = dir.File("rec.TVF");
    const auto bytes = Pattern(6 * kBlockSize, 4);
    WriteAt(src, 0, bytes);
    auto r = RunCli({"export-tvf", src, "--from", "5000", "--to", "20000", dir.File("cut")});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    std::string sha;
    ASSERT_TRUE(Sha256File(dir.File("cut.TVF"), sha));
    // Standard output is compared whole, so key order, spacing and the final newline are part of
    // what callers may rely on.
    EXPECT_EQ(r.out, "{\"files\":[{\"name\":\"" + dir.File("cut.TVF") + "\",\"bytes\":16384,\"sha256\":\"" + sha + "\"}]}\n");

    // Exit status 1 stands for an export that was refused or failed, here because the output would
    // be the source. Status 2 below stands for arguments that do not make a span: marks out of
    // order, or --from left out.
    r = RunCli({"export-tvf", src, "--from", "5000", "--to", "20000", dir.File("rec")});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(ReadFileBytes(src), std::vector<unsigned char>(bytes.begin(), bytes.end()));
    EXPECT_EQ(RunCli({"export-tvf", src, "--from", "20000", "--to", "5000", dir.File("x")}).exitCode, 2);
    EXPECT_EQ(RunCli({"export-tvf", src, "--to", "5000", dir.File("x")}).exitCode, 2);
}

// What an export that cannot finish leaves: every file it completed, whole,
// and a manifest that lists them and says the export is not complete; no
// earlier export is replaced unasked; a manifest that cannot be written fails.
TEST(TvfExportCli, EveryCompletedPieceIsRecordedAndNothingIsReplacedUnasked) {
    constexpr uint64_t G = 1ull << 30;
    TempDir dir;
    const std::string src = dir.File("big.TVF");
    WriteAt(src, 0, Pattern(4 * kBlockSize, 5));
    ASSERT_EQ(::truncate(src.c_str(), static_cast<off_t>(G + 4 * kBlockSize)), 0);
    // Two pieces, of one block and of 1 GiB; the file system takes no file above 4 MiB.
    const std::string base = dir.File("cut"), err = dir.File("err.txt");
    // Exceeding the file size limit normally kills the process with SIGXFSZ. The empty trap
    // ignores that signal, and an ignored signal stays ignored across exec, so the CLI sees a
    // failed write and can clean up and report it. The mark G + 100 rounds up to G + 4096, which
    // gives the small piece first and the 1 GiB piece second.
    const int status = Shell("sh -c \"trap '' XFSZ; ulimit -f 4096; exec '" + std::string(QUILLO_CLI_PATH) +
                             "' export-tvf '" + src + "' --from 0 --to " + std::to_string(G + 100) + " '" + base +
                             "'\" >/dev/null 2>'" + err + "'");
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
    EXPECT_NE(Text(err).find(base + "_2.TVF"), std::string::npos) << Text(err);
    EXPECT_EQ(FileSize(base + "_1.TVF"), kBlockSize);
    EXPECT_FALSE(Exists(base + "_2.TVF"));
    std::string sha;
    ASSERT_TRUE(Sha256File(base + "_1.TVF", sha));
    const std::string m = Text(base + ".manifest.json");
    EXPECT_NE(m.find("\"complete\": false"), std::string::npos) << m;
    // The recorded end is that of the completed piece, 4096, not the end that was asked for.
    EXPECT_NE(m.find("\"to_byte\": 4096"), std::string::npos) << m;
    EXPECT_NE(m.find("\"name\": \"" + base + "_1.TVF\",\n      \"bytes\": 4096,\n      \"sha256\": \"" + sha + "\""),
              std::string::npos)
        << m;
    EXPECT_EQ(m.find("\"name\": \"" + base + "_2.TVF"), std::string::npos) << m;

    // Under names in use: refused before anything is copied, unless --force.
    const std::string small = dir.File("small.TVF");
    WriteAt(small, 0, Pattern(6 * kBlockSize, 6));
    ASSERT_EQ(RunCli({"export-tvf", small, "--from", "0", "--to", "9000", dir.File("a")}).exitCode, 0);
    const std::string manifest = Text(dir.File("a.manifest.json"));
    // This span would give four blocks where the first export gave three, so the size check below
    // tells whether the old copy was replaced.
    auto again = RunCli({"export-tvf", small, "--from", "4096", "--to", "20000", dir.File("a")});
    EXPECT_EQ(again.exitCode, 1);
    EXPECT_NE(again.err.find(dir.File("a.TVF") + ": already exists (--force replaces it)"), std::string::npos) << again.err;
    EXPECT_EQ(FileSize(dir.File("a.TVF")), 3 * kBlockSize);
    EXPECT_EQ(Text(dir.File("a.manifest.json")), manifest);
    // A manifest alone, without its .TVF, is enough to make the name count as in use. The
    // temporary stream closes the file at the end of the statement, before the CLI looks.
    std::ofstream(dir.File("b.manifest.json")) << "{}";
    EXPECT_EQ(RunCli({"export-tvf", small, "--from", "0", "--to", "9000", dir.File("b")}).exitCode, 1);
    EXPECT_FALSE(Exists(dir.File("b.TVF")));
    again = RunCli({"export-tvf", small, "--from", "4096", "--to", "20000", dir.File("a"), "--force"});
    EXPECT_EQ(again.exitCode, 0) << again.err;
    EXPECT_EQ(FileSize(dir.File("a.TVF")), 4 * kBlockSize);

    // A manifest that cannot be written: status 1, the copy kept under its name and said so.
    ASSERT_EQ(::mkdir(dir.File("c.manifest.json").c_str(), 0755), 0);
    const auto noRecord = RunCli({"export-tvf", small, "--from", "0", "--to", "9000", dir.File("c")});
    EXPECT_EQ(noRecord.exitCode, 1);
    EXPECT_NE(noRecord.err.find(dir.File("c.manifest.json") + ": the manifest could not be written"), std::string::npos)
        << noRecord.err;
    EXPECT_EQ(FileSize(dir.File("c.TVF")), 3 * kBlockSize);
    EXPECT_NE(noRecord.out.find(dir.File("c.TVF")), std::string::npos) << noRecord.out;
}
