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
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "codec/AudioDecoder.h"
#include "codec/VideoDecoder.h"
#include "net/NetworkSession.h"
#include "platform/Clock.h"
#include "platform/Events.h"
#include "platform/WorkerThread.h"
#include "playback/AudioOutput.h"
#include "playback/DisplayWindow.h"
#include "playback/KeyIndex.h"
#include "playback/LiveRecorder.h"
#include "playback/PlayerState.h"
#include "present/Presenter.h"
#include "stream/FrameSource.h"

namespace quillo {

class PlaybackEngine : public WorkerThread, private PictureSink {
public:
    static constexpr size_t kFrameBufferBytes = FrameSource::kBufferSize;
    static constexpr size_t kAudioBufferBytes = kAudioConvertBufferBytes;
    static constexpr uint64_t kFastJumpBytes = 20480;
    static constexpr int kFastJumpEvery = 9;
    static constexpr int kMaxReadFailures = 4;  // the fifth failure in a row pauses

    // Speeds. From kFastSpeed on, playback stops waiting for picture times,
    // shows key pictures only and jumps through the recording.
    static constexpr double kNormalSpeed = 1.0;
    static constexpr double kMinSpeed = 0.1;
    // At the end of a recording the player waits this long for it to grow before a failed read
    // counts towards the pause.
    static constexpr uint32_t kGrowthWaitMs = 200;
    // The player thread sleeps until it has something to do: in pause or with no
    // recording it looks again after kIdleWaitMs, while playing it sleeps until the
    // next picture is due or the sound ring has room, at most kMaxPaceWaitMs. A
    // command or Stop wakes it at once.
    static constexpr uint32_t kIdleWaitMs = 10;
    static constexpr uint32_t kMaxPaceWaitMs = 50;
    static constexpr double kMaxPlaySpeed = 64.0;
    static constexpr double kFastSpeed = 16.0;
    static constexpr double kMaxFastSpeed = 128.0;  // one more press falls back to kNormalSpeed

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

    // Where the engine's parts report their faults (source, sound, display); set before the
    // engine is used, on its owner's thread.
    void SetStatusReport(const StatusReport& report);

    // Set-up. rect: the display's client area (the view owns the real window).
    void Configure(const Rect& rect, int codecType, int audioFormat, int channelCount, uint32_t sampleRate,
                   int audioChannelCount);
    // False for a mode that is neither; split 1, 4, 9 or 16, or -1 to keep the current one.
    bool SetMode(EngineMode mode, int split);
    EngineMode GetMode() const { return mode_.load(); }
    // False when the source cannot be opened.
    // A disk whose ring has wrapped plays in recording order through the ring view
    // of FrameSource::SetRing (ringBytes 0: in the disk's own order).
    // The codec type recorded sources are read with (0..6); stops the player thread. False when refused.
    bool SetRecordedCodec(int codecType);
    bool OpenSource(const std::string& name, SourceKind kind, uint64_t ringFirst = 0, uint64_t ringBytes = 0);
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
    // The user's mute. The engine also mutes on its own for the pages that carry
    // no sound, so the output's own mute (Audio().IsMuted()) can differ from it.
    void SetMute(bool mute);
    bool GetMute() const { return mute_.load(); }

    // The display (layout, OSD, logo, snapshots) and the sound output (volume)
    // are set up through these; the engine only feeds them.
    // Where the open source's pictures are; built in the background from OpenSource on.
    const KeyIndex& Index() const { return index_; }
    DisplayWindow& Display() { return display_; }
    const DisplayWindow& Display() const { return display_; }
    AudioOutput& Audio() { return audio_; }
    const AudioOutput& Audio() const { return audio_; }
    int GetSplit() const { return split_.load(); }
    int GetCodecType() const { return codecType_; }
    uint32_t GetPictureInterval() const { return pictureInterval_.load(); }

    // Network mode: a DVR's live pictures and sound through the network session,
    // optionally recorded by the stream recorder (NetworkMode.cpp).
    //
    // Notifications come from the session's and the engine's threads; the
    // receiver takes them over to its own thread.
    // The session's notifications and kRecordingFailed.
    using NotifyCallback = std::function<void(LiveNotification message)>;
    void SetNotifyCallback(NotifyCallback callback);

    // The network thread's sound: a queue record, and what one converts to at most.
    static constexpr size_t kLiveAudioRecordBytes = 8192;
    static constexpr size_t kLiveAudioConvertBytes = 16384;
    // How often the network thread looks after the sound output while nothing arrives.
    static constexpr uint32_t kLiveServiceMs = 10;
    // How long a live sound frame may wait for room in the ring.
    static constexpr uint32_t kLiveSoundWaitMs = 50;

