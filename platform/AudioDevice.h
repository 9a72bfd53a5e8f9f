#pragma once
// The sound device behind AudioOutput: it plays one caller-owned ring in an
// endless loop and reports how many bytes it has played since it was opened.
// SdlAudioDevice plays through SDL2; NullAudioDevice only lets a Clock run so
// the engine can be tested without sound hardware or waiting.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "platform/WaveFormat.h"

namespace quillo {

class Clock;

class AudioDevice {
public:
    virtual ~AudioDevice() = default;

    // Opens the default output. A device that is open is closed first.
    virtual bool Open(const WaveFormat& format) = 0;
    // Hands over the ring that will be looped (the device only reads it).
    virtual bool Prepare(const uint8_t* ring, size_t length) = 0;
    // Starts looping the prepared ring from its beginning.
    virtual bool Play() = 0;
    // Bytes played since Open, across loops of the ring.
    virtual bool GetPosition(uint64_t& bytes) = 0;
    virtual bool Pause() = 0;
    virtual bool Restart() = 0;
    // Low 16 bits: left level, high 16 bits: right level; 0xFFFF is full level.
    virtual bool SetVolume(uint32_t levels) = 0;
    // Stops playing and forgets the ring; once this returns the ring is never read again.
    virtual void Reset() = 0;
    // Reset, then close. Harmless when not open.
    virtual void Close() = 0;
    virtual bool IsOpen() const = 0;
};

// Q16 gain for a 16-bit level: 0xFFFF maps to exactly 1.0.
inline uint32_t GainFromLevel(uint32_t level) {
    level &= 0xFFFF;
    return level + (level >> 15);
}

class SdlAudioDevice final : public AudioDevice {
public:
    SdlAudioDevice();
    ~SdlAudioDevice() override;
    SdlAudioDevice(const SdlAudioDevice&) = delete;
    SdlAudioDevice& operator=(const SdlAudioDevice&) = delete;

    bool Open(const WaveFormat& format) override;
    bool Prepare(const uint8_t* ring, size_t length) override;
    bool Play() override;
    bool GetPosition(uint64_t& bytes) override;
    bool Pause() override;
    bool Restart() override;
    bool SetVolume(uint32_t levels) override;
    void Reset() override;
    void Close() override;
    bool IsOpen() const override { return device_ != 0; }

    // What the SDL callback does for one buffer: the next `length` bytes of the
    // looping ring with the gain applied, or silence while nothing is playing.
    // Public so the benchmark can time it.
    void Fill(uint8_t* out, int length);
    // Name of the SDL driver in use while open (for the benchmark's report).
    std::string DriverName() const;
    // Samples per SDL buffer that the device actually got.
    int BufferSamples() const { return bufferSamples_; }

private:
    static void Callback(void* self, uint8_t* stream, int length);

    uint32_t device_ = 0;  // SDL_AudioDeviceID, 0 while closed
    bool subsystemUp_ = false;
    bool sixteenBit_ = false;
    int bufferSamples_ = 0;
    // Written under the SDL device lock, read by the callback.
    const uint8_t* ring_ = nullptr;
    size_t ringLength_ = 0;
    size_t readIndex_ = 0;
    bool playing_ = false;
    std::atomic<uint64_t> played_{0};
    std::atomic<uint32_t> gain_{0x10000};
};

// Plays nothing: while it loops an unpaused ring its position advances with the
// clock at the format's byte rate. Each operation can be made to fail.
class NullAudioDevice final : public AudioDevice {
public:
    explicit NullAudioDevice(Clock& clock);

    bool Open(const WaveFormat& format) override;
    bool Prepare(const uint8_t* ring, size_t length) override;
    bool Play() override;
    bool GetPosition(uint64_t& bytes) override;
    bool Pause() override;
    bool Restart() override;
    bool SetVolume(uint32_t levels) override;
    void Reset() override;
    void Close() override;
    bool IsOpen() const override;

    enum Operation { kOpen, kPrepare, kPlay, kPosition, kPause, kRestart, kVolume, kOperationCount };
    void SetFailing(Operation op, bool fail);

    // Test observations.
    bool IsPaused() const;
    bool IsPlaying() const;
    uint32_t Volume() const;
    WaveFormat Format() const;
    const uint8_t* Ring() const;
    // Moves the position by hand (e.g. to put a number of bytes in the past).
    void SetPosition(uint64_t bytes);
    // Operation names in call order ("open", "prepare", "play", "pause",
    // "restart", "reset", "close"), for checking sequences.
    std::vector<std::string> Log() const;
    // Sum of the ring's bytes at the last Reset while a ring was held: shows
    // what the ring still held when the device let go of it.
    uint64_t RingSumAtReset() const;

private:
    bool Running() const { return open_ && playing_ && !paused_; }
    void Settle();  // folds the time run so far into the position
    uint64_t PositionLocked() const;
    void Note(const char* what) { log_.emplace_back(what); }

    Clock& clock_;
    WaveFormat format_{};
    bool open_ = false;
    bool playing_ = false;
    bool paused_ = false;
    const uint8_t* ring_ = nullptr;
    size_t ringLength_ = 0;
    uint32_t volume_ = 0xFFFFFFFFu;
    uint32_t since_ = 0;       // clock at the start of the current running stretch
    uint64_t runMs_ = 0;       // milliseconds run before that stretch
    int64_t offsetBytes_ = 0;  // hand-made position moves
    uint64_t ringSumAtReset_ = 0;
    bool failing_[kOperationCount] = {};
    // The engine's thread plays while the test thread looks on.
    mutable std::mutex mutex_;
    std::vector<std::string> log_;
};

}  // namespace quillo
