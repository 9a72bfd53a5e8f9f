// The player thread on a hand-driven clock: what it shows, in which order and
// at which ticks, for small recordings made with the encoder and stream builder.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "codec/VideoEncoder.h"
#include "common/testutil.h"
#include "platform/AudioDevice.h"
#include "platform/UserMessages.h"
#include "playback/FilePlayer.h"
#include "playback/PlayOutput.h"
#include "stream/StreamBuilder.h"

namespace quillo {
namespace {

constexpr uint32_t kBaseTime = 1285750800;  // 2010-09-29 09:00:00 UTC, 17:00:00 on the recorder

// A manual clock whose sleeps can be held: while closed, the player thread
// stops at its next sleep, so a test can line up commands before time moves.
class GatedClock final : public Clock {
public:
    uint32_t NowMs() override { return inner_.NowMs(); }
    void SleepMs(uint32_t ms) override {
        {
            std::unique_lock<std::mutex> lock(mutex_);
            cv_.wait(lock, [this] { return open_; });
        }
        inner_.SleepMs(ms);
    }
    uint64_t SleepCount() const { return inner_.SleepCount(); }
    void Close() {
        std::lock_guard<std::mutex> lock(mutex_);
        open_ = false;
    }
    void Open() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            open_ = true;
        }
        cv_.notify_all();
    }

private:
    ManualClock inner_;
    std::mutex mutex_;
    std::condition_variable cv_;
    bool open_ = true;
};

// Pictures are flat grey; the shade tells them apart after decoding.
uint8_t ShadeOf(int id) { return uint8_t(24 + 8 * (id % 26)); }
int IdOfShade(uint8_t y) { return (int(y) - 24 + 4) / 8; }

class Recording {
public:
    explicit Recording(int codecType = kCodecZKB) : builder_(codecType == kCodecZKB), codecType_(codecType) {
        out_.resize(VideoEncoder::kMaxFrameBytes);
    }
    // Block word 0x0101: the sound stored offset by 128, as in the DVR's own recordings.
    void Fields(uint32_t time, uint8_t spacing, uint16_t word = 0x0101) { builder_.SetBlockFields(time, word, spacing); }
    // Returns the stream offset of the picture's start code.
    uint64_t Picture(int id, int channel, bool key, int height = 272, PictureParams params = {}) {
        std::vector<uint8_t> yuv(size_t(640) * height * 3 / 2, 128);
        std::fill(yuv.begin(), yuv.begin() + 640 * height, ShadeOf(id));
        params.codecType = codecType_;
        params.channel = channel;
        params.key = key;
        params.quantiser = 4;
        const int n = encoder_.Encode(params, yuv.data(), 640, height, out_.data(), out_.size());
        EXPECT_GT(n, 0);
        const uint64_t offset = builder_.Offset();
        builder_.Append(out_.data(), size_t(n));
        return offset;
    }
    void Audio(int channel, size_t samples, uint8_t value = 0) {
        std::vector<uint8_t> s(samples, value);
        builder_.AddAudioFrame(channel, s.data(), s.size());
    }
    // A last frame so that the last picture is delivered (a forward scan needs
    // the next start code), then the file.
    std::string Write(const test::TempDir& dir) {
        Audio(3, 16);
        builder_.Finish();
        const std::string path = dir.File("rec.tvf");
        EXPECT_TRUE(WriteWholeFile(path, builder_.Data()));
        return path;
    }

private:
    StreamBuilder builder_;
    int codecType_;
    VideoEncoder encoder_;
    std::vector<uint8_t> out_;
};

struct Shown {
    int channel;
    uint32_t tick;
    int id;
    int state;
    uint32_t soundAhead;  // bytes queued in the sound ring
};

class FilePlayerTest : public ::testing::Test {
protected:
    void TearDown() override {
        if (player) output->StopPlayers();
        player.reset();
        output.reset();
    }

