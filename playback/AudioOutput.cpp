#include "playback/AudioOutput.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string_view>

namespace quillo {

AudioOutput::AudioOutput(std::unique_ptr<AudioDevice> device)
    : device_(device ? std::move(device) : std::make_unique<SdlAudioDevice>()),
      ring_(new (std::nothrow) uint8_t[kRingSize]) {
    if (ring_) std::memset(ring_.get(), 0, kRingSize);
}

void AudioOutput::SetStatusReport(StatusReport report) {
    report_.Set(std::move(report));
    // Made before anyone could be told.
    if (!ring_) report_(StatusCode::kOutOfMemory, "m_pWavQ Allocation Failed");
}

AudioOutput::~AudioOutput() {
    // The device lets go of the ring before the ring is freed.
    std::lock_guard<std::mutex> lock(mutex_);
    CloseDevice();
}

void AudioOutput::CloseDevice() {
    device_->Reset();
    device_->Close();
    started_ = false;
    paused_ = false;
}

bool AudioOutput::Open(const WaveFormat& format) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Close first: the old device may still be looping over the ring we are about to clear.
    CloseDevice();
    format_ = format;
    writeIndex_ = 0;
    bytesWritten_ = 0;
    queued_ = 0;
    first_ = true;
    if (!ring_) return false;
    std::memset(ring_.get(), 0, kRingSize);
    if (!device_->Open(format)) {
        device_->Close();
        if (!openFailureReported_) report_(StatusCode::kSoundDeviceFailed, "Sound device open error !");
        openFailureReported_ = true;
        return false;
    }
    openFailureReported_ = false;
    ApplyVolume();
    return true;
}

void AudioOutput::ReportStartFailure(const char* text) {
    // Every play starts the device: the same fault is told once, until a start succeeds.
    if (startFailureReported_ && std::string_view(startFailureReported_) == text) return;
    startFailureReported_ = text;
    report_(StatusCode::kSoundDeviceFailed, text);
}

bool AudioOutput::Start() {
    std::lock_guard<std::mutex> lock(mutex_);
    // Without a device the user has already been told; the player carries on silent.
    if (!ring_ || !device_->IsOpen()) return false;
    // The device keeps looping across player restarts; the ring's mapping to
    // play positions must not move.
    if (started_) return true;
    if (!device_->Prepare(ring_.get(), kRingSize)) {
        ReportStartFailure("Preapre Header Error !");
        return false;
    }
    if (!device_->Play()) {
        device_->Reset();
        ReportStartFailure("Sound out fail !");
        return false;
    }
    startFailureReported_ = nullptr;
    started_ = true;
    return true;
}

SoundWriteResult AudioOutput::WriteFrame(const uint8_t* pcm, size_t length, bool needsStarted,
                                         const std::function<bool()>& keepGoing,
                                         const std::function<bool(uint32_t ms)>& waitForRoom) {
    const uint32_t bytesPerSecond = GetWaveFormat().avgBytesPerSec;
    const uint32_t lead = std::max<uint32_t>(kMargin + bytesPerSecond / 10, kMargin + uint32_t(length));
    constexpr size_t kWholeFrameLimit = kRingSize - 2 * kMargin;
    size_t done = 0;
    while (keepGoing()) {
        // A device that opened but never started drains nothing: the pictures pace themselves.
        if (!(needsStarted ? IsStarted() : IsOpen())) return SoundWriteResult::kNoDevice;
        Service();
        const size_t left = length - done;
        const size_t queued = Queued();
        const size_t room = kRingSize - kMargin > queued ? kRingSize - kMargin - queued : 0;
        const size_t piece = length > kWholeFrameLimit ? std::min(left, room) : left;
        if (piece > 0 && queued + piece <= lead && Write(pcm + done, piece)) {
            done += piece;
            if (done == length) return SoundWriteResult::kWritten;
            continue;
        }
        // Asleep until the device has played enough of the ring for this piece.
        const size_t want = (piece > 0 ? piece : left) + queued;
        const size_t excess = want > lead ? want - lead : 0;
        const uint32_t rate = std::max<uint32_t>(bytesPerSecond, 1000);
        if (!waitForRoom(std::max<uint32_t>(uint32_t(excess * 1000 / rate), 1))) return SoundWriteResult::kGaveUp;
    }
    return SoundWriteResult::kGaveUp;
}

