// quillo decode: the player's presentation path and its JSON lines.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <random>
#include <cctype>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "codec/DemoScene.h"
#include "codec/VideoDecoder.h"
#include "codec/VideoEncoder.h"
#include "common/testutil.h"
#include "platform/Md5.h"
#include "stream/StreamBlock.h"
#include "stream/StreamBuilder.h"

using namespace quillo;
using quillo::test::ReadFileBytes;
using quillo::test::RunCli;
using quillo::test::TempDir;

namespace {

struct Line {
    int channel, width, height, key, quantiser;
    std::string time, md5;  // time "null" when absent
};

bool IsTimeText(const std::string& t) {
    static const char kPattern[] = "dddd-dd-dd dd:dd:dd";
    if (t.size() != sizeof kPattern - 1) return false;
    for (size_t i = 0; i < t.size(); ++i) {
        if (kPattern[i] == 'd' ? !std::isdigit(static_cast<unsigned char>(t[i])) : t[i] != kPattern[i]) return false;
    }
    return true;
}

// Parses the output, failing the test on any line that breaks the format: each
// line must read back exactly as the fields it holds would be printed.
std::vector<Line> ParseLines(const std::string& out) {
    std::vector<Line> lines;
    std::istringstream in(out);
    std::string text;
    while (std::getline(in, text)) {
        Line l{};
        char time[32] = {}, md5[40] = {};
        int used = 0;
        const bool quoted = std::sscanf(text.c_str(),
                                        "{\"channel\":%d,\"width\":%d,\"height\":%d,\"key\":%d,\"quantiser\":%d,"
                                        "\"time\":\"%19[-0-9 :]\",\"md5\":\"%32[0-9a-f]\"}%n",
                                        &l.channel, &l.width, &l.height, &l.key, &l.quantiser, time, md5,
                                        &used) == 7;
        const bool null = !quoted && std::sscanf(text.c_str(),
                                                 "{\"channel\":%d,\"width\":%d,\"height\":%d,\"key\":%d,"
                                                 "\"quantiser\":%d,\"time\":null,\"md5\":\"%32[0-9a-f]\"}%n",
                                                 &l.channel, &l.width, &l.height, &l.key, &l.quantiser, md5,
                                                 &used) == 6;
        l.time = quoted ? time : "null";
        l.md5 = md5;
        char again[256];
        std::snprintf(again, sizeof again,
                      "{\"channel\":%d,\"width\":%d,\"height\":%d,\"key\":%d,\"quantiser\":%d,\"time\":%s%s%s,"
                      "\"md5\":\"%s\"}",
                      l.channel, l.width, l.height, l.key, l.quantiser, quoted ? "\"" : "", l.time.c_str(),
                      quoted ? "\"" : "", md5);
        if (!(quoted || null) || used != static_cast<int>(text.size()) || text != again || l.md5.size() != 32 ||
            (l.key != 0 && l.key != 1) || (quoted && !IsTimeText(l.time))) {
            ADD_FAILURE() << "malformed line: " << text;
            continue;
        }
        lines.push_back(l);
    }
    return lines;
}

// Frames of a test stream, each kept so that the test can decode them itself.
class Fixture {
public:
    explicit Fixture(int codec = kCodecZKB, int height = 272)
        : codec_(codec), height_(height), scene_(640, height, 5), half_(320, height, 5),
          builder_(codec == kCodecZKB) {
        builder_.SetBlockFields(SystemTimeToBlockTime(SystemTime{2010, 9, 0, 29, 17, 0, 0, 0}));
    }

    // A picture of channel's scene at ms; an update picture codes what differs
    // from the same channel's scene at previousMs.
    std::vector<uint8_t> Picture(int channel, uint64_t ms, bool key, uint64_t previousMs = 0) {
        std::vector<uint8_t> yuv(scene_.PictureBytes()), previous(scene_.PictureBytes());
        scene_.Draw(channel, ms, "17:00:00", yuv.data());
        scene_.Draw(channel, previousMs, "17:00:00", previous.data());
        PictureParams p;
        p.codecType = codec_;
        p.channel = channel;
        p.key = key;
        p.previousYuv = key ? nullptr : previous.data();
        return Encode(p, yuv.data());
    }

