// quillo thumbnail: the pictures it shows, where, and how much of the input it reads.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "common/testutil.h"

using quillo::test::ReadFileBytes;
using quillo::test::RunCli;
using quillo::test::TempDir;

namespace {

// Checks the thumbnail command from outside, on recordings made by the synth command. Pixels are
// compared between two independent routes: the PNG goes through FFmpeg, the expected pictures come
// from the decode command's BMP files, and both end up as a Picture, tightly packed BGR with the
// top row first. The other tests need no FFmpeg; they look at how far into the input the tool
// reads, its exit codes and messages, and whether files it must leave alone keep their bytes.
struct Picture {
    int width = 0, height = 0;
    std::vector<unsigned char> bgr;  // top row first
    // No bounds check: x and y must lie inside the picture. At a width of 640, At(2, 1) points to
    // byte (640 + 2) * 3 = 1926.
    const unsigned char* At(int x, int y) const { return &bgr[(size_t(y) * width + x) * 3]; }
};

// The PNG as another decoder (FFmpeg's) reads it.
bool DecodePng(const std::string& path, int width, int height, Picture& out) {
    // The command goes through a shell, so path must not hold a single quote. Raw bgr24 output has
    // no header and no row padding, which is the layout of Picture::bgr.
    const std::string command = "ffmpeg -v error -i '" + path + "' -f rawvideo -pix_fmt bgr24 - 2>/dev/null";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return false;
    out.width = width;
    out.height = height;
    out.bgr.assign(size_t(width) * height * 3, 0);
    const size_t got = std::fread(out.bgr.data(), 1, out.bgr.size(), pipe);
    unsigned char extra;
    // One byte beyond the expected size is tried: a smaller picture leaves got short, a larger one
    // delivers this byte. So the amount of data is checked although raw output doesn't state its
    // size.
    const bool more = std::fread(&extra, 1, 1, pipe) == 1;
    // pclose stands first so that it runs whatever the other checks say; it waits for FFmpeg and
    // returns nonzero if that failed.
    return pclose(pipe) == 0 && got == out.bgr.size() && !more;
}

// A 24-bit BMP as `quillo decode --out` writes it.
Picture ReadBmp(const std::string& path) {
    const std::vector<unsigned char> b = ReadFileBytes(path);
    Picture p;
    // Shorter than the 14-byte file header and the 40-byte info header together. The empty Picture
    // has width 0, which the caller's check for 640 catches.
    if (b.size() < 54) return p;
    // Little-endian. The top byte is made unsigned before the shift, so a value of 128 or more
    // does not run into the sign bit.
    auto u32 = [&](size_t at) { return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | unsigned(b[at + 3]) << 24; };
    p.width = int(u32(18));
    p.height = int(u32(22));
    // BMP rows are padded to a multiple of 4 bytes: 3 pixels take 9 bytes and are stored as 12,
    // while 640 pixels take 1920 and need no padding.
    const size_t stride = (size_t(p.width) * 3 + 3) & ~size_t{3};
    p.bgr.resize(size_t(p.width) * p.height * 3);
    for (int y = 0; y < p.height; ++y) {
        // The file stores the bottom row first, so row 0 of the picture is the last one stored.
        // The value at offset 10 says where the pixels begin.
        const unsigned char* row = &b[u32(10) + stride * size_t(p.height - 1 - y)];
        std::copy(row, row + size_t(p.width) * 3, p.bgr.begin() + size_t(y) * p.width * 3);
    }
    return p;
}

bool HaveFfmpeg() { return std::system("ffmpeg -version >/dev/null 2>&1") == 0; }

}  // namespace

// At a size where every camera's cell is 640 pixels wide, a cell's pixels are the
// camera's first key picture exactly: columns one to one, rows the nearest.
TEST(Thumbnail, CellsHoldEachCamerasFirstKeyPicture) {
    if (!HaveFfmpeg()) GTEST_SKIP() << "ffmpeg is not installed";
    struct Case {
        int channels;
        int size;
        int cells;  // 1: the whole picture is the one camera
    };
    // Two cameras still get a grid of four cells, which leaves two of them dark.
    for (const Case& c : {Case{1, 640, 1}, Case{2, 1280, 4}, Case{4, 1280, 4}}) {
        SCOPED_TRACE("channels " + std::to_string(c.channels));
        TempDir dir;
        const std::string rec = dir.File("rec.tvf");
        ASSERT_EQ(RunCli({"synth", rec, "--seconds", "3", "--channels", std::to_string(c.channels), "--audio"})
                      .exitCode, 0);
        // The first pictures the player shows are every camera's key picture.
        ASSERT_EQ(RunCli({"decode", rec, "--max", std::to_string(c.channels), "--out", dir.File("keys"),
                          "--hash", "none"}).exitCode, 0);
        const std::string png = dir.File("thumb.png");
        const auto r = RunCli({"thumbnail", rec, png, "--size", std::to_string(c.size)});
        ASSERT_EQ(r.exitCode, 0) << r.err;
        // The thumbnail is always 4:3, so 640 gives 480 rows and 1280 gives 960.
        const int width = c.size, height = c.size * 3 / 4;
        std::string channels = "[0";
        for (int i = 1; i < c.channels; ++i) channels += "," + std::to_string(i);
        EXPECT_EQ(r.out, "{\"out\":\"" + png + "\",\"width\":" + std::to_string(width) + ",\"height\":" +
                             std::to_string(height) + ",\"channels\":" + channels + "]}\n");
        Picture thumb;
        ASSERT_TRUE(DecodePng(png, width, height, thumb));
        const int cellWidth = c.cells == 1 ? width : width / 2, cellHeight = c.cells == 1 ? height : height / 2;
        for (int cell = 0; cell < c.cells; ++cell) {
            // Cells run left to right, then down: in a 1280 by 960 thumbnail, cell 3 starts at x
            // 640, y 480.
            const int x0 = cell % 2 * cellWidth, y0 = cell / 2 * cellHeight;
            char name[32];
            // decode names its files by picture index and channel. The first pictures come in
            // channel order, so both numbers equal the cell, as in 000001-ch01.bmp.
            std::snprintf(name, sizeof name, "/%06d-ch%02d.bmp", cell, cell);
            const Picture key = cell < c.channels ? ReadBmp(dir.File("keys") + name) : Picture{};
            if (cell < c.channels) {
                // Also stops the test when the BMP could not be read, before At() would index an
                // empty picture.
                ASSERT_EQ(key.width, 640);
            }
            // Differing pixels are counted and reported once, since a check per pixel could print
            // 307200 failures for a single cell.
            int wrong = 0;
            for (int y = 0; y < cellHeight; ++y) {
                for (int x = 0; x < cellWidth; ++x) {
                    const unsigned char* got = thumb.At(x0 + x, y0 + y);
                    // A camera that is not there is a dark cell.
                    const unsigned char dark[3] = {24, 24, 24};
                    // Integer division picks the source row and stays inside the picture: with 272
                    // source rows and 480 cell rows, y 479 gives row 271.
                    const unsigned char* want = cell < c.channels ? key.At(x, y * key.height / cellHeight) : dark;
                    wrong += got[0] != want[0] || got[1] != want[1] || got[2] != want[2];
                }
            }
            EXPECT_EQ(wrong, 0) << "cell " << cell;
        }
    }
}