    void Make(int codecType = kCodecZKB, bool deviceFails = false, int channels = 4) {
        // Made a second time in one test: the old player goes before the output it uses.
        if (player) output->StopPlayers();
        player.reset();
        auto device = std::make_unique<NullAudioDevice>(clock);
        if (deviceFails) device->SetFailing(NullAudioDevice::kOpen, true);
        output = std::make_unique<PlayOutput>(clock, std::move(device));
        player = std::make_unique<FilePlayer>(*output);
        output->SetStatusReport(test::ReportTo(messages));
        player->SetStatusReport(test::ReportTo(messages));
        output->Configure(Rect{0, 0, 640, 448}, kAudioUpcm8, 16000, channels);
        player->Configure(codecType, kAudioUpcm8, 16000, 2);
        output->SetMode(EngineMode::kPlayer, -1);
        output->Display().SetLayout(output->GetSplit(), 0);
        output->SetPresentObserver(&FilePlayerTest::OnPresent, this);
    }

    static void OnPresent(void* self, int channel, uint32_t tick, const uint8_t* picture) {
        auto* t = static_cast<FilePlayerTest*>(self);
        std::lock_guard<std::mutex> lock(t->mutex_);
        t->shown_.push_back(
            Shown{channel, tick, IdOfShade(picture[0]), t->player->GetState(), t->output->Audio().Queued()});
    }

    std::vector<Shown> ShownSoFar() {
        std::lock_guard<std::mutex> lock(mutex_);
        return shown_;
    }
    std::vector<int> Ids() {
        std::vector<int> ids;
        for (const Shown& s : ShownSoFar()) ids.push_back(s.id);
        return ids;
    }
    void ClearShown() {
        std::lock_guard<std::mutex> lock(mutex_);
        shown_.clear();
    }

    // Guards against a hang only; the player runs on the manual clock.
    template <typename Pred>
    bool WaitUntil(Pred pred) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (std::chrono::steady_clock::now() < end) {
            if (pred()) return true;
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        return pred();
    }
    bool WaitShown(size_t n) {
        return WaitUntil([&] { return ShownSoFar().size() >= n; });
    }
    bool WaitState(int state) {
        return WaitUntil([&] { return player->GetState() == state; });
    }

    GatedClock clock;
    RecordingMessages messages;
    test::TempDir dir;
    std::unique_ptr<PlayOutput> output;
    std::unique_ptr<FilePlayer> player;

private:
    std::mutex mutex_;
    std::vector<Shown> shown_;
};

TEST_F(FilePlayerTest, PicturesArePacedBySpacingIntervalAndSpeed) {
    struct Case {
        int height;
        uint8_t spacing;
        double speed;
        double expected;  // ms between pictures
    };
    // One recorded second holds all the pictures: the spacing alone sets the pace.
    const Case cases[] = {
        {272, 3, 4.0, 12.5},    // (3 + 1) x 12,500 us / 4
        {272, 0, 1.0, 12.5},
        {224, 0, 1.0, 16.666},  // 16,666 us
        {224, 1, 0.5, 66.664},  // 2 x 16,666 / 0.5
        {272, 0, 64.0, 0},      // from 16x on nothing waits
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.height << " lines, spacing " << int(c.spacing) << ", " << c.speed << "x");
        Recording rec;
        rec.Fields(kBaseTime, c.spacing);
        for (int i = 0; i < 8; ++i) rec.Picture(i, 0, true, c.height);
        const std::string path = rec.Write(dir);
        Make();
        clock.Close();
        ASSERT_EQ(1, player->OpenSource(path, SourceKind::kFile));
        player->PlayForward(c.speed);
        clock.Open();
        ASSERT_TRUE(WaitState(kStatePause));
        const std::vector<Shown> shown = ShownSoFar();
        ASSERT_EQ(8u, shown.size());
        for (size_t i = 0; i < shown.size(); ++i) EXPECT_EQ(int(i), shown[i].id);
        // The first picture waits for the interval of the stream's defaults; after it every gap is the
        // period to the millisecond, and the periods' fractions do not add up.
        for (size_t i = 2; i < shown.size(); ++i) {
            EXPECT_NEAR(c.expected, double(shown[i].tick - shown[i - 1].tick), 1.0) << i;
        }
        EXPECT_NEAR(c.expected * 6, double(shown[7].tick - shown[1].tick), 1.0);
        output->StopPlayers();
        player.reset();
        output.reset();
        ClearShown();
    }
}

// Sixteen 1000-byte sound frames per second of recording at 16 kHz, one picture after each.
std::string SoundRecording(Recording& rec, const test::TempDir& dir, int seconds) {
    for (int i = 0; i < 16 * seconds; ++i) {
        rec.Fields(kBaseTime + uint32_t(i / 16), 0);
        rec.Audio(0, 1000, 0x10);
        rec.Picture(i, 0, true);
    }
    return rec.Write(dir);
}