    std::vector<uint8_t> TwoChannel(int left, int right, bool hideFirst, bool hideSecond) {
        std::vector<uint8_t> l(half_.PictureBytes()), r(half_.PictureBytes()), yuv(scene_.PictureBytes());
        half_.Draw(left, 0, "17:00:00", l.data());
        half_.Draw(right, 0, "17:00:00", r.data());
        VideoEncoder::ComposeTwoChannel(l.data(), r.data(), height_, yuv.data());
        PictureParams p;
        p.codecType = codec_;
        p.channel = left;
        p.twoChannel = true;
        p.secondChannel = right;
        p.hideFirst = hideFirst;
        p.hideSecond = hideSecond;
        return Encode(p, yuv.data());
    }

    void Add(const std::vector<uint8_t>& frame) {
        builder_.Append(frame);
        frames_.push_back(frame);
    }
    StreamBuilder& Builder() { return builder_; }
    const std::vector<std::vector<uint8_t>>& Frames() const { return frames_; }

    std::string Write(const TempDir& dir, const std::string& name) {
        builder_.AddFrame(kKindUpdatePicture, nullptr, 0);  // ends the last picture
        builder_.Finish(0);
        const std::string path = dir.File(name);
        EXPECT_TRUE(WriteWholeFile(path, builder_.Data()));
        return path;
    }

private:
    std::vector<uint8_t> Encode(const PictureParams& p, const uint8_t* yuv) {
        std::vector<uint8_t> out(VideoEncoder::kMaxFrameBytes);
        const int n = encoder_.Encode(p, yuv, 640, height_, out.data(), out.size());
        EXPECT_GT(n, 0);
        out.resize(static_cast<size_t>(std::max(n, 0)));
        return out;
    }

    int codec_;
    int height_;
    DemoScene scene_;
    DemoScene half_;
    VideoEncoder encoder_;
    StreamBuilder builder_;
    std::vector<std::vector<uint8_t>> frames_;
};

// Decodes frames (by index) one after another into one buffer that starts
// zeroed, as the player does, and returns the MD5 after each.
class SharedPicture {
public:
    explicit SharedPicture(int codec) : picture_(414720, 0) { decoder_.Reset(codec); }
    int Decode(const std::vector<uint8_t>& frame) {
        if (!decoder_.ParseHeader(frame.data(), frame.size())) return 0;
        return decoder_.DecodePicture(frame.data(), frame.size(), picture_.data(), picture_.size());
    }
    std::string Md5() const { return Md5Hex(picture_.data(), decoder_.PictureBytes()); }
    // MD5 of the left or right half as the player copies it out.
    std::string HalfMd5(bool right) const {
        const int w = static_cast<int>(decoder_.Width()), h = static_cast<int>(decoder_.Height());
        std::vector<uint8_t> half;
        const uint8_t* p = picture_.data();
        const int rows[3] = {h, h / 2, h / 2}, widths[3] = {w, w / 2, w / 2};
        for (int plane = 0; plane < 3; ++plane) {
            for (int r = 0; r < rows[plane]; ++r, p += widths[plane]) {
                const uint8_t* from = p + (right ? widths[plane] / 2 : 0);
                half.insert(half.end(), from, from + widths[plane] / 2);
            }
        }
        return Md5Hex(half.data(), half.size());
    }

private:
    VideoDecoder decoder_;
    std::vector<uint8_t> picture_;
};

}  // namespace

