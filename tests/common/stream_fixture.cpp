/*
 * Builds test streams and keeps, beside each frame given to the builder, the bytes and offset a
 * reader should find. Tests add frames and padding in stream order, finish the stream, then
 * compare what a reader returns with the recorded frames.
 */
#include "common/stream_fixture.h"

#include "stream/StreamBlock.h"

namespace quillo::test {

namespace {
// Frame bodies never contain 00 00 01: bytes stay in 0x10..0xEF.
std::vector<uint8_t> Body(size_t len, uint8_t seed) {
    std::vector<uint8_t> b(len);
    uint32_t x = 0x9E3779B9u ^ seed;
    // The generator depends only on the seed, so equal arguments give equal bytes. The remainder
    // is below 0xE0, which caps the result at 0xEF.
    for (size_t i = 0; i < len; ++i) {
        x = x * 1664525u + 1013904223u;
        b[i] = static_cast<uint8_t>(0x10 + (x >> 24) % 0xE0);
    }
    return b;
}
}  // namespace

// `len` counts the 4-byte start code too and must be at least 5, as the channel takes the first
// body byte.
void StreamFixture::Video(int channel, size_t len, bool key, uint8_t seed) {
    std::vector<uint8_t> body = Body(len - 4, seed);
    body[0] = static_cast<uint8_t>(channel);
    const uint8_t kind = key ? kKindKeyPicture : kKindUpdatePicture;
    // Read before the frame is added, while it still names the first start-code byte.
    const uint64_t at = builder.Offset();
    builder.AddFrame(kind, body);
    std::vector<uint8_t> all = {0, 0, 1, kind};
    all.insert(all.end(), body.begin(), body.end());
    frames.push_back({kind, all, at});
}

void StreamFixture::Audio(int channel, size_t samples, uint8_t seed) {
    std::vector<uint8_t> s = Body(samples, seed);
    const uint64_t at = builder.Offset();
    builder.AddAudioFrame(channel, s.data(), s.size());
    const uint8_t kind = static_cast<uint8_t>(kKindAudioFirst + channel);
    // Six bytes come before the samples; Delivered cuts off the same six.
    std::vector<uint8_t> all = {0, 0, 1, kind, 0, 0};
    all.insert(all.end(), s.begin(), s.end());
    frames.push_back({kind, all, at});
}

void StreamFixture::PadToBlockEnd(size_t n) {
    const uint64_t off = builder.Offset() % kBlockSize;
    const size_t left = kBlockSize - static_cast<size_t>(off);
    // If fewer than n bytes are left, the padding runs into the next block: with 10 left and n =
    // 30 it is 10 + kBlockPayloadSize - 30.
    size_t pad = left >= n ? left - n : left + kBlockPayloadSize - n;
    const std::vector<uint8_t> bytes(pad, 0x55);
    builder.Append(bytes);
    // Padding holds no start code, so it counts as part of the frame before it.
    if (!frames.empty()) frames.back().bytes.insert(frames.back().bytes.end(), bytes.begin(), bytes.end());
}

std::vector<uint8_t> StreamFixture::Finish() {
    builder.Finish(0);
    return builder.TakeData();
}

std::vector<uint8_t> StreamFixture::Delivered(size_t i) const {
    const BuiltFrame& f = frames[i];
    // The size limit applies to the whole frame, so it is cut before the audio header is removed.
    std::vector<uint8_t> b(f.bytes.begin(), f.bytes.begin() + std::min<size_t>(f.bytes.size(), kMaxFrameSize));
    if (IsAudioKind(f.kind)) b.erase(b.begin(), b.begin() + 6);
    return b;
}

}  // namespace quillo::test
