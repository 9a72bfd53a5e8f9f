// The player itself on damaged and foreign recordings: played forwards to the
// end, backwards to the start, stepped both ways from the middle and fast
// played, on a hand-driven clock and the null sound device. Each run must come
// to rest in pause on its own, and show what the damage left. Under the
// sanitizer build this is the check that the read-decode-present path of the
// player thread stays inside its buffers whatever the recording holds.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "codec/AudioDecoder.h"
#include "codec/VideoDecoder.h"
#include "common/testutil.h"
#include "damaged_recordings.h"
#include "platform/AudioDevice.h"
#include "platform/Clock.h"
#include "platform/UserMessages.h"
#include "playback/FilePlayer.h"
#include "playback/PlayOutput.h"
#include "stream/StreamBuilder.h"

namespace quillo::test {
namespace {

class FilePlayerOnBadInput : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir_ = new TempDir;
        ASSERT_EQ(MakeDamagedRecordings(*dir_), "");
    }
    static void TearDownTestSuite() {
        delete dir_;
        dir_ = nullptr;
    }

    struct Result {
        bool settled = true;  // every run came to rest in pause
        int forward = 0;      // pictures shown playing forwards from the start
        int total = 0;        // pictures shown over every run
    };

    // The manual clock lets the thread run flat out; this only guards against a hang.
    template <typename Pred>
    static bool WaitUntil(Pred pred, int seconds = 60) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        while (std::chrono::steady_clock::now() < end) {
            if (pred()) return true;
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        return pred();
    }

    static void OnPresent(void* context, int, uint32_t, const uint8_t*) {
        static_cast<std::atomic<int>*>(context)->fetch_add(1);
    }

    Result Play(const std::string& name, int audioFormat = kAudioUpcm8, int guardSeconds = 60) {
        Result r;
        ManualClock clock;
        auto output = std::make_unique<PlayOutput>(clock, std::make_unique<NullAudioDevice>(clock));
        auto player = std::make_unique<FilePlayer>(*output);
        output->SetStatusReport(test::ReportTo(messages_));
        player->SetStatusReport(test::ReportTo(messages_));
        output->Configure(Rect{0, 0, 640, 448}, audioFormat, 16000, 4);
        player->Configure(kCodecZKB, audioFormat, 16000, 2);
        output->SetMode(EngineMode::kPlayer, -1);
        output->Display().SetLayout(output->GetSplit(), 0);
        std::atomic<int> shown{0};
        output->SetPresentObserver(&OnPresent, &shown);
        if (player->OpenSource(dir_->File(name), SourceKind::kFile) != 1) {
            output->StopPlayers();
            r.settled = false;
            return r;
        }
        // A command is taken on the thread's next turn: let it start before waiting for the pause.
        auto settle = [&] {
            const uint64_t sleeps = clock.SleepCount();
            WaitUntil([&] { return clock.SleepCount() > sleeps + 20; }, 10);
            const bool paused = WaitUntil([&] { return player->GetState() == kStatePause; }, guardSeconds);
            r.settled = r.settled && paused;
        };
        settle();
        r.forward = shown.load();
        // Reverse play is paced by each block's picture spacing, which foreign
        // bytes make up to 127 pictures long: at 8x the hand-driven clock gets
        // through them without minutes of loop turns.
        player->PlayReverse(8);
        settle();
        player->GoTo(player->GetSize() / 2);
        settle();
        for (int i = 0; i < 3; ++i) {
            player->StepForward();
            settle();
        }
        for (int i = 0; i < 3; ++i) {
            player->StepBackward();
            settle();
        }
        player->GoTo(0);
        settle();
        player->FastForward();
        settle();
        player->FastReverse();
        settle();
        output->StopPlayers();
        r.total = shown.load();
        return r;
    }

    static TempDir* dir_;
    RecordingMessages messages_;
};
TempDir* FilePlayerOnBadInput::dir_ = nullptr;

TEST_F(FilePlayerOnBadInput, DamagedRecordingsPlayToTheirEndsAndRest) {
    const Result good = Play("good.tvf");
    ASSERT_TRUE(good.settled);
    ASSERT_GT(good.forward, 20);

    const struct {
        const char* file;
        int atLeast;  // pictures shown playing forwards
        int atMost;
    } cases[] = {
        {"truncated.tvf", good.forward / 3, good.forward - 1},
        {"corrupt.tvf", good.forward / 2, good.forward + 2},
        {"late.tvf", good.forward, good.forward},
        {"late-one-block.tvf", good.forward, good.forward},
        {"random.bin", 0, 0},
        {"startcodes.bin", 0, 1000},
    };
    for (const auto& c : cases) {
        const Result r = Play(c.file);
        EXPECT_TRUE(r.settled) << c.file << ": the player did not come to rest";
        EXPECT_GE(r.forward, c.atLeast) << c.file;
        EXPECT_LE(r.forward, c.atMost) << c.file;
    }
}

// Sound frames longer than the player's conversion buffer are left out, in
// every sound format (A-law and mu-law double in size), and the pictures go on.
TEST_F(FilePlayerOnBadInput, OversizedSoundFramesAreLeftOut) {
    const int good = Play("good.tvf").forward;
    for (int format : {kAudioUpcm8, kAudioSpcm8, kAudioSpcm16, kAudioAlaw, kAudioMlaw}) {
        const Result r = Play("big-sound.tvf", format);
        EXPECT_TRUE(r.settled) << format;
        EXPECT_EQ(r.forward, good) << format;
    }
}

// After a short sound frame the ring holds less than the device's 1 KiB margin,
// so the device is held in pause; a frame of 6 to 8 KiB never fits beside the
// margin, so a player waiting for room for all of it would wait for ever.
TEST_F(FilePlayerOnBadInput, ALongSoundFrameAfterAShortOneDoesNotStopThePlayer) {
    StreamBuilder sb(true);
    sb.SetBlockFields(1285750800u, 1, 1);
    const std::vector<uint8_t> shortFrame(800, 0x80), longFrame(7500, 0x80);
    sb.AddAudioFrame(0, shortFrame.data(), shortFrame.size());
    sb.AddAudioFrame(0, longFrame.data(), longFrame.size());
    sb.AddAudioFrame(0, shortFrame.data(), shortFrame.size());
    sb.AddAudioFrame(0, shortFrame.data(), shortFrame.size());
    sb.Finish(0);
    ASSERT_TRUE(WriteWholeFile(dir_->File("long-sound.tvf"), sb.Data()));
    EXPECT_TRUE(Play("long-sound.tvf", kAudioUpcm8, 10).settled);
}

}  // namespace
}  // namespace quillo::test
