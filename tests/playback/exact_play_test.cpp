// The player as an investigator relies on it: a step back or a jump shows exactly what forward
// play shows there (compared by MD5 with a straight decode of the whole recording, also of a
// damaged one), one times speed is real time over a minute with and without sound, a recording
// that grows is followed, and the sound device stops when the player does.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "common/testutil.h"
#include "platform/AudioDevice.h"
#include "platform/Md5.h"
#include "platform/UserMessages.h"
#include "playback/FilePlayer.h"
#include "playback/PlayOutput.h"
#include "present/Presenter.h"
#include "stream/FrameSource.h"
#include "stream/StreamBuilder.h"

namespace quillo {
namespace {

// A manual clock that runs a hook on the player's first wait at the end of a recording.
class HookClock final : public Clock {
public:
    uint32_t NowMs() override { return now_.load(); }
    void SleepMs(uint32_t ms) override {
        if (ms == FilePlayer::kGrowthWaitMs) {
            std::function<void()> hook;
            {
                std::lock_guard<std::mutex> lock(mutex_);
                hook.swap(atEnd_);
            }
            if (hook) hook();
        }
        now_.fetch_add(ms);
    }
    void AtEnd(std::function<void()> hook) {
        std::lock_guard<std::mutex> lock(mutex_);
        atEnd_ = std::move(hook);
    }

private:
    std::atomic<uint32_t> now_{0};
    std::mutex mutex_;
    std::function<void()> atEnd_;
};

struct Picture {
    int channel;
    std::string md5;
};

// Forward play of a whole recording, straight from the frame source through a presenter: every
// picture shown, in order, with where its frame starts.
struct ForwardPlay : PictureSink {
    std::vector<Picture> pictures;
    std::vector<uint64_t> positions;
    uint64_t reading = 0;
    bool Show(const PresentedPicture& p) override {
        pictures.push_back({p.channel, Md5Hex(p.yuv, size_t(p.width) * p.height * 3 / 2)});
        positions.push_back(reading);
        return true;
    }
    // What the slots hold after picture k: each channel's last picture.
    std::map<int, std::string> SlotsAfter(size_t k) const {
        std::map<int, std::string> slots;
        for (size_t i = 0; i <= k; ++i) slots[pictures[i].channel] = pictures[i].md5;
        return slots;
    }
};

ForwardPlay Decode(const std::string& path) {
    ForwardPlay play;
    FrameSource source;
    EXPECT_TRUE(source.Open(path, false));
    source.SetFormat(kCodecZKB);
    Presenter presenter;
    presenter.Reset(kCodecZKB);
    EXPECT_TRUE(presenter.Allocate());
    std::vector<uint8_t> frame(FrameSource::kBufferSize);
    for (;;) {
        play.reading = source.GetPosition();
        const size_t n = source.ReadNext(frame.data());
        if (n == 0) break;
        if (!source.IsAudio()) presenter.PresentFrame(frame.data(), n, PictureTime::Of(source), play);
    }
    return play;
}

class ExactPlayTest : public ::testing::Test {
protected:
    void TearDown() override {
        if (player) output->StopPlayers();
        player.reset();
        output.reset();
    }

    std::string Synth(const std::string& name, int seconds, bool audio, int channels = 4) {
        const std::string path = dir.File(name);
        std::vector<std::string> args{"synth", path, "--seconds", std::to_string(seconds), "--channels",
                                      std::to_string(channels)};
        if (audio) args.push_back("--audio");
        const test::CliResult r = test::RunCli(args);
        EXPECT_EQ(r.exitCode, 0) << r.err;
        return path;
    }

    void Make(Clock& clock, std::unique_ptr<NullAudioDevice> device = nullptr) {
        if (!device) device = std::make_unique<NullAudioDevice>(clock);
        // A player made before goes first: it uses the output until its end.
        player.reset();
        output = std::make_unique<PlayOutput>(clock, std::move(device));
        player = std::make_unique<FilePlayer>(*output);
        output->SetStatusReport(test::ReportTo(messages_));
        player->SetStatusReport(test::ReportTo(messages_));
        output->Configure(Rect{0, 0, 640, 448}, kAudioUpcm8, 16000, 4);
        player->Configure(kCodecZKB, kAudioUpcm8, 16000, 2);
        output->SetMode(EngineMode::kPlayer, -1);
        output->Display().SetLayout(4, 0);
        output->SetPresentObserver(&ExactPlayTest::OnPresent, this);
    }

