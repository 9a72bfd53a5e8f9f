#pragma once
// Packs frames into 4096-byte stream blocks with correct headers. Used by the
// recorder, TVF export, the demo synthesizer and the tests' fixtures.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "stream/StreamBlock.h"

namespace quillo {

class StreamBuilder {
public:
    // Receives each completed block; returning false marks the builder failed.
    using BlockSink = std::function<bool(const uint8_t* block, size_t len)>;

    // wordBigEndian: codec type 6 streams store the block word big-endian.
    explicit StreamBuilder(bool wordBigEndian = true, BlockSink sink = nullptr);

    // Header fields for blocks started from now on (the block being filled keeps its own).
    void SetBlockFields(uint32_t time, uint16_t word = 1, uint8_t spacing = 0);
    uint32_t BlockTime() const { return time_; }

    // Raw payload bytes, cut across blocks as needed.
    void Append(const uint8_t* bytes, size_t len);
    void Append(const std::vector<uint8_t>& bytes) { Append(bytes.data(), bytes.size()); }
    // 00 00 01 kind, then body (for video the body starts with the channel byte).
    void AddFrame(uint8_t kind, const uint8_t* body, size_t len);
    void AddFrame(uint8_t kind, const std::vector<uint8_t>& body) { AddFrame(kind, body.data(), body.size()); }
    // 00 00 01 FA+channel, two unused bytes, then the samples.
    void AddAudioFrame(int channel, const uint8_t* samples, size_t len);
    // Pads the block being filled to its end with the given byte.
    void Finish(uint8_t pad = 0);

    // Byte offset in the stream (headers counted) where the next payload byte goes.
    uint64_t Offset() const;
    uint64_t BlocksWritten() const { return blocks_; }
    bool Failed() const { return failed_; }
    // The stream so far when no sink was given.
    const std::vector<uint8_t>& Data() const { return data_; }
    std::vector<uint8_t> TakeData() { return std::move(data_); }

private:
    void StartBlock();
    void EmitBlock();

    bool bigEndian_;
    BlockSink sink_;
    uint32_t time_ = 0;
    uint16_t word_ = 1;
    uint8_t spacing_ = 0;
    uint8_t block_[kBlockSize];
    size_t fill_ = 0;  // 0: no block started
    uint64_t blocks_ = 0;
    bool failed_ = false;
    std::vector<uint8_t> data_;
};

bool WriteWholeFile(const std::string& path, const std::vector<uint8_t>& bytes);

}  // namespace quillo
