/*
 * Plays a recording on a worker thread. Calls from the owner post a command code, TakeCommand
 * turns it into a state, and RunPlayer carries out one step of that state per turn. A step reads
 * one frame, then passes sound to the ring through PresentAudio, or a picture through the key and
 * channel checks to PresentVideo and the display. Both sides share atomics, with the frame time
 * and source name under timeMutex_. The source, decoder and buffers have no lock, so OpenSource
 * and Close stop the thread before they change the source.
 */
#include "playback/PlaybackEngine.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

namespace quillo {

const char* PlayerStateLabel(int state) {
    // Indexed by the state number, so the order matters; both play directions read PLAY. A number
    // outside 0 to 7 gives an empty string, not null.
    static const char* const kLabels[] = {"READY", "STOP", "PLAY", "PLAY", "STEPF", "STEPR", "PAUSE", "SEARCH"};
    return state >= 0 && state <= 7 ? kLabels[state] : "";
}

PlaybackEngine::PlaybackEngine(Clock& clock, std::unique_ptr<AudioDevice> audioDevice)
    : clock_(clock), audio_(std::move(audioDevice)) {}

PlaybackEngine::~PlaybackEngine() {
    // The thread uses every member; it must end before any of them goes.
    StopThread();
}

void PlaybackEngine::StopThread() {
    if (IsRunning()) Stop();
}

void PlaybackEngine::Configure(const Rect& rect, int codecType, int audioFormat, int channelCount,
                               uint32_t sampleRate, int audioChannelCount) {
    codecType_ = codecType;
    audioFormat_ = audioFormat;
    channelCount_ = channelCount;
    sampleRate_ = sampleRate;
    audioChannelCount_ = audioChannelCount;
    // The smallest grid that holds the channels: 4 channels give 4 slots, 5 give 9, 10 give 16.
    split_.store(channelCount > 9 ? 16 : channelCount > 4 ? 9 : channelCount > 1 ? 4 : 1);
    display_.EnableDirectDraw(false);
    source_.SetFormat(codecType);
    decoder_.Reset(codecType);
    // Fills waveFormat_, which the Open below and the later one in SetMode rely on.
    audioDecoder_.SetFormat(audioFormat, sampleRate, &waveFormat_);
    audio_.Open(waveFormat_);
    display_.Create(rect);
}

int PlaybackEngine::SetMode(int mode, int split) {
    if (mode != kModePlayer && mode != kModeNetwork) return 0;
    // The ring is played from the player thread: it must be idle before the device is re-opened.
    if (mode == kModePlayer || source_.IsOpen()) {
        // The source stays open, but nothing here starts the thread again; OpenSource does that.
        StopThread();
        state_.store(kStateReady);
    }
    audio_.Open(waveFormat_);
    if (mode == kModePlayer) {
        if (split >= 1 && split <= 16) split_.store(split);  // -1 keeps it
        decoder_.Reset(codecType_);
        display_.SetSlotCount(split_.load());
        display_.SetOsdOn(true);
    } else {
        decoder_.Reset(kCodecZKD);
        display_.SetSlotCount(1);
        display_.SetOsdOn(false);  // the DVR writes its own text into live pictures
    }
    display_.ClearAndRedraw();
    mode_.store(mode);
    return 1;
}

int PlaybackEngine::OpenSource(const std::string& name, int kind) {
    // The frame source belongs to the player thread while it runs.
    StopThread();
    // A new source begins at normal speed, whatever the last one was played at.
    speed_.store(1.0);
    if (!source_.Open(name, kind == 1)) {
        // The old source's size and position must not stay visible to the polling window after a
        // failed open.
        sourceOpen_.store(false);
        size_.store(0);
        position_.store(0);
        return 0;
    }
    {
        std::lock_guard<std::mutex> lock(timeMutex_);
        sourceName_ = source_.GetName();
        frameTimeValid_ = false;
    }
    size_.store(source_.GetSize());
    position_.store(source_.GetPosition());
    sourceOpen_.store(true);
    // Started last, because from here on the source belongs to the thread. RunPlayer posts its own
    // forward command, so an opened source plays without a further call.
    Start(ThreadPriority::AboveNormal);
    return 1;
}

void PlaybackEngine::Close() {
    // Without an open source nothing is stopped, so a thread waiting in RunNetwork is left alone.
    if (!source_.IsOpen()) return;
    StopThread();
    state_.store(kStateReady);
    source_.Close();
    sourceOpen_.store(false);
    size_.store(0);
    position_.store(0);
    std::lock_guard<std::mutex> lock(timeMutex_);
    sourceName_.clear();
    frameTimeValid_ = false;
}

void PlaybackEngine::Shutdown() {
    // A network session's thread is stopped here too once network mode exists.
    StopThread();
}

void PlaybackEngine::PostCommand(int code) {
    // The code is stored before the event is set, so the woken thread finds it. There is one slot
    // and no queue: a command posted before the last one was taken replaces it.
    pendingCommand_.store(code);
    commandEvent_.Set();
}

// Direction comes from the command, so the sign is dropped: -2 gives 2, 100 gives 64, and 0 gives
// 1 because the pacing divides by the speed.
double PlaybackEngine::LimitPlaySpeed(double speed) {
    speed = std::fabs(speed);
    if (speed > 64.0) return 64.0;
    if (speed == 0.0) return 1.0;
    return speed;
}

void PlaybackEngine::Pause() { PostCommand(kCommandPause); }

void PlaybackEngine::PlayForward(double speed) {
    // Stored before the command is posted, so the thread enters the play state with the new speed
    // already in place.
    speed_.store(LimitPlaySpeed(speed));
    PostCommand(kCommandForward);
}

void PlaybackEngine::PlayReverse(double speed) {
    speed_.store(LimitPlaySpeed(speed));
    PostCommand(kCommandReverse);
}

// Repeated presses in one direction give 16, 32, 64, 128, 1 and then 16 again. Changing direction
// starts at 16, as does a press made before the thread has taken the previous command, since
// state_ still holds the old state. The limit of 64 in LimitPlaySpeed does not apply here.
void PlaybackEngine::FastPlay(int playingState, int command) {
    // Each press doubles the speed while already fast in that direction; past 128x it falls back to 1x.
    const double speed = speed_.load();
    if (state_.load() == playingState && speed >= 16.0) {
        speed_.store(speed * 2.0 > 128.0 ? 1.0 : speed * 2.0);
    } else {
        speed_.store(16.0);
    }
    PostCommand(command);
}

void PlaybackEngine::FastForward() { FastPlay(kStatePlay, kCommandForward); }

void PlaybackEngine::FastReverse() { FastPlay(kStatePlayReverse, kCommandReverse); }

void PlaybackEngine::StepForward() { PostCommand(kCommandStepForward); }
void PlaybackEngine::StepBackward() { PostCommand(kCommandStepBackward); }

void PlaybackEngine::GoTo(uint64_t position) {
    // StepGoTo reads the position when it runs, so of several jumps posted before that the latest
    // one counts.
    goToPosition_.store(position);
    PostCommand(kCommandGoTo);
}

// Posts no command: the current state goes on at the new speed. Zero and negative values become
// 0.1, unlike in LimitPlaySpeed, which keeps the division in TimeForNextPicture finite.
void PlaybackEngine::SetSpeed(double speed) {
    if (speed < 0.1) speed = 0.1;
    if (speed > 64.0) speed = 64.0;
    speed_.store(speed);
}

bool PlaybackEngine::GetFrameTime(SystemTime& out) const {
    // The last frame time can outlive a stopped thread, so the state is checked as well as the
    // valid flag.
    if (state_.load() == kStateReady) return false;
    std::lock_guard<std::mutex> lock(timeMutex_);
    if (!frameTimeValid_) return false;
    out = frameTime_;
    return true;
}

std::string PlaybackEngine::GetSourceName() const {
    std::lock_guard<std::mutex> lock(timeMutex_);
    return sourceName_;
}

void PlaybackEngine::SetMute(bool mute) {
    // PresentAudio combines this flag with the page shown, so the output may be muted again by the
    // next sound frame.
    mute_.store(mute);
    audio_.Mute(mute);
}

void PlaybackEngine::SetPresentObserver(PresentObserver observer, void* context) {
    // Both fields are plain and the player thread reads them, so set them while it is not running.
    observer_ = observer;
    observerContext_ = context;
}

// ---- player thread ----

bool PlaybackEngine::AllocateBuffers() {
    // A failed allocation gives null here instead of an exception leaving the thread. The result
    // is all five buffers or none, and without them RunPlayer returns before its first turn. Only
    // the picture buffer is zeroed.
    frame_.reset(new (std::nothrow) uint8_t[kFrameBufferBytes]);
    picture_.reset(new (std::nothrow) uint8_t[kPictureBufferBytes]());
    halves_[0].reset(new (std::nothrow) uint8_t[kHalfPictureBytes]);
    halves_[1].reset(new (std::nothrow) uint8_t[kHalfPictureBytes]);
    audioBuffer_.reset(new (std::nothrow) uint8_t[kAudioBufferBytes]);
    if (frame_ && picture_ && halves_[0] && halves_[1] && audioBuffer_) return true;
    ReleaseBuffers();
    return false;
}

void PlaybackEngine::ReleaseBuffers() {
    frame_.reset();
    picture_.reset();
    halves_[0].reset();
    halves_[1].reset();
    audioBuffer_.reset();
}

void PlaybackEngine::Run() {
    // An open source is played by RunPlayer even in network mode; the network branch needs both
    // the mode and a closed source.
    if (mode_.load() == kModeNetwork && !source_.IsOpen()) {
        RunNetwork();
    } else {
        RunPlayer();
    }
}

void PlaybackEngine::RunNetwork() {
    // Holds the thread without using the processor until Stop sets the event.
    StopEvent().Wait(ManualResetEvent::kInfinite);
}

void PlaybackEngine::RunPlayer() {
    if (!AllocateBuffers()) return;
    // The stop event was reset by Start; resetting it again here could swallow
    // a Stop issued right after the start.
    PostCommand(kCommandForward);
    failures_ = 0;
    fastCounter_ = 0;
    // One bit for each channel 0 to 15. While a bit is set, only a key picture of that channel
    // passes, because other pictures build on earlier ones that were not decoded.
    keyWait_ = 0xFFFF;
    lastPresentationTick_ = clock_.NowMs();
    audio_.Start();
    for (;;) {
        // A zero wait only polls: 0 means Stop, 1 a command, and any other result goes on to a
        // playing turn.
        const int woke = WaitAny({&StopEvent(), &commandEvent_}, 0);
        if (woke == 0) break;
        if (woke == 1) {
            TakeCommand();
            continue;
        }
        // Serviced in every turn without a command, pause included, not only when a frame is
        // written.
        audio_.Service();
        if (!source_.IsOpen()) {
            Sleep(10);
            continue;
        }
        switch (state_.load()) {
            case kStatePlay: StepPlayForward(); break;
            case kStatePlayReverse: StepPlayReverse(); break;
            case kStateStepForward: StepForwardOnce(); break;
            case kStateStepBackward: StepBackwardOnce(); break;
            case kStatePause: Sleep(10); break;
            case kStateSearch: StepGoTo(); break;
            default: Sleep(10); break;
        }
        // Follows the step, so the polled position and time belong to the frame just handled.
        Publish();
    }
    state_.store(kStateReady);
    // A command that came too late for this run is dropped.
    commandEvent_.Reset();
    Sleep(100);
    ReleaseBuffers();
}

// Only changes the state; the work follows in the next turns of RunPlayer. Step and search states
// last until their step method sets pause, and an unknown code leaves the state as it was.
void PlaybackEngine::TakeCommand() {
    // Reset before reading: a command stored meanwhile sets the event again.
    commandEvent_.Reset();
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

void PlaybackEngine::Publish() {
    position_.store(source_.GetPosition());
    size_.store(source_.GetSize());
    SystemTime time{};
    // The source is asked before the lock is taken, so GetFrameTime waits for two assignments at
    // most.
    const bool valid = source_.GetTime(time);
    std::lock_guard<std::mutex> lock(timeMutex_);
    frameTime_ = time;
    frameTimeValid_ = valid;
}

bool PlaybackEngine::StopOrCommandPending() const {
    // The events are manual-reset, so looking consumes nothing and RunPlayer still finds the
    // command afterwards.
    return WaitAny({&StopEvent(), &commandEvent_}, 0) >= 0;
}

bool PlaybackEngine::TimeForNextPicture() {
    const double speed = speed_.load();
    // Sound paces playback only where it is written (forward at 1x) and only
    // when a device plays it; otherwise nothing would hold the loop back.
    if (source_.HasAudio() && speed == 1.0 && state_.load() == kStatePlay && audio_.IsOpen()) {
        const int layout = display_.GetLayout();
        const int page = display_.GetPage();
        if (page != 1) {
            // With layout 1 the page number picks the sound channel if it is below
            // audioChannelCount_, otherwise channel 0 is heard. Once the source has met sound on
            // that channel, pictures count as due at once and the waiting in PresentAudio sets the
            // pace. The choice must match the one made there.
            const int channel = layout == 1 && page < audioChannelCount_ ? page : 0;
            if (source_.GetAudioChannelsSeen() & (1u << channel)) return true;
        }
    }
    if (speed >= 16.0) return true;
    const double spacing = source_.GetPictureSpacing() + 1;
    // The stored interval is in microseconds, the result in milliseconds. A source spacing of 0
    // counts as 1: 33333 at 1x gives 33, less one is 32 ms; at 2x it gives 16, less one is 15 ms.
    uint32_t interval = uint32_t(std::floor(spacing * pictureInterval_.load() / speed)) / 1000;
    if (interval > 1) interval -= 1;
    const uint32_t now = clock_.NowMs();
    // A tick counter that wrapped round to a small number must not hold playback up, so the
    // picture counts as due.
    if (now < lastPresentationTick_) return true;
    return now - lastPresentationTick_ >= interval;
}

// Parsing also sets the channel and key flag that ChannelCheck and PresentVideo read, so this must
// come first for each picture. False means a channel still waiting for its key picture got another
// kind; the wait itself is cleared in PresentVideo.
bool PlaybackEngine::KeyCheck(bool& parsed) {
    parsed = decoder_.ParseHeader(frame_.get(), source_.GetLength()) != 0;
    const int c = decoder_.Channel();
    // Such a channel has no bit in keyWait_, and shifting by it would be undefined.
    if (c < 0 || c > 15) return true;
    return !((keyWait_ >> c) & 1) || decoder_.IsKey();
}

bool PlaybackEngine::ChannelCheck() const {
    // Refuses only a two-camera frame with both halves hidden, which saves decoding it.
    return !(decoder_.IsTwoChannel() && decoder_.HideFirst() && decoder_.HideSecond());
}

void PlaybackEngine::StepPlayForward() {
    if (!TimeForNextPicture()) {
        Sleep(1);
        return;
    }
    // Taken before the read, so the time spent reading and decoding counts towards the next
    // picture's interval.
    const uint32_t now = clock_.NowMs();
    const double speed = speed_.load();
    if (speed >= 16.0) {
        // Set again for each fast turn, so that key pictures alone are shown while the position
        // jumps.
        keyWait_ = 0xFFFF;
        if (fastCounter_ >= kFastJumpEvery) {
            // At 16x the jump is 16 * 20480 = 327680 bytes, made after nine counted frames.
            // PresentVideo and dropped sound do the counting.
            source_.Seek(source_.GetPosition() + uint64_t(speed) * kFastJumpBytes);
            fastCounter_ = 0;
        }
    }
    const size_t length = source_.ReadNext(frame_.get());
    if (length == 0) {
        // Four failures in a row are tolerated and the fifth pauses; a successful read starts the
        // count again.
        if (++failures_ > kMaxReadFailures) {
            state_.store(kStatePause);
            failures_ = 0;
        } else if (repeat_.load() && source_.GetPosition() + kBlockSize > source_.GetSize()) {
            // Less than one block is left, so with repeat on the recording starts over.
            source_.Seek(0);
        }
        return;
    }
    failures_ = 0;
    if (source_.IsAudio()) {
        PresentAudio(length);
        return;
    }
    PresentPicture(now, length);
}

void PlaybackEngine::PresentPicture(uint32_t now, size_t length) {
    // Set before the checks, so a skipped picture still takes up its interval.
    lastPresentationTick_ = now;
    bool parsed = false;
    if (!KeyCheck(parsed)) {
        Sleep(1);
        return;
    }
    if (!ChannelCheck()) return;
    PresentVideo(length, parsed);
}

void PlaybackEngine::StepPlayReverse() {
    // Read backwards, a picture arrives before the ones it builds on, so each turn admits key
    // pictures only.
    keyWait_ = 0xFFFF;
    if (!TimeForNextPicture()) {
        // Without this sleep the loop would spin a core until the picture is due.
        Sleep(1);
        return;
    }
    const uint32_t now = clock_.NowMs();
    const double speed = speed_.load();
    if (speed >= 16.0 && fastCounter_ >= kFastJumpEvery) {
        const uint64_t jump = uint64_t(speed) * kFastJumpBytes;
        const uint64_t position = source_.GetPosition();
        // Too near the start for a whole jump, the position stays and ReadPrevious goes on frame
        // by frame.
        if (position > jump) source_.Seek(position - jump);
        fastCounter_ = 0;
    }
    const size_t length = source_.ReadPrevious(frame_.get());
    if (length == 0) {
        if (++failures_ > kMaxReadFailures) {
            state_.store(kStatePause);
            failures_ = 0;
        }
        return;
    }
    failures_ = 0;
    if (source_.IsAudio()) return;
    PresentPicture(now, length);
}

// Sound and refused pictures return with the state unchanged, so RunPlayer calls again until a
// picture passes. The state becomes pause before PresentVideo, so a picture that fails to decode
// also ends the step.
void PlaybackEngine::StepForwardOnce() {
    const size_t length = source_.ReadNext(frame_.get());
    if (length == 0) {
        state_.store(kStatePause);
        return;
    }
    if (source_.IsAudio()) return;
    bool parsed = false;
    if (!KeyCheck(parsed)) return;
    if (!ChannelCheck()) return;
    state_.store(kStatePause);
    PresentVideo(length, parsed);
}

void PlaybackEngine::StepBackwardOnce() {
    // Makes the step end at a key picture, going past the others on its way back.
    keyWait_ = 0xFFFF;
    const size_t length = source_.ReadPrevious(frame_.get());
    if (length == 0) {
        state_.store(kStatePause);
        return;
    }
    if (source_.IsAudio()) return;
    bool parsed = false;
    if (!KeyCheck(parsed)) {
        Sleep(1);
        return;
    }
    if (!ChannelCheck()) return;
    state_.store(kStatePause);
    PresentVideo(length, parsed);
}

void PlaybackEngine::StepGoTo() {
    keyWait_ = 0xFFFF;
    // A position past the end would leave the old target in place and show a
    // picture from wherever that was.
    size_t length = 0;
    if (source_.SetTarget(goToPosition_.load())) length = source_.ReadAt(frame_.get());
    state_.store(kStatePause);
    if (length == 0) return;
    bool parsed = false;
    // Called to parse the header; its answer can be ignored because PresentVideo repeats the key
    // test. A target frame that is not a key picture therefore leaves the display unchanged, in
    // pause.
    KeyCheck(parsed);
    if (!ChannelCheck()) return;
    PresentVideo(length, parsed);
}

void PlaybackEngine::PresentAudio(size_t length) {
    if (state_.load() != kStatePlay || speed_.load() != 1.0) {
        // Dropped; it still counts towards the next fast jump.
        ++fastCounter_;
        return;
    }
    uint8_t* samples = frame_.get();
    // Adding 128 modulo 256 turns signed samples into unsigned ones in place: 0 becomes 128, and
    // 255, which is -1, becomes 127.
    for (size_t i = 0; i < length; ++i) samples[i] = uint8_t(samples[i] + 128);
    // Checked before converting, since the output buffer has a fixed size.
    if (audioDecoder_.ConvertedLength(length) > kAudioBufferBytes) return;
    size_t converted = 0;
    if (!audioDecoder_.Convert(samples, length, audioBuffer_.get(), &converted)) return;
    const int layout = display_.GetLayout();
    const int page = display_.GetPage();
    const int wanted = layout == 1 && page < audioChannelCount_ ? page : 0;
    if (source_.GetChannel() != wanted) return;
    // On pages 2 and 3 the sound is muted but still written to the ring.
    const bool mute = page == 2 || page == 3 || mute_.load();
    if (audio_.IsMuted() != mute) audio_.Mute(mute);
    // Pictures are shown as soon as they are read, so whatever sound waits in
    // the ring is how far the sound lags them. The ring alone would allow half
    // a second at 16 kHz; keep the wait to the device's margin plus 100 ms.
    const uint32_t lead = std::max<uint32_t>(AudioOutput::kMargin + waveFormat_.avgBytesPerSec / 10,
                                             AudioOutput::kMargin + uint32_t(converted));
    // A frame too long to wait for room beside what is queued goes in pieces: below
    // the margin the device is held in pause, so that room would never come.
    constexpr size_t kWholeFrameLimit = AudioOutput::kRingSize - 2 * AudioOutput::kMargin;
    size_t done = 0;
    // A new speed from the main window ends the loop too, and the rest of the frame is dropped.
    while (state_.load() == kStatePlay && speed_.load() == 1.0) {
        // With no device open the ring would not drain, so waiting for room could go on without
        // end.
        if (!audio_.IsOpen()) return;
        audio_.Service();
        const size_t left = converted - done;
        const size_t queued = audio_.Queued();
        // The comparison comes first because the subtraction is unsigned and would wrap to a huge
        // room.
        const size_t room = AudioOutput::kRingSize - AudioOutput::kMargin > queued
                                ? AudioOutput::kRingSize - AudioOutput::kMargin - queued
                                : 0;
        const size_t piece = converted > kWholeFrameLimit ? std::min(left, room) : left;
        // Written only if the queue stays within lead. At 16000 bytes per second that is the
        // margin plus 1600; a frame of 2000 converted bytes raises it to the margin plus 2000, so
        // the frame fits once no more than the margin is queued.
        if (piece > 0 && queued + piece <= lead && audio_.Write(audioBuffer_.get() + done, piece)) {
            done += piece;
            if (done == converted) return;
            continue;
        }
        // A full ring must not delay Stop or a command; the unwritten rest of the frame is given
        // up.
        if (StopOrCommandPending()) return;
        Sleep(5);
    }
}

void PlaybackEngine::PresentVideo(size_t length, bool parsed) {
    // Counted before any check, so frames that cannot be shown also bring the next fast jump
    // closer.
    ++fastCounter_;
    if (!parsed) return;
    const int channel = decoder_.Channel();
    if (channel >= 0 && channel <= 15) {
        if (((keyWait_ >> channel) & 1) && !decoder_.IsKey()) return;
        // The key picture ends the wait, and later pictures of this channel pass.
        keyWait_ = uint16_t(keyWait_ & ~(1u << channel));
    }
    if (!decoder_.DecodePicture(frame_.get(), length, picture_.get(), kPictureBufferBytes)) return;
    UpdatePictureInterval();

    SystemTime time{};
    if (!source_.GetTime(time)) time = SystemTime{};

    const int width = int(decoder_.Width());
    const int height = int(decoder_.Height());
    if (!decoder_.IsTwoChannel()) {
        display_.ShowPicture(channel, time, picture_.get(), width, height);
        // The buffer is reused for the next picture, so an observer must copy what it wants to
        // keep.
        if (observer_) observer_(observerContext_, channel, clock_.NowMs(), picture_.get());
        return;
    }
    // Two cameras side by side: each half becomes a picture of its own.
    const int half = width / 2;
    // Planar layout: full-size Y, then U and V at half width and half height. For 704x240, Y takes
    // 168960 bytes and U and V 42240 each.
    const uint8_t* y = picture_.get();
    const uint8_t* u = y + size_t(width) * height;
    const uint8_t* v = u + size_t(width / 2) * (height / 2);
    for (int side = 0; side < 2; ++side) {
        uint8_t* out = halves_[side].get();
        uint8_t* outU = out + size_t(half) * height;
        uint8_t* outV = outU + size_t(half / 2) * (height / 2);
        // One source row holds both cameras, so a half cannot be copied in one block. At width
        // 704, row 1 of the right half starts at 704 + 352 = 1056.
        for (int row = 0; row < height; ++row)
            std::memcpy(out + size_t(row) * half, y + size_t(row) * width + side * half, half);
        for (int row = 0; row < height / 2; ++row) {
            std::memcpy(outU + size_t(row) * (half / 2), u + size_t(row) * (width / 2) + side * (half / 2), half / 2);
            std::memcpy(outV + size_t(row) * (half / 2), v + size_t(row) * (width / 2) + side * (half / 2), half / 2);
        }
    }
    if (!decoder_.HideFirst()) {
        display_.ShowPicture(channel, time, halves_[0].get(), half, height);
        if (observer_) observer_(observerContext_, channel, clock_.NowMs(), halves_[0].get());
    }
    // The right half goes to its own channel; either half can be hidden without the other.
    if (!decoder_.HideSecond()) {
        display_.ShowPicture(decoder_.SecondChannel(), time, halves_[1].get(), half, height);
        if (observer_) observer_(observerContext_, decoder_.SecondChannel(), clock_.NowMs(), halves_[1].get());
    }
}

// Intervals are in microseconds, as TimeForNextPicture expects. At height 224, 33333 means 30
// pictures a second and 16666 means 60; at other heights, 25000 means 40 and 12500 means 80.
void PlaybackEngine::UpdatePictureInterval() {
    const int type = decoder_.GetCodecType();
    const bool slowTypes = type == kCodecZKA || type == kCodecZKD;
    uint32_t interval;
    if (decoder_.Height() == 224) {
        interval = slowTypes ? 33333 : 16666;
    } else {
        interval = slowTypes ? 25000 : 12500;
    }
    pictureInterval_.store(interval);
}

}  // namespace quillo
