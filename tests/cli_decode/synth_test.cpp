// quillo synth: determinism and what the recording holds.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "codec/DemoScene.h"
#include "codec/VideoDecoder.h"
#include "common/testutil.h"
#include "stream/FrameSource.h"
#include "stream/StreamBlock.h"

using namespace quillo;
using quillo::test::ReadFileBytes;
using quillo::test::RunCli;
using quillo::test::TempDir;

namespace {

std::string Synth(const TempDir& dir, const std::string& name, std::vector<std::string> options) {
    const std::string path = dir.File(name);
    std::vector<std::string> args = {"synth", path};
    args.insert(args.end(), options.begin(), options.end());
    const auto r = RunCli(args);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    return path;
}

}  // namespace

TEST(Synth, SameOptionsGiveTheSameBytes) {
    TempDir dir;
    const auto a = ReadFileBytes(Synth(dir, "a.tvf", {"--seconds", "3", "--channels", "2", "--audio"}));
    const auto b = ReadFileBytes(Synth(dir, "b.tvf", {"--seconds", "3", "--channels", "2", "--audio"}));
    const auto c = ReadFileBytes(Synth(dir, "c.tvf", {"--seconds", "3", "--channels", "2", "--audio", "--seed", "9"}));
    ASSERT_FALSE(a.empty());
    EXPECT_EQ(a.size() % kBlockSize, 0u);
    EXPECT_EQ(a, b);
    EXPECT_NE(a, c);
}

TEST(Synth, RejectsBadOptions) {
    TempDir dir;
    const std::vector<std::vector<std::string>> cases = {
        {"synth"},
        {"synth", dir.File("x.tvf"), "--height", "240"},
        {"synth", dir.File("x.tvf"), "--channels", "17"},
        {"synth", dir.File("x.tvf"), "--seconds", "0"},
        {"synth", dir.File("x.tvf"), "--codec", "2", "--channels", "2"},  // type 2 carries no channel number
        {"synth", dir.File("x.tvf"), "--quantiser", "15"},
    };
    for (const auto& args : cases) EXPECT_EQ(RunCli(args).exitCode, 2) << args.back();
    const auto r = RunCli({"synth", dir.File("missing/x.tvf")});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("missing/x.tvf"), std::string::npos) << r.err;
}

// Reads the whole recording: key pictures per channel at most 2 s apart, block
// times that follow the pictures, audio on channels 0 and 1 with a tick each
// second, and every decoded picture (one shared buffer, as the player decodes)
// close to the scene that was drawn.
TEST(Synth, RecordingContent) {
    TempDir dir;
    const uint32_t seed = 3;
    const std::string path =
        Synth(dir, "demo.tvf", {"--seconds", "5", "--channels", "4", "--audio", "--seed", std::to_string(seed)});
    FrameSource source;
    ASSERT_TRUE(source.Open(path, false));
    source.SetFormat(kCodecZKB);
    std::vector<uint8_t> frame(FrameSource::kBufferSize);
    VideoDecoder decoder;
    decoder.Reset(kCodecZKB);
    std::vector<uint8_t> shown(640 * 272 * 3 / 2, 0), drawn(shown.size());
    DemoScene scene(640, 272, seed);

    int pictures = 0, keys = 0;
    size_t keyBytes = 0, updateBytes = 0;
    std::map<int, int> lastKeyPicture;  // per channel, index of its last key picture
    std::map<int, int> audioFrames;
    uint32_t startTime = 0;
    int loudSamples = 0, audioSamples = 0;
    for (;;) {
        const size_t n = source.ReadNext(frame.data());
        if (n == 0) break;
        SystemTime t;
        ASSERT_TRUE(source.GetTime(t));
        if (pictures == 0 && audioFrames.empty()) {
            startTime = SystemTimeToBlockTime(t);
        }
        EXPECT_EQ(source.GetBlockWord(), 0x0101);  // samples offset by 128, as the player expects
        if (source.IsAudio()) {
            ++audioFrames[source.GetChannel()];
            for (size_t i = 0; i < n; ++i) {
                const int sample = static_cast<int8_t>(frame[i]);  // stored offset by 128
                loudSamples += std::abs(sample) > 100;
                ++audioSamples;
            }
            continue;
        }
        ASSERT_TRUE(decoder.ParseHeader(frame.data(), n)) << "picture " << pictures;
        const int channel = decoder.Channel();
        EXPECT_EQ(channel, pictures % 4);
        if (decoder.IsKey()) {
            ++keys;
            keyBytes += n;
            if (lastKeyPicture.count(channel)) {
                // 4 channels share 80 pictures a second: 2 s are 160 pictures.
                EXPECT_LE(pictures - lastKeyPicture[channel], 160) << "channel " << channel;
            }
            lastKeyPicture[channel] = pictures;
        } else {
            ASSERT_TRUE(lastKeyPicture.count(channel)) << "update picture before the channel's key picture";
            updateBytes += n;
        }
        ASSERT_TRUE(decoder.DecodePicture(frame.data(), n, shown.data(), shown.size()));

        // The picture's time: 80 pictures a second (spacing 0, 12.5 ms each).
        EXPECT_EQ(source.GetPictureSpacing(), 0);
        const uint64_t elapsedUs = static_cast<uint64_t>(pictures) * 12500;
        SystemTime clockTime;
        ASSERT_TRUE(BlockTimeToSystemTime(startTime + static_cast<uint32_t>(elapsedUs / 1000000), clockTime));
        // Block times follow the pictures to within a second: a frame may begin
        // in a block started before its time and end in one of the next picture.
        const int64_t frameTime = SystemTimeToBlockTime(t);
        const int64_t pictureTime = SystemTimeToBlockTime(clockTime);
        EXPECT_LE(std::abs(frameTime - pictureTime), 1) << FormatTime(t) << " picture " << pictures;
        char clock[32];
        std::snprintf(clock, sizeof clock, "%02u:%02u:%02u", clockTime.hour, clockTime.minute, clockTime.second);
        scene.Draw(channel, elapsedUs / 1000, clock, drawn.data());

        // Lossy coding leaves small differences; a macroblock left over from
        // another channel leaves large ones.
        double worst = 0;
        for (int mb = 0; mb < 40 * 17; ++mb) {
            const int x0 = (mb % 40) * 16, y0 = (mb / 40) * 16;
            int sum = 0;
            for (int y = y0; y < y0 + 16; ++y)
                for (int x = x0; x < x0 + 16; ++x) sum += std::abs(shown[y * 640 + x] - drawn[y * 640 + x]);
            worst = std::max(worst, sum / 256.0);
        }
        ASSERT_LT(worst, 12.0) << "picture " << pictures << " channel " << channel;
        ++pictures;
    }
    EXPECT_EQ(pictures, 400);  // 5 s at 80 pictures a second
    EXPECT_EQ(lastKeyPicture.size(), 4u);
    EXPECT_GE(keys, 4 * 3);
    // Update pictures code only what changed.
    EXPECT_LT(updateBytes / (pictures - keys) * 4, keyBytes / keys);
    // 20 frames a second on each audio channel, 800 samples each, ticks at 5 whole seconds.
    EXPECT_EQ(audioFrames[0], 100);
    EXPECT_EQ(audioFrames[1], 100);
    EXPECT_EQ(audioFrames.size(), 2u);
    EXPECT_EQ(audioSamples, 200 * 800);
    EXPECT_EQ(loudSamples, 2 * 5 * 320);
}