TEST_F(FilePlayerTest, SoundPacesPlaybackAtOneTimesSpeed) {
    Recording rec;
    const std::string path = SoundRecording(rec, dir, 4);
    Make();
    output->SetMute(false);
    ASSERT_EQ(1, player->OpenSource(path, SourceKind::kFile));
    ASSERT_TRUE(WaitState(kStatePause));
    const std::vector<Shown> shown = ShownSoFar();
    ASSERT_EQ(64u, shown.size());
    // 64,000 bytes of sound at 16,000 bytes a second, at most 1024 + 1600 bytes of it
    // waiting ahead of the device, so the pictures keep within 164 ms of their sound.
    const uint32_t span = shown.back().tick - shown.front().tick;
    EXPECT_GE(span, 3750u);
    EXPECT_LE(span, 4050u);
    for (const Shown& s : shown) EXPECT_LE(s.soundAhead, 2624u);
    // ... and the device never ran dry on the way: one pause at the start, one at the end.
    auto& device = dynamic_cast<NullAudioDevice&>(output->Audio().Device());
    ASSERT_TRUE(WaitUntil([&] { return device.IsPaused(); }));
    const std::vector<std::string> log = device.Log();
    EXPECT_EQ(2, std::count(log.begin(), log.end(), std::string("pause")));
    // Samples reach the ring with 128 added and are played as they are.
    EXPECT_EQ(0x90, output->Audio().Ring()[0]);
}

TEST_F(FilePlayerTest, WithoutASoundDevicePicturesPaceThemselves) {
    Recording rec;
    const std::string path = SoundRecording(rec, dir, 3);
    Make(kCodecZKB, /*deviceFails=*/true);
    ASSERT_FALSE(messages.Texts().empty());
    for (const std::string& text : messages.Texts()) EXPECT_EQ("Sound device open error !", text);
    clock.Close();
    ASSERT_EQ(1, player->OpenSource(path, SourceKind::kFile));
    ASSERT_TRUE(WaitUntil([&] { return player->Index().ReachedEnd(); }));
    clock.Open();
    ASSERT_TRUE(WaitState(kStatePause));
    const std::vector<Shown> shown = ShownSoFar();
    ASSERT_EQ(48u, shown.size());
    // Sixteen pictures a recorded second. The first second, which may be a part of one, goes by the
    // spacing's 12.5 ms; from the next one on the pictures fill each second evenly, whatever the
    // spacing says.
    for (size_t i = 2; i < 16; ++i) EXPECT_NEAR(12.5, double(shown[i].tick - shown[i - 1].tick), 1.0) << i;
    for (size_t i = 17; i < shown.size(); ++i) EXPECT_NEAR(62.5, double(shown[i].tick - shown[i - 1].tick), 1.0) << i;
    EXPECT_NEAR(1000.0, double(shown[32].tick - shown[16].tick), 1.0);
}

TEST_F(FilePlayerTest, SoundIsTakenAsOffsetOnlyWhereTheBlockWordSaysSo) {
    struct Case {
        uint16_t word;
        uint8_t stored, heard;
    };
    // Silence and a quiet sample, stored either way, play the same.
    for (const Case& c : {Case{0x0101, 0x00, 0x80}, Case{0x0001, 0x80, 0x80}, Case{0x0101, 0x01, 0x81},
                          Case{0x0001, 0x81, 0x81}}) {
        SCOPED_TRACE(c.word);
        SCOPED_TRACE(int(c.stored));
        Recording rec;
        rec.Fields(kBaseTime, 0, c.word);
        for (int i = 0; i < 8; ++i) {
            rec.Audio(0, 400, c.stored);
            rec.Picture(i, 0, true);
        }
        const std::string path = rec.Write(dir);
        Make();
        output->SetMute(false);
        ASSERT_EQ(1, player->OpenSource(path, SourceKind::kFile));
        ASSERT_TRUE(WaitState(kStatePause));
        const uint8_t* ring = output->Audio().Ring();
        EXPECT_EQ(3200, std::count(ring, ring + AudioOutput::kRingSize, c.heard));
        output->StopPlayers();
    }
}

