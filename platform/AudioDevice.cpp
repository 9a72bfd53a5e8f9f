/*
 * Implements two devices that loop a ring owned by the caller. On the SDL side, the owner's calls
 * set the ring state under the device lock, while SDL's audio thread pulls bytes through Callback
 * into Fill, which advances the position. The null device moves no sound: it derives its position
 * from clock time gathered over running stretches, and a mutex guards its state. Both expect Open,
 * Prepare and Play in that order, and Reset before the ring is freed.
 */
#include "platform/AudioDevice.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <cstring>

#include "platform/Clock.h"

namespace quillo {

// ---------------------------------------------------------------------------
// SDL2

namespace {
// Small buffers keep the play position close to what is heard and let the
// owner's pause land before the device runs into stale ring content.
constexpr Uint16 kSdlBufferSamples = 256;
}  // namespace

SdlAudioDevice::SdlAudioDevice() = default;

SdlAudioDevice::~SdlAudioDevice() { Close(); }

// Takes only mono PCM of 8 or 16 bits. A failure leaves the device closed and the audio subsystem
// released; the gain outlives a reopen.
bool SdlAudioDevice::Open(const WaveFormat& format) {
    Close();
    if (format.formatTag != 1 || format.channels != 1 || format.samplesPerSec == 0 ||
        (format.bitsPerSample != 8 && format.bitsPerSample != 16)) {
        return false;
    }
    // SDL would otherwise turn SIGINT/SIGTERM into an SDL_QUIT event nobody reads,
    // and the program could no longer be stopped by a signal.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return false;
    subsystemUp_ = true;

    sixteenBit_ = format.bitsPerSample == 16;
    SDL_AudioSpec want{};
    want.freq = static_cast<int>(format.samplesPerSec);
    want.format = sixteenBit_ ? AUDIO_S16LSB : AUDIO_U8;
    want.channels = 1;
    want.samples = kSdlBufferSamples;
    want.callback = &SdlAudioDevice::Callback;
    want.userdata = this;
    SDL_AudioSpec have{};
    // No allowed changes: SDL converts to whatever the hardware wants, so the
    // callback always sees the ring's own format.
    const SDL_AudioDeviceID id = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (id == 0) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        subsystemUp_ = false;
        return false;
    }
    device_ = id;
    bufferSamples_ = have.samples;
    // SDL opens a device paused, so no callback can run yet and these fields need no lock.
    ring_ = nullptr;
    ringLength_ = 0;
    readIndex_ = 0;
    playing_ = false;
    played_.store(0);
    // Like a wave-out device, an open device runs; it plays silence until a ring is given.
    SDL_PauseAudioDevice(device_, 0);
    return true;
}

// An odd length would split a 16-bit sample at the wrap. played_ is kept, so the position runs on
// across a new ring.
bool SdlAudioDevice::Prepare(const uint8_t* ring, size_t length) {
    if (device_ == 0 || ring == nullptr || length == 0 || (sixteenBit_ && length % 2 != 0)) return false;
    SDL_LockAudioDevice(device_);
    ring_ = ring;
    ringLength_ = length;
    readIndex_ = 0;
    playing_ = false;
    SDL_UnlockAudioDevice(device_);
    return true;
}

// Starts from the position rather than from byte 0: after 10000 bytes played, a ring of 4096
// begins at index 1808.
bool SdlAudioDevice::Play() {
    if (device_ == 0) return false;
    SDL_LockAudioDevice(device_);
    const bool ok = ring_ != nullptr;
    if (ok) {
        // Ring index and play position stay in step: position p plays ring byte p mod length.
        readIndex_ = static_cast<size_t>(played_.load() % ringLength_);
        playing_ = true;
    }
    SDL_UnlockAudioDevice(device_);
    return ok;
}

// The position steps by whole callbacks, 512 bytes for 256 samples of 16 bits, and counts bytes
// handed to SDL rather than bytes heard.
bool SdlAudioDevice::GetPosition(uint64_t& bytes) {
    if (device_ == 0) return false;
    bytes = played_.load(std::memory_order_acquire);
    return true;
}

bool SdlAudioDevice::Pause() {
    if (device_ == 0) return false;
    // Returns with the device lock taken and released, so no callback is
    // still running once the pause is in place.
    SDL_PauseAudioDevice(device_, 1);
    return true;
}

