#include "playback/LiveView.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace quillo {

LiveView::LiveView(PlayOutput& output) : output_(output), clock_(output.GetClock()) { output_.Join(*this); }

LiveView::~LiveView() {
    // The thread uses every member; it must end before any of them goes.
    StopThread();
    output_.Leave(*this);
}

void LiveView::StopThread() {
    if (IsRunning()) Stop();
}

void LiveView::Configure(int audioFormat, uint32_t sampleRate) {
    WaveFormat ignored{};
    audioDecoder_.SetFormat(audioFormat, sampleRate, &ignored);
}

void LiveView::GiveWay() {
    session_.Stop();
    StopThread();
}

void LiveView::EnterMode(EngineMode mode) {
    // A connection ends with network mode.
    if (mode == EngineMode::kPlayer) GiveWay();
}

LiveView::DvrStatus LiveView::GetDvrStatus() const {
    DvrStatus status;
    status.word = session_.GetStatusWord();
    for (int i = 0; i < 4; ++i) status.values[i] = session_.GetStatusValue(i);
    return status;
}

PresentRules LiveView::LiveRules() {
    PresentRules rules;
    // The DVR composes the live picture itself: every picture is shown as it
    // comes, in the one slot, whatever its flags.
    rules.waitForKey = false;
    rules.skipHiddenPairs = false;
    return rules;
}

void LiveView::SetNotifyCallback(NotifyCallback callback) {
    {
        std::lock_guard<std::mutex> lock(networkMutex_);
        notify_ = std::move(callback);
    }
    session_.SetNotifyCallback([this](LiveNotification message) { Notify(message); });
}

void LiveView::Notify(LiveNotification message) {
    std::lock_guard<std::mutex> lock(networkMutex_);
    if (notify_) notify_(message);
}

std::string LiveView::GetLastError() const {
    std::lock_guard<std::mutex> lock(networkMutex_);
    return lastError_;
}

bool LiveView::ConnectDirect(const std::string& address, uint16_t port, const std::string& password) {
    live_.Reset(kCodecZKD);
    if (!session_.ConfigureDirect(address, port, password)) {
        std::lock_guard<std::mutex> lock(networkMutex_);
        lastError_ = session_.GetLastErrorText();
        return false;
    }
    return StartLive();
}

bool LiveView::ConnectViaLookup(const std::string& lookupAddress, uint16_t lookupPort,
                                      const std::string& dvrId, const std::string& password) {
    live_.Reset(kCodecZKD);
    if (!session_.ConfigureLookup(lookupAddress, lookupPort, dvrId, password)) {
        std::lock_guard<std::mutex> lock(networkMutex_);
        lastError_ = session_.GetLastErrorText();
        return false;
    }
    return StartLive();
}

bool LiveView::StartLive() {
    // Whatever played before (an earlier connection, a recording played before the switch to
    // network mode) ends first.
    session_.Stop();
    StopThread();
    output_.Claim(*this);
    livePictures_.store(0);
    liveBytes_.store(0);
    lastLivePictureMs_.store(0);
    liveSoundFrames_.store(0);
    liveDropped_.store(0);
    liveSoundSkipped_.store(0);
    if (!Start(ThreadPriority::AboveNormal)) {
        std::lock_guard<std::mutex> lock(networkMutex_);
        lastError_ = "cannot start the network thread";
        return false;
    }
    if (!session_.Start()) {
        StopThread();
        std::lock_guard<std::mutex> lock(networkMutex_);
        lastError_ = session_.GetLastErrorText();
        if (lastError_.empty()) lastError_ = "cannot start the network session";
        return false;
    }
    return true;
}

void LiveView::Disconnect() {
    session_.Stop();
    StopThread();
}

void LiveView::CheckRecorder(bool wasRecording) {
    // The recorder has closed the file with what reached it; the user hears of it once.
    if (wasRecording && !recorder_->IsRecording() && recorder_->Failed()) Notify(LiveNotification::kRecordingFailed);
}

