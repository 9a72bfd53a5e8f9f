// The SDL2 device without sound hardware: the dummy driver for the callback's
// arithmetic, the disk driver (which writes what the callback produced to a
// file, in real time) for what is actually played.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "codec/AudioDecoder.h"
#include "common/testutil.h"
#include "platform/AudioDevice.h"
#include "platform/UserMessages.h"
#include "playback/AudioOutput.h"

using namespace quillo;
using quillo::test::TempDir;

namespace {

WaveFormat Format(int audioFormat, uint32_t rate = 16000) {
    WaveFormat wf;
    AudioDecoder::DeriveWaveFormat(audioFormat, rate, wf);
    return wf;
}

class DriverScope {
public:
    explicit DriverScope(const char* driver) {
        const char* old = std::getenv("SDL_AUDIODRIVER");
        had_ = old != nullptr;
        if (had_) old_ = old;
        setenv("SDL_AUDIODRIVER", driver, 1);
    }
    ~DriverScope() {
        if (had_) {
            setenv("SDL_AUDIODRIVER", old_.c_str(), 1);
        } else {
            unsetenv("SDL_AUDIODRIVER");
        }
    }

private:
    bool had_ = false;
    std::string old_;
};

// Opens with the dummy driver and holds the device paused, so the test can
// call the callback's Fill by hand without the audio thread also reading.
bool OpenHeld(SdlAudioDevice& dev, const WaveFormat& wf, const std::vector<uint8_t>& ring) {
    if (!dev.Open(wf)) return false;
    dev.Pause();
    return dev.Prepare(ring.data(), ring.size()) && dev.Play();
}

TEST(SdlAudioDevice, FillLoopsTheRingAndCountsWhatItPlayed) {
    DriverScope driver("dummy");
    SdlAudioDevice dev;
    std::vector<uint8_t> ring(64);
    for (size_t i = 0; i < ring.size(); ++i) ring[i] = static_cast<uint8_t>(i);
    ASSERT_TRUE(OpenHeld(dev, Format(kAudioUpcm8), ring)) << "dummy SDL audio driver unavailable";
    EXPECT_EQ(dev.DriverName(), "dummy");
    uint64_t before = 0;
    ASSERT_TRUE(dev.GetPosition(before));

    std::vector<uint8_t> out(200);
    dev.Fill(out.data(), static_cast<int>(out.size()));
    for (size_t i = 0; i < out.size(); ++i) ASSERT_EQ(out[i], (before + i) % 64) << i;
    uint64_t after = 0;
    ASSERT_TRUE(dev.GetPosition(after));
    EXPECT_EQ(after, before + 200);

    // Once reset, the device no longer reads the ring: silence, nothing counted.
    dev.Reset();
    dev.Fill(out.data(), static_cast<int>(out.size()));
    for (uint8_t b : out) ASSERT_EQ(b, 0x80);
    ASSERT_TRUE(dev.GetPosition(before));
    EXPECT_EQ(before, after);
    dev.Close();
    EXPECT_FALSE(dev.IsOpen());
    EXPECT_FALSE(dev.GetPosition(before));
}

TEST(SdlAudioDevice, VolumeIsAGain) {
    DriverScope driver("dummy");
    struct Case {
        uint32_t levels;
        int16_t in;
        int16_t want16;
        uint8_t in8;
        uint8_t want8;
    };
    const Case cases[] = {
        {0xFFFFFFFFu, -32768, -32768, 0x00, 0x00},  // full level is exact
        {0xFFFFFFFFu, 32767, 32767, 0xFF, 0xFF},
        {0x80008000u, 1000, 500, 0xC0, 0xA0},
        {0x80008000u, -1000, -500, 0x40, 0x60},
        {0x00000000u, 12345, 0, 0x17, 0x80},  // muted: silence of the format
        {0x0000FFFFu, 4000, 4000, 0x90, 0x90},  // mono: the left level counts
        {0xFFFF0000u, 4000, 0, 0x90, 0x80},
    };
    for (const Case& c : cases) {
        {
            SdlAudioDevice dev;
            std::vector<uint8_t> ring = {static_cast<uint8_t>(c.in & 0xFF), static_cast<uint8_t>((c.in >> 8) & 0xFF)};
            ASSERT_TRUE(OpenHeld(dev, Format(kAudioSpcm16), ring));
            ASSERT_TRUE(dev.SetVolume(c.levels));
            uint8_t out[2];
            dev.Fill(out, 2);
            EXPECT_EQ(static_cast<int16_t>(out[0] | (out[1] << 8)), c.want16) << std::hex << c.levels;
        }
        {
            SdlAudioDevice dev;
            std::vector<uint8_t> ring = {c.in8};
            ASSERT_TRUE(OpenHeld(dev, Format(kAudioUpcm8), ring));
            ASSERT_TRUE(dev.SetVolume(c.levels));
            uint8_t out = 0;
            dev.Fill(&out, 1);
            EXPECT_EQ(out, c.want8) << std::hex << c.levels;
        }
    }
}

// Played through the disk driver: with pauses and a writer that runs ahead,
// the file holds every written sample once, in order, and nothing from the
// ring going round again.
void PlayThroughDisk(int audioFormat) {
    TempDir dir;
    const std::string raw = dir.File("played.raw");
    DriverScope driver("disk");
    setenv("SDL_DISKAUDIOFILE", raw.c_str(), 1);
    RecordingMessages messages;

    const WaveFormat wf = Format(audioFormat);
    const size_t width = wf.blockAlign;
    // Samples that are neither the empty ring's zeros nor SDL's silence
    // (0x80 for 8-bit, 0 for 16-bit), so what was written can be picked out.
    const uint32_t silence = width == 1 ? 0x80 : 0;
    auto sampleAt = [&](const std::vector<uint8_t>& b, size_t i) {
        return width == 1 ? uint32_t{b[i]} : uint32_t(b[2 * i] | (b[2 * i + 1] << 8));
    };
    auto isQuiet = [&](uint32_t v) { return v == silence || v == 0; };
    std::vector<uint8_t> pattern(12000);
    uint32_t x = 12345;
    for (size_t i = 0; i < pattern.size() / width; ++i) {
        x = x * 1103515245u + 12345u;
        if (width == 1) {
            pattern[i] = static_cast<uint8_t>(0x81 + (x >> 16) % 0x7F);
        } else {
            const uint16_t v = static_cast<uint16_t>(1 + (x >> 8) % 0xFFFF);
            pattern[2 * i] = static_cast<uint8_t>(v & 0xFF);
            pattern[2 * i + 1] = static_cast<uint8_t>(v >> 8);
        }
    }
    {
        AudioOutput out(std::make_unique<SdlAudioDevice>());
        out.SetStatusReport(test::ReportTo(messages));
        ASSERT_TRUE(out.Open(wf)) << "disk SDL audio driver unavailable";
        ASSERT_TRUE(out.Start());
        out.Service();  // as the player loop does before its first frame
        // A stall in the middle: the device must pause rather than replay the ring.
        size_t at = 0;
        const auto begin = std::chrono::steady_clock::now();
        bool stalled = false;
        while (at < pattern.size()) {
            const size_t n = std::min<size_t>(320, pattern.size() - at);
            if (!stalled && at >= pattern.size() / 2) {
                const auto stallEnd = std::chrono::steady_clock::now() + std::chrono::milliseconds(1000);
                while (std::chrono::steady_clock::now() < stallEnd) {
                    out.Service();
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                }
                stalled = true;
            }
            if (out.Write(pattern.data() + at, n)) at += n;
            out.Service();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            ASSERT_LT(std::chrono::steady_clock::now() - begin, std::chrono::seconds(20));
        }
        // Silence after the pattern pushes its last samples past the margin.
        const std::vector<uint8_t> tail(2048, static_cast<uint8_t>(silence));
        while (!out.Write(tail.data(), tail.size())) {
            out.Service();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        uint64_t position = 0;
        while (position + 2 * AudioOutput::kMargin < out.BytesWritten()) {
            out.Service();
            ASSERT_TRUE(out.Device().GetPosition(position));
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            ASSERT_LT(std::chrono::steady_clock::now() - begin, std::chrono::seconds(20));
        }
        out.Close();
    }
    EXPECT_TRUE(messages.Texts().empty());

    const std::vector<uint8_t> played = quillo::test::ReadFileBytes(raw);
    ASSERT_EQ(played.size() % width, 0u);
    const size_t playedSamples = played.size() / width;
    std::vector<uint32_t> heard;
    size_t first = 0, last = 0;
    for (size_t i = 0; i < playedSamples; ++i) {
        const uint32_t v = sampleAt(played, i);
        if (isQuiet(v)) continue;
        if (heard.empty()) first = i;
        last = i;
        heard.push_back(v);
    }
    ASSERT_EQ(heard.size(), pattern.size() / width);
    for (size_t i = 0; i < heard.size(); ++i) ASSERT_EQ(heard[i], sampleAt(pattern, i)) << "sample " << i;
    // The stall was heard as silence: a long quiet run between the first and
    // the last written sample.
    size_t run = 0, longest = 0;
    for (size_t i = first; i <= last; ++i) {
        run = isQuiet(sampleAt(played, i)) ? run + 1 : 0;
        longest = std::max(longest, run);
    }
    EXPECT_GT(longest, 4000u);
}

TEST(SdlAudioDevice, DiskDriverPlaysWhatWasWrittenInOrder8Bit) { PlayThroughDisk(kAudioUpcm8); }
TEST(SdlAudioDevice, DiskDriverPlaysWhatWasWrittenInOrder16Bit) { PlayThroughDisk(kAudioSpcm16); }

}  // namespace