// Update pictures wait for their channel's key picture; every picture is
// decoded into one shared buffer, so the skipped macroblocks of an update
// picture show whatever was decoded before it.
TEST(Decode, KeyWaitAndSharedPicture) {
    TempDir dir;
    Fixture f;
    f.Add(f.Picture(0, 500, false));       // 0: channel 0 has not had a key picture
    f.Add(f.Picture(1, 0, true));          // 1
    f.Add(f.Picture(0, 0, true));          // 2
    f.Add(f.Picture(0, 400, false, 0));    // 3: codes the object's old and new place
    f.Add(f.Picture(1, 400, false, 0));    // 4
    f.Add(f.Picture(2, 400, false, 0));    // 5: channel 2 never gets a key picture
    const std::string path = f.Write(dir, "keywait.tvf");

    const auto r = RunCli({"decode", path});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const auto lines = ParseLines(r.out);
    ASSERT_EQ(lines.size(), 4u) << r.out;
    SharedPicture expected(kCodecZKB);
    const int shownFrames[] = {1, 2, 3, 4};
    const int channels[] = {1, 0, 0, 1};
    const int keys[] = {1, 1, 0, 0};
    for (size_t i = 0; i < lines.size(); ++i) {
        ASSERT_EQ(expected.Decode(f.Frames()[shownFrames[i]]), 1);
        EXPECT_EQ(lines[i].channel, channels[i]) << i;
        EXPECT_EQ(lines[i].key, keys[i]) << i;
        EXPECT_EQ(lines[i].width, 640);
        EXPECT_EQ(lines[i].height, 272);
        EXPECT_EQ(lines[i].quantiser, 4);
        EXPECT_EQ(lines[i].time, "2010-09-29 17:00:00");
        EXPECT_EQ(lines[i].md5, expected.Md5()) << i;
    }

    // --raw shows all six, the first decoded onto the zeroed buffer.
    const auto raw = RunCli({"decode", path, "--raw"});
    ASSERT_EQ(raw.exitCode, 0) << raw.err;
    const auto rawLines = ParseLines(raw.out);
    ASSERT_EQ(rawLines.size(), 6u);
    SharedPicture all(kCodecZKB);
    for (size_t i = 0; i < rawLines.size(); ++i) {
        ASSERT_EQ(all.Decode(f.Frames()[i]), 1);
        EXPECT_EQ(rawLines[i].md5, all.Md5()) << i;
    }
    EXPECT_EQ(rawLines[0].channel, 0);
    EXPECT_EQ(rawLines[5].channel, 2);

    // Channel 1's update picture shows channel 0 where it codes nothing.
    SharedPicture ownOnly(kCodecZKB);
    ASSERT_EQ(ownOnly.Decode(f.Frames()[1]), 1);
    ASSERT_EQ(ownOnly.Decode(f.Frames()[4]), 1);
    EXPECT_NE(ownOnly.Md5(), lines[3].md5);

    const auto limited = RunCli({"decode", path, "--max", "3"});
    EXPECT_EQ(ParseLines(limited.out).size(), 3u);
    EXPECT_EQ(RunCli({"decode", path, "--max", "0"}).out, "");
}

// A two-channel picture is shown as its halves, each 320 wide with its own
// channel; a hidden half is not shown, and a picture with both hidden not at all.
TEST(Decode, TwoChannelSplit) {
    TempDir dir;
    Fixture f(kCodecZKE3, 224);
    f.Add(f.TwoChannel(3, 7, false, false));
    f.Add(f.TwoChannel(3, 7, true, false));
    f.Add(f.TwoChannel(3, 7, true, true));
    f.Add(f.TwoChannel(4, 5, false, true));
    const std::string path = f.Write(dir, "two.tvf");
    const std::string out = dir.File("bmp");
    const auto r = RunCli({"decode", path, "--codec", "5", "--out", out});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const auto lines = ParseLines(r.out);
    ASSERT_EQ(lines.size(), 4u) << r.out;

    SharedPicture expected(kCodecZKE3);
    struct Shown {
        int frame, channel;
        bool right;
    };
    const Shown shown[] = {{0, 3, false}, {0, 7, true}, {1, 7, true}, {3, 4, false}};
    int decoded = -1;
    for (size_t i = 0; i < lines.size(); ++i) {
        while (decoded < shown[i].frame) ASSERT_EQ(expected.Decode(f.Frames()[++decoded]), 1);
        EXPECT_EQ(lines[i].channel, shown[i].channel) << i;
        EXPECT_EQ(lines[i].width, 320);
        EXPECT_EQ(lines[i].height, 224);
        EXPECT_EQ(lines[i].md5, expected.HalfMd5(shown[i].right)) << i;
    }

    // One BMP per line, named by index and channel.
    const char* names[] = {"000000-ch03.bmp", "000001-ch07.bmp", "000002-ch07.bmp", "000003-ch04.bmp"};
    for (const char* name : names) {
        const auto bmp = ReadFileBytes(out + "/" + name);
        ASSERT_EQ(bmp.size(), 54u + 320 * 224 * 3) << name;
        EXPECT_EQ(bmp[0], 'B');
        EXPECT_EQ(bmp[18] | bmp[19] << 8, 320);
        EXPECT_EQ(bmp[22] | bmp[23] << 8, 224);
    }
}