// Only the first 256 KiB are read: the first key picture just inside them makes a
// thumbnail, one just past them does not.
TEST(Thumbnail, ReadsOnlyTheStartOfTheRecording) {
    TempDir dir;
    const std::string rec = dir.File("rec.tvf");
    ASSERT_EQ(RunCli({"synth", rec, "--seconds", "2", "--channels", "1"}).exitCode, 0);
    const std::vector<unsigned char> stream = ReadFileBytes(rec);
    struct Case {
        int emptyBlocks;  // before the recording: blocks without a frame in them
        int exitCode;
    };
    // 60 blocks are 245760 bytes, which leaves 16384 bytes of the recording within the 262144 that
    // are read; 64 blocks fill them completely.
    for (const Case& c : {Case{60, 0}, Case{64, 1}}) {
        SCOPED_TRACE("empty blocks " + std::to_string(c.emptyBlocks));
        const std::string padded = dir.File("padded" + std::to_string(c.emptyBlocks) + ".tvf");
        // The temporary stream closes at the end of the statement, so the file is complete before
        // the tool opens it.
        std::ofstream(padded, std::ios::binary)
            .write(std::string(size_t(c.emptyBlocks) * 4096, '\0').data(), std::streamsize(c.emptyBlocks) * 4096)
            .write(reinterpret_cast<const char*>(stream.data()), std::streamsize(stream.size()));
        // The first case leaves t.png behind, so without --force the second would be refused for
        // that reason and not for its input.
        const auto r = RunCli({"thumbnail", padded, dir.File("t.png"), "--force"});
        EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
        if (c.exitCode != 0) {
            EXPECT_NE(r.err.find("not a recording (no frames found)"), std::string::npos) << r.err;
        }
    }
}

TEST(Thumbnail, RefusesWhatItShouldNotDo) {
    TempDir dir;
    const std::string rec = dir.File("rec.tvf");
    ASSERT_EQ(RunCli({"synth", rec, "--seconds", "1", "--channels", "1"}).exitCode, 0);
    const std::string png = dir.File("t.png");
    // Not a picture at all, so that any write to the output shows up as changed text.
    std::ofstream(png) << "kept";
    struct Case {
        std::vector<std::string> args;
        int exitCode;
        std::string message;
    };
    // Refusals about the files themselves exit with 1, wrong command lines with 2. Sizes 15 and
    // 2049 lie just outside the allowed range on either side.
    const std::vector<Case> cases = {
        {{rec, png}, 1, "already exists (--force replaces it)"},
        {{rec, rec, "--force"}, 1, ""},  // the input is never written
        {{rec}, 2, "expected INPUT and OUTPUT"},
        {{rec, png, "--size", "15"}, 2, "--size must be 16-2048"},
        {{rec, png, "--size", "2049"}, 2, "--size must be 16-2048"},
        {{rec, png, "--codec", "7"}, 2, "--codec must be 0-6"},
    };
    // Taken before the refused runs, as one of them names the recording itself as its output.
    const std::vector<unsigned char> recBytes = ReadFileBytes(rec);
    for (const Case& c : cases) {
        std::vector<std::string> args = {"thumbnail"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const auto r = RunCli(args);
        EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        const std::vector<unsigned char> kept = ReadFileBytes(png);
        EXPECT_EQ(std::string(kept.begin(), kept.end()), "kept");
        EXPECT_EQ(ReadFileBytes(rec), recBytes);
    }
    // The same output file is replaced once --force is given.
    const auto r = RunCli({"thumbnail", rec, png, "--force", "--size", "64"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const std::vector<unsigned char> written = ReadFileBytes(png);
    // Guards the reads below. A PNG begins with an 8-byte signature whose bytes 1 to 3 are the
    // letters PNG.
    ASSERT_GE(written.size(), 8u);
    EXPECT_EQ(std::string(written.begin() + 1, written.begin() + 4), "PNG");
}
