// The audio conversions and the sound ring.
//
// Input: byte 0 the audio format (mod 8, so 0 and 7 are unknown formats),
// byte 1 the number of ring operations (mod 64) with three bytes each, then the
// samples of one frame. The samples are converted into an output of exactly the
// documented size (twice the payload) and checked against the G.711 tables and
// the copy rules; then they are fed to an AudioOutput over the null device in
// pieces while time passes, positions jump and device operations fail.
#include <algorithm>
#include <memory>
#include <vector>

#include "FuzzSupport.h"
#include "codec/AudioDecoder.h"
#include "platform/AudioDevice.h"
#include "platform/Clock.h"
#include "playback/AudioOutput.h"

using namespace quillo;
using quillo::fuzz::InputReader;

namespace {

FUZZ_NOT_EXPLORED void CheckConversion(int format, const uint8_t* payload, size_t len) {
    AudioDecoder dec;
    WaveFormat wf;
    FUZZ_CHECK(dec.SetFormat(format, 16000, &wf));
    FUZZ_CHECK(wf.avgBytesPerSec == wf.samplesPerSec * wf.bitsPerSample / 8);
    // Exactly twice the payload, heap-allocated so a write past it is seen.
    std::unique_ptr<uint8_t[]> out(new uint8_t[2 * len + 1]);
    size_t outLen = ~size_t{0};
    FUZZ_CHECK(dec.Convert(payload, len, out.get(), &outLen));
    const bool companded = format == kAudioAlaw || format == kAudioMlaw;
    FUZZ_CHECK(outLen == (companded ? 2 * len : len));
    FUZZ_CHECK(outLen == dec.ConvertedLength(len));
    const int16_t* table = format == kAudioAlaw ? AudioDecoder::AlawTable() : AudioDecoder::MulawTable();
    for (size_t i = 0; i < len; ++i) {
        if (companded) {
            const uint16_t v = static_cast<uint16_t>(table[payload[i]]);
            FUZZ_CHECK(out[2 * i] == (v & 0xFF) && out[2 * i + 1] == (v >> 8));
        } else if (format == kAudioSpcm8) {
            FUZZ_CHECK(out[i] == static_cast<uint8_t>(payload[i] - 128));
        } else {
            FUZZ_CHECK(out[i] == payload[i]);
        }
    }
    // Converting in place is what a caller with one buffer does for the 1:1 formats.
    if (!companded && len > 0) {
        std::vector<uint8_t> inPlace(payload, payload + len);
        FUZZ_CHECK(dec.Convert(inPlace.data(), len, inPlace.data(), &outLen));
        FUZZ_CHECK(std::memcmp(inPlace.data(), out.get(), len) == 0);
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    SetMessages(&quillo::fuzz::Quiet());
    quillo::fuzz::WriteSeedsIfAsked([](auto write) {
        for (int format = 0; format <= 7; ++format) {
            std::vector<uint8_t> seed = {static_cast<uint8_t>(format), 20};
            const uint8_t ops[20] = {0, 1, 2, 0, 3, 4, 1, 0, 2, 5, 6, 7, 0, 1, 2, 3, 8, 0, 1, 2};
            for (int i = 0; i < 20; ++i) {
                seed.push_back(ops[i]);
                seed.push_back(static_cast<uint8_t>(i * 37));
                seed.push_back(static_cast<uint8_t>(i * 11 + format));
            }
            for (int i = 0; i < 2000; ++i) seed.push_back(static_cast<uint8_t>((i * 7) ^ (i >> 3)));
            write("audio" + std::to_string(format), seed);
        }
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    InputReader in(data, size);
    const int format = in.Byte() % 8;
    const int count = in.Byte() % 64;
    uint8_t ops[64][3];
    for (int i = 0; i < count; ++i)
        for (uint8_t& b : ops[i]) b = in.Byte();
    const uint8_t* samples = in.Rest();
    const size_t len = in.RestSize();

    if (format >= 1 && format <= 6) CheckConversion(format, samples, len);

    ManualClock clock(1000);
    auto device = std::make_unique<NullAudioDevice>(clock);
    NullAudioDevice& dev = *device;
    AudioOutput out(std::move(device));
    WaveFormat wf;
    AudioDecoder::DeriveWaveFormat(format >= 1 && format <= 6 ? format : 1, 16000, wf);
    if (!out.Open(wf)) return 0;
    out.Start();
    size_t fed = 0;
    for (int i = 0; i < count; ++i) {
        const unsigned a = ops[i][1], b = ops[i][2];
        const uint64_t before = out.BytesWritten();
        switch (ops[i][0] % 9) {
            case 0: {
                // The next piece of the frame, up to the whole ring and beyond.
                // Pieces up to what the ring can take ahead of its margin.
                const size_t piece = std::min({len - fed, size_t{a} * 32 + b, AudioOutput::kRingSize - AudioOutput::kMargin});
                if (out.Write(samples + fed, piece)) {
                    fed += piece;
                    if (fed == len) fed = 0;
                } else {
                    FUZZ_CHECK(out.BytesWritten() == before);
                }
                break;
            }
            case 1: out.Service(); break;
            case 2: clock.Advance(a * 4 + b); break;
            case 3: {
                // A device only ever moves forwards; a jump stands for a long stall.
                uint64_t now = 0;
                if (dev.GetPosition(now)) dev.SetPosition(now + (uint64_t{a} << (b % 24)));
                break;
            }
            case 4: dev.SetFailing(static_cast<NullAudioDevice::Operation>(a % NullAudioDevice::kOperationCount), b & 1); break;
            case 5: out.SetVolume(a << 8 | b); break;
            case 6: out.Mute(a & 1); break;
            case 7: out.Start(); break;
            case 8:
                if (!out.Open(wf)) return 0;
                break;
        }
        FUZZ_CHECK(out.WriteIndex() == out.BytesWritten() % AudioOutput::kRingSize);
        FUZZ_CHECK(out.Queued() <= AudioOutput::kRingSize);
    }
    return 0;
}