    static void OnPresent(void* self, int channel, uint32_t tick, const uint8_t* picture) {
        auto* t = static_cast<ExactPlayTest*>(self);
        std::lock_guard<std::mutex> lock(t->mutex_);
        // Every picture of these recordings is 640 x 272.
        t->shown_.push_back({channel, Md5Hex(picture, size_t(640) * 272 * 3 / 2)});
        t->ticks_.push_back(tick);
    }

    std::vector<Picture> TakeShown() {
        std::lock_guard<std::mutex> lock(mutex_);
        std::vector<Picture> out;
        out.swap(shown_);
        ticks_.clear();
        return out;
    }
    std::vector<uint32_t> Ticks() {
        std::lock_guard<std::mutex> lock(mutex_);
        return ticks_;
    }
    size_t ShownCount() {
        std::lock_guard<std::mutex> lock(mutex_);
        return shown_.size();
    }

    template <typename Pred>
    bool WaitUntil(Pred pred, int seconds = 30) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        while (std::chrono::steady_clock::now() < end) {
            if (pred()) return true;
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        return pred();
    }
    // Sends a command and waits for the pause it ends in and the pictures it shows.
    std::vector<Picture> Do(const std::function<void()>& command, size_t pictures) {
        TakeShown();
        command();
        EXPECT_TRUE(WaitUntil([&] { return player->GetState() == kStatePause && ShownCount() >= pictures; }));
        return TakeShown();
    }
    static std::map<int, std::string> AsSlots(const std::vector<Picture>& pictures) {
        std::map<int, std::string> slots;
        for (const Picture& p : pictures) slots[p.channel] = p.md5;
        return slots;
    }

    // Opens, waits for the index, and pauses.
    void OpenPaused(const std::string& path) {
        ASSERT_EQ(1, player->OpenSource(path, SourceKind::kFile));
        ASSERT_TRUE(WaitUntil([&] { return player->Index().ReachedEnd(); }));
        player->Pause();
        ASSERT_TRUE(WaitUntil([&] { return player->GetState() == kStatePause; }));
        TakeShown();
    }

    // Jumps, steps back and forward, and compares each stop with forward play.
    void CheckSteps(const std::string& path) {
        const ForwardPlay forward = Decode(path);
        ASSERT_GT(forward.pictures.size(), 100u);
        OpenPaused(path);
        for (size_t k : {size_t(60), forward.pictures.size() / 2, forward.pictures.size() - 1}) {
            SCOPED_TRACE(k);
            const std::vector<Picture> there = Do([&] { player->GoTo(forward.positions[k]); }, forward.SlotsAfter(k).size());
            EXPECT_EQ(forward.SlotsAfter(k), AsSlots(there));
            constexpr size_t kSteps = 12;
            for (size_t j = 1; j <= kSteps; ++j) {
                const std::vector<Picture> back = Do([&] { player->StepBackward(); }, forward.SlotsAfter(k - j).size());
                EXPECT_EQ(forward.SlotsAfter(k - j), AsSlots(back)) << "back " << j;
            }
            for (size_t j = 1; j <= kSteps; ++j) {
                const std::vector<Picture> next = Do([&] { player->StepForward(); }, 1);
                ASSERT_EQ(1u, next.size()) << "forward " << j;
                EXPECT_EQ(forward.pictures[k - kSteps + j].md5, next[0].md5) << "forward " << j;
                EXPECT_EQ(forward.pictures[k - kSteps + j].channel, next[0].channel) << "forward " << j;
            }
        }
    }

