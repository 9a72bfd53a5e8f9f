#pragma once
// Turns the samples of one audio frame into the PCM the sound device plays.
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/Status.h"
#include "platform/WaveFormat.h"

namespace quillo {

enum AudioFormat : int {
    kAudioUpcm8 = 1,   // "ZK_UPCM8"
    kAudioSpcm8 = 2,   // "ZK_SPCM8"
    kAudioUpcm16 = 3,  // "ZK_UPCM16"
    kAudioSpcm16 = 4,  // "ZK_SPCM16"
    kAudioAlaw = 5,    // "ZK_ALAW"
    kAudioMlaw = 6,    // "ZK_MLAW"
};

class AudioDecoder {
public:
    // 0 for a name not in the table.
    static int FindFormat(const std::string& name);
    // As FindFormat, but reports "Unkown Audio Format" when the name is unknown.
    static int LookupFormat(const std::string& name, const StatusReport& report);
    // The format's name, or "" for a number not in the table.
    static const char* FormatName(int format);
    // G.711 expansion: each code byte's 16-bit linear value.
    static const int16_t* AlawTable();
    static const int16_t* MulawTable();

    static void DeriveWaveFormat(int format, uint32_t sampleRate, WaveFormat& out);
    // Recorded sound bytes lie 128 off from what the formats expect (the sign
    // bit flipped); adds 128, modulo 256, to each of them in place.
    static void FlipSampleSign(uint8_t* samples, size_t length);

    // Stores format and rate and fills out. False only when out is null.
    bool SetFormat(int format, uint32_t sampleRate, WaveFormat* out);
    // Converts one frame's samples. output must hold 2 × length bytes; the
    // result is length bytes for formats 1–4 and 2 × length for 5 and 6.
    // 16-bit results are little-endian. output may be payload itself.
    bool Convert(const uint8_t* payload, size_t length, uint8_t* output, size_t* outputLength) const;
    // Bytes Convert makes from length payload bytes.
    size_t ConvertedLength(size_t length) const;

    int GetFormat() const { return format_; }
    uint32_t GetSampleRate() const { return sampleRate_; }

private:
    int format_ = kAudioUpcm8;
    uint32_t sampleRate_ = 8000;
};

}  // namespace quillo
