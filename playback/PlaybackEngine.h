#pragma once
// The one object through which the main window plays anything. It owns the
// frame source, the decoders, the sound output and the display, and runs the
// player thread that reads, paces, decodes and presents.
//
// The main window never waits for the thread: commands store a code (and the
// speed or position they need) and signal the command event; the thread takes
// the command on its next turn and alone writes the state. The main window
// polls the state, speed, position and frame time.
//
// All timing goes through the Clock given at construction, so tests run the
// engine on a ManualClock (with a NullAudioDevice on the same clock).
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "codec/AudioDecoder.h"
#include "codec/VideoDecoder.h"
#include "platform/Clock.h"
#include "platform/Events.h"
#include "platform/WorkerThread.h"
#include "playback/AudioOutput.h"
#include "playback/DisplayWindow.h"
#include "stream/FrameSource.h"

namespace quillo {

enum PlayerState : int {
    kStateReady = 0,
    kStateStop = 1,  // never entered by the engine
    kStatePlay = 2,
    kStatePlayReverse = 3,
    kStateStepForward = 4,
    kStateStepBackward = 5,
    kStatePause = 6,
    kStateSearch = 7,
};

// "READY", "STOP", "PLAY", "PLAY", "STEPF", "STEPR", "PAUSE", "SEARCH"; "" outside 0..7.
const char* PlayerStateLabel(int state);

enum EngineMode : int { kModePlayer = 1, kModeNetwork = 2 };

class PlaybackEngine : public WorkerThread {
public:
    static constexpr size_t kFrameBufferBytes = 131072;
    static constexpr size_t kPictureBufferBytes = 414720;
    static constexpr size_t kHalfPictureBytes = 207360;
    static constexpr size_t kAudioBufferBytes = 8192;
    static constexpr uint64_t kFastJumpBytes = 20480;
    static constexpr int kFastJumpEvery = 9;
    static constexpr int kMaxReadFailures = 4;  // the fifth failure in a row pauses

    // Command codes as stored for the player thread.
    enum Command : int {
        kCommandNone = 0,
        kCommandPause = 2,
        kCommandForward = 3,
        kCommandReverse = 4,
        kCommandStepForward = 5,
        kCommandStepBackward = 6,
        kCommandGoTo = 7,
    };

    // clock: every tick and sleep of the player thread. audioDevice: what plays
    // the sound ring (SDL when none is given).
    explicit PlaybackEngine(Clock& clock = RealClock::Instance(),
                            std::unique_ptr<AudioDevice> audioDevice = nullptr);
    ~PlaybackEngine() override;

    // Set-up. rect: the display's client area (the view owns the real window).
    void Configure(const Rect& rect, int codecType, int audioFormat, int channelCount, uint32_t sampleRate,
                   int audioChannelCount);
    // mode 1 player, 2 network; split 1, 4, 9 or 16, or -1 to keep the current one.
    int SetMode(int mode, int split);
    int GetMode() const { return mode_.load(); }
    // kind 0: a TVF file, 1: a DVR disk. 0 when the source cannot be opened.
    int OpenSource(const std::string& name, int kind);
    void Close();
    void Shutdown();

    // Commands: each returns at once.
    void Pause();
    void PlayForward(double speed);
    void PlayReverse(double speed);
    void FastForward();
    void FastReverse();
    void StepForward();
    void StepBackward();
    void GoTo(uint64_t position);
    void SetSpeed(double speed);

    int GetState() const { return state_.load(); }
    double GetSpeed() const { return speed_.load(); }
    uint64_t GetPosition() const { return position_.load(); }
    uint64_t GetSize() const { return size_.load(); }
    // The time of the current frame; false while the state is 0 or no valid time is known.
    bool GetFrameTime(SystemTime& out) const;
    bool IsSourceOpen() const { return sourceOpen_.load(); }
    std::string GetSourceName() const;
    void SetRepeat(bool on) { repeat_.store(on); }
    bool GetRepeat() const { return repeat_.load(); }
    void SetVolume(uint32_t level) { audio_.SetVolume(level); }
    uint32_t GetVolume() const { return audio_.GetVolume(); }
    bool IsMuted() const { return audio_.IsMuted(); }
    void SetMute(bool mute);
    bool GetMute() const { return mute_.load(); }

