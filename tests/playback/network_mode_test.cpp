// The live view against the DVR simulator on 127.0.0.1: live
// pictures in the one slot, sound in the output, the local recording read back
// frame for frame, and the mode switch that ends a session.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <thread>

#include "common/testutil.h"
#include "export/StreamRecorder.h"
#include "net/DvrSimulator.h"
#include "platform/AudioDevice.h"
#include "playback/FilePlayer.h"
#include "playback/LiveView.h"
#include "playback/PlayOutput.h"
#include "stream/FrameSource.h"

namespace quillo {
namespace {

constexpr const char* kPassword = "4711";

bool WaitFor(const std::function<bool()>& done, int ms = 10000) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

class NetworkModeTest : public ::testing::Test {
protected:
    void SetUp() override {
        Make(std::make_unique<NullAudioDevice>(RealClock::Instance()));
    }

    // The output with the live view, and the player beside it, as the main window has them.
    void Make(std::unique_ptr<AudioDevice> device) {
        live.reset();
        player.reset();
        output = std::make_unique<PlayOutput>(RealClock::Instance(), std::move(device));
        player = std::make_unique<FilePlayer>(*output);
        live = std::make_unique<LiveView>(*output);
        output->Configure(Rect{0, 0, 640, 448}, kAudioUpcm8, 16000, 4);
        player->Configure(kCodecZKB, kAudioUpcm8, 16000, 2);
        live->Configure(kAudioUpcm8, 16000);
        recorder.Init(kCodecZKD, kCodecZKB, output->GetSplit());
        live->AttachRecorder(&recorder);
        live->SetNotifyCallback([this](LiveNotification message) {
            std::lock_guard<std::mutex> lock(mutex);
            notifications.push_back(message);
        });
    }

    void StartSimulator(DvrSimulatorOptions o) {
        o.password = kPassword;
        sim = std::make_unique<DvrSimulator>(o);
        std::string error;
        ASSERT_TRUE(sim->Start(error)) << error;
    }

    void Connect() {
        ASSERT_EQ(output->SetMode(EngineMode::kNetwork, -1), 1);
        ASSERT_TRUE(live->ConnectDirect("127.0.0.1", sim->Port(), kPassword)) << live->GetLastError();
    }

    test::TempDir dir;
    StreamRecorder recorder;  // outlives the live view that writes into it
    ManualClock stalledClock;  // outlives the output whose sound device may run on it
    std::unique_ptr<PlayOutput> output;
    std::unique_ptr<FilePlayer> player;
    std::unique_ptr<LiveView> live;
    std::unique_ptr<DvrSimulator> sim;
    bool Notified(LiveNotification message) {
        std::lock_guard<std::mutex> lock(mutex);
        return std::find(notifications.begin(), notifications.end(), message) != notifications.end();
    }