    // Resets the live decoder, configures the session and starts the network
    // thread, then the session. False (GetLastError says why) when either cannot start.
    bool ConnectDirect(const std::string& address, uint16_t port, const std::string& password);
    bool ConnectViaLookup(const std::string& lookupAddress, uint16_t lookupPort, const std::string& dvrId,
                          const std::string& password);
    // Ends the session and the network thread (a running recording is completed).
    void Disconnect();
    // What live frames are recorded into (none: nothing is). Attached while no
    // connection runs; the owner keeps it alive as long as the engine.
    void AttachRecorder(LiveRecorder* recorder) { recorder_ = recorder; }
    bool StopRecording() { return recorder_ && recorder_->Stop(); }
    bool IsRecording() const { return recorder_ && recorder_->IsRecording(); }
    // Why the last connect failed.
    std::string GetLastError() const;
    // The session's own last error (why a session ended by itself).
    std::string GetLastErrorText() const { return session_.GetLastErrorText(); }
    void SetAutoReconnection(bool on);
    bool GetAutoReconnection() const { return autoReconnection_.load(); }
    bool SendKey(int code) { return session_.SendKey(code); }
    bool IsLoggedIn() const { return session_.IsLoggedIn(); }
    int GetConnectionState() const { return session_.GetConnectionState(); }
    void SetTimeout(uint32_t ms) { session_.SetTimeout(ms); }
    uint32_t GetTimeout() const { return session_.GetTimeout(); }
    NetworkSession& Session() { return session_; }
    // Live frames since the connection: pictures shown, sound frames played,
    // frames passed over (rejected by the decoder, or sound too long to convert).
    uint64_t LivePictures() const { return livePictures_.load(); }
    uint64_t LiveSoundFrames() const { return liveSoundFrames_.load(); }
    // Bytes of the live frames taken from the queues (pictures and sound), for a rate.
    uint64_t LiveBytes() const { return liveBytes_.load(); }
    // The clock's milliseconds when the last live picture was shown; 0 before the first.
    uint32_t LastLivePictureMs() const { return lastLivePictureMs_.load(); }
    // The clock behind those times.
    uint32_t NowMs() const { return clock_.NowMs(); }
    uint64_t LiveDropped() const { return liveDropped_.load(); }
    // Sound frames not played because the sound ran too far ahead of the device.
    uint64_t LiveSoundSkipped() const { return liveSoundSkipped_.load(); }

    // Observation for tests and the pacing benchmark: called on the player thread
    // after every picture handed to the display (channel, clock tick, the YUV handed over).
    using PresentObserver = void (*)(void* context, int channel, uint32_t tick, const uint8_t* picture);
    void SetPresentObserver(PresentObserver observer, void* context);

protected:
    void Run() override;

private:
    // How one turn of a playing or stepping state reads and what it does with the frame.
    struct StepRule {
        bool forward;       // ReadNext, else ReadPrevious (which shows key pictures only)
        bool playing;       // paced, fast jumps, failures counted; else a step that ends in pause
        bool sleepOnKeyWait;
    };
    static constexpr StepRule kPlayForward{true, true, true};
    static constexpr StepRule kPlayReverse{false, true, true};
    static constexpr StepRule kStepForward{true, false, false};
    static constexpr StepRule kStepBackward{false, false, true};

    void PostCommand(int code);
    void FastPlay(int playingState, int command);
    static double LimitPlaySpeed(double speed);
    void StopThread();

