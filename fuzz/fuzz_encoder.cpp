// The encoder, which makes the demo recordings and every decoder fixture, on
// arbitrary pictures and parameters: a frame it writes must stay within the
// output it was given, and the decoder, drawing it onto the picture buffer the
// previous frame left, must show exactly the encoder's reconstruction.
//
// Input: byte 0 codec type (mod 7), byte 1 quantiser (mod 16: 0 and 15 must be
// refused), byte 2 flags (bit 0 272 lines, bit 1 an update picture follows,
// bit 2 the update uses an explicit mask, bit 3 two channels (type 5), bits
// 4-5 hide flags, bit 6 a small output buffer), byte 3 channel, byte 4 second
// channel, byte 5 update threshold, then sample bytes, repeated to fill the
// picture; the update picture is the key picture with a band of the samples
// changed.
#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "FuzzSupport.h"
#include "codec/VideoDecoder.h"
#include "codec/VideoEncoder.h"

using namespace quillo;
using quillo::fuzz::InputReader;

namespace {

// Encodes one picture and checks it against the decoder on the shared buffer.
// Returns false when the encoder refused it.
FUZZ_NOT_EXPLORED bool RoundTrip(VideoEncoder& enc, const PictureParams& p, const uint8_t* yuv, int height,
                                 size_t capacity, std::vector<uint8_t>& out, uint8_t* shown) {
    const int n = enc.Encode(p, yuv, 640, height, out.data(), capacity);
    FUZZ_CHECK(n >= 0 && size_t(n) <= capacity);
    const bool valid = p.quantiser >= 1 && p.quantiser <= 14;
    if (!valid) FUZZ_CHECK(n == 0);
    if (n == 0) return false;
    // The frame in a buffer of its own length, so the decoder reads nothing past it.
    std::unique_ptr<uint8_t[]> frame(new uint8_t[n]);
    std::memcpy(frame.get(), out.data(), n);
    static VideoDecoder dec;
    dec.Reset(p.codecType);
    FUZZ_CHECK(dec.ParseHeader(frame.get(), n));
    FUZZ_CHECK(dec.SliceCount() == height / 16 && int(dec.Height()) == height);
    FUZZ_CHECK(dec.IsKey() == (p.key ? 1 : 0));
    FUZZ_CHECK(dec.Quantiser() == p.quantiser);
    FUZZ_CHECK(dec.DecodePicture(frame.get(), n, shown, kMaxPictureBytes));
    FUZZ_CHECK(std::memcmp(shown, p.reconstruction, size_t(640) * height * 3 / 2) == 0);
    return true;
}

// The sample bytes over and over, in as few copies as the length allows.
FUZZ_NOT_EXPLORED void Repeat(const uint8_t* samples, size_t count, uint8_t* out, size_t bytes) {
    const size_t first = std::min(count, bytes);
    std::memcpy(out, samples, first);
    for (size_t done = first; done < bytes;) {
        const size_t n = std::min(done, bytes - done);
        std::memcpy(out + done, out, n);
        done += n;
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    SetMessages(&quillo::fuzz::Quiet());
    quillo::fuzz::WriteSeedsIfAsked([](auto write) {
        uint32_t rnd = 5;
        for (int variant = 0; variant < 14; ++variant) {
            std::vector<uint8_t> seed = {static_cast<uint8_t>(variant % 7), static_cast<uint8_t>(1 + variant),
                                         static_cast<uint8_t>(variant * 0x13 & 0x3F), 2, 5, 3};
            // Smooth content with a little noise, like a camera's, so frames stay small.
            for (int i = 0; i < 1920; ++i)
                seed.push_back(static_cast<uint8_t>(64 + (i % 640) / 8 + quillo::fuzz::NextRandom(rnd) % 6));
            write("picture" + std::to_string(variant), seed);
        }
    });
    return 0;
}

extern "C" FUZZ_NOT_EXPLORED int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static std::vector<uint8_t> out(VideoEncoder::kMaxFrameBytes);
    static VideoEncoder enc;
    InputReader in(data, size);
    PictureParams p;
    p.codecType = in.Byte() % 7;
    p.quantiser = in.Byte() % 16;
    const uint8_t flags = in.Byte();
    const int height = flags & 1 ? 272 : 224;
    p.channel = in.Byte() % 16;
    p.secondChannel = in.Byte() % 16;
    p.updateThreshold = in.Byte() % 32;
    if (p.codecType == kCodecZKA) p.channel %= 4;
    p.twoChannel = p.codecType == kCodecZKE3 && (flags & 8);
    p.hideFirst = p.twoChannel && (flags & 16);
    p.hideSecond = p.twoChannel && (flags & 32);
    const size_t capacity = flags & 64 ? 2000 + in.Byte() * 64 : out.size();
    if (in.Empty()) return 0;

    // The buffers live across inputs: a fresh 600 KiB of them each time, which
    // ASan hands out zeroed, would cost more than the coding.
    const size_t bytes = size_t(640) * height * 3 / 2;
    static std::vector<uint8_t> key(size_t(640) * 272 * 3 / 2), recon(key.size()), shown(kMaxPictureBytes);
    Repeat(in.Rest(), in.RestSize(), key.data(), bytes);
    std::fill(recon.begin(), recon.begin() + bytes, 0);
    std::fill(shown.begin(), shown.end(), 0);
    p.key = true;
    p.reconstruction = recon.data();
    if (!RoundTrip(enc, p, key.data(), height, capacity, out, shown.data())) return 0;

    if (flags & 2) {
        // A band of rows changes; with a mask, the input's bytes choose the macroblocks.
        static std::vector<uint8_t> next, previous;
        next.assign(key.begin(), key.begin() + bytes);
        const size_t from = size_t(in.Rest()[0] % (height - 16)) * 640;
        for (size_t i = from; i < from + 16 * 640 && i < size_t(640) * height; ++i) next[i] ^= 0x3C;
        previous.assign(recon.begin(), recon.begin() + bytes);
        std::vector<uint8_t> mask(kMacroblocksPerRow * 17);
        for (size_t i = 0; i < mask.size(); ++i) mask[i] = in.Rest()[(i * 7) % in.RestSize()] & 0x1F;
        p.key = false;
        p.previousYuv = previous.data();
        p.mask = flags & 4 ? mask.data() : nullptr;
        RoundTrip(enc, p, next.data(), height, capacity, out, shown.data());
    }
    return 0;
}