    test::TempDir dir;
    // Declared before the player: its thread uses them until the player has gone.
    ManualClock clock;
    HookClock hookClock;
    std::unique_ptr<PlayOutput> output;
    std::unique_ptr<FilePlayer> player;

private:
    RecordingMessages messages_;
    std::mutex mutex_;
    std::vector<Picture> shown_;
    std::vector<uint32_t> ticks_;
};

TEST_F(ExactPlayTest, StepsAndJumpsShowWhatForwardPlayShows) {
    const std::string path = Synth("demo.tvf", 8, true);
    Make(clock);
    CheckSteps(path);
}

TEST_F(ExactPlayTest, StepsAndJumpsInADamagedRecordingShowWhatForwardPlayShows) {
    const std::string clean = Synth("clean.tvf", 8, false);
    std::vector<unsigned char> bytes = test::ReadFileBytes(clean);
    // Bytes of every 23rd block overwritten, block headers spared: key pictures among them fail
    // to decode, and update pictures then draw over what the failure left.
    uint32_t x = 7;
    for (size_t block = 3; block * 4096 < bytes.size(); block += 23) {
        for (size_t i = block * 4096 + 100; i < block * 4096 + 400 && i < bytes.size(); ++i) {
            x = x * 1664525u + 1013904223u;
            bytes[i] = static_cast<unsigned char>(x >> 24);
        }
    }
    const std::string path = dir.File("damaged.tvf");
    ASSERT_TRUE(WriteWholeFile(path, std::vector<uint8_t>(bytes.begin(), bytes.end())));
    Make(clock);
    CheckSteps(path);
}

TEST_F(ExactPlayTest, TheEndOfTheRecordingShowsTheLastPictures) {
    const std::string path = Synth("demo.tvf", 3, false);
    const ForwardPlay forward = Decode(path);
    Make(clock);
    OpenPaused(path);
    for (uint64_t at : {player->GetSize() - 1, player->GetSize(), player->GetSize() + 4096}) {
        EXPECT_EQ(forward.SlotsAfter(forward.pictures.size() - 1), AsSlots(Do([&] { player->GoTo(at); }, 4u))) << at;
    }
}

// A minute of recording at one times speed takes a minute, within 0.5 %, at any speed the same
// ratio; with sound the sound device sets the pace.
TEST_F(ExactPlayTest, OneTimesSpeedIsRealTimeOverAMinute) {
    struct Case {
        bool audio;
        double speed;
    } cases[] = {{false, 1.0}, {false, 2.0}, {false, 0.5}, {true, 1.0}};
    const std::string silent = Synth("silent.tvf", 62, false, 1);
    const std::string sound = Synth("sound.tvf", 62, true, 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.audio ? "sound" : "silent") << " at " << c.speed);
        const std::string path = c.audio ? sound : silent;
        const ForwardPlay forward = Decode(path);
        // The first picture of the second recorded second, and of the 61st.
        FrameSource source;
        ASSERT_TRUE(source.Open(path, false));
        std::vector<uint32_t> times;
        {
            std::vector<uint8_t> frame(FrameSource::kBufferSize);
            for (uint64_t position : forward.positions) {
                source.Seek(position);
                source.ReadNext(frame.data());
                SystemTime t{};
                times.push_back(source.GetTime(t) ? SystemTimeToBlockTime(t) : 0);
            }
        }
        const auto first = std::find(times.begin(), times.end(), times.front() + 1) - times.begin();
        const auto last = std::find(times.begin(), times.end(), times.front() + 61) - times.begin();
        ASSERT_LT(size_t(last), times.size());

        Make(clock);
        output->SetMute(false);
        ASSERT_EQ(1, player->OpenSource(path, SourceKind::kFile));
        ASSERT_TRUE(WaitUntil([&] { return player->Index().ReachedEnd(); }));
        // The player plays from the open on, and on the manual clock it can reach the end and
        // rest in pause there while the index is built. Only a pause back near the start proves
        // the go-to has been taken, so that the next command does not replace it unseen.
        player->GoTo(0);
        ASSERT_TRUE(WaitUntil([&] {
            return player->GetState() == kStatePause && player->GetPosition() < player->GetSize() / 2;
        }));
        TakeShown();
        player->PlayForward(c.speed);
        ASSERT_TRUE(WaitUntil([&] { return ShownCount() > size_t(last); }, 120));
        player->Pause();
        const std::vector<uint32_t> ticks = Ticks();
        // After the go-to, forward play goes on from the first picture's successor.
        const double wall = double(ticks[size_t(last) - 1] - ticks[size_t(first) - 1]);
        const double expected = 60000.0 / c.speed;
        EXPECT_NEAR(wall / expected, 1.0, 0.005) << wall << " ms for " << expected << " ms";
        output->StopPlayers();
        player.reset();
        output.reset();
    }
}