    std::mutex mutex;
    std::vector<LiveNotification> notifications;
};

TEST_F(NetworkModeTest, LivePicturesFillTheOneSlotAndSoundIsPlayed) {
    StartSimulator(DvrSimulatorOptions{});
    Connect();
    ASSERT_TRUE(WaitFor([&] { return live->LivePictures() >= 10 && live->LiveSoundFrames() >= 5; }))
        << "pictures " << live->LivePictures() << " sound " << live->LiveSoundFrames() << " state "
        << live->GetConnectionState() << " " << live->GetLastErrorText();
    EXPECT_TRUE(live->IsLoggedIn());
    EXPECT_EQ(live->GetConnectionState(), kConnectionLoggedIn);
    EXPECT_EQ(output->Display().GetSlotCount(), 1);
    EXPECT_FALSE(output->Display().GetOsdOn());
    EXPECT_TRUE(output->Display().HasPicture(0));
    EXPECT_GT(output->Audio().BytesWritten(), 0u);
    EXPECT_EQ(live->LiveDropped(), 0u);
    // The network thread leaves the player's state alone.
    EXPECT_EQ(player->GetState(), kStateReady);

    // Back to the player: the session ends with the mode.
    ASSERT_EQ(output->SetMode(EngineMode::kPlayer, -1), 1);
    EXPECT_FALSE(live->IsRunning());
    EXPECT_FALSE(live->IsLoggedIn());
    EXPECT_EQ(live->GetConnectionState(), kConnectionIdle);
    EXPECT_EQ(output->Display().GetSlotCount(), 4);
    EXPECT_TRUE(output->Display().GetOsdOn());
    EXPECT_TRUE(WaitFor([&] { return sim->Summary().logouts == 1; }));
    // Nothing of the live view stays: no picture, and no placeholder time for the player's slot.
    EXPECT_FALSE(output->Display().HasPicture(0));
    EXPECT_EQ(output->Display().SlotTime(0).year, 0);

    // A disconnect clears the last live picture too.
    ASSERT_EQ(output->SetMode(EngineMode::kNetwork, -1), 1);
    ASSERT_TRUE(live->ConnectDirect("127.0.0.1", sim->Port(), kPassword));
    ASSERT_TRUE(WaitFor([&] { return output->Display().HasPicture(0); }));
    live->Disconnect();
    EXPECT_FALSE(output->Display().HasPicture(0));
}

// One output, two players: whichever starts, the other has stopped first, so that no two
// threads ever draw or play at once.
TEST_F(NetworkModeTest, EachPlayerStartsOnlyOnceTheOtherHasStopped) {
    const std::string path = dir.File("demo.tvf");
    ASSERT_EQ(test::RunCli({"synth", path, "--seconds", "30"}).exitCode, 0);
    StartSimulator(DvrSimulatorOptions{});
    output->SetMode(EngineMode::kPlayer, -1);
    ASSERT_TRUE(player->OpenSource(path, SourceKind::kFile));
    ASSERT_TRUE(WaitFor([&] { return player->GetState() == kStatePlay; }));

    // Connecting ends the player's thread before the live view's starts; the recording stays open.
    Connect();
    EXPECT_FALSE(player->IsRunning());
    EXPECT_TRUE(player->IsSourceOpen());
    ASSERT_TRUE(WaitFor([&] { return live->LivePictures() > 0; }));

    // Opening a recording ends the live view, its session with it, before the player plays.
    ASSERT_TRUE(player->OpenSource(path, SourceKind::kFile));
    EXPECT_FALSE(live->IsRunning());
    EXPECT_EQ(live->GetConnectionState(), kConnectionIdle);
    EXPECT_TRUE(WaitFor([&] { return sim->Summary().logouts == 1; }));
    EXPECT_TRUE(player->IsRunning());

    // Stopping the players stops both.
    output->StopPlayers();
    EXPECT_FALSE(player->IsRunning());
    EXPECT_FALSE(live->IsRunning());
}

// Tone, and silence with a faint hiss (runs such as 80 80 81 7B, which stored
// offset by 128 would read as start codes).
class LocalRecording : public NetworkModeTest, public ::testing::WithParamInterface<DvrScenario> {};

TEST_P(LocalRecording, PlaysBackAsTheSimulatorSentIt) {
    DvrSimulatorOptions o;
    o.scenario = GetParam();
    o.recordFrames = true;
    o.frameLimit = 150;
    o.statusEveryMs = 100;  // status reports among the frames must not reach the file
    StartSimulator(o);
    const std::string path = dir.File("live.TVF");
    // Started before the stream flows, so that it holds everything from the first key picture.
    ASSERT_TRUE(recorder.Start(path));
    Connect();
    ASSERT_TRUE(WaitFor([&] { return sim->Summary().framesSent >= o.frameLimit; }));
    const std::vector<std::vector<DvrSentFrame>> sent = sim->SentFrames();
    ASSERT_FALSE(sent.empty());
    // What was sent, pictures from the first key picture on and sound apart: the two
    // queues keep each kind in order, not the order between the kinds.
    std::vector<std::vector<uint8_t>> sentPictures, sentSound;
    size_t soundBeforeKey = 0;
    for (const DvrSentFrame& f : sent[0]) {
        if (f.video && (f.bytes[3] == kKindKeyPicture || !sentPictures.empty())) sentPictures.push_back(f.bytes);
        if (!f.video) {
            if (sentPictures.empty()) ++soundBeforeKey;
            sentSound.push_back(f.bytes);
        }
    }
    ASSERT_GT(sentPictures.size(), 50u);
    ASSERT_GT(sentSound.size(), 20u);
    const size_t written = sentPictures.size() + sentSound.size() - soundBeforeKey;
    // The simulator's closing start code hands on its last frame.
    ASSERT_TRUE(WaitFor([&] { return recorder.PicturesWritten() + recorder.SoundFramesWritten() + 1 >= written; }))
        << recorder.PicturesWritten() << " + " << recorder.SoundFramesWritten() << " of " << written;
    // Shutting the live view down completes the recording.
    output->StopPlayers();
    EXPECT_FALSE(live->IsRecording());
    ASSERT_TRUE(std::filesystem::exists(path));
    EXPECT_EQ(test::ListDir(dir.Path()), std::vector<std::string>{"live.TVF"});
    EXPECT_EQ(std::filesystem::file_size(path) % kBlockSize, 0u);
    EXPECT_EQ(live->LiveDropped(), 0u);

    FrameSource source;
    ASSERT_TRUE(source.Open(path, false));
    source.SetFormat(kCodecZKB);
    std::vector<std::vector<uint8_t>> pictures, sound;
    std::vector<uint8_t> buffer(FrameSource::kBufferSize);
    while (const size_t n = source.ReadNext(buffer.data())) {
        // The sound is stored as it came, and the blocks say so.
        if (source.IsAudio()) {
            EXPECT_FALSE(source.AudioIsOffset());
        }
        (source.IsAudio() ? sound : pictures).emplace_back(buffer.begin(), buffer.begin() + n);
    }
    // A reader delivers a frame when the next one begins: the file's last frame stays unread.
    EXPECT_GE(pictures.size() + sound.size() + 2, written);

    ASSERT_GE(pictures.size() + 1, sentPictures.size());
    VideoDecoder live, recorded;
    live.Reset(kCodecZKD);
    recorded.Reset(kCodecZKB);
    std::vector<uint8_t> livePicture(kPictureBufferBytes), recordedPicture(kPictureBufferBytes);
    for (size_t i = 0; i < pictures.size(); ++i) {
        const std::vector<uint8_t>& f = sentPictures[i];
        const std::vector<uint8_t>& r = pictures[i];
        ASSERT_EQ(r.size(), f.size()) << "picture " << i;
        // Only the header changes, and the picture decodes the same in both conventions.
        EXPECT_TRUE(std::equal(f.begin() + 7, f.end(), r.begin() + 7)) << "picture " << i;
        ASSERT_TRUE(live.ParseHeader(f.data(), f.size()));
        ASSERT_TRUE(live.DecodePicture(f.data(), f.size(), livePicture.data(), livePicture.size()));
        ASSERT_TRUE(recorded.ParseHeader(r.data(), r.size())) << "picture " << i;
        EXPECT_EQ(recorded.IsKey(), live.IsKey());
        EXPECT_EQ(recorded.Quantiser(), live.Quantiser());
        ASSERT_TRUE(recorded.DecodePicture(r.data(), r.size(), recordedPicture.data(), recordedPicture.size()));
        EXPECT_EQ(livePicture, recordedPicture) << "picture " << i;
    }

    // Every sound frame from about the first key picture on, every sample of each.
    ASSERT_FALSE(sound.empty());
    // Sound sent just before the first key picture may have been taken just after it.
    size_t first = sentSound.size();
    for (size_t k = soundBeforeKey + 2; k-- > (soundBeforeKey > 0 ? soundBeforeKey - 1 : 0);) {
        if (k < sentSound.size() && k + sound.size() <= sentSound.size() && sentSound[k] == sound[0]) {
            first = k;
            break;
        }
    }
    ASSERT_LT(first, sentSound.size()) << "the first sound frame recorded was not sent near the first key picture";
    ASSERT_LE(first + sound.size(), sentSound.size());
    EXPECT_GE(first + sound.size() + 1, sentSound.size());
    for (size_t i = 0; i < sound.size(); ++i) EXPECT_EQ(sound[i], sentSound[first + i]) << "sound frame " << i;
}

INSTANTIATE_TEST_SUITE_P(Sound, LocalRecording, ::testing::Values(DvrScenario::kAccept, DvrScenario::kQuietSound),
                         [](const ::testing::TestParamInfo<DvrScenario>& info) {
                             return info.param == DvrScenario::kAccept ? std::string("Tone") : std::string("Quiet");
                         });

TEST_F(NetworkModeTest, PicturesKeepComingWhileTheSoundOutputStalls) {
    // A sound device that never plays: its clock never moves, so the ring fills
    // and every later sound frame waits for room that never comes.
    Make(std::make_unique<NullAudioDevice>(stalledClock));
    StartSimulator(DvrSimulatorOptions{});
    Connect();
    ASSERT_TRUE(WaitFor([&] { return live->LiveSoundSkipped() >= 5 && live->LivePictures() >= 45; }))
        << "pictures " << live->LivePictures() << " skipped sound " << live->LiveSoundSkipped();
    // Not one picture was lost to a full queue while the sound waited.
    EXPECT_EQ(live->PicturesLostInQueue(), 0u);
    output->StopPlayers();
}

TEST_F(NetworkModeTest, RefusedLoginEndsTheThreadWithTheSessionsReason) {
    DvrSimulatorOptions o;
    o.scenario = DvrScenario::kRefusePassword;
    StartSimulator(o);
    Connect();
    ASSERT_TRUE(WaitFor([&] { return Notified(LiveNotification::kSessionEnded); }));
    EXPECT_EQ(live->GetLastErrorText(), "Incorrect password.");
    output->StopPlayers();
    EXPECT_FALSE(live->IsRunning());
}

}  // namespace
}  // namespace quillo