bool SdlAudioDevice::Restart() {
    if (device_ == 0) return false;
    SDL_PauseAudioDevice(device_, 0);
    return true;
}

// Level 0x4000 stays 0x4000, a quarter; 0xFFFF becomes 0x10000, unity. Fill reads the gain once
// per call, so a change starts with the next buffer.
bool SdlAudioDevice::SetVolume(uint32_t levels) {
    if (device_ == 0) return false;
    // One channel: the left level is the one that counts, as on a mono wave-out device.
    gain_.store(GainFromLevel(levels & 0xFFFF), std::memory_order_relaxed);
    return true;
}

// Taking the device lock waits out a running callback, so the caller may free the ring afterwards.
// The device stays open and plays silence.
void SdlAudioDevice::Reset() {
    if (device_ == 0) return;
    SDL_LockAudioDevice(device_);
    playing_ = false;
    ring_ = nullptr;
    ringLength_ = 0;
    readIndex_ = 0;
    SDL_UnlockAudioDevice(device_);
}

void SdlAudioDevice::Close() {
    if (device_ != 0) {
        Reset();
        SDL_CloseAudioDevice(device_);
        device_ = 0;
    }
    if (subsystemUp_) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        subsystemUp_ = false;
    }
}

std::string SdlAudioDevice::DriverName() const {
    const char* name = SDL_GetCurrentAudioDriver();
    return name ? name : "";
}

// SDL calls this on its audio thread with the device lock held, which is why Fill reads the ring
// fields without locking.
void SdlAudioDevice::Callback(void* self, uint8_t* stream, int length) {
    static_cast<SdlAudioDevice*>(self)->Fill(stream, length);
}

void SdlAudioDevice::Fill(uint8_t* out, int length) {
    if (length <= 0) return;
    const size_t total = static_cast<size_t>(length);
    // Silence is 0 for signed 16-bit samples and 0x80, the midpoint, for unsigned 8-bit ones. It
    // does not count as played.
    if (!playing_ || ring_ == nullptr) {
        std::memset(out, sixteenBit_ ? 0 : 0x80, total);
        return;
    }
    size_t done = 0;
    // With a ring of 4096 and the index at 4000, 512 bytes come as 96 up to the end and 416 from
    // the start.
    while (done < total) {
        const size_t run = std::min(total - done, ringLength_ - readIndex_);
        std::memcpy(out + done, ring_ + readIndex_, run);
        done += run;
        readIndex_ += run;
        if (readIndex_ == ringLength_) readIndex_ = 0;
    }
    const uint32_t gain = gain_.load(std::memory_order_relaxed);
    if (gain != 0x10000) {
        // Rounded to nearest so that a gain treats both signs alike. Below
        // unity the gain is at most 0xFFFF, so every product fits 32 bits.
        const int32_t g = static_cast<int32_t>(gain);
        if (sixteenBit_) {
            for (size_t i = 0; i + 1 < total; i += 2) {
                const int32_t s = static_cast<int16_t>(out[i] | (out[i + 1] << 8));
                const int32_t v = (s * g + 0x8000) >> 16;
                out[i] = static_cast<uint8_t>(v & 0xFF);
                out[i + 1] = static_cast<uint8_t>((v >> 8) & 0xFF);
            }
        } else {
            for (size_t i = 0; i < total; ++i) {
                // Unsigned samples are centred on zero before scaling: at gain 0x4000, 228 becomes
                // 100, then 25, and goes out as 153.
                const int32_t s = static_cast<int32_t>(out[i]) - 128;
                out[i] = static_cast<uint8_t>(128 + ((s * g + 0x8000) >> 16));
            }
        }
    }
    played_.fetch_add(total, std::memory_order_release);
}

// ---------------------------------------------------------------------------
// Null device

NullAudioDevice::NullAudioDevice(Clock& clock) : clock_(clock) {}

// Caller holds mutex_. Milliseconds are summed first and converted once, so rounding does not
// build up over pauses: 250 ms at 16000 bytes per second give 4000.
uint64_t NullAudioDevice::PositionLocked() const {
    uint64_t ms = runMs_;
    if (Running()) ms += TicksSince(since_, clock_.NowMs());
    const int64_t bytes = static_cast<int64_t>(ms * format_.avgBytesPerSec / 1000) + offsetBytes_;
    return bytes < 0 ? 0 : static_cast<uint64_t>(bytes);
}