TEST_F(FilePlayerTest, SoundChannelFollowsTheSingleSlotAndPagesTwoAndThreeAreMuted) {
    struct Case {
        int page;
        uint8_t heard;  // sample value (as written, 128 added) that reaches the ring
        bool muted;
    };
    for (const Case& c : {Case{0, 0x81, false}, Case{1, 0x82, false}, Case{2, 0x81, true}, Case{3, 0x81, true}}) {
        SCOPED_TRACE(c.page);
        Recording rec;
        rec.Fields(kBaseTime, 0);
        for (int i = 0; i < 8; ++i) {
            rec.Audio(0, 400, 0x01);
            rec.Audio(1, 400, 0x02);
            rec.Picture(i, i % 4, true);
        }
        const std::string path = rec.Write(dir);
        Make();
        output->SetMute(false);
        output->Display().SetLayout(1, c.page);
        ASSERT_EQ(1, player->OpenSource(path, SourceKind::kFile));
        ASSERT_TRUE(WaitState(kStatePause));
        const uint8_t* ring = output->Audio().Ring();
        const int other = c.heard == 0x81 ? 0x82 : 0x81;
        EXPECT_EQ(3200, std::count(ring, ring + AudioOutput::kRingSize, c.heard));
        EXPECT_EQ(0, std::count(ring, ring + AudioOutput::kRingSize, other));
        EXPECT_EQ(c.muted, output->Audio().IsMuted());
        output->StopPlayers();
        player.reset();
        output.reset();
        ClearShown();
    }
}

TEST_F(FilePlayerTest, CloseEndsAWaitForRoomInTheSoundRing) {
    Recording rec;
    const std::string path = SoundRecording(rec, dir, 2);
    auto device = std::make_unique<NullAudioDevice>(clock);
    device->SetFailing(NullAudioDevice::kPosition, true);  // playing, but the ring never drains
    // A player made before goes first: it uses the output until its end.
    player.reset();
    output = std::make_unique<PlayOutput>(clock, std::move(device));
    player = std::make_unique<FilePlayer>(*output);
    output->Configure(Rect{0, 0, 640, 448}, kAudioUpcm8, 16000, 4);
    player->Configure(kCodecZKB, kAudioUpcm8, 16000, 2);
    output->SetMode(EngineMode::kPlayer, -1);
    output->SetPresentObserver(&FilePlayerTest::OnPresent, this);
    ASSERT_EQ(1, player->OpenSource(path, SourceKind::kFile));
    const uint64_t sleeps = clock.SleepCount();
    ASSERT_TRUE(WaitUntil([&] { return clock.SleepCount() > sleeps + 100; }));
    EXPECT_EQ(kStatePlay, player->GetState());
    const size_t shown = ShownSoFar().size();
    EXPECT_LT(shown, 32u);  // held by the full ring
    player->Pause();        // a command ends the wait too
    ASSERT_TRUE(WaitState(kStatePause));
    player->PlayForward(1);
    player->Close();
    EXPECT_EQ(kStateReady, player->GetState());
}

TEST_F(FilePlayerTest, ReverseShowsOnlyKeyPicturesAndStepsGoBothWays) {
    Recording rec;
    rec.Fields(kBaseTime, 0);
    // K U U K U U K U, with sound between pictures.
    for (int i = 0; i < 8; ++i) {
        rec.Picture(i, 0, i % 3 == 0);
        rec.Audio(0, 64);
    }
    const std::string path = rec.Write(dir);
    Make();
    ASSERT_EQ(1, player->OpenSource(path, SourceKind::kFile));
    ASSERT_TRUE(WaitState(kStatePause));
    EXPECT_EQ((std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7}), Ids());

    ClearShown();
    player->PlayReverse(1.0);
    ASSERT_TRUE(WaitUntil([&] { return ShownSoFar().size() >= 3 && player->GetState() == kStatePause; }));
    // Update picture 7 comes right after key picture 6 in reverse order and is still not shown.
    EXPECT_EQ((std::vector<int>{6, 3, 0}), Ids());

    // The failed reads before the start left the position at 0: stepping starts from picture 0.
    ClearShown();
    player->StepForward();
    ASSERT_TRUE(WaitShown(1));
    ASSERT_TRUE(WaitState(kStatePause));
    player->StepForward();  // an update picture: its channel has seen its key picture
    ASSERT_TRUE(WaitShown(2));
    ASSERT_TRUE(WaitState(kStatePause));
    player->StepForward();
    ASSERT_TRUE(WaitShown(3));
    ASSERT_TRUE(WaitState(kStatePause));
    // Once the pictures are indexed a step back goes to the previous picture, update or key.
    ASSERT_TRUE(WaitUntil([&] { return player->Index().ReachedEnd(); }));
    player->StepBackward();
    ASSERT_TRUE(WaitShown(4));
    ASSERT_TRUE(WaitState(kStatePause));
    EXPECT_EQ((std::vector<int>{0, 1, 2, 1}), Ids());
    for (const Shown& s : ShownSoFar()) EXPECT_EQ(kStatePause, s.state);
}