TEST_F(ExactPlayTest, AGrowingRecordingIsFollowed) {
    const std::string full = Synth("full.tvf", 4, false);
    const std::vector<unsigned char> bytes = test::ReadFileBytes(full);
    const size_t half = (bytes.size() / 2) / 4096 * 4096;
    const std::string path = dir.File("growing.tvf");
    ASSERT_TRUE(WriteWholeFile(path, std::vector<uint8_t>(bytes.begin(), bytes.begin() + half)));
    const size_t whole = Decode(full).pictures.size();
    const size_t first = Decode(path).pictures.size();
    ASSERT_LT(first, whole);

    // The copy goes on while the player stands at the end of what was there.
    hookClock.AtEnd([&] { ASSERT_TRUE(WriteWholeFile(path, std::vector<uint8_t>(bytes.begin(), bytes.end()))); });
    Make(hookClock);
    ASSERT_EQ(1, player->OpenSource(path, SourceKind::kFile));
    ASSERT_TRUE(WaitUntil([&] { return player->GetState() == kStatePause; }));
    EXPECT_EQ(uint64_t(bytes.size()), player->GetSize());
    // One frame may be lost where the first part ended in the middle of it.
    EXPECT_GE(ShownCount() + 1, whole);
    EXPECT_GT(ShownCount(), first + 10);
}

TEST_F(ExactPlayTest, TheSoundDeviceStopsWithThePlayer) {
    const std::string path = Synth("sound.tvf", 3, true);
    auto device = std::make_unique<NullAudioDevice>(clock);
    NullAudioDevice* null = device.get();
    Make(clock, std::move(device));
    output->SetMute(false);
    ASSERT_EQ(1, player->OpenSource(path, SourceKind::kFile));
    ASSERT_TRUE(WaitUntil([&] { return output->Audio().BytesWritten() > 4096; }));
    ASSERT_TRUE(output->Audio().IsStarted());
    player->Close();
    EXPECT_FALSE(output->Audio().IsStarted());
    EXPECT_FALSE(null->IsPlaying());
    const std::vector<std::string> log = null->Log();
    ASSERT_GE(log.size(), 2u);
    EXPECT_EQ("reset", log.back());
    // The next recording plays again.
    ASSERT_EQ(1, player->OpenSource(path, SourceKind::kFile));
    ASSERT_TRUE(WaitUntil([&] { return output->Audio().IsStarted() && null->IsPlaying(); }));
}

TEST_F(ExactPlayTest, ASoundDeviceThatDoesNotStartLeavesThePicturesToPaceThemselves) {
    const std::string path = Synth("sound.tvf", 3, true);
    auto device = std::make_unique<NullAudioDevice>(clock);
    device->SetFailing(NullAudioDevice::kPlay, true);
    Make(clock, std::move(device));
    output->SetMute(false);
    ASSERT_EQ(1, player->OpenSource(path, SourceKind::kFile));
    ASSERT_TRUE(WaitUntil([&] { return player->GetState() == kStatePause; }));
    EXPECT_FALSE(output->Audio().IsStarted());
    EXPECT_EQ(Decode(path).pictures.size(), ShownCount());
}

TEST_F(ExactPlayTest, SpeedStepsStayOnTenths) {
    Make(clock);
    player->SetSpeed(1.0);
    for (int i = 0; i < 10; ++i) player->SetSpeed(player->GetSpeed() - 0.1);
    EXPECT_EQ(0.1, player->GetSpeed());
    for (int i = 0; i < 9; ++i) player->SetSpeed(player->GetSpeed() + 0.1);
    // Exactly normal speed: the speed at which sound is played.
    EXPECT_EQ(FilePlayer::kNormalSpeed, player->GetSpeed());
    for (int i = 0; i < 15; ++i) player->SetSpeed(player->GetSpeed() + 0.1);
    EXPECT_EQ(2.5, player->GetSpeed());
}

}  // namespace
}  // namespace quillo
