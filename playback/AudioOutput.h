#pragma once
// The sound output: one 8 KiB ring that the device plays in an endless loop.
// The player thread writes samples ahead of the play position (Write) and, on
// every turn of its loop, holds the device in pause whenever less than 1 KiB
// of fresh samples lies ahead of it (Service), so a stalled stream is heard as
// silence rather than as the ring's old content going round again.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

#include "platform/AudioDevice.h"
#include "platform/Status.h"

namespace quillo {

// The player's buffer for one converted sound frame: a frame that would
// convert to more is left out.
constexpr size_t kAudioConvertBufferBytes = 8192;

enum class SoundWriteResult {
    kWritten,   // the whole frame is in the ring
    kNoDevice,  // no device takes it (not open, or not started where that was asked for)
    kGaveUp,    // the caller stopped waiting for room; what was written stays
};

class AudioOutput {
public:
    static constexpr size_t kRingSize = 8192;
    static constexpr uint32_t kMargin = 1024;

    // device: what plays the ring; an SdlAudioDevice when none is given.
    explicit AudioOutput(std::unique_ptr<AudioDevice> device = nullptr);
    ~AudioOutput();
    AudioOutput(const AudioOutput&) = delete;
    AudioOutput& operator=(const AudioOutput&) = delete;

    // Where the device's faults go (and a ring that could not be had, at once if it could not).
    void SetStatusReport(StatusReport report);
    // Empties the ring and (re)opens the device. Reports when it cannot, once
    // until the device opens again: the player re-opens it at every mode switch
    // and file, and a machine without sound would be told so each time.
    bool Open(const WaveFormat& format);
    // Sets the device looping over the whole ring.
    bool Start();
    // One converted sound frame into the ring, both players' way. Pictures are shown as soon as
    // they are read, so whatever sound waits in the ring is how far it lags them: no more than
    // the device's margin and 100 ms (or the frame, when longer) goes ahead of the device. A frame
    // too long to wait for room beside what is queued goes in pieces: below the margin the device
    // is held in pause, so that room would never come.
    // keepGoing is asked before every attempt; waitForRoom is called when there is no room, with
    // how long the device needs to make it (1 ms at least), and says whether to carry on.
    SoundWriteResult WriteFrame(const uint8_t* pcm, size_t length, bool needsStarted,
                                const std::function<bool()>& keepGoing,
                                const std::function<bool(uint32_t ms)>& waitForRoom);
    // The player has ended: the device stops looping the ring (it would repeat its last 8 KiB
    // for ever) and what was not yet played is dropped. The next Start plays again.
    void Stop();
    // The device plays the ring: Start succeeded and no Stop since.
    bool IsStarted() const;
    // False when the ring has no room for length more bytes (the caller retries).
    bool Write(const uint8_t* bytes, size_t length);
    // Once per turn of the player loop.
    void Service();
    // Stops and closes the device; the ring is kept.
    void Close();

    // level 0..65535, the same for both stereo halves.
    void SetVolume(uint32_t level);
    uint32_t GetVolume() const;
    void Mute(bool mute);
    bool IsMuted() const { return muted_.load(); }

    bool IsOpen() const;
    bool HasRing() const { return ring_ != nullptr; }
    WaveFormat GetWaveFormat() const;

    // For tests and diagnostics.
    uint64_t BytesWritten() const;
    uint32_t Queued() const;
    size_t WriteIndex() const;
    bool IsPaused() const;
    bool IsFirst() const;
    const uint8_t* Ring() const { return ring_.get(); }
    AudioDevice& Device() { return *device_; }

private:
    bool ReadPosition(uint64_t& position);
    void CloseDevice();
    void ApplyVolume();
    void ReportStartFailure(const char* text);

    std::unique_ptr<AudioDevice> device_;
    std::unique_ptr<uint8_t[]> ring_;
    StatusReporter report_;
    WaveFormat format_{};
    bool started_ = false;
    size_t writeIndex_ = 0;
    uint64_t bytesWritten_ = 0;
    uint32_t queued_ = 0;
    bool paused_ = false;
    bool first_ = true;
    bool openFailureReported_ = false;
    const char* startFailureReported_ = nullptr;  // the start failure last told, until a start succeeds
    // Volume and mute come from the main window's thread.
    std::atomic<uint32_t> volume_{0xFFFFFFFFu};
    std::atomic<bool> muted_{false};
    mutable std::mutex mutex_;
};

}  // namespace quillo
