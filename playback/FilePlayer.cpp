#include "playback/FilePlayer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

namespace quillo {

FilePlayer::FilePlayer(PlayOutput& output) : output_(output), clock_(output.GetClock()) {
    // A scan through a long stretch without frames ends when the thread is asked to stop.
    source_.SetStopFlag(&StopFlag());
    output_.Join(*this);
}

FilePlayer::~FilePlayer() {
    // The thread uses every member; it must end before any of them goes.
    StopThread();
    output_.Leave(*this);
}

void FilePlayer::SetStatusReport(const StatusReport& report) {
    source_.SetStatusReport(report);
    index_.SetStatusReport(report);
}

void FilePlayer::StopThread() {
    if (IsRunning()) Stop();
}

void FilePlayer::Halt() { StopThread(); }

void FilePlayer::GiveWay() { StopThread(); }

void FilePlayer::EnterMode(EngineMode mode) {
    // Player mode starts afresh; the live view takes the output from a recording that is open.
    if (mode == EngineMode::kPlayer || source_.IsOpen()) {
        StopThread();
        state_.store(kStateReady);
    }
    if (mode == EngineMode::kPlayer) presenter_.Reset(codecType_);
}

void FilePlayer::Configure(int codecType, int audioFormat, uint32_t sampleRate, int audioChannelCount) {
    codecType_ = codecType;
    audioChannelCount_ = audioChannelCount;
    source_.SetFormat(codecType);
    presenter_.Reset(codecType);
    WaveFormat ignored{};
    audioDecoder_.SetFormat(audioFormat, sampleRate, &ignored);
}

bool FilePlayer::SetRecordedCodec(int codecType) {
    if (codecType < 0 || codecType >= kCodecTypeCount) return false;
    // The source and the presenter belong to the player thread while it runs.
    StopThread();
    codecType_ = codecType;
    source_.SetFormat(codecType);
    presenter_.Reset(codecType);
    return true;
}

bool FilePlayer::OpenSource(const std::string& name, SourceKind kind, uint64_t ringFirst, uint64_t ringBytes) {
    // A live view ends when a recording is opened in its place.
    output_.Claim(*this);
    // The frame source belongs to the player thread while it runs.
    StopThread();
    index_.End();
    output_.Display().ClearSource();
    speed_.store(kNormalSpeed);
    const bool disk = kind == SourceKind::kDisk;
    if (!source_.Open(name, disk)) {
        sourceOpen_.store(false);
        size_.store(0);
        position_.store(0);
        return false;
    }
    // A disk's unreadable block is passed over rather than ending playback there.
    source_.SetPassOverUnreadable(disk);
    if (disk && ringBytes != 0) source_.SetRing(ringFirst, ringBytes);
    {
        std::lock_guard<std::mutex> lock(timeMutex_);
        sourceName_ = source_.GetName();
        frameTimeValid_ = false;
    }
    size_.store(source_.GetSize());
    position_.store(source_.GetPosition());
    sourceOpen_.store(true);
    index_.Begin(name, disk, codecType_, 1000, ringFirst, ringBytes);
    picturesPerSecond_ = 0;
    // A recording plays from its opening on. The command is stored before the thread starts,
    // so that one given right after the open (a go-to, a pause) replaces it rather than being
    // replaced by it.
    PostCommand(kCommandForward);
    Start(ThreadPriority::AboveNormal);
    return true;
}

void FilePlayer::Close() {
    if (!source_.IsOpen()) return;
    StopThread();
    index_.End();
    state_.store(kStateReady);
    source_.Close();
    output_.Display().ClearSource();
    sourceOpen_.store(false);
    size_.store(0);
    position_.store(0);
    std::lock_guard<std::mutex> lock(timeMutex_);
    sourceName_.clear();
    frameTimeValid_ = false;
}

void FilePlayer::PostCommand(int code) {
    pendingCommand_.store(code);
    commandEvent_.Set();
}

double FilePlayer::LimitPlaySpeed(double speed) {
    speed = std::fabs(speed);
    if (speed > kMaxPlaySpeed) return kMaxPlaySpeed;
    if (speed == 0.0) return kNormalSpeed;
    return speed;
}

void FilePlayer::Pause() { PostCommand(kCommandPause); }

void FilePlayer::PlayForward(double speed) {
    speed_.store(LimitPlaySpeed(speed));
    PostCommand(kCommandForward);
}

void FilePlayer::PlayReverse(double speed) {
    speed_.store(LimitPlaySpeed(speed));
    PostCommand(kCommandReverse);
}

void FilePlayer::FastPlay(int playingState, int command) {
    // Each press doubles the speed while already fast in that direction; past the top it falls back to normal.
    const double speed = speed_.load();
    if (state_.load() == playingState && speed >= kFastSpeed) {
        speed_.store(speed * 2.0 > kMaxFastSpeed ? kNormalSpeed : speed * 2.0);
    } else {
        speed_.store(kFastSpeed);
    }
    PostCommand(command);
}

void FilePlayer::FastForward() { FastPlay(kStatePlay, kCommandForward); }

void FilePlayer::FastReverse() { FastPlay(kStatePlayReverse, kCommandReverse); }

void FilePlayer::StepForward() { PostCommand(kCommandStepForward); }
void FilePlayer::StepBackward() { PostCommand(kCommandStepBackward); }

void FilePlayer::GoTo(uint64_t position) {
    goToPosition_.store(position);
    PostCommand(kCommandGoTo);
}

void FilePlayer::SetSpeed(double speed) {
    // Steps of 0.1 are not exact in binary: ten down and nine up would leave 0.99999999999999989,
    // which reads "x 1.0" but is not the normal speed that plays sound. Speeds stay on tenths.
    speed = std::round(speed * 10.0) / 10.0;
    if (speed < kMinSpeed) speed = kMinSpeed;
    if (speed > kMaxPlaySpeed) speed = kMaxPlaySpeed;
    speed_.store(speed);
}

bool FilePlayer::GetFrameTime(SystemTime& out) const {
    if (state_.load() == kStateReady) return false;
    std::lock_guard<std::mutex> lock(timeMutex_);
    if (!frameTimeValid_) return false;
    out = frameTime_;
    return true;
}

std::string FilePlayer::GetSourceName() const {
    std::lock_guard<std::mutex> lock(timeMutex_);
    return sourceName_;
}

// ---- player thread ----

bool FilePlayer::AllocateBuffers() {
    frame_.reset(new (std::nothrow) uint8_t[kFrameBufferBytes]);
    audioBuffer_.reset(new (std::nothrow) uint8_t[kAudioBufferBytes]);
    bool captures = true;
    for (Captured& c : captured_) {
        c.yuv.reset(new (std::nothrow) uint8_t[kMaxPictureBytes]);
        c.has = false;
        captures = captures && c.yuv;
    }
    if (presenter_.Allocate() && frame_ && audioBuffer_ && captures) return true;
    ReleaseBuffers();
    return false;
}

void FilePlayer::ReleaseBuffers() {
    frame_.reset();
    presenter_.Release();
    audioBuffer_.reset();
    for (Captured& c : captured_) c.yuv.reset();
}

void FilePlayer::Run() {
    if (!AllocateBuffers()) return;
    // The stop event was reset by Start; resetting it again here could swallow
    // a Stop issued right after the start. The first command (play) was stored
    // by OpenSource.
    failures_ = 0;
    fastCounter_ = 0;
    presenter_.WaitForKeys();
    lastPresentationTick_ = clock_.NowMs();
    paceValid_ = false;
    shownAfter_ = ~uint64_t{0};
    output_.Audio().Start();
    for (;;) {
        const int woke = WaitAny({&StopEvent(), &commandEvent_}, 0);
        if (woke == 0) break;
        if (woke == 1) {
            TakeCommand();
            continue;
        }
        output_.Audio().Service();
        if (!source_.IsOpen()) {
            Wait(kIdleWaitMs);
            continue;
        }
        switch (state_.load()) {
            case kStatePlay: Step(kPlayForward); break;
            case kStatePlayReverse: Step(kPlayReverse); break;
            case kStateStepForward: Step(kStepForward); break;
            case kStateStepBackward:
                if (!StepBackExactly()) Step(kStepBackward);
                break;
            case kStatePause: Wait(kIdleWaitMs); break;
            case kStateSearch: StepGoTo(); break;
            default: Wait(kIdleWaitMs); break;
        }
        Publish();
    }
    state_.store(kStateReady);
    commandEvent_.Reset();
    // Nothing plays any more: the device must not go on looping the last ring.
    output_.Audio().Stop();
    Sleep(100);
    ReleaseBuffers();
}

void FilePlayer::TakeCommand() {
    // Reset before reading: a command stored meanwhile sets the event again.
    commandEvent_.Reset();
    // Pacing starts afresh from the picture a command leaves on screen.
    paceValid_ = false;
    switch (pendingCommand_.load()) {
        case kCommandPause: state_.store(kStatePause); break;
        case kCommandForward: state_.store(kStatePlay); break;
        case kCommandReverse: state_.store(kStatePlayReverse); break;
        case kCommandStepForward: state_.store(kStateStepForward); break;
        case kCommandStepBackward: state_.store(kStateStepBackward); break;
        case kCommandGoTo: state_.store(kStateSearch); break;
        default: break;
    }
}

void FilePlayer::Publish() {
    position_.store(source_.GetPosition());
    size_.store(source_.GetSize());
    SystemTime time{};
    const bool valid = source_.GetTime(time);
    std::lock_guard<std::mutex> lock(timeMutex_);
    frameTime_ = time;
    frameTimeValid_ = valid;
}

bool FilePlayer::StopOrCommandPending() const {
    return WaitAny({&StopEvent(), &commandEvent_}, 0) >= 0;
}

int FilePlayer::HeardAudioChannel() const {
    // One slot showing a channel that can carry sound: that channel; otherwise channel 0.
    const int page = output_.Display().GetPage();
    return output_.Display().GetLayout() == 1 && page < audioChannelCount_ ? page : 0;
}

double FilePlayer::PaceNowMs() { return double(TicksSince(paceBase_, clock_.NowMs())); }

bool FilePlayer::TimeForNextPicture() {
    const double speed = speed_.load();
    // Sound paces playback only where it is written (forward at normal speed)
    // and only while a device plays it; otherwise nothing would hold the loop back.
    if (source_.HasAudio() && speed == kNormalSpeed && state_.load() == kStatePlay && output_.Audio().IsStarted() &&
        output_.Display().GetPage() != 1) {
        if (source_.GetAudioChannelsSeen() & (1u << HeardAudioChannel())) return true;
    }
    if (speed >= kFastSpeed) return true;
    if (state_.load() == kStatePlayReverse) {
        // Backwards only key pictures are shown, as fast as the spacing allows.
        const double spacing = source_.GetPictureSpacing() + 1;
        uint32_t interval = uint32_t(std::floor(spacing * pictureInterval_.load() / speed)) / 1000;
        if (interval > 1) interval -= 1;
        const uint32_t now = clock_.NowMs();
        if (now < lastPresentationTick_) return true;
        const uint32_t elapsed = now - lastPresentationTick_;
        if (elapsed >= interval) return true;
        untilDueMs_ = interval - elapsed;
        return false;
    }
    if (!paceValid_) return true;
    const double early = dueMs_ - PaceNowMs();
    if (early <= 0) return true;
    untilDueMs_ = uint32_t(std::ceil(early));
    return false;
}

void FilePlayer::TookPicture(double speed, uint64_t framePosition) {
    if (speed >= kFastSpeed) return;
    // The index knows how many pictures each recorded second holds; until it has come this far,
    // the last second's count stands in.
    const int indexed = index_.FramesInSecondAt(framePosition);
    const double spacingPeriod =
        double(source_.GetPictureSpacing() + 1) * double(pictureInterval_.load()) / 1000.0 / speed;
    SystemTime t{};
    const uint32_t second = source_.GetTime(t) ? SystemTimeToBlockTime(t) : 0;
    const double secondMs = 1000.0 / speed;
    // The spacing's period until the recording's own times have shown how many pictures a
    // second holds.
    if (indexed > 0) picturesPerSecond_ = indexed;
    const double period = picturesPerSecond_ > 0 ? secondMs / picturesPerSecond_ : spacingPeriod;
    if (!paceValid_) {
        paceValid_ = true;
        paceBase_ = clock_.NowMs();
        dueMs_ = 0;
        secondStartMs_ = -1;  // no second has begun under this pacing yet
        paceSecond_ = second;
        picturesThisSecond_ = 0;
    } else if (second != 0 && second != paceSecond_) {
        const double now = PaceNowMs();
        const bool next = paceSecond_ != 0 && second == paceSecond_ + 1;
        if (next && secondStartMs_ >= 0 && now - (secondStartMs_ + secondMs) < secondMs) {
            // A whole recorded second has gone by: it lasted a second of wall time.
            secondStartMs_ += secondMs;
            if (indexed == 0) picturesPerSecond_ = picturesThisSecond_;
        } else {
            // The first boundary since a command, a gap or a jump in the recording's time, or
            // playback fell behind: the second begins now.
            secondStartMs_ = now;
        }
        dueMs_ = secondStartMs_;
        paceSecond_ = second;
        picturesThisSecond_ = 0;
    }
    ++picturesThisSecond_;
    dueMs_ += second != 0 && picturesPerSecond_ > 0 ? secondMs / picturesPerSecond_ : period;
}

void FilePlayer::Step(const StepRule& rule) {
    // Backwards only key pictures are shown: each one is decoded on its own.
    if (!rule.forward) presenter_.WaitForKeys();
    uint32_t now = 0;
    if (rule.playing) {
        if (!TimeForNextPicture()) {
            // Asleep until the picture is due (a command or Stop wakes it sooner); the
            // wait is capped so that a change of speed meanwhile is taken up soon.
            Wait(std::clamp<uint32_t>(untilDueMs_, 1, kMaxPaceWaitMs));
            return;
        }
        now = clock_.NowMs();
        const double speed = speed_.load();
        if (speed >= kFastSpeed) FastJump(rule.forward, speed);
    }
    if (rule.forward && rule.playing) LookForGrowth();
    const uint64_t before = source_.GetPosition();
    const size_t length = rule.forward ? source_.ReadNext(frame_.get()) : source_.ReadPrevious(frame_.get());
    if (length == 0) {
        ReadFailed(rule);
        return;
    }
    if (rule.playing) failures_ = 0;
    if (source_.IsAudio()) {
        if (rule.forward && rule.playing) PresentAudio(length);
        return;
    }
    if (rule.playing) {
        lastPresentationTick_ = now;
        if (rule.forward) TookPicture(speed_.load(), before);
    }
    const Admission admission = presenter_.Admit(frame_.get(), length);
    if (admission.waitsForKey) {
        if (rule.sleepOnKeyWait) Sleep(1);
        return;
    }
    if (admission.hidden) return;
    if (!rule.playing) state_.store(kStatePause);
    // A damaged picture shows nothing: a step goes on to the next picture that shows.
    if (!PresentVideo(length) && !rule.playing) {
        state_.store(rule.forward ? kStateStepForward : kStateStepBackward);
    }
}

void FilePlayer::FastJump(bool forward, double speed) {
    // Fast play shows key pictures only, so a jump costs no waiting for one.
    if (forward) presenter_.WaitForKeys();
    if (fastCounter_ < kFastJumpEvery) return;
    paceValid_ = false;
    const uint64_t jump = uint64_t(speed) * kFastJumpBytes;
    const uint64_t position = source_.GetPosition();
    if (forward) {
        source_.Seek(position + jump);
    } else if (position > jump) {
        source_.Seek(position - jump);
    }
    fastCounter_ = 0;
}

bool FilePlayer::FollowGrowth() {
    if (source_.GetPosition() + kBlockSize <= source_.GetSize()) return false;
    if (!source_.RefreshSize()) return false;
    size_.store(source_.GetSize());
    return true;
}

void FilePlayer::LookForGrowth() {
    // Near the end the size is asked for again now and then, so that the size the main window
    // shows (and stops at) grows before playback reaches the old end.
    if (source_.GetPosition() + 2 * kBlockSize <= source_.GetSize()) return;
    const uint32_t now = clock_.NowMs();
    if (TicksSince(lastGrowthCheck_, now) < kGrowthWaitMs) return;
    lastGrowthCheck_ = now;
    if (source_.RefreshSize()) size_.store(source_.GetSize());
}

void FilePlayer::ReadFailed(const StepRule& rule) {
    // A recording still being written goes on where it ended a moment ago.
    if (rule.forward && FollowGrowth()) {
        failures_ = 0;
        return;
    }
    if (!rule.playing) {
        state_.store(kStatePause);
        return;
    }
    if (rule.forward && source_.GetPosition() + kBlockSize > source_.GetSize()) {
        // Give a recording in progress time to write its next block before the end is taken
        // as the end.
        Sleep(kGrowthWaitMs);
    }
    if (++failures_ > kMaxReadFailures) {
        state_.store(kStatePause);
        failures_ = 0;
    } else if (rule.forward && repeat_.load() && source_.GetPosition() + kBlockSize > source_.GetSize()) {
        source_.Seek(0);
    }
}

void FilePlayer::StepGoTo() {
    if (GoToExactly(goToPosition_.load())) {
        state_.store(kStatePause);
        return;
    }
    presenter_.WaitForKeys();
    // A position past the end would leave the old target in place and show a
    // picture from wherever that was.
    size_t length = 0;
    if (source_.SetTarget(goToPosition_.load())) length = source_.ReadAt(frame_.get());
    state_.store(kStatePause);
    if (length == 0) return;
    // Only the first key picture at or after the target is shown.
    if (presenter_.Admit(frame_.get(), length).hidden) return;
    PresentVideo(length);
}

void FilePlayer::PresentAudio(size_t length) {
    if (state_.load() != kStatePlay || speed_.load() != kNormalSpeed) {
        // Dropped; it still counts towards the next fast jump.
        ++fastCounter_;
        return;
    }
    uint8_t* samples = frame_.get();
    // Stored offset by 128 only where the block word says so; a live
    // recording keeps the samples as they came.
    if (source_.AudioIsOffset()) AudioDecoder::FlipSampleSign(samples, length);
    if (audioDecoder_.ConvertedLength(length) > kAudioBufferBytes) return;
    size_t converted = 0;
    if (!audioDecoder_.Convert(samples, length, audioBuffer_.get(), &converted)) return;
    if (source_.GetChannel() != HeardAudioChannel()) return;
    const int page = output_.Display().GetPage();
    const bool mute = page == 2 || page == 3 || output_.GetMute();
    if (output_.Audio().IsMuted() != mute) output_.Audio().Mute(mute);
    output_.Audio().WriteFrame(
        audioBuffer_.get(), converted, /*needsStarted=*/true,
        [this] { return state_.load() == kStatePlay && speed_.load() == kNormalSpeed; },
        [this](uint32_t ms) {
            if (StopOrCommandPending()) return false;
            Wait(std::min(ms, kMaxPaceWaitMs));
            return true;
        });
}

bool FilePlayer::PresentVideo(size_t length) {
    ++fastCounter_;
    const PictureTime time = PictureTime::Of(source_);
    const PresentResult result = presenter_.Present(frame_.get(), length, time, *this);
    if (result != PresentResult::kShown && result != PresentResult::kStopped) return false;
    shownAfter_ = source_.GetPosition();
    const VideoDecoder& header = presenter_.Header();
    pictureInterval_.store(PictureInterval(header.GetCodecType(), header.Height()));
    return true;
}

// Keeps each channel's last picture while a seek decodes towards its target unseen.
class FilePlayer::CaptureSink final : public PictureSink {
public:
    explicit CaptureSink(Captured* slots) : slots_(slots) {}
    bool Show(const PresentedPicture& p) override {
        if (p.channel < 0 || p.channel > 15) return true;
        const size_t bytes = size_t(p.width) * size_t(p.height) * 3 / 2;
        if (bytes > kMaxPictureBytes) return true;
        Captured& c = slots_[p.channel];
        std::memcpy(c.yuv.get(), p.yuv, bytes);
        c.width = p.width;
        c.height = p.height;
        c.time = p.time;
        c.has = true;
        return true;
    }

private:
    Captured* slots_;
};

bool FilePlayer::CurrentEntry(size_t& index) const {
    return shownAfter_ != ~uint64_t{0} && index_.LastBefore(shownAfter_, index);
}

bool FilePlayer::ShowExactly(size_t target, bool* targetShown) {
    if (targetShown) *targetShown = false;
    KeyIndex::SeekPlan plan;
    if (!index_.PlanSeek(target, plan)) return false;
    const uint64_t targetPosition = index_.At(target).position;
    for (Captured& c : captured_) c.has = false;
    source_.Seek(plan.position);
    presenter_.SetKeyWaitSet(plan.keyWait);
    paceValid_ = false;
    CaptureSink sink(captured_);
    bool reached = false;
    for (uint32_t n = 1;; ++n) {
        // A newer command (the slider still moving) makes this target moot.
        if (n % 64 == 0 && StopOrCommandPending()) return true;
        const uint64_t before = source_.GetPosition();
        const size_t length = source_.ReadNext(frame_.get());
        if (length == 0) break;
        if (source_.IsAudio()) continue;
        bool shown = false;
        if (presenter_.Admit(frame_.get(), length).Admitted()) {
            const PresentResult result = presenter_.Present(frame_.get(), length, PictureTime::Of(source_), sink);
            shown = result == PresentResult::kShown || result == PresentResult::kStopped;
            if (shown) {
                const VideoDecoder& header = presenter_.Header();
                pictureInterval_.store(PictureInterval(header.GetCodecType(), header.Height()));
            }
        }
        if (before >= targetPosition) {
            reached = true;
            if (targetShown) *targetShown = shown;
            break;
        }
    }
    // A step back that landed on a picture that shows nothing tries the one before it instead.
    if (targetShown && !*targetShown) return true;
    state_.store(kStatePause);
    // What forward play has on screen there: each channel's last picture, nothing for a channel
    // that has shown none yet.
    for (int c = 0; c < 16; ++c) {
        const Captured& captured = captured_[c];
        if (!captured.has) {
            output_.Display().ClearSlot(c);
            continue;
        }
        output_.ShowPicture(c, captured.time.time, captured.yuv.get(), captured.width, captured.height);
    }
    if (reached) shownAfter_ = source_.GetPosition();
    return true;
}

bool FilePlayer::StepBackExactly() {
    size_t current = 0;
    if (!CurrentEntry(current)) return false;
    // The index cannot tell an update picture that fails to decode: such a picture shows
    // nothing, and the step goes on to the one before it.
    constexpr int kDamagedInARow = 32;
    for (int tries = 0; tries < kDamagedInARow; ++tries) {
        size_t previous = 0;
        // At the first picture there is nothing before it: the step ends where it is.
        if (!index_.PreviousShown(current, previous)) break;
        bool shown = false;
        if (!ShowExactly(previous, &shown)) return false;
        if (shown || StopOrCommandPending()) break;
        current = previous;
    }
    state_.store(kStatePause);
    return true;
}

bool FilePlayer::GoToExactly(uint64_t position) {
    const size_t count = index_.Count();
    if (count == 0) return false;
    // Not indexed that far yet: the target is found the way it always was.
    if (!index_.ReachedEnd() && position > index_.At(count - 1).position) return false;
    size_t target = 0;
    if (!index_.ShownAtOrAfter(position, target)) return false;
    return ShowExactly(target);
}

bool FilePlayer::Show(const PresentedPicture& picture) {
    output_.ShowPicture(picture.channel, picture.time.time, picture.yuv, picture.width, picture.height);
    return true;
}

}  // namespace quillo
