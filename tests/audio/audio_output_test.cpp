#include <gtest/gtest.h>

#include <memory>
#include <numeric>
#include <vector>

#include "common/testutil.h"
#include "codec/AudioDecoder.h"
#include "platform/AudioDevice.h"
#include "platform/Clock.h"
#include "platform/UserMessages.h"
#include "playback/AudioOutput.h"

using namespace quillo;

namespace {

WaveFormat Format(int audioFormat, uint32_t rate = 16000) {
    WaveFormat wf;
    AudioDecoder::DeriveWaveFormat(audioFormat, rate, wf);
    return wf;
}

// 16 kHz 8-bit: 16 bytes per millisecond on the null device.
class AudioOutputTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto device = std::make_unique<NullAudioDevice>(clock_);
        device_ = device.get();
        out_ = std::make_unique<AudioOutput>(std::move(device));
        out_->SetStatusReport(test::ReportTo(messages_));
    }
    void TearDown() override { out_.reset(); }

    // Open and start, then take the first pause so the writer stands at the play position.
    void OpenStarted(int audioFormat = kAudioUpcm8) {
        ASSERT_TRUE(out_->Open(Format(audioFormat)));
        ASSERT_TRUE(out_->Start());
        out_->Service();
        ASSERT_TRUE(out_->IsPaused());
        ASSERT_FALSE(out_->IsFirst());
    }
    uint64_t Position() {
        uint64_t p = 0;
        EXPECT_TRUE(device_->GetPosition(p));
        return p;
    }
    bool WriteN(size_t n, uint8_t value = 0x55) {
        const std::vector<uint8_t> bytes(n, value);
        return out_->Write(bytes.data(), bytes.size());
    }
    // Puts `queued` bytes ahead of the play position with the device paused.
    void QueueBytes(uint32_t queued) {
        OpenStarted();
        uint32_t left = queued;
        while (left > 0) {
            const uint32_t n = std::min<uint32_t>(left, 1000);
            ASSERT_TRUE(WriteN(n));
            left -= n;
        }
        ASSERT_EQ(out_->BytesWritten() - Position(), queued);
    }

    ManualClock clock_{1000};
    RecordingMessages messages_;
    NullAudioDevice* device_ = nullptr;
    std::unique_ptr<AudioOutput> out_;
};

TEST_F(AudioOutputTest, OpenEmptiesTheRingAndStartLoopsIt) {
    ASSERT_TRUE(out_->Open(Format(kAudioUpcm8)));
    EXPECT_EQ(device_->Format().samplesPerSec, 16000u);
    ASSERT_TRUE(WriteN(3000, 0x11));
    EXPECT_EQ(out_->BytesWritten(), 3000u);
    EXPECT_EQ(out_->WriteIndex(), 3000u);

    ASSERT_TRUE(out_->Open(Format(kAudioUpcm8)));
    EXPECT_EQ(out_->BytesWritten(), 0u);
    EXPECT_EQ(out_->WriteIndex(), 0u);
    EXPECT_EQ(out_->Queued(), 0u);
    EXPECT_TRUE(out_->IsFirst());
    const uint8_t* ring = out_->Ring();
    EXPECT_EQ(std::accumulate(ring, ring + AudioOutput::kRingSize, 0), 0);

    ASSERT_TRUE(out_->Start());
    EXPECT_EQ(device_->Ring(), ring);
    EXPECT_TRUE(device_->IsPlaying());
    // A second start (the player thread restarting) leaves the loop as it is.
    ASSERT_TRUE(out_->Start());
    EXPECT_TRUE(messages_.Texts().empty());
}

TEST_F(AudioOutputTest, WriteLeavesTheMargin) {
    QueueBytes(7000);
    EXPECT_FALSE(WriteN(200));  // 7000 + 200 + 1024 > 8192
    EXPECT_EQ(out_->BytesWritten() - Position(), 7000u);
    EXPECT_TRUE(WriteN(168));   // exactly 8192
    EXPECT_FALSE(WriteN(1));
}

TEST_F(AudioOutputTest, WriteTakesWhenThereIsRoom) {
    QueueBytes(6900);
    EXPECT_TRUE(WriteN(200));
    EXPECT_EQ(out_->BytesWritten() - Position(), 7100u);
}

