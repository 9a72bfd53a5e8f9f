// The engine's network mode: the thread that shows and plays what the network
// session receives, and records it while a local recording runs.
#include <algorithm>
#include <cstring>
#include <new>

#include "playback/PlaybackEngine.h"

namespace quillo {

PresentRules PlaybackEngine::LiveRules() {
    PresentRules rules;
    // The DVR composes the live picture itself: every picture is shown as it
    // comes, in the one slot, whatever its flags.
    rules.waitForKey = false;
    rules.skipHiddenPairs = false;
    return rules;
}

void PlaybackEngine::SetNotifyCallback(NotifyCallback callback) {
    {
        std::lock_guard<std::mutex> lock(networkMutex_);
        notify_ = std::move(callback);
    }
    session_.SetNotifyCallback([this](LiveNotification message) { Notify(message); });
}

void PlaybackEngine::Notify(LiveNotification message) {
    std::lock_guard<std::mutex> lock(networkMutex_);
    if (notify_) notify_(message);
}

void PlaybackEngine::SetAutoReconnection(bool on) {
    autoReconnection_.store(on);
    session_.SetAutoReconnection(on);
}

std::string PlaybackEngine::GetLastError() const {
    std::lock_guard<std::mutex> lock(networkMutex_);
    return lastError_;
}

bool PlaybackEngine::ConnectDirect(const std::string& address, uint16_t port, const std::string& password) {
    live_.Reset(kCodecZKD);
    if (!session_.ConfigureDirect(address, port, password)) {
        std::lock_guard<std::mutex> lock(networkMutex_);
        lastError_ = session_.GetLastErrorText();
        return false;
    }
    return StartLive();
}

bool PlaybackEngine::ConnectViaLookup(const std::string& lookupAddress, uint16_t lookupPort,
                                      const std::string& dvrId, const std::string& password) {
    live_.Reset(kCodecZKD);
    if (!session_.ConfigureLookup(lookupAddress, lookupPort, dvrId, password)) {
        std::lock_guard<std::mutex> lock(networkMutex_);
        lastError_ = session_.GetLastErrorText();
        return false;
    }
    return StartLive();
}

bool PlaybackEngine::StartLive() {
    // Whatever the thread was doing (an earlier connection, a recording played
    // before the switch to network mode) ends first.
    session_.Stop();
    StopThread();
    livePictures_.store(0);
    liveBytes_.store(0);
    lastLivePictureMs_.store(0);
    liveSoundFrames_.store(0);
    liveDropped_.store(0);
    liveSoundSkipped_.store(0);
    liveBody_.store(true);
    if (!Start(ThreadPriority::AboveNormal)) {
        liveBody_.store(false);
        std::lock_guard<std::mutex> lock(networkMutex_);
        lastError_ = "cannot start the network thread";
        return false;
    }
    if (!session_.Start()) {
        StopThread();
        liveBody_.store(false);
        std::lock_guard<std::mutex> lock(networkMutex_);
        lastError_ = session_.GetLastErrorText();
        if (lastError_.empty()) lastError_ = "cannot start the network session";
        return false;
    }
    return true;
}

void PlaybackEngine::Disconnect() {
    session_.Stop();
    if (liveBody_.load()) StopThread();
}

void PlaybackEngine::CheckRecorder(bool wasRecording) {
    // The recorder has closed the file with what reached it; the user hears of it once.
    if (wasRecording && !recorder_->IsRecording() && recorder_->Failed()) Notify(LiveNotification::kRecordingFailed);
}

void PlaybackEngine::RunNetwork() {
    FrameQueue& video = session_.GetVideoQueue();
    FrameQueue& sound = session_.GetAudioQueue();
    liveFrame_.reset(new (std::nothrow) uint8_t[kFrameBufferBytes]);
    liveAudio_.reset(new (std::nothrow) uint8_t[kLiveAudioRecordBytes]);
    liveConverted_.reset(new (std::nothrow) uint8_t[kLiveAudioConvertBytes]);
    if (liveFrame_ && liveAudio_ && liveConverted_ && live_.Allocate()) {
        audio_.Start();
        for (;;) {
            // The time-out lets the sound output fall silent when the DVR's sound
            // stops, instead of going round the ring's old samples.
            const int woke =
                WaitAny({&StopEvent(), &video.GetDataEvent(), &sound.GetDataEvent()}, kLiveServiceMs);
            if (woke == 0) break;
            if (woke < 0) {
                audio_.Service();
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
    display_.ClearSource();
    liveBody_.store(false);
}

void PlaybackEngine::DrainLiveVideo(FrameQueue& video) {
    for (;;) {
        QueueRecord record{liveFrame_.get(), uint32_t(kFrameBufferBytes), 0, {}};
        if (!video.Get(record)) return;
        PresentLiveVideo(record);
    }
}

void PlaybackEngine::PresentLiveVideo(QueueRecord& record) {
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
    const VideoDecoder& header = live_.Header();
    pictureInterval_.store(PictureInterval(header.GetCodecType(), header.Height()));
    // Last: the recorder rewrites the picture's header in place.
    const bool wasRecording = IsRecording();
    if (wasRecording && !recorder_->WriteVideo(record.data, record.length)) CheckRecorder(wasRecording);
}

void PlaybackEngine::PlayLiveSound(QueueRecord& record, FrameQueue& video) {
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
    const bool mute = mute_.load();
    if (audio_.IsMuted() != mute) audio_.Mute(mute);
    WriteLiveSound(liveConverted_.get(), converted, video);
}

void PlaybackEngine::WriteLiveSound(const uint8_t* pcm, size_t length, FrameQueue& video) {
    // While the sound waits for room, pictures that arrive are shown. Sound that
    // runs ahead of the device for longer than this is dropped: after a hiccup,
    // a backlog of sound would otherwise keep it late for good.
    const uint32_t giveUp = clock_.NowMs() + kLiveSoundWaitMs;
    const SoundWriteResult result = audio_.WriteFrame(
        pcm, length, /*needsStarted=*/false,
        [&] { return !StopRequested() && int32_t(clock_.NowMs() - giveUp) < 0; },
        [&](uint32_t) {
            DrainLiveVideo(video);
            Sleep(5);
            return true;
        });
    if (result == SoundWriteResult::kGaveUp) liveSoundSkipped_.fetch_add(1);
}

}  // namespace quillo