TEST_F(FilePlayerTest, StepForwardWithNothingLeftPauses) {
    Recording rec;
    rec.Fields(kBaseTime, 0);
    rec.Picture(0, 0, true);
    rec.Audio(0, 64);
    rec.Audio(1, 64);
    const std::string path = rec.Write(dir);
    Make();
    ASSERT_EQ(1, player->OpenSource(path, SourceKind::kFile));
    ASSERT_TRUE(WaitState(kStatePause));
    ASSERT_EQ(1u, ShownSoFar().size());
    player->StepForward();
    ASSERT_TRUE(WaitUntil([&] { return player->GetState() == kStatePause; }));
    // Give the thread time to show something if it were going to.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(1u, ShownSoFar().size());
}

TEST_F(FilePlayerTest, GoToShowsTheKeyPictureThereWithItsTime) {
    Recording rec;
    std::vector<uint64_t> offsets;
    for (int i = 0; i < 6; ++i) {
        rec.Fields(kBaseTime + uint32_t(i), 0);
        offsets.push_back(rec.Picture(i, 0, i % 2 == 0));
    }
    const std::string path = rec.Write(dir);
    Make();
    clock.Close();
    ASSERT_EQ(1, player->OpenSource(path, SourceKind::kFile));
    // The thread queues its own play command when it starts; pause after that.
    ASSERT_TRUE(WaitState(kStatePlay));
    player->Pause();
    clock.Open();
    ASSERT_TRUE(WaitState(kStatePause));
    // The first picture is shown as soon as it is read.
    ClearShown();

    player->GoTo(offsets[4]);
    ASSERT_TRUE(WaitShown(1));
    ASSERT_TRUE(WaitState(kStatePause));
    EXPECT_EQ(4, ShownSoFar()[0].id);
    SystemTime t{};
    ASSERT_TRUE(player->GetFrameTime(t));
    EXPECT_EQ(17, t.hour);
    EXPECT_EQ(4, t.second);
    EXPECT_EQ("CH1 2010/09/29 17:00:04", output->Display().OsdText(0));

    // Indexed, a jump to an update picture shows it as forward play does; at or past the end
    // the last picture is shown.
    ASSERT_TRUE(WaitUntil([&] { return player->Index().ReachedEnd(); }));
    player->GoTo(offsets[3]);
    ASSERT_TRUE(WaitShown(2));
    ASSERT_TRUE(WaitState(kStatePause));
    EXPECT_EQ(3, ShownSoFar()[1].id);
    EXPECT_EQ("CH1 2010/09/29 17:00:03", output->Display().OsdText(0));
    player->GoTo(player->GetSize() + 100);
    ASSERT_TRUE(WaitShown(3));
    ASSERT_TRUE(WaitState(kStatePause));
    EXPECT_EQ(5, ShownSoFar()[2].id);
}

TEST_F(FilePlayerTest, SpeedLimits) {
    Make();
    struct Case {
        double asked, forward;
    };
    for (const Case& c : {Case{-2, 2}, Case{0, 1}, Case{100, 64}, Case{0.05, 0.05}}) {
        player->PlayForward(c.asked);
        EXPECT_EQ(c.forward, player->GetSpeed()) << c.asked;
        player->PlayReverse(c.asked);
        EXPECT_EQ(c.forward, player->GetSpeed()) << c.asked;
    }
    for (const Case& c : {Case{0.01, 0.1}, Case{100, 64}, Case{-3, 0.1}, Case{2.5, 2.5}}) {
        player->SetSpeed(c.asked);
        EXPECT_EQ(c.forward, player->GetSpeed()) << c.asked;
    }
}

