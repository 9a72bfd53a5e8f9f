#pragma once
// Streams with known frames, made with the stream builder.
#include <cstdint>
#include <string>
#include <vector>

#include "stream/StreamBuilder.h"

namespace quillo::test {

struct BuiltFrame {
    uint8_t kind;
    std::vector<uint8_t> bytes;  // the whole frame, start code included
    uint64_t offset;             // stream offset of its first start-code byte
};

class StreamFixture {
public:
    explicit StreamFixture(bool bigEndian = true) : builder(bigEndian) {}

    // A video frame whose body (after the start code) starts with the channel byte.
    void Video(int channel, size_t len, bool key = true, uint8_t seed = 0);
    void Audio(int channel, size_t samples, uint8_t seed = 0);
    void Raw(const std::vector<uint8_t>& bytes) { builder.Append(bytes); }
    // Pads so that the next payload byte is `n` bytes before the end of the current block.
    void PadToBlockEnd(size_t n);
    std::vector<uint8_t> Finish();

    // What a reader delivers for frame i: video all bytes, audio the samples.
    std::vector<uint8_t> Delivered(size_t i) const;

    StreamBuilder builder;
    std::vector<BuiltFrame> frames;
};

}  // namespace quillo::test
