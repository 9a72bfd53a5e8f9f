// ParseHeader and DecodePicture over arbitrary frames of every codec type, key
// and update pictures, decoded onto one picture buffer that lives as long as
// the process, as the player's does.
//
// Input: byte 0 the codec type (mod 8; 7 is not a codec type and must leave
// the decoder refusing everything), byte 1 flags, then the frame bytes.
//   flags bit 0: build the frame around the bytes: a start code and header
//                bytes, then 14, 17 or another number of slices (bits 3-4),
//                so that the block and macroblock layers are reached without
//                the fuzzer having to find 14 slice start codes first
//   flags bit 1: the bytes hold two frames (split in the middle), decoded one
//                after the other onto the same buffer
//   flags bit 2: the picture buffer only covers a 224-line picture
//   flags bit 5: (built frames) F9 key picture instead of F8 update picture
#include <memory>
#include <vector>

#include "FuzzSupport.h"
#include "codec/DemoScene.h"
#include "codec/VideoDecoder.h"
#include "codec/VideoEncoder.h"

using namespace quillo;
using quillo::fuzz::InputReader;

namespace {

constexpr size_t kSmallPicture = 640 * 224 * 3 / 2;

std::vector<uint8_t> BuildFrame(const uint8_t* data, size_t len, uint8_t flags) {
    static const int kSliceCounts[4] = {14, 17, 15, 18};
    const int slices = kSliceCounts[(flags >> 3) & 3];
    InputReader in(data, len);
    std::vector<uint8_t> f = {0, 0, 1, static_cast<uint8_t>(flags & 0x20 ? 0xF9 : 0xF8), in.Byte(), in.Byte()};
    const size_t per = in.RestSize() / slices;
    const uint8_t* p = in.Rest();
    for (int s = 0; s < slices; ++s) {
        const uint8_t first = per ? p[0] : 0;
        // Row numbers in order, with the data's first byte giving the low three bits.
        f.push_back(0);
        f.push_back(0);
        f.push_back(1);
        f.push_back(static_cast<uint8_t>((s % 17) << 3 | (first & 7)));
        for (size_t i = per ? 1 : 0; i < per; ++i) {
            uint8_t b = p[i];
            // No start code inside slice data, as the encoder guarantees.
            const size_t n = f.size();
            if (b == 1 && f[n - 1] == 0 && f[n - 2] == 0) b = 0x81;
            f.push_back(b);
        }
        p += per;
    }
    return f;
}

void CheckHeader(const VideoDecoder& dec, const uint8_t* frame, size_t len, int accepted) {
    FUZZ_CHECK(dec.Channel() >= 0 && dec.Channel() <= 15);
    FUZZ_CHECK(dec.IsKey() == 0 || dec.IsKey() == 1);
    if (!accepted) return;
    FUZZ_CHECK(dec.SliceCount() == 14 || dec.SliceCount() == 17);
    FUZZ_CHECK(dec.Width() == 640 && dec.Height() == uint32_t(dec.SliceCount()) * 16);
    FUZZ_CHECK(dec.PictureBytes() <= kMaxPictureBytes);
    FUZZ_CHECK(dec.Quantiser() >= 0 && dec.Quantiser() <= 14);
    uint32_t previous = 0;
    for (int s = 0; s < dec.SliceCount(); ++s) {
        const uint32_t at = dec.SliceOffset(s);
        FUZZ_CHECK(at >= 5 && at + 3 < len && (s == 0 || at > previous));
        FUZZ_CHECK(frame[at] == 0 && frame[at + 1] == 0 && frame[at + 2] == 1);
        previous = at;
    }
}

void DecodeOne(VideoDecoder& dec, const uint8_t* frame, size_t len, uint8_t* picture, size_t pictureBytes) {
    // The frame sits in a buffer of its own exact length, so that any read past
    // its end is caught.
    std::unique_ptr<uint8_t[]> own(new uint8_t[len ? len : 1]);
    if (len) std::memcpy(own.get(), frame, len);
    const int accepted = dec.ParseHeader(own.get(), len);
    CheckHeader(dec, own.get(), len, accepted);
    const int decoded = dec.DecodePicture(own.get(), len, picture, pictureBytes);
    if (!accepted || pictureBytes < dec.PictureBytes()) FUZZ_CHECK(decoded == 0);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    SetMessages(&quillo::fuzz::Quiet());
    quillo::fuzz::WriteSeedsIfAsked([](auto write) {
        VideoEncoder enc;
        std::vector<uint8_t> out(VideoEncoder::kMaxFrameBytes);
        for (int height : {224, 272}) {
            DemoScene scene(640, height, 5);
            std::vector<uint8_t> a(scene.PictureBytes()), b(scene.PictureBytes()), recon(scene.PictureBytes());
            for (int codec = 0; codec < kCodecTypeCount; ++codec) {
                for (int q : {2, 6, 12}) {
                    scene.Draw(codec % 4, 1000, "12:00:00", a.data());
                    scene.Draw(codec % 4, 1400, "12:00:01", b.data());
                    PictureParams p;
                    p.codecType = codec;
                    p.channel = codec == kCodecZKD ? 0 : codec % 4;
                    p.quantiser = q;
                    p.twoChannel = codec == kCodecZKE3;
                    p.secondChannel = 2;
                    p.reconstruction = recon.data();
                    const int key = enc.Encode(p, a.data(), 640, height, out.data(), out.size());
                    if (key <= 0) continue;
                    std::vector<uint8_t> keySeed = {static_cast<uint8_t>(codec), 0};
                    keySeed.insert(keySeed.end(), out.begin(), out.begin() + key);
                    p.key = false;
                    p.previousYuv = recon.data();
                    const int update = enc.Encode(p, b.data(), 640, height, out.data(), out.size());
                    const std::string name = "c" + std::to_string(codec) + "h" + std::to_string(height) + "q" +
                                             std::to_string(q);
                    if (update > 0) {
                        // The key picture and its update as one input of two frames.
                        std::vector<uint8_t> pair = {static_cast<uint8_t>(codec), 2};
                        const size_t half = std::max<size_t>(key, update);
                        std::vector<uint8_t> first(keySeed.begin() + 2, keySeed.end());
                        first.resize(half, 0x55);
                        std::vector<uint8_t> second(out.begin(), out.begin() + update);
                        second.resize(half, 0x55);
                        pair.insert(pair.end(), first.begin(), first.end());
                        pair.insert(pair.end(), second.begin(), second.end());
                        write(name + "pair", pair);
                    }
                    if (height == 224) keySeed[1] = 4;  // also against the small buffer
                    write(name + "key", keySeed);
                }
            }
        }
        // Built frames: a little random slice data, every slice-count choice.
        uint32_t rnd = 3;
        for (int variant = 0; variant < 8; ++variant) {
            std::vector<uint8_t> seed = {6, static_cast<uint8_t>(1 | (variant & 3) << 3 | (variant & 4 ? 0x20 : 0)),
                                         0x34, 0};
            for (int i = 0; i < 4000; ++i) seed.push_back(static_cast<uint8_t>(quillo::fuzz::NextRandom(rnd)));
            write("built" + std::to_string(variant), seed);
        }
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static std::unique_ptr<uint8_t[]> picture(new uint8_t[kMaxPictureBytes]());
    static std::unique_ptr<uint8_t[]> small(new uint8_t[kSmallPicture]());
    InputReader in(data, size);
    const int codec = in.Byte() % 8;
    const uint8_t flags = in.Byte();
    uint8_t* const buf = flags & 4 ? small.get() : picture.get();
    const size_t bufBytes = flags & 4 ? kSmallPicture : kMaxPictureBytes;

    VideoDecoder dec;
    const int reset = dec.Reset(codec);
    FUZZ_CHECK(reset == (codec < kCodecTypeCount ? 1 : 0));
    // Nothing is decoded before a header has been accepted.
    FUZZ_CHECK(dec.DecodePicture(in.Rest(), in.RestSize(), buf, bufBytes) == 0);

    const uint8_t* bytes = in.Rest();
    const size_t len = in.RestSize();
    const size_t parts = flags & 2 ? 2 : 1;
    for (size_t k = 0; k < parts; ++k) {
        const size_t from = len * k / parts, to = len * (k + 1) / parts;
        if (flags & 1) {
            const std::vector<uint8_t> frame = BuildFrame(bytes + from, to - from, flags);
            DecodeOne(dec, frame.data(), frame.size(), buf, bufBytes);
        } else {
            DecodeOne(dec, bytes + from, to - from, buf, bufBytes);
        }
        if (codec >= kCodecTypeCount) FUZZ_CHECK(dec.Width() == 0);
    }
    return 0;
}