TEST_F(FilePlayerTest, FastForwardDoublesUpTo128ThenFallsBackToOne) {
    Recording rec;
    rec.Fields(kBaseTime, 0);
    for (int i = 0; i < 4; ++i) rec.Picture(i, 0, true);
    const std::string path = rec.Write(dir);
    Make();
    player->SetRepeat(true);
    ASSERT_EQ(1, player->OpenSource(path, SourceKind::kFile));
    ASSERT_TRUE(WaitState(kStatePlay));
    std::vector<double> speeds;
    for (int i = 0; i < 6; ++i) {
        player->FastForward();
        ASSERT_TRUE(WaitState(kStatePlay));
        speeds.push_back(player->GetSpeed());
    }
    EXPECT_EQ((std::vector<double>{16, 32, 64, 128, 1, 16}), speeds);

    // Fast speed while not playing forward: fast forward starts over at 16.
    player->Pause();
    ASSERT_TRUE(WaitState(kStatePause));
    player->SetSpeed(32);
    player->FastForward();
    EXPECT_EQ(16, player->GetSpeed());
    ASSERT_TRUE(WaitState(kStatePlay));
    player->SetSpeed(32);
    player->FastReverse();  // not playing backwards yet
    EXPECT_EQ(16, player->GetSpeed());
}

TEST_F(FilePlayerTest, FastPlayShowsOnlyKeyPicturesAndJumps) {
    Recording rec;
    rec.Fields(kBaseTime, 0);
    // Key pictures (shade 1) every fourth; at 16x the jump (16 x 20,480 bytes) skips some of them.
    for (int i = 0; i < 200; ++i) rec.Picture(i % 4 == 0 ? 1 : 2, 0, i % 4 == 0);
    const std::string path = rec.Write(dir);
    Make();
    clock.Close();
    ASSERT_EQ(1, player->OpenSource(path, SourceKind::kFile));
    player->FastForward();
    clock.Open();
    ASSERT_TRUE(WaitState(kStatePause));
    const std::vector<int> ids = Ids();
    ASSERT_GE(ids.size(), 9u);
    for (int id : ids) EXPECT_EQ(1, id);
    EXPECT_LT(ids.size(), 50u);
}

TEST_F(FilePlayerTest, RepeatRestartsWithoutPause) {
    Recording rec;
    rec.Fields(kBaseTime, 0);
    for (int i = 0; i < 3; ++i) rec.Picture(i, 0, true);
    const std::string path = rec.Write(dir);
    Make();
    player->SetRepeat(true);
    ASSERT_EQ(1, player->OpenSource(path, SourceKind::kFile));
    ASSERT_TRUE(WaitShown(8));
    player->Pause();
    ASSERT_TRUE(WaitState(kStatePause));
    const std::vector<Shown> shown = ShownSoFar();
    for (size_t i = 0; i < 8; ++i) {
        EXPECT_EQ(int(i % 3), shown[i].id);
        EXPECT_EQ(kStatePlay, shown[i].state);
    }
}

TEST_F(FilePlayerTest, EndOfRecordingPausesAfterFiveFailedReads) {
    Recording rec;
    rec.Fields(kBaseTime, 0);
    for (int i = 0; i < 3; ++i) rec.Picture(i, 0, true);
    const std::string path = rec.Write(dir);
    Make();
    ASSERT_EQ(1, player->OpenSource(path, SourceKind::kFile));
    ASSERT_TRUE(WaitState(kStatePause));
    EXPECT_EQ((std::vector<int>{0, 1, 2}), Ids());
    // Play again from the end: still nothing to read, so it pauses again without showing anything.
    // The play state lasts only a few reads; wait for some turns of the loop instead.
    const uint64_t sleeps = clock.SleepCount();
    player->PlayForward(1);
    ASSERT_TRUE(WaitUntil([&] { return clock.SleepCount() > sleeps + 40; }));
    EXPECT_EQ(kStatePause, player->GetState());
    EXPECT_EQ(3u, ShownSoFar().size());
}