TEST(Decode, FrameTime) {
    TempDir dir;
    Fixture f;
    f.Builder().SetBlockFields(0x80000000u);  // not a valid time
    f.Add(f.Picture(0, 0, true));
    const auto lines = ParseLines(RunCli({"decode", f.Write(dir, "t.tvf")}).out);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].time, "null");

    Fixture g;
    g.Builder().SetBlockFields(0);
    g.Add(g.Picture(0, 0, true));
    const auto epoch = ParseLines(RunCli({"decode", g.Write(dir, "e.tvf")}).out);
    ASSERT_EQ(epoch.size(), 1u);
    EXPECT_EQ(epoch[0].time, "1970-01-01 08:00:00");
}

// On a demo recording: one line per picture, all channels, the same output
// every time.
TEST(Decode, SynthRecording) {
    TempDir dir;
    const std::string path = dir.File("demo.tvf");
    ASSERT_EQ(RunCli({"synth", path, "--seconds", "2", "--channels", "4", "--audio"}).exitCode, 0);
    const auto first = RunCli({"decode", path});
    ASSERT_EQ(first.exitCode, 0) << first.err;
    const auto lines = ParseLines(first.out);
    EXPECT_EQ(lines.size(), 160u);  // 80 pictures a second
    for (size_t i = 0; i < lines.size(); ++i) EXPECT_EQ(lines[i].channel, static_cast<int>(i % 4));
    EXPECT_EQ(lines[0].key, 1);
    EXPECT_EQ(lines[0].time, "2010-09-29 17:00:00");
    EXPECT_EQ(lines.back().time, "2010-09-29 17:00:01");
    EXPECT_EQ(RunCli({"decode", path}).out, first.out);
    EXPECT_EQ(RunCli({"decode", path, "--raw"}).out, first.out);  // every channel starts with a key picture

    // Joined half a second in, each channel's update pictures wait for its next key picture.
    const auto bytes = ReadFileBytes(path);
    const size_t skip = 40 * kBlockSize;
    ASSERT_GT(bytes.size(), skip);
    const std::string late = dir.File("late.tvf");
    ASSERT_TRUE(WriteWholeFile(late, std::vector<uint8_t>(bytes.begin() + skip, bytes.end())));
    const auto waited = ParseLines(RunCli({"decode", late}).out);
    const auto raw = ParseLines(RunCli({"decode", late, "--raw"}).out);
    ASSERT_FALSE(waited.empty());
    EXPECT_LT(waited.size(), raw.size());
    EXPECT_EQ(raw[0].key, 0);
    bool seen[16] = {};
    for (const Line& line : waited) {
        if (!seen[line.channel]) {
            EXPECT_EQ(line.key, 1) << "first picture of channel " << line.channel;
        }
        seen[line.channel] = true;
    }
}