void LiveView::Run() {
    FrameQueue& video = session_.GetVideoQueue();
    FrameQueue& sound = session_.GetAudioQueue();
    liveFrame_.reset(new (std::nothrow) uint8_t[kFrameBufferBytes]);
    liveAudio_.reset(new (std::nothrow) uint8_t[kLiveAudioRecordBytes]);
    liveConverted_.reset(new (std::nothrow) uint8_t[kLiveAudioConvertBytes]);
    if (liveFrame_ && liveAudio_ && liveConverted_ && live_.Allocate()) {
        output_.Audio().Start();
        for (;;) {
            // The time-out lets the sound output fall silent when the DVR's sound
            // stops, instead of going round the ring's old samples.
            const int woke =
                WaitAny({&StopEvent(), &video.GetDataEvent(), &sound.GetDataEvent()}, kLiveServiceMs);
            if (woke == 0) break;
            if (woke < 0) {
                output_.Audio().Service();
                continue;
            }
            // Pictures first, all that are there: a picture never waits behind sound.
            DrainLiveVideo(video);
            QueueRecord soundRecord{liveAudio_.get(), uint32_t(kLiveAudioRecordBytes), 0, {}};
            if (sound.Get(soundRecord)) PlayLiveSound(soundRecord, video);
        }
    }
    const bool wasRecording = IsRecording();
    if (wasRecording && !recorder_->Stop()) Notify(LiveNotification::kRecordingFailed);
    live_.Release();
    liveFrame_.reset();
    liveAudio_.reset();
    liveConverted_.reset();
    // The last live picture is no longer live, and its placeholder time
    // (live frames carry none) must not pass for a recording's in the player.
    output_.Display().ClearSource();
}

void LiveView::DrainLiveVideo(FrameQueue& video) {
    for (;;) {
        QueueRecord record{liveFrame_.get(), uint32_t(kFrameBufferBytes), 0, {}};
        if (!video.Get(record)) return;
        PresentLiveVideo(record);
    }
}

void LiveView::PresentLiveVideo(QueueRecord& record) {
    PictureTime time;
    time.time = record.timeStamp;
    time.valid = true;
    const PresentResult result = live_.PresentFrame(record.data, record.length, time, *this);
    if (result != PresentResult::kShown && result != PresentResult::kStopped) {
        // A picture the decoder rejects is dropped, from the view and the recording alike.
        liveDropped_.fetch_add(1);
        return;
    }
    livePictures_.fetch_add(1);
    liveBytes_.fetch_add(record.length);
    // Never 0 once a picture has come: 0 means none yet.
    lastLivePictureMs_.store(clock_.NowMs() | 1u);
    // Last: the recorder rewrites the picture's header in place.
    const bool wasRecording = IsRecording();
    if (wasRecording && !recorder_->WriteVideo(record.data, record.length)) CheckRecorder(wasRecording);
}

void LiveView::PlayLiveSound(QueueRecord& record, FrameQueue& video) {
    const size_t length = record.length;
    const bool wasRecording = IsRecording();
    if (wasRecording && !recorder_->WriteAudio(record.data, length)) CheckRecorder(wasRecording);

    if (audioDecoder_.ConvertedLength(length) > kLiveAudioConvertBytes) {
        liveDropped_.fetch_add(1);
        return;
    }
    size_t converted = 0;
    if (!audioDecoder_.Convert(record.data, length, liveConverted_.get(), &converted)) {
        liveDropped_.fetch_add(1);
        return;
    }
    liveSoundFrames_.fetch_add(1);
    liveBytes_.fetch_add(length);
    const bool mute = output_.GetMute();
    if (output_.Audio().IsMuted() != mute) output_.Audio().Mute(mute);
    WriteLiveSound(liveConverted_.get(), converted, video);
}

void LiveView::WriteLiveSound(const uint8_t* pcm, size_t length, FrameQueue& video) {
    // While the sound waits for room, pictures that arrive are shown. Sound that
    // runs ahead of the device for longer than this is dropped: after a hiccup,
    // a backlog of sound would otherwise keep it late for good.
    const uint32_t giveUp = clock_.NowMs() + kLiveSoundWaitMs;
    const SoundWriteResult result = output_.Audio().WriteFrame(
        pcm, length, /*needsStarted=*/false,
        [&] { return !StopRequested() && int32_t(clock_.NowMs() - giveUp) < 0; },
        [&](uint32_t) {
            DrainLiveVideo(video);
            clock_.SleepMs(5);
            return true;
        });
    if (result == SoundWriteResult::kGaveUp) liveSoundSkipped_.fetch_add(1);
}

bool LiveView::Show(const PresentedPicture& picture) {
    output_.ShowPicture(picture.channel, picture.time.time, picture.yuv, picture.width, picture.height);
    return true;
}

}  // namespace quillo