    // Player thread.
    bool AllocateBuffers();
    void ReleaseBuffers();
    void RunPlayer();
    // The network thread (NetworkMode.cpp).
    void RunNetwork();
    bool StartLive();
    void DrainLiveVideo(FrameQueue& video);
    void PresentLiveVideo(QueueRecord& record);
    void PlayLiveSound(QueueRecord& record, FrameQueue& video);
    void WriteLiveSound(const uint8_t* pcm, size_t length, FrameQueue& video);
    void CheckRecorder(bool wasRecording);
    void Notify(LiveNotification message);
    void TakeCommand();
    void Step(const StepRule& rule);
    void FastJump(bool forward, double speed);
    void ReadFailed(const StepRule& rule);
    void StepGoTo();
    // Shows what forward play shows right after index entry `target`: decodes, unseen, from a
    // point where the shared picture buffer is known. False when the index cannot say.
    bool ShowExactly(size_t target, bool* targetShown = nullptr);
    bool StepBackExactly();
    bool GoToExactly(uint64_t position);
    // The index entry of the picture on screen, from where its read left the source.
    bool CurrentEntry(size_t& index) const;
    // At the end of a recording that is still being written: true when it has grown.
    bool FollowGrowth();
    void LookForGrowth();
    uint32_t lastGrowthCheck_ = 0;
    // False while the next picture is not due yet; then untilDueMs_ says for how long.
    bool TimeForNextPicture();
    // The audio channel heard with what the display shows.
    int HeardAudioChannel() const;
    void PresentAudio(size_t length);
    // A video frame that passed the checks: decoded and handed to the display.
    // True when a picture reached the display.
    bool PresentVideo(size_t length);
    bool Show(const PresentedPicture& picture) override;
    bool StopOrCommandPending() const;
    void Publish();
    void Sleep(uint32_t ms) { clock_.SleepMs(ms); }
    // Sleeps up to ms but wakes at once for a command or Stop.
    void Wait(uint32_t ms) { clock_.WaitMs({&StopEvent(), &commandEvent_}, ms); }

    Clock& clock_;
    FrameSource source_;
    Presenter presenter_;
    AudioDecoder audioDecoder_;
    AudioOutput audio_;
    DisplayWindow display_;
    KeyIndex index_;
    WaveFormat waveFormat_{};

    std::atomic<EngineMode> mode_{EngineMode::kNetwork};
    std::atomic<int> state_{kStateReady};
    std::atomic<int> pendingCommand_{kCommandNone};
    ManualResetEvent commandEvent_;
    std::atomic<double> speed_{kNormalSpeed};
    std::atomic<uint64_t> goToPosition_{0};
    std::atomic<bool> repeat_{false};
    std::atomic<uint32_t> pictureInterval_{kFallbackPictureInterval};
    uint32_t lastPresentationTick_ = 0;
    // Pacing of forward play below the fast speeds. Times are milliseconds since paceBase_.
    // Pictures follow each other at the spacing's period; each recorded second of block time
    // is anchored to wall time, so that the period's rounding never adds up.
    bool paceValid_ = false;
    uint32_t paceBase_ = 0;
    double dueMs_ = 0;
    uint32_t untilDueMs_ = 1;
    double secondStartMs_ = 0;
    double periodMs_ = 0;
    uint32_t paceSecond_ = 0;
    int picturesThisSecond_ = 0;
    // Pictures in the last whole recorded second; kept across commands, 0 until one was seen.
    int picturesPerSecond_ = 0;
    double PaceNowMs();
    void TookPicture(double speed, uint64_t framePosition);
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
    std::unique_ptr<uint8_t[]> audioBuffer_;
    int failures_ = 0;
    // Where the read of the picture on screen left the source (none: all ones).
    uint64_t shownAfter_ = ~uint64_t{0};
    // Each channel's last picture while a seek decodes towards its target.
    struct Captured {
        std::unique_ptr<uint8_t[]> yuv;
        int width = 0;
        int height = 0;
        PictureTime time;
        bool has = false;
    };
    Captured captured_[16];
    class CaptureSink;
    int fastCounter_ = 0;

    PresentObserver observer_ = nullptr;
    void* observerContext_ = nullptr;

    // Network mode. The live presenter decodes type-2 pictures into its own
    // buffer, with neither key wait nor channel check.
    NetworkSession session_;
    LiveRecorder* recorder_ = nullptr;
    static PresentRules LiveRules();
    Presenter live_{LiveRules()};
    std::atomic<bool> liveBody_{false};  // the next thread runs the network loop
    std::atomic<bool> autoReconnection_{true};
    mutable std::mutex networkMutex_;
    std::string lastError_;
    NotifyCallback notify_;
    std::unique_ptr<uint8_t[]> liveFrame_;
    std::unique_ptr<uint8_t[]> liveAudio_;
    std::unique_ptr<uint8_t[]> liveConverted_;
    std::atomic<uint64_t> livePictures_{0};
    std::atomic<uint64_t> liveSoundFrames_{0};
    std::atomic<uint64_t> liveBytes_{0};
    std::atomic<uint32_t> lastLivePictureMs_{0};
    std::atomic<uint64_t> liveDropped_{0};
    std::atomic<uint64_t> liveSoundSkipped_{0};
};

}  // namespace quillo
