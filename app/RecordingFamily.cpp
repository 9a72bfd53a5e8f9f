/*
 * Takes a vote on byte order from bytes 4 and 5 of up to 32 block headers, and reports a mismatch
 * only when the votes agree and differ from the order the codec type implies.
 */
#include "app/RecordingFamily.h"

#include "codec/VideoDecoder.h"
#include "platform/RawReader.h"
#include "stream/StreamBlock.h"

namespace quillo {

BlockWordOrder RecordedBlockWordOrder(const std::string& path) {
    RawReader file;
    if (!file.Open(path)) return BlockWordOrder::kUnknown;
    constexpr int kBlocks = 32;
    int big = 0, little = 0;
    for (int n = 0; n < kBlocks; ++n) {
        uint8_t header[kBlockHeaderSize];
        // A short read, as in a file of fewer than 32 blocks, ends the vote with what has been
        // counted.
        if (file.ReadAt(uint64_t(n) * kBlockSize, header, sizeof header) != sizeof header) break;
        // Bit 0 is the written 1; bit 8 (the audio offset) may be set beside it, nothing else.
        const bool asBig = header[5] == 1 && (header[4] & 0xFE) == 0;
        const bool asLittle = header[4] == 1 && (header[5] & 0xFE) == 0;
        // Bytes 00 01 count as big and 01 00 as little; 01 01 fits both and counts for neither.
        big += asBig && !asLittle;
        little += asLittle && !asBig;
    }
    // Every block that tells agrees.
    if (big > 0 && little == 0) return BlockWordOrder::kBigEndian;
    if (little > 0 && big == 0) return BlockWordOrder::kLittleEndian;
    return BlockWordOrder::kUnknown;
}

bool OtherCodecFamily(const std::string& path, int codecType) {
    const BlockWordOrder order = RecordedBlockWordOrder(path);
    if (order == BlockWordOrder::kUnknown) return false;
    const bool chosenBig = codecType == kCodecZKB;
    return (order == BlockWordOrder::kBigEndian) != chosenBig;
}

}  // namespace quillo
