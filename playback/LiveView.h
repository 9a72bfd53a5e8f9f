#pragma once
// A DVR's live pictures and sound: the network session, the thread that shows and plays what
// it receives on the output the main window owns, and the local recording of it.
//
// Notifications come from the session's and the network thread; the receiver takes them over
// to its own thread.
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
#include "platform/WorkerThread.h"
#include "playback/LiveRecorder.h"
#include "playback/PlayOutput.h"
#include "present/Presenter.h"
#include "stream/FrameSource.h"

namespace quillo {

class LiveView : public WorkerThread, private PlayOutput::User, private PictureSink {
public:
    static constexpr size_t kFrameBufferBytes = FrameSource::kBufferSize;
    // A queue record of sound, and what one converts to at most.
    static constexpr size_t kLiveAudioRecordBytes = 8192;
    static constexpr size_t kLiveAudioConvertBytes = 16384;
    // How often the network thread looks after the sound output while nothing arrives.
    static constexpr uint32_t kLiveServiceMs = 10;
    // How long a live sound frame may wait for room in the ring.
    static constexpr uint32_t kLiveSoundWaitMs = 50;

    explicit LiveView(PlayOutput& output);
    ~LiveView() override;
    LiveView(const LiveView&) = delete;
    LiveView& operator=(const LiveView&) = delete;

    // The sound format the DVR sends.
    void Configure(int audioFormat, uint32_t sampleRate);

    // The session's notifications and kRecordingFailed.
    using NotifyCallback = std::function<void(LiveNotification message)>;
    void SetNotifyCallback(NotifyCallback callback);

    // Resets the live decoder, configures the session and starts the network thread (a
    // recording that plays ends first), then the session. False (GetLastError says why) when
    // either cannot start.
    bool ConnectDirect(const std::string& address, uint16_t port, const std::string& password);
    bool ConnectViaLookup(const std::string& lookupAddress, uint16_t lookupPort, const std::string& dvrId,
                          const std::string& password);
    // Ends the session and the network thread (a running recording is completed).
    void Disconnect();
    // What live frames are recorded into (none: nothing is). Attached while no
    // connection runs; the owner keeps it alive as long as the live view.
    void AttachRecorder(LiveRecorder* recorder) { recorder_ = recorder; }
    bool StopRecording() { return recorder_ && recorder_->Stop(); }
    bool IsRecording() const { return recorder_ && recorder_->IsRecording(); }
    // Why the last connect failed.
    std::string GetLastError() const;
    // The session's own last error (why a session ended by itself).
    std::string GetLastErrorText() const { return session_.GetLastErrorText(); }
    // Whether the session connects again by itself after a lost connection.
    void SetAutoReconnection(bool on) { session_.SetAutoReconnection(on); }
    bool GetAutoReconnection() const { return session_.GetAutoReconnection(); }
    bool SendKey(int code) { return session_.SendKey(code); }
    bool IsLoggedIn() const { return session_.IsLoggedIn(); }
    int GetConnectionState() const { return session_.GetConnectionState(); }
    void SetTimeout(uint32_t ms) { session_.SetTimeout(ms); }
    uint32_t GetTimeout() const { return session_.GetTimeout(); }
    // How often the session connected again by itself.
    uint32_t ReconnectCount() const { return session_.GetReconnectCount(); }
    // The DVR's last status report: its word and four values.
    struct DvrStatus {
        uint16_t word = 0;
        uint16_t values[4] = {};
    };
    DvrStatus GetDvrStatus() const;

    // Live frames since the connection: pictures shown, sound frames played,
    // frames passed over (rejected by the decoder, or sound too long to convert).
    uint64_t LivePictures() const { return livePictures_.load(); }
    uint64_t LiveSoundFrames() const { return liveSoundFrames_.load(); }
    // Bytes of the live frames taken from the queues (pictures and sound), for a rate.
    uint64_t LiveBytes() const { return liveBytes_.load(); }
    // The clock's milliseconds when the last live picture was shown; 0 before the first.
    uint32_t LastLivePictureMs() const { return lastLivePictureMs_.load(); }
    uint64_t LiveDropped() const { return liveDropped_.load(); }
    // Sound frames not played because the sound ran too far ahead of the device.
    uint64_t LiveSoundSkipped() const { return liveSoundSkipped_.load(); }
    // Pictures the session had to drop because its queue was full.
    uint64_t PicturesLostInQueue() { return session_.GetVideoQueue().DroppedCount(); }

protected:
    void Run() override;

private:
    void GiveWay() override;
    void EnterMode(EngineMode mode) override;
    void StopThread();
    bool StartLive();
    void DrainLiveVideo(FrameQueue& video);
    void PresentLiveVideo(QueueRecord& record);
    void PlayLiveSound(QueueRecord& record, FrameQueue& video);
    void WriteLiveSound(const uint8_t* pcm, size_t length, FrameQueue& video);
    void CheckRecorder(bool wasRecording);
    void Notify(LiveNotification message);
    bool Show(const PresentedPicture& picture) override;
    static PresentRules LiveRules();

    PlayOutput& output_;
    Clock& clock_;
    AudioDecoder audioDecoder_;
    NetworkSession session_;
    LiveRecorder* recorder_ = nullptr;
    // Decodes type-2 pictures into its own buffer, with neither key wait nor channel check.
    Presenter live_{LiveRules()};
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