TEST_F(AudioOutputTest, WriteWrapsAroundTheRing) {
    OpenStarted();
    const uint64_t start = out_->BytesWritten();
    // Run the ring round more than once, keeping the device just behind the writer.
    std::vector<uint8_t> frame(1000);
    for (int f = 0; f < 20; ++f) {
        for (size_t i = 0; i < frame.size(); ++i) frame[i] = static_cast<uint8_t>(f * 7 + i);
        ASSERT_TRUE(out_->Write(frame.data(), frame.size())) << f;
        device_->SetPosition(out_->BytesWritten() - 1000);
    }
    const uint64_t last = start + 19 * 1000;
    for (size_t i = 0; i < frame.size(); ++i) {
        ASSERT_EQ(out_->Ring()[(last + i) % AudioOutput::kRingSize], frame[i]) << i;
    }
    EXPECT_EQ(out_->WriteIndex(), (start + 20000) % AudioOutput::kRingSize);
}

TEST_F(AudioOutputTest, FirstPauseMovesTheWriterToThePlayPosition) {
    ASSERT_TRUE(out_->Open(Format(kAudioUpcm8)));
    ASSERT_TRUE(out_->Start());
    clock_.Advance(10);  // the device plays 160 bytes of the empty ring
    out_->Service();
    EXPECT_TRUE(out_->IsPaused());
    EXPECT_TRUE(device_->IsPaused());
    EXPECT_FALSE(out_->IsFirst());
    EXPECT_EQ(out_->BytesWritten(), 160u);

    // Later pauses keep what is queued: 500 bytes stay ahead of the device.
    ASSERT_TRUE(WriteN(1500));
    out_->Service();
    EXPECT_FALSE(device_->IsPaused());
    clock_.Advance(63);  // 1008 bytes played: 492 left
    out_->Service();
    EXPECT_TRUE(device_->IsPaused());
    EXPECT_EQ(out_->BytesWritten(), 1660u);
    EXPECT_EQ(out_->Queued(), 492u);
}

TEST_F(AudioOutputTest, ServiceCatchesUpAndPausesThenRestartsAtTheMargin) {
    OpenStarted();
    ASSERT_TRUE(WriteN(2000));
    out_->Service();
    ASSERT_FALSE(device_->IsPaused());
    const uint64_t written = out_->BytesWritten();

    // The device plays past everything written (a stall in the stream, and the
    // player thread was late to service it).
    device_->SetPosition(written + 300);
    out_->Service();
    EXPECT_EQ(out_->BytesWritten(), written + 300);
    EXPECT_EQ(out_->Queued(), 0u);
    EXPECT_TRUE(device_->IsPaused());
    EXPECT_EQ(out_->WriteIndex(), (written + 300) % AudioOutput::kRingSize);

    // Paused, the device stands still however long the stall lasts.
    clock_.Advance(5000);
    out_->Service();
    EXPECT_EQ(Position(), written + 300);

    ASSERT_TRUE(WriteN(1023));
    out_->Service();
    EXPECT_TRUE(device_->IsPaused()) << "1023 bytes are not enough to run on";
    ASSERT_TRUE(WriteN(1));
    out_->Service();
    EXPECT_FALSE(device_->IsPaused());
    EXPECT_FALSE(out_->IsPaused());
    EXPECT_EQ(out_->Queued(), 1024u);
}

// The device overtook the writer and no Service came in between: the samples
// go where the device stands, so they are heard next rather than lost behind it.
TEST_F(AudioOutputTest, WriteAfterAnOverrunGoesToThePlayPosition) {
    OpenStarted();
    ASSERT_TRUE(WriteN(1500));
    out_->Service();
    const uint64_t written = out_->BytesWritten();
    device_->SetPosition(written + 400);
    std::vector<uint8_t> frame(300, 0x99);
    ASSERT_TRUE(out_->Write(frame.data(), frame.size()));
    EXPECT_EQ(out_->BytesWritten(), written + 400 + 300);
    EXPECT_EQ(out_->Ring()[(written + 400) % AudioOutput::kRingSize], 0x99);
}