TEST_F(FilePlayerTest, UpdatePicturesWaitForTheirChannelsKeyPicture) {
    Recording rec;
    rec.Fields(kBaseTime, 0);
    rec.Picture(0, 1, false);  // channel 1 has not had a key picture yet
    rec.Picture(1, 0, true);
    rec.Picture(2, 1, true);
    rec.Picture(3, 1, false);
    rec.Picture(4, 0, false);
    const std::string path = rec.Write(dir);
    Make();
    ASSERT_EQ(1, player->OpenSource(path, SourceKind::kFile));
    ASSERT_TRUE(WaitState(kStatePause));
    EXPECT_EQ((std::vector<int>{1, 2, 3, 4}), Ids());
    EXPECT_FALSE(output->Display().HasPicture(2));
    EXPECT_TRUE(output->Display().HasPicture(1));
}

TEST_F(FilePlayerTest, TwoChannelPictureWithAHiddenHalf) {
    Recording rec(kCodecZKE3);
    rec.Fields(kBaseTime, 0);
    PictureParams leftHidden;
    leftHidden.twoChannel = true;
    leftHidden.secondChannel = 3;
    leftHidden.hideFirst = true;
    rec.Picture(5, 2, true, 272, leftHidden);
    PictureParams bothHidden = leftHidden;
    bothHidden.hideSecond = true;
    bothHidden.secondChannel = 1;
    rec.Picture(6, 0, true, 272, bothHidden);
    const std::string path = rec.Write(dir);
    Make(kCodecZKE3);
    ASSERT_EQ(1, player->OpenSource(path, SourceKind::kFile));
    ASSERT_TRUE(WaitState(kStatePause));
    const std::vector<Shown> shown = ShownSoFar();
    ASSERT_EQ(1u, shown.size());
    EXPECT_EQ(3, shown[0].channel);
    EXPECT_EQ(5, shown[0].id);
    EXPECT_FALSE(output->Display().HasPicture(2));
    EXPECT_FALSE(output->Display().HasPicture(0));
    EXPECT_FALSE(output->Display().HasPicture(1));
    auto lock = output->Display().Lock();
    EXPECT_EQ(320, output->Display().SlotImageWidth(3));
    EXPECT_EQ(272, output->Display().SlotImageHeight(3));
}

TEST_F(FilePlayerTest, OpenCloseAndQueries) {
    Make();
    EXPECT_EQ(0, player->OpenSource(dir.File("missing.tvf"), SourceKind::kFile));
    EXPECT_FALSE(player->IsSourceOpen());
    EXPECT_EQ(kStateReady, player->GetState());
    SystemTime t{};
    EXPECT_FALSE(player->GetFrameTime(t));

    Recording rec;
    rec.Fields(kBaseTime, 0);
    rec.Picture(0, 0, true);
    const std::string path = rec.Write(dir);
    ASSERT_EQ(1, player->OpenSource(path, SourceKind::kFile));
    EXPECT_TRUE(player->IsSourceOpen());
    EXPECT_EQ(path, player->GetSourceName());
    ASSERT_TRUE(WaitState(kStatePause));
    EXPECT_GT(player->GetSize(), 0u);
    EXPECT_TRUE(player->GetFrameTime(t));
    EXPECT_EQ(12500u, player->GetPictureInterval());
    player->Close();
    EXPECT_EQ(kStateReady, player->GetState());
    EXPECT_FALSE(player->IsSourceOpen());
    EXPECT_FALSE(player->GetFrameTime(t));
    EXPECT_EQ(0, output->SetMode(static_cast<EngineMode>(3), -1));
    EXPECT_EQ(EngineMode::kPlayer, output->GetMode());
}

TEST_F(FilePlayerTest, ModesSetTheDisplayUp) {
    Make(kCodecZKB, false, 9);
    EXPECT_EQ(9, output->GetSplit());
    EXPECT_EQ(9, output->Display().GetSlotCount());
    EXPECT_TRUE(output->Display().GetOsdOn());
    EXPECT_EQ(1, output->SetMode(EngineMode::kNetwork, -1));
    EXPECT_EQ(1, output->Display().GetSlotCount());
    EXPECT_FALSE(output->Display().GetOsdOn());
    EXPECT_EQ(1, output->SetMode(EngineMode::kPlayer, 16));
    EXPECT_EQ(16, output->Display().GetSlotCount());
    EXPECT_EQ(1, output->SetMode(EngineMode::kPlayer, -1));
    EXPECT_EQ(16, output->Display().GetSlotCount());
}

}  // namespace
}  // namespace quillo