void AudioOutput::Stop() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!started_) return;
    device_->Pause();
    device_->Reset();
    started_ = false;
    // Paused until the next Start's writes fill the margin again.
    paused_ = true;
    uint64_t position = 0;
    if (ReadPosition(position)) bytesWritten_ = position;
    queued_ = 0;
    writeIndex_ = static_cast<size_t>(bytesWritten_ % kRingSize);
    if (ring_) std::memset(ring_.get(), 0, kRingSize);
}

bool AudioOutput::IsStarted() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return started_ && device_->IsOpen();
}

bool AudioOutput::ReadPosition(uint64_t& position) {
    if (!ring_ || !device_->IsOpen() || !device_->GetPosition(position)) return false;
    if (format_.blockAlign != 1) position &= ~uint64_t{1};
    return true;
}

bool AudioOutput::Write(const uint8_t* bytes, size_t length) {
    std::lock_guard<std::mutex> lock(mutex_);
    uint64_t position = 0;
    if (!ReadPosition(position)) return false;
    if (bytesWritten_ < position) {
        // The device has run past everything we gave it. Write at the play
        // position: samples put behind it would be reported taken but never heard.
        queued_ = 0;
        bytesWritten_ = position;
    } else {
        const uint64_t queued = bytesWritten_ - position;
        queued_ = static_cast<uint32_t>(queued);
        if (queued + length + kMargin > kRingSize) return false;
    }
    size_t done = 0;
    while (done < length) {
        const size_t at = static_cast<size_t>(bytesWritten_ % kRingSize);
        const size_t run = std::min(length - done, kRingSize - at);
        std::memcpy(ring_.get() + at, bytes + done, run);
        done += run;
        bytesWritten_ += run;
    }
    writeIndex_ = static_cast<size_t>(bytesWritten_ % kRingSize);
    return true;
}

void AudioOutput::Service() {
    std::lock_guard<std::mutex> lock(mutex_);
    uint64_t position = 0;
    if (!ReadPosition(position)) return;
    if (bytesWritten_ < position) {
        queued_ = 0;
        bytesWritten_ = position;
        writeIndex_ = static_cast<size_t>(bytesWritten_ % kRingSize);
    } else {
        queued_ = static_cast<uint32_t>(bytesWritten_ - position);
    }
    if (queued_ < kMargin) {
        if (!paused_ && device_->Pause()) {
            // Until the first pause the device has been playing the empty ring
            // ahead of the writer; from here on the writer starts where the device stands.
            uint64_t now = 0;
            if (first_ && ReadPosition(now)) {
                bytesWritten_ = now;
                writeIndex_ = static_cast<size_t>(bytesWritten_ % kRingSize);
                first_ = false;
            }
            paused_ = true;
        }
    } else if (paused_ && device_->Restart()) {
        paused_ = false;
    }
}

void AudioOutput::Close() {
    std::lock_guard<std::mutex> lock(mutex_);
    CloseDevice();
}

void AudioOutput::ApplyVolume() {
    if (device_->IsOpen()) device_->SetVolume(muted_.load() ? 0u : volume_.load());
}

void AudioOutput::SetVolume(uint32_t level) {
    std::lock_guard<std::mutex> lock(mutex_);
    volume_.store((level & 0xFFFF) * 0x10001u);
    if (!muted_.load()) ApplyVolume();
}

uint32_t AudioOutput::GetVolume() const { return volume_.load() & 0xFFFF; }

void AudioOutput::Mute(bool mute) {
    std::lock_guard<std::mutex> lock(mutex_);
    muted_.store(mute);
    ApplyVolume();
}

bool AudioOutput::IsOpen() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return device_->IsOpen();
}

WaveFormat AudioOutput::GetWaveFormat() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return format_;
}

uint64_t AudioOutput::BytesWritten() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return bytesWritten_;
}

uint32_t AudioOutput::Queued() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return queued_;
}

size_t AudioOutput::WriteIndex() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return writeIndex_;
}

bool AudioOutput::IsPaused() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return paused_;
}

bool AudioOutput::IsFirst() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return first_;
}

}  // namespace quillo