// Damaged input never crashes the tool: pictures the decoder rejects or fails
// on are not shown, and what a failed picture decoded stays in the buffer.
TEST(Decode, DamagedPictures) {
    TempDir dir;
    Fixture f;
    const auto key = f.Picture(0, 0, true);
    auto cut = f.Picture(0, 200, true);
    auto broken = f.Picture(0, 300, true);
    const auto update = f.Picture(0, 400, false, 300);

    // Cut a key picture after its eighth slice: it has too few slices.
    VideoDecoder probe;
    probe.Reset(kCodecZKB);
    ASSERT_TRUE(probe.ParseHeader(cut.data(), cut.size()));
    cut.resize(probe.SliceOffset(8));
    // Zero bits in the middle of the tenth slice: a coding error.
    ASSERT_TRUE(probe.ParseHeader(broken.data(), broken.size()));
    const size_t at = probe.SliceOffset(9) + 8;
    for (size_t i = at; i < at + 4; ++i) broken[i] = 0;
    if (broken[at + 4] == 1) broken[at + 4] = 2;  // keep it free of a new start code
    ASSERT_TRUE(probe.ParseHeader(broken.data(), broken.size()));
    std::vector<uint8_t> scratch(414720);
    ASSERT_EQ(probe.DecodePicture(broken.data(), broken.size(), scratch.data(), scratch.size()), 0);

    f.Add(key);
    f.Add(cut);
    f.Add(broken);
    f.Add(update);
    const auto r = RunCli({"decode", f.Write(dir, "damaged.tvf")});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const auto lines = ParseLines(r.out);
    ASSERT_EQ(lines.size(), 2u) << r.out;
    SharedPicture expected(kCodecZKB);
    expected.Decode(key);
    EXPECT_EQ(lines[0].md5, expected.Md5());
    expected.Decode(cut);
    EXPECT_EQ(expected.Decode(broken), 0);
    expected.Decode(update);
    EXPECT_EQ(lines[1].md5, expected.Md5());
    EXPECT_EQ(lines[1].key, 0);
}

TEST(Decode, CorruptStreams) {
    TempDir dir;
    const std::string path = dir.File("demo.tvf");
    ASSERT_EQ(RunCli({"synth", path, "--seconds", "2", "--channels", "2", "--audio"}).exitCode, 0);
    const auto clean = ReadFileBytes(path);
    std::mt19937 rng(11);

    std::vector<std::vector<uint8_t>> variants;
    auto flipped = clean;  // scattered byte errors
    for (size_t i = 8; i < flipped.size(); i += 1 + rng() % 200) flipped[i] ^= static_cast<uint8_t>(1 + rng() % 255);
    variants.push_back(flipped);
    variants.emplace_back(clean.begin(), clean.begin() + static_cast<long>(clean.size() / 2 + 1234));  // truncated
    std::vector<uint8_t> noise(65536);
    for (auto& b : noise) b = static_cast<uint8_t>(rng());
    variants.push_back(noise);
    auto codes = clean;  // start codes sprinkled through the pictures
    for (size_t i = 4096 + 100; i + 4 < codes.size(); i += 997) {
        codes[i] = 0;
        codes[i + 1] = 0;
        codes[i + 2] = 1;
        codes[i + 3] = static_cast<uint8_t>(rng() % 0x100);
    }
    variants.push_back(codes);

    for (size_t v = 0; v < variants.size(); ++v) {
        const std::string name = dir.File("bad" + std::to_string(v) + ".tvf");
        ASSERT_TRUE(WriteWholeFile(name, variants[v]));
        for (const bool raw : {false, true}) {
            std::vector<std::string> args = {"decode", name};
            if (raw) args.push_back("--raw");
            const auto r = RunCli(args);
            // Pure noise holds no frame at all: that is not a recording, said in one line.
            const bool noFrames = v == 2;
            EXPECT_EQ(r.exitCode, noFrames ? 1 : 0) << "variant " << v << ": " << r.err;
            if (noFrames) {
                EXPECT_NE(r.err.find("not a recording"), std::string::npos) << r.err;
            }
            for (const Line& line : ParseLines(r.out)) {
                EXPECT_TRUE(line.width == 640 || line.width == 320);
                EXPECT_TRUE(line.height == 224 || line.height == 272);
            }
        }
    }
}

