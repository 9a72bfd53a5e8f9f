#pragma once
// The player of recordings: a TVF file or a DVR disk. It owns the frame source, the decoders
// and the picture index, and runs the player thread that reads, paces, decodes and feeds the
// output (display and sound) the main window owns.
//
// The main window never waits for the thread: commands store a code (and the
// speed or position they need) and signal the command event; the thread takes
// the command on its next turn and alone writes the state. The main window
// polls the state, speed, position and frame time.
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
#include "playback/KeyIndex.h"
#include "playback/PlayOutput.h"
#include "playback/PlayerState.h"
#include "present/Presenter.h"
#include "stream/FrameSource.h"

namespace quillo {

class FilePlayer : public WorkerThread, private PlayOutput::User, private PictureSink {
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

    // output: where pictures and sound go, and the clock of every tick and sleep of the thread.
    explicit FilePlayer(PlayOutput& output);
    ~FilePlayer() override;
    FilePlayer(const FilePlayer&) = delete;
    FilePlayer& operator=(const FilePlayer&) = delete;

    // Where the source and the index report their faults; set before the player is used, on
    // its owner's thread.
    void SetStatusReport(const StatusReport& report);

    // Set-up: the codec type and sound recordings are read with, and how many of the
    // recorded channels carry sound.
    void Configure(int codecType, int audioFormat, uint32_t sampleRate, int audioChannelCount);
    // The codec type recorded sources are read with (0..6); stops the player thread. False when refused.
    bool SetRecordedCodec(int codecType);
    // False when the source cannot be opened. A live view that has the output ends first.
    // A disk whose ring has wrapped plays in recording order through the ring view
    // of FrameSource::SetRing (ringBytes 0: in the disk's own order).
    bool OpenSource(const std::string& name, SourceKind kind, uint64_t ringFirst = 0, uint64_t ringBytes = 0);
    void Close();
    // The player thread ends; the source stays open.
    void Halt();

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

    // Where the open source's pictures are; built in the background from OpenSource on.
    const KeyIndex& Index() const { return index_; }
    int GetCodecType() const { return codecType_; }
    uint32_t GetPictureInterval() const { return pictureInterval_.load(); }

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

    void GiveWay() override;
    void EnterMode(EngineMode mode) override;
    void PostCommand(int code);
    void FastPlay(int playingState, int command);
    static double LimitPlaySpeed(double speed);
    void StopThread();

    // Player thread.
    bool AllocateBuffers();
    void ReleaseBuffers();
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

    PlayOutput& output_;
    Clock& clock_;
    FrameSource source_;
    Presenter presenter_;
    AudioDecoder audioDecoder_;
    KeyIndex index_;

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
    int codecType_ = kCodecZKB;
    int audioChannelCount_ = 2;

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
};

}  // namespace quillo