// Has to run before playing_ or paused_ changes, since Running() decides whether the current
// stretch counts.
void NullAudioDevice::Settle() {
    if (Running()) {
        const uint32_t now = clock_.NowMs();
        runMs_ += TicksSince(since_, now);
        since_ = now;
    }
}

bool NullAudioDevice::Open(const WaveFormat& format) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Closes in place, since Close would lock mutex_ a second time and deadlock.
    if (open_) {
        playing_ = false;
        ring_ = nullptr;
        open_ = false;
        Note("close");
    }
    // Noted before the checks, so the log shows failed attempts too.
    Note("open");
    if (failing_[kOpen]) return false;
    format_ = format;
    open_ = true;
    playing_ = false;
    paused_ = false;
    ring_ = nullptr;
    ringLength_ = 0;
    runMs_ = 0;
    offsetBytes_ = 0;
    since_ = clock_.NowMs();
    return true;
}

bool NullAudioDevice::Prepare(const uint8_t* ring, size_t length) {
    std::lock_guard<std::mutex> lock(mutex_);
    Note("prepare");
    if (!open_ || failing_[kPrepare] || ring == nullptr || length == 0) return false;
    ring_ = ring;
    ringLength_ = length;
    return true;
}

bool NullAudioDevice::Play() {
    std::lock_guard<std::mutex> lock(mutex_);
    Note("play");
    if (!open_ || failing_[kPlay] || ring_ == nullptr) return false;
    Settle();
    playing_ = true;
    since_ = clock_.NowMs();
    return true;
}

bool NullAudioDevice::GetPosition(uint64_t& bytes) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!open_ || failing_[kPosition]) return false;
    bytes = PositionLocked();
    return true;
}

bool NullAudioDevice::Pause() {
    std::lock_guard<std::mutex> lock(mutex_);
    Note("pause");
    if (!open_ || failing_[kPause]) return false;
    Settle();
    paused_ = true;
    return true;
}

bool NullAudioDevice::Restart() {
    std::lock_guard<std::mutex> lock(mutex_);
    Note("restart");
    if (!open_ || failing_[kRestart]) return false;
    Settle();
    paused_ = false;
    // The new stretch starts now, so the paused time stays out of the position.
    since_ = clock_.NowMs();
    return true;
}

bool NullAudioDevice::SetVolume(uint32_t levels) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!open_ || failing_[kVolume]) return false;
    volume_ = levels;
    return true;
}

void NullAudioDevice::Reset() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!open_) return;
    Note("reset");
    Settle();
    if (ring_ != nullptr) {
        uint64_t sum = 0;
        for (size_t i = 0; i < ringLength_; ++i) sum += ring_[i];
        ringSumAtReset_ = sum;
    }
    playing_ = false;
    ring_ = nullptr;
    ringLength_ = 0;
}

void NullAudioDevice::Close() {
    // Reset locks mutex_ itself, so it has to finish before the lock below.
    Reset();
    std::lock_guard<std::mutex> lock(mutex_);
    if (!open_) return;
    open_ = false;
    Note("close");
}

void NullAudioDevice::SetPosition(uint64_t bytes) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Only the offset moves: going from 4000 to 1000 adds -3000, and the clock carries on from
    // there.
    offsetBytes_ += static_cast<int64_t>(bytes) - static_cast<int64_t>(PositionLocked());
}

// The switch stays on across Open until cleared. op indexes the array, so kOperationCount is out
// of range.
void NullAudioDevice::SetFailing(Operation op, bool fail) {
    std::lock_guard<std::mutex> lock(mutex_);
    failing_[op] = fail;
}

bool NullAudioDevice::IsOpen() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return open_;
}
bool NullAudioDevice::IsPaused() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return paused_;
}
bool NullAudioDevice::IsPlaying() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return playing_;
}
uint32_t NullAudioDevice::Volume() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return volume_;
}
WaveFormat NullAudioDevice::Format() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return format_;
}
const uint8_t* NullAudioDevice::Ring() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return ring_;
}
uint64_t NullAudioDevice::RingSumAtReset() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return ringSumAtReset_;
}
// A copy, so the caller can walk it while the engine's thread adds entries.
std::vector<std::string> NullAudioDevice::Log() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return log_;
}

}  // namespace quillo
