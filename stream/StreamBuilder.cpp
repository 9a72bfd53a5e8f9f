/*
 * Collects payload in one block-sized buffer and passes it on when full, either to the sink or to
 * the end of data_. The Add methods put a start code in front and go through Append, which opens
 * and closes blocks by itself, so a frame and even its start code may straddle two blocks. A
 * partly filled last block goes out only through Finish.
 */
#include "stream/StreamBuilder.h"

#include <cstdio>
#include <cstring>

#include "stream/StreamBlock.h"

namespace quillo {

StreamBuilder::StreamBuilder(bool wordBigEndian, BlockSink sink) : bigEndian_(wordBigEndian), sink_(std::move(sink)) {}

void StreamBuilder::SetBlockFields(uint32_t time, uint16_t word, uint8_t spacing) {
    time_ = time;
    word_ = word;
    spacing_ = spacing;
}

void StreamBuilder::StartBlock() {
    BuildBlockHeader(block_, time_, word_, spacing_, bigEndian_);
    fill_ = kBlockHeaderSize;
}

void StreamBuilder::EmitBlock() {
    if (sink_) {
        // A refused block is remembered, not retried: blocks_ still counts it and later blocks are
        // still offered.
        if (!sink_(block_, kBlockSize)) failed_ = true;
    } else {
        data_.insert(data_.end(), block_, block_ + kBlockSize);
    }
    ++blocks_;
    fill_ = 0;
}

void StreamBuilder::Append(const uint8_t* bytes, size_t len) {
    while (len > 0) {
        // The header is built when the first byte arrives, not when the previous block ends, so it
        // takes fields set in between.
        if (fill_ == 0) StartBlock();
        const size_t n = std::min(len, kBlockSize - fill_);
        std::memcpy(block_ + fill_, bytes, n);
        fill_ += n;
        bytes += n;
        len -= n;
        if (fill_ == kBlockSize) EmitBlock();
    }
}

void StreamBuilder::AddFrame(uint8_t kind, const uint8_t* body, size_t len) {
    const uint8_t start[4] = {0, 0, 1, kind};
    Append(start, 4);
    Append(body, len);
}

void StreamBuilder::AddAudioFrame(int channel, const uint8_t* samples, size_t len) {
    const uint8_t head[6] = {0, 0, 1, static_cast<uint8_t>(kKindAudioFirst + channel), 0, 0};
    Append(head, 6);
    Append(samples, len);
}

void StreamBuilder::Finish(uint8_t pad) {
    if (fill_ == 0) return;
    std::memset(block_ + fill_, pad, kBlockSize - fill_);
    fill_ = kBlockSize;
    EmitBlock();
}

uint64_t StreamBuilder::Offset() const {
    // The coming header already counts: after exactly one full block the next byte goes to 4096 +
    // 8 = 4104.
    return blocks_ * kBlockSize + (fill_ == 0 ? kBlockHeaderSize : fill_);
}

bool WriteWholeFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    // An empty vector's data() may be null, which fwrite must not be given.
    const bool ok = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // fclose stands first so that it runs even after a short write; its result also covers data
    // still buffered.
    return std::fclose(f) == 0 && ok;
}

}  // namespace quillo