TEST(Decode, Failures) {
    TempDir dir;
    const auto missing = RunCli({"decode", dir.File("none.tvf")});
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_NE(missing.err.find("none.tvf"), std::string::npos);
    EXPECT_EQ(missing.err.find('\n'), missing.err.size() - 1) << "one line: " << missing.err;
    ASSERT_TRUE(WriteWholeFile(dir.File("empty.tvf"), {}));
    EXPECT_EQ(RunCli({"decode", dir.File("empty.tvf")}).exitCode, 1);
    EXPECT_EQ(RunCli({"decode", dir.Path()}).exitCode, 1);

    EXPECT_EQ(RunCli({"decode"}).exitCode, 2);
    const std::string any = dir.File("x.tvf");
    ASSERT_TRUE(WriteWholeFile(any, std::vector<uint8_t>(4096, 0)));
    EXPECT_EQ(RunCli({"decode", any, "--codec", "7"}).exitCode, 2);
    EXPECT_EQ(RunCli({"decode", any, "--max", "-1"}).exitCode, 2);
    EXPECT_EQ(RunCli({"decode", any, "--frobnicate"}).exitCode, 2);
    EXPECT_EQ(RunCli({"decode", any, "--out", dir.File("no/such/dir")}).exitCode, 1);
}

namespace {

// The digest field of a listing line: its key, its value, and the line without it.
bool CutDigest(const std::string& line, const std::string& key, std::string& value, std::string& rest) {
    const std::string field = ",\"" + key + "\":\"";
    const size_t at = line.find(field);
    if (at == std::string::npos) return false;
    const size_t end = line.find('"', at + field.size());
    if (end == std::string::npos) return false;
    value = line.substr(at + field.size(), end - at - field.size());
    rest = line.substr(0, at) + line.substr(end + 1);
    return true;
}

}  // namespace

// --hash changes only the digest field of each line: md5 by default, sha256 in
// its place, or none; the lines, their order and their other fields stay, and
// equal pictures (frames) have equal digests whichever the kind.
TEST(HashOption, FramesAndDecodeListTheSameLinesWithEachDigest) {
    TempDir dir;
    const std::string rec = dir.File("h.tvf");
    ASSERT_EQ(RunCli({"synth", rec, "--seconds", "3", "--channels", "4", "--audio"}).exitCode, 0);
    for (const char* command : {"frames", "decode"}) {
        SCOPED_TRACE(command);
        const quillo::test::CliResult md5 = RunCli({command, rec});
        const quillo::test::CliResult sha = RunCli({command, rec, "--hash", "sha256"});
        const quillo::test::CliResult none = RunCli({command, rec, "--hash", "none"});
        ASSERT_EQ(md5.exitCode, 0);
        ASSERT_EQ(sha.exitCode, 0);
        ASSERT_EQ(none.exitCode, 0);
        EXPECT_EQ(RunCli({command, rec, "--hash"}).exitCode, 2);
        EXPECT_EQ(RunCli({command, rec, "--hash", "crc"}).exitCode, 2);
        const auto a = test::Lines(md5.out), b = test::Lines(sha.out), c = test::Lines(none.out);
        ASSERT_GT(a.size(), 50u);
        ASSERT_EQ(a.size(), b.size());
        ASSERT_EQ(a.size(), c.size());
        std::map<std::string, std::string> shaOfMd5;
        for (size_t i = 0; i < a.size(); ++i) {
            std::string m, s, restM, restS;
            ASSERT_TRUE(CutDigest(a[i], "md5", m, restM)) << a[i];
            ASSERT_TRUE(CutDigest(b[i], "sha256", s, restS)) << b[i];
            EXPECT_EQ(m.size(), 32u);
            EXPECT_EQ(s.size(), 64u);
            EXPECT_EQ(restM, restS);
            EXPECT_EQ(restM, c[i]);
            auto [it, fresh] = shaOfMd5.emplace(m, s);
            EXPECT_TRUE(fresh || it->second == s) << i;
        }
    }
}