TEST(Synth, HeightCodecAndTwoChannelPictures) {
    TempDir dir;
    const std::string path = Synth(dir, "c5.tvf", {"--seconds", "1", "--channels", "3", "--height", "224", "--codec", "5"});
    FrameSource source;
    ASSERT_TRUE(source.Open(path, false));
    source.SetFormat(kCodecZKE3);
    std::vector<uint8_t> frame(FrameSource::kBufferSize);
    VideoDecoder decoder;
    decoder.Reset(kCodecZKE3);
    int pictures = 0;
    while (const size_t n = source.ReadNext(frame.data())) {
        ASSERT_FALSE(source.IsAudio());
        ASSERT_TRUE(decoder.ParseHeader(frame.data(), n));
        EXPECT_EQ(decoder.Height(), 224u);
        EXPECT_TRUE(decoder.IsTwoChannel());
        // Channels 0+1 and 2+3, the missing fourth hidden.
        const int pair = pictures % 2;
        EXPECT_EQ(decoder.Channel(), 2 * pair);
        EXPECT_EQ(decoder.SecondChannel(), 2 * pair + 1);
        EXPECT_EQ(decoder.HideFirst(), 0);
        EXPECT_EQ(decoder.HideSecond(), pair == 1 ? 1 : 0);
        ++pictures;
    }
    EXPECT_GT(pictures, 40);
}

TEST(Synth, EveryChannelSelectionSeesTheSamePictures) {
    // The player decodes all channels into one buffer, an export only the
    // channels chosen: an update picture must not lean on another channel's
    // blocks, or a channel exported alone shows pieces of the others.
    TempDir dir;
    const std::string path = Synth(dir, "sel.tvf", {"--seconds", "3", "--channels", "3"});
    auto decode = [&path](unsigned selection) {
        FrameSource s;
        EXPECT_TRUE(s.Open(path, false));
        s.SetFormat(kCodecZKB);
        VideoDecoder d;
        d.Reset(kCodecZKB);
        std::vector<uint8_t> frame(FrameSource::kBufferSize), picture(640 * 272 * 3 / 2, 0);
        std::vector<std::vector<uint8_t>> ofChannel1;
        unsigned keyWait = 0xFFFF;
        for (size_t n; (n = s.ReadNext(frame.data())) != 0;) {
            if (s.IsAudio() || !d.ParseHeader(frame.data(), n) || !(selection & (1u << d.Channel()))) continue;
            if ((keyWait & (1u << d.Channel())) && !d.IsKey()) continue;
            keyWait &= ~(1u << d.Channel());
            if (!d.DecodePicture(frame.data(), n, picture.data(), picture.size())) continue;
            if (d.Channel() == 1) ofChannel1.push_back(picture);
        }
        return ofChannel1;
    };
    const auto all = decode(0x7);
    ASSERT_GT(all.size(), 20u);
    EXPECT_TRUE(decode(0x2) == all);
    EXPECT_TRUE(decode(0x6) == all);
}