TEST_F(AudioOutputTest, SixteenBitPositionsAreWholeSamples) {
    ASSERT_TRUE(out_->Open(Format(kAudioSpcm16)));
    ASSERT_TRUE(out_->Start());
    device_->SetPosition(777);
    out_->Service();
    EXPECT_EQ(out_->BytesWritten(), 776u);
    device_->SetPosition(1001);
    ASSERT_TRUE(WriteN(4));
    EXPECT_EQ(out_->BytesWritten(), 1004u);
}

// A writer paced like the player thread (refused writes retried after 5 ms) and
// a stream that stalls now and then: while the device runs, what it plays was
// always written, and it never runs into the margin.
TEST_F(AudioOutputTest, PacedWriterNeverLetsTheDevicePlayStaleBytes) {
    OpenStarted();
    std::vector<uint8_t> frame(320, 0x42);
    int frames = 0;
    for (int turn = 0; turn < 4000; ++turn) {
        const bool stalled = (turn / 300) % 3 == 2;
        if (!stalled && out_->Write(frame.data(), frame.size())) ++frames;
        out_->Service();
        const uint64_t p = Position();
        ASSERT_LE(p, out_->BytesWritten()) << "turn " << turn;
        if (!device_->IsPaused()) {
            ASSERT_GE(out_->BytesWritten() - p, AudioOutput::kMargin) << "turn " << turn;
        }
        clock_.Advance(5);
    }
    EXPECT_GT(frames, 500);
}

TEST_F(AudioOutputTest, MuteAndVolume) {
    ASSERT_TRUE(out_->Open(Format(kAudioUpcm8)));
    out_->Mute(true);
    EXPECT_TRUE(out_->IsMuted());
    EXPECT_EQ(device_->Volume(), 0u);
    out_->SetVolume(0x8000);
    EXPECT_EQ(device_->Volume(), 0u) << "muted output stays silent";
    EXPECT_EQ(out_->GetVolume(), 0x8000u);
    out_->Mute(false);
    EXPECT_EQ(device_->Volume(), 0x80008000u);

    out_->SetVolume(0x12345);  // only the low 16 bits count
    EXPECT_EQ(device_->Volume(), 0x23452345u);
    EXPECT_EQ(out_->GetVolume(), 0x2345u);

    // The level and mute carry over to a newly opened device.
    out_->Mute(true);
    ASSERT_TRUE(out_->Open(Format(kAudioAlaw)));
    EXPECT_EQ(device_->Volume(), 0u);
    out_->Mute(false);
    EXPECT_EQ(device_->Volume(), 0x23452345u);
}

TEST_F(AudioOutputTest, DeviceLetsGoOfTheRingBeforeItIsReused) {
    OpenStarted();
    ASSERT_TRUE(WriteN(2000, 0x01));
    ASSERT_TRUE(out_->Open(Format(kAudioUpcm8)));
    // The device was reset while the ring still held the old samples: it was
    // not cleared under a playing device.
    EXPECT_EQ(device_->RingSumAtReset(), 2000u);
    const std::vector<std::string> log = device_->Log();
    ASSERT_GE(log.size(), 3u);
    EXPECT_EQ(std::vector<std::string>(log.end() - 3, log.end()),
              (std::vector<std::string>{"reset", "close", "open"}));
    EXPECT_FALSE(out_->IsPaused()) << "a fresh device is running";
    EXPECT_EQ(device_->Ring(), nullptr);
}

TEST_F(AudioOutputTest, OpenFailure) {
    device_->SetFailing(NullAudioDevice::kOpen, true);
    EXPECT_FALSE(out_->Open(Format(kAudioUpcm8)));
    EXPECT_FALSE(out_->IsOpen());
    EXPECT_FALSE(out_->Start());
    EXPECT_FALSE(WriteN(10));
    out_->Service();
    out_->SetVolume(100);
    out_->Mute(true);
    EXPECT_EQ(messages_.Texts(), std::vector<std::string>{"Sound device open error !"});
    // Opened again (the next file, a mode switch): the same cause is not told twice...
    EXPECT_FALSE(out_->Open(Format(kAudioUpcm16)));
    EXPECT_FALSE(out_->Open(Format(kAudioUpcm8)));
    EXPECT_EQ(messages_.Texts().size(), 1u);
    // ...but a device that worked in between and fails again is news.
    device_->SetFailing(NullAudioDevice::kOpen, false);
    ASSERT_TRUE(out_->Open(Format(kAudioUpcm8)));
    device_->SetFailing(NullAudioDevice::kOpen, true);
    EXPECT_FALSE(out_->Open(Format(kAudioUpcm8)));
    EXPECT_EQ(messages_.Texts(),
              (std::vector<std::string>{"Sound device open error !", "Sound device open error !"}));
}