    // Display pass-throughs.
    int SetLayout(int layout, int page) { return display_.SetLayout(layout, page); }
    void SetTimeFormat(const std::string& format) { display_.SetTimeFormat(format); }
    std::string GetTimeFormat() const { return display_.GetTimeFormat(); }
    void SetShowTime(bool on) { display_.SetShowTime(on); }
    bool GetShowTime() const { return display_.GetShowTime(); }
    void SetTextColor(Colour c) { display_.SetTextColor(c); }
    void SetOutlineColor(Colour c) { display_.SetOutlineColor(c); }
    void SetOsdFont(int height, int width, int weight, bool italic, const std::string& face) {
        display_.SetOsdFont(height, width, weight, italic, face);
    }
    void EnableDirectDraw(bool on) { display_.EnableDirectDraw(on); }
    void SetLogo(int resourceId) { display_.SetLogo(resourceId); }
    int SaveSnapshot(const std::string& fileName) { return display_.SaveSnapshot(fileName); }

    DisplayWindow& Display() { return display_; }
    const DisplayWindow& Display() const { return display_; }
    AudioOutput& Audio() { return audio_; }
    int GetSplit() const { return split_.load(); }
    int GetCodecType() const { return codecType_; }
    uint32_t GetPictureInterval() const { return pictureInterval_.load(); }

    // Observation for tests and the pacing benchmark: called on the player thread
    // after every picture handed to the display (channel, clock tick, the YUV handed over).
    using PresentObserver = void (*)(void* context, int channel, uint32_t tick, const uint8_t* picture);
    void SetPresentObserver(PresentObserver observer, void* context);

protected:
    void Run() override;

private:
    void PostCommand(int code);
    void FastPlay(int playingState, int command);
    static double LimitPlaySpeed(double speed);
    void StopThread();

    // Player thread.
    bool AllocateBuffers();
    void ReleaseBuffers();
    void RunPlayer();
    // Network mode is added later; until then its thread only waits for the stop.
    void RunNetwork();
    void TakeCommand();
    void StepPlayForward();
    void StepPlayReverse();
    void StepForwardOnce();
    void StepBackwardOnce();
    void StepGoTo();
    bool TimeForNextPicture();
    // Parses the frame's header; false when the key-wait set says skip.
    bool KeyCheck(bool& parsed);
    bool ChannelCheck() const;
    void PresentAudio(size_t length);
    // Key check, channel check, then the picture (both play directions).
    void PresentPicture(uint32_t now, size_t length);
    void PresentVideo(size_t length, bool parsed);
    void HandPicture(int channel, const uint8_t* picture, int width, int height);
    void UpdatePictureInterval();
    bool StopOrCommandPending() const;
    void Publish();
    void Sleep(uint32_t ms) { clock_.SleepMs(ms); }

    Clock& clock_;
    FrameSource source_;
    VideoDecoder decoder_;
    AudioDecoder audioDecoder_;
    AudioOutput audio_;
    DisplayWindow display_;
    WaveFormat waveFormat_{};

    std::atomic<int> mode_{kModeNetwork};
    std::atomic<int> state_{kStateReady};
    std::atomic<int> pendingCommand_{kCommandNone};
    ManualResetEvent commandEvent_;
    std::atomic<double> speed_{1.0};
    std::atomic<uint64_t> goToPosition_{0};
    std::atomic<bool> repeat_{false};
    std::atomic<uint32_t> pictureInterval_{33333};
    uint32_t lastPresentationTick_ = 0;
    uint16_t keyWait_ = 0xFFFF;
    std::atomic<bool> mute_{true};
    int codecType_ = kCodecZKB;
    int audioFormat_ = kAudioUpcm8;
    int channelCount_ = 4;
    uint32_t sampleRate_ = 8000;
    int audioChannelCount_ = 2;
    std::atomic<int> split_{4};

    // Values the main window polls while the player thread reads.
    std::atomic<uint64_t> position_{0};
    std::atomic<uint64_t> size_{0};
    std::atomic<bool> sourceOpen_{false};
    mutable std::mutex timeMutex_;
    SystemTime frameTime_{};
    bool frameTimeValid_ = false;
    std::string sourceName_;

    // Player-thread working state.
    std::unique_ptr<uint8_t[]> frame_;
    std::unique_ptr<uint8_t[]> picture_;
    std::unique_ptr<uint8_t[]> halves_[2];
    std::unique_ptr<uint8_t[]> audioBuffer_;
    int failures_ = 0;
    int fastCounter_ = 0;

    PresentObserver observer_ = nullptr;
    void* observerContext_ = nullptr;
};

}  // namespace quillo
