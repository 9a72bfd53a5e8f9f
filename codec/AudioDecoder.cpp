/*
 * Converts recorded audio payloads, 8- or 16-bit PCM or G.711 codes, into samples that an
 * uncompressed PCM wave header can describe. A format name is first turned into its number;
 * SetFormat then stores that number with the sample rate and fills the wave header. Convert and
 * ConvertedLength both work from the stored number, so SetFormat has to come before them whenever
 * the format changes. The conversion keeps no state between frames, so each payload stands on its
 * own. The tables are constant, and the static functions touch no decoder object.
 */
#include "codec/AudioDecoder.h"

#include <cstring>


namespace quillo {

namespace {

// The standard G.711 decoding tables. A-law codes arrive with their even bits
// inverted; mu-law codes with all bits inverted and the 0x84 bias added.
constexpr int16_t kAlawTable[256] = {
    -5504, -5248, -6016, -5760, -4480, -4224, -4992, -4736,
    -7552, -7296, -8064, -7808, -6528, -6272, -7040, -6784,
    -2752, -2624, -3008, -2880, -2240, -2112, -2496, -2368,
    -3776, -3648, -4032, -3904, -3264, -3136, -3520, -3392,
    -22016, -20992, -24064, -23040, -17920, -16896, -19968, -18944,
    -30208, -29184, -32256, -31232, -26112, -25088, -28160, -27136,
    -11008, -10496, -12032, -11520, -8960, -8448, -9984, -9472,
    -15104, -14592, -16128, -15616, -13056, -12544, -14080, -13568,
    -344, -328, -376, -360, -280, -264, -312, -296,
    -472, -456, -504, -488, -408, -392, -440, -424,
    -88, -72, -120, -104, -24, -8, -56, -40,
    -216, -200, -248, -232, -152, -136, -184, -168,
    -1376, -1312, -1504, -1440, -1120, -1056, -1248, -1184,
    -1888, -1824, -2016, -1952, -1632, -1568, -1760, -1696,
    -688, -656, -752, -720, -560, -528, -624, -592,
    -944, -912, -1008, -976, -816, -784, -880, -848,
    5504, 5248, 6016, 5760, 4480, 4224, 4992, 4736,
    7552, 7296, 8064, 7808, 6528, 6272, 7040, 6784,
    2752, 2624, 3008, 2880, 2240, 2112, 2496, 2368,
    3776, 3648, 4032, 3904, 3264, 3136, 3520, 3392,
    22016, 20992, 24064, 23040, 17920, 16896, 19968, 18944,
    30208, 29184, 32256, 31232, 26112, 25088, 28160, 27136,
    11008, 10496, 12032, 11520, 8960, 8448, 9984, 9472,
    15104, 14592, 16128, 15616, 13056, 12544, 14080, 13568,
    344, 328, 376, 360, 280, 264, 312, 296,
    472, 456, 504, 488, 408, 392, 440, 424,
    88, 72, 120, 104, 24, 8, 56, 40,
    216, 200, 248, 232, 152, 136, 184, 168,
    1376, 1312, 1504, 1440, 1120, 1056, 1248, 1184,
    1888, 1824, 2016, 1952, 1632, 1568, 1760, 1696,
    688, 656, 752, 720, 560, 528, 624, 592,
    944, 912, 1008, 976, 816, 784, 880, 848,
};
// Indexed by the code byte as it arrives. Code 0x00 inverts to 0xFF: sign set, exponent 7,
// mantissa 15, so ((15 * 8 + 132) << 7) - 132 = 32124, stored as -32124. Codes 0x7F and 0xFF both
// give 0.
constexpr int16_t kMulawTable[256] = {
    -32124, -31100, -30076, -29052, -28028, -27004, -25980, -24956,
    -23932, -22908, -21884, -20860, -19836, -18812, -17788, -16764,
    -15996, -15484, -14972, -14460, -13948, -13436, -12924, -12412,
    -11900, -11388, -10876, -10364, -9852, -9340, -8828, -8316,
    -7932, -7676, -7420, -7164, -6908, -6652, -6396, -6140,
    -5884, -5628, -5372, -5116, -4860, -4604, -4348, -4092,
    -3900, -3772, -3644, -3516, -3388, -3260, -3132, -3004,
    -2876, -2748, -2620, -2492, -2364, -2236, -2108, -1980,
    -1884, -1820, -1756, -1692, -1628, -1564, -1500, -1436,
    -1372, -1308, -1244, -1180, -1116, -1052, -988, -924,
    -876, -844, -812, -780, -748, -716, -684, -652,
    -620, -588, -556, -524, -492, -460, -428, -396,
    -372, -356, -340, -324, -308, -292, -276, -260,
    -244, -228, -212, -196, -180, -164, -148, -132,
    -120, -112, -104, -96, -88, -80, -72, -64,
    -56, -48, -40, -32, -24, -16, -8, 0,
    32124, 31100, 30076, 29052, 28028, 27004, 25980, 24956,
    23932, 22908, 21884, 20860, 19836, 18812, 17788, 16764,
    15996, 15484, 14972, 14460, 13948, 13436, 12924, 12412,
    11900, 11388, 10876, 10364, 9852, 9340, 8828, 8316,
    7932, 7676, 7420, 7164, 6908, 6652, 6396, 6140,
    5884, 5628, 5372, 5116, 4860, 4604, 4348, 4092,
    3900, 3772, 3644, 3516, 3388, 3260, 3132, 3004,
    2876, 2748, 2620, 2492, 2364, 2236, 2108, 1980,
    1884, 1820, 1756, 1692, 1628, 1564, 1500, 1436,
    1372, 1308, 1244, 1180, 1116, 1052, 988, 924,
    876, 844, 812, 780, 748, 716, 684, 652,
    620, 588, 556, 524, 492, 460, 428, 396,
    372, 356, 340, 324, 308, 292, 276, 260,
    244, 228, 212, 196, 180, 164, 148, 132,
    120, 112, 104, 96, 88, 80, 72, 64,
    56, 48, 40, 32, 24, 16, 8, 0,
};

struct FormatEntry {
    int number;
    const char* name;
};
// Searched in both directions, by name and by number. No entry may use number 0, which FindFormat
// returns for an unknown name.
constexpr FormatEntry kFormats[] = {
    {kAudioUpcm8, "ZK_UPCM8"},  {kAudioSpcm8, "ZK_SPCM8"}, {kAudioUpcm16, "ZK_UPCM16"},
    {kAudioSpcm16, "ZK_SPCM16"}, {kAudioAlaw, "ZK_ALAW"},  {kAudioMlaw, "ZK_MLAW"},
};

// Describes the samples after conversion, so the two G.711 formats count as 16-bit although their
// payload has one byte per sample. The range test relies on formats 3 to 6 staying consecutive.
bool IsSixteenBit(int format) { return format >= kAudioUpcm16 && format <= kAudioMlaw; }
// The formats whose output is twice as long as their payload; this must agree with the cases in
// Convert that call Expand.
bool IsCompanded(int format) { return format == kAudioAlaw || format == kAudioMlaw; }

// From the end backwards, so that a frame can be expanded in place.
void Expand(const int16_t* table, const uint8_t* in, size_t length, uint8_t* out) {
    // Code i is read before bytes 2i and 2i + 1 are written, and neither lies below i, so codes
    // still to be read stay intact. With three codes the writes go to bytes 4-5, 2-3, then 0-1;
    // going forwards, the first write would destroy code 1.
    for (size_t i = length; i-- > 0;) {
        // The unsigned cast keeps the two's complement bits: -8 becomes 0xFFF8, written as F8 then
        // FF.
        const uint16_t v = static_cast<uint16_t>(table[in[i]]);
        out[2 * i] = static_cast<uint8_t>(v & 0xFF);
        out[2 * i + 1] = static_cast<uint8_t>(v >> 8);
    }
}

}  // namespace

int AudioDecoder::FindFormat(const std::string& name) {
    for (const FormatEntry& f : kFormats) {
        if (name == f.name) return f.number;
    }
    return 0;
}

int AudioDecoder::LookupFormat(const std::string& name, const StatusReport& report) {
    const int format = FindFormat(name);
    // The report is optional: an empty one is skipped, and the caller still sees the 0.
    if (format == 0 && report) report(Status{StatusCode::kUnknownFormat, "Unkown Audio Format", {}});
    return format;
}

const char* AudioDecoder::FormatName(int format) {
    for (const FormatEntry& f : kFormats) {
        if (format == f.number) return f.name;
    }
    return "";
}

const int16_t* AudioDecoder::AlawTable() { return kAlawTable; }
const int16_t* AudioDecoder::MulawTable() { return kMulawTable; }

void AudioDecoder::DeriveWaveFormat(int format, uint32_t sampleRate, WaveFormat& out) {
    // A-law at 8000 Hz gives 16 bits, a block of 2 bytes and 16000 bytes per second. A number
    // outside the table is described as 8-bit.
    const uint16_t bits = IsSixteenBit(format) ? 16 : 8;
    out.formatTag = 1;
    out.channels = 1;
    out.samplesPerSec = sampleRate;
    out.bitsPerSample = bits;
    out.blockAlign = bits / 8;
    out.avgBytesPerSec = sampleRate * bits / 8;
    out.extraSize = 0;
}

bool AudioDecoder::SetFormat(int format, uint32_t sampleRate, WaveFormat* out) {
    // Stored before out is checked, so a call with a null out still changes what Convert does. The
    // number is not checked against the table.
    format_ = format;
    sampleRate_ = sampleRate;
    if (out == nullptr) return false;
    DeriveWaveFormat(format, sampleRate, *out);
    return true;
}

size_t AudioDecoder::ConvertedLength(size_t length) const {
    return IsCompanded(format_) ? 2 * length : length;
}

bool AudioDecoder::Convert(const uint8_t* payload, size_t length, uint8_t* output, size_t* outputLength) const {
    if (outputLength) *outputLength = 0;
    // A null payload is accepted when length is 0, and that call succeeds with an output length of
    // 0.
    if (output == nullptr || (payload == nullptr && length != 0)) return false;
    switch (format_) {
        case kAudioSpcm8:
            // Minus 128 modulo 256 is a flip of the top bit.
            for (size_t i = 0; i < length; ++i) output[i] = static_cast<uint8_t>(payload[i] ^ 0x80);
            break;
        case kAudioAlaw:
            Expand(kAlawTable, payload, length, output);
            break;
        case kAudioMlaw:
            Expand(kMulawTable, payload, length, output);
            break;
        default:
            // The remaining formats, and unknown numbers, pass through unchanged. memmove allows
            // the buffers to overlap, and the length test keeps a null payload away from it.
            if (length != 0 && output != payload) std::memmove(output, payload, length);
            break;
    }
    if (outputLength) *outputLength = ConvertedLength(length);
    return true;
}

void AudioDecoder::FlipSampleSign(uint8_t* samples, size_t length) {
    // Maps 0x00 to 0x80 and 0xFF to 0x7F. A second pass restores the original bytes, so it must
    // run exactly once per buffer; Convert does not call it.
    for (size_t i = 0; i < length; ++i) samples[i] = uint8_t(samples[i] + 128);
}

}  // namespace quillo