TEST_F(AudioOutputTest, StartFailures) {
    ASSERT_TRUE(out_->Open(Format(kAudioUpcm8)));
    device_->SetFailing(NullAudioDevice::kPrepare, true);
    EXPECT_FALSE(out_->Start());
    device_->SetFailing(NullAudioDevice::kPrepare, false);
    device_->SetFailing(NullAudioDevice::kPlay, true);
    EXPECT_FALSE(out_->Start());
    EXPECT_EQ(device_->Ring(), nullptr) << "a failed start leaves the device without the ring";
    EXPECT_EQ(messages_.Texts(), (std::vector<std::string>{"Preapre Header Error !", "Sound out fail !"}));
    // Each play starts the device again: the same fault is not told at each.
    EXPECT_FALSE(out_->Start());
    EXPECT_FALSE(out_->Start());
    EXPECT_EQ(messages_.Texts().size(), 2u);
    device_->SetFailing(NullAudioDevice::kPlay, false);
    EXPECT_TRUE(out_->Start());
    // After a start that worked, the fault is news again.
    out_->Stop();
    device_->SetFailing(NullAudioDevice::kPlay, true);
    EXPECT_FALSE(out_->Start());
    EXPECT_EQ(messages_.Texts(),
              (std::vector<std::string>{"Preapre Header Error !", "Sound out fail !", "Sound out fail !"}));
}

TEST_F(AudioOutputTest, FailedPositionReadsChangeNothing) {
    OpenStarted();
    ASSERT_TRUE(WriteN(2000));
    out_->Service();
    device_->SetFailing(NullAudioDevice::kPosition, true);
    const uint64_t written = out_->BytesWritten();
    EXPECT_FALSE(WriteN(10));
    clock_.Advance(1000);
    out_->Service();
    EXPECT_EQ(out_->BytesWritten(), written);
    EXPECT_FALSE(out_->IsPaused());
}

// Records what happens to the device after the output that owns it is gone.
class SpyDevice final : public AudioDevice {
public:
    SpyDevice(Clock& clock, std::vector<std::string>& log) : inner_(clock), log_(log) {}
    bool Open(const WaveFormat& f) override { return inner_.Open(f); }
    bool Prepare(const uint8_t* r, size_t n) override { return inner_.Prepare(r, n); }
    bool Play() override { return inner_.Play(); }
    bool GetPosition(uint64_t& b) override { return inner_.GetPosition(b); }
    bool Pause() override { return inner_.Pause(); }
    bool Restart() override { return inner_.Restart(); }
    bool SetVolume(uint32_t v) override { return inner_.SetVolume(v); }
    void Reset() override {
        log_.push_back(inner_.Ring() ? "reset with ring" : "reset");
        inner_.Reset();
    }
    void Close() override {
        log_.push_back(inner_.IsOpen() ? "close" : "close (not open)");
        inner_.Close();
    }
    bool IsOpen() const override { return inner_.IsOpen(); }
    ~SpyDevice() override { log_.push_back(inner_.IsOpen() ? "destroyed open" : "destroyed"); }

private:
    NullAudioDevice inner_;
    std::vector<std::string>& log_;
};

TEST(AudioOutputLifetime, DestructionResetsAndClosesBeforeTheRingGoes) {
    ManualClock clock;
    std::vector<std::string> log;
    {
        AudioOutput out(std::make_unique<SpyDevice>(clock, log));
        ASSERT_TRUE(out.Open(Format(kAudioUpcm8)));
        ASSERT_TRUE(out.Start());
        log.clear();
    }
    ASSERT_GE(log.size(), 2u);
    EXPECT_EQ(log[0], "reset with ring");
    EXPECT_EQ(log[1], "close");
    EXPECT_EQ(log.back(), "destroyed");
}

}  // namespace
