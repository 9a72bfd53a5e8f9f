#pragma once
// Reads the recorded stream from a TVF file or a DVR disk (device or disk image)
// and hands out one frame at a time, forwards or backwards.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/RawReader.h"
#include "platform/Status.h"
#include "stream/StreamBlock.h"

namespace quillo {

// Reads len bytes at position offset of a ring view over reader (disk bytes as they
// lie, not put back into stream order): position p is disk byte (firstByte + p) mod
// ringBytes, and nothing lies at or past ringBytes. ringBytes 0 reads the disk in its
// own order. Returns the count read, short at the end or at the first read that fails.
// With passOver, what cannot be read is passed over (ReadPassingOver: zeros in buffer,
// the disk's bytes added to passOver->unreadable) and the count is short only at the end.
struct PassOver {
    uint64_t size = 0;  // of the disk or file
    uint32_t sectorSize = 512;
    std::vector<ByteRange>* unreadable = nullptr;
};
size_t ReadThroughRing(const RawReader& reader, uint64_t firstByte, uint64_t ringBytes, uint64_t offset,
                       uint8_t* buffer, size_t len, const PassOver* passOver = nullptr);
// The disk byte that position offset of the same view stands for.
inline uint64_t RingToDisk(uint64_t firstByte, uint64_t ringBytes, uint64_t offset) {
    return ringBytes == 0 ? offset : (firstByte + offset) % ringBytes;
}

class FrameSource {
public:
    // Callers' read buffers must hold this many bytes.
    static constexpr size_t kBufferSize = kMaxFrameSize;

    FrameSource();
    ~FrameSource();
    FrameSource(const FrameSource&) = delete;
    FrameSource& operator=(const FrameSource&) = delete;

    // isDisk: every block read is put back from disk byte order.
    bool Open(const std::string& name, bool isDisk);
    void Close();
    bool IsOpen() const { return reader_.IsOpen(); }
    const std::string& GetName() const { return name_; }
    bool IsDisk() const { return isDisk_; }
    // A wrapped DVR ring played in recording order: position p reads disk byte
    // (firstByte + p) mod ringBytes, and the size becomes ringBytes. Both are
    // multiples of the block size. ringBytes 0 (or a ring larger than the disk)
    // plays the disk in its own order. Open and Close end the ring view.
    void SetRing(uint64_t firstByte, uint64_t ringBytes);
    uint64_t RingFirst() const { return ringFirst_; }
    uint64_t RingBytes() const { return ringBytes_; }

    uint64_t GetSize() const { return size_; }
    // Asks the file for its size again: a recording still being written grows while it is open.
    // True when the size grew (it never shrinks here).
    bool RefreshSize();
    uint64_t GetPosition() const { return position_; }
    uint64_t GetTarget() const { return target_; }
    void Seek(uint64_t offset);
    bool SetTarget(uint64_t offset);
    void SetFormat(int codecType);
    int GetFormat() const { return codecType_; }

    // Each returns the number of bytes delivered into buffer (which may be null
    // for ReadNext), 0 when no frame was read.
    size_t ReadNext(uint8_t* buffer);
    size_t ReadPrevious(uint8_t* buffer);
    size_t ReadAt(uint8_t* buffer);

    bool GetTime(SystemTime& out) const;
    bool IsAudio() const { return audio_; }
    // The kind byte (F8..FD) of the frame last delivered.
    uint8_t GetKind() const { return kind_; }
    size_t GetLength() const { return length_; }
    int GetChannel() const { return channel_; }
    unsigned GetAudioChannelsSeen() const { return audioChannelsSeen_; }
    bool HasAudio() const { return audioSeen_; }
    int GetPictureSpacing() const { return spacing_; }
    uint16_t GetBlockWord() const { return blockWord_; }
    bool AudioIsOffset() const { return (blockWord_ & 0x100) != 0; }

    // A scan through a long stretch without start codes (a disk's zeroed area)
    // reads block after block inside one call. Once *stop is set the scan ends
    // at the next block boundary and delivers nothing, with Interrupted() true;
    // the scan state is kept, so a later read goes on where this one stopped.
    // None by default.
    void SetStopFlag(const std::atomic<bool>* stop) { stop_ = stop; }
    // Where "Open Error" goes: a name that opens but gives no size.
    void SetStatusReport(StatusReport report) { report_.Set(std::move(report)); }
    bool Interrupted() const { return interrupted_; }

    // A block that cannot be read is passed over instead of ending the scan (a disk, or a
    // file read on regardless): what can be read of it is kept, sector by sector, the rest
    // reads as zeros, and the frame being gathered there is dropped. Off by default (a
    // read error ends the scan as the end of the stream does). Open keeps the setting.
    void SetPassOverUnreadable(bool on) { passOver_ = on; }
    // What could not be read so far, in bytes of the disk or file (not of the ring view),
    // in order and joined. Open clears it.
    const std::vector<ByteRange>& Unreadable() const { return unreadable_; }
    // For a reader that goes over the source again and wants what that pass met.
    void ClearUnreadable() { unreadable_.clear(); }

    bool CountPictures(bool isPal, bool doubled);
    int GetPictureCount(int channel) const;

private:
    // Makes block_ point at the block, from the current run or a new read, and
    // takes its header. forward: which way the scan goes, so the run reads ahead.
    // Reads at a position of the source (through the ring view when one is set).
    size_t ReadLogical(uint64_t offset, uint8_t* buffer, size_t len);
    bool LoadBlock(uint64_t blockStart, bool forward);
    bool StopAtBoundary();
    bool FetchBlock(uint64_t blockStart, bool forward);
    void ClearScan();
    void PrepareDirection(bool forward);
    size_t DeliverForward(uint8_t* buffer, uint64_t frameBytes);
    size_t DeliverBackward(uint8_t* buffer, uint64_t frameBytes);
    // One payload step back from pos, stepping over a block header.
    static uint64_t PayloadBack(uint64_t pos);
    static uint64_t PayloadForward(uint64_t pos);

    RawReader reader_;
    std::string name_;
    bool isDisk_ = false;
    uint64_t diskSize_ = 0;  // bytes on the disk or in the file
    uint64_t ringFirst_ = 0;
    uint64_t ringBytes_ = 0;
    uint64_t size_ = 0;
    uint64_t position_ = 0;
    uint64_t target_ = 0;
    int codecType_ = 0;
    bool wordBigEndian_ = false;
    uint8_t channelMask_ = 0x07;

    // Blocks are read in runs of whole blocks (disk order already put back);
    // block_ points into the run.
    static constexpr size_t kRunBlocks = 64;  // 256 KiB
    static constexpr size_t kFirstRunBlocks = 16;
    // Page-aligned: the kernel copies into a misaligned buffer several times slower.
    struct FreeRun {
        void operator()(uint8_t* p) const;
    };
    std::unique_ptr<uint8_t[], FreeRun> run_;
    uint64_t runStart_ = 0;
    size_t runBlocks_ = 0;  // whole blocks in run_ (none: 0)
    size_t runLength_ = kFirstRunBlocks;
    const uint8_t* block_ = nullptr;
    uint64_t blockStart_ = ~uint64_t{0};  // stream offset of block_ (none loaded: all ones)
    uint16_t blockWord_ = 0;
    int spacing_ = 0;
    SystemTime time_{};

    // Scan state. The register is never cleared once created.
    uint32_t shift_ = 0xFFFFFFFFu;
    std::unique_ptr<uint8_t[]> frame_;  // forward: stream order; backward: a ring filled downwards
    uint64_t count_ = 0;                // bytes of the frame seen so far (may exceed what is stored)
    bool inFrame_ = false;
    bool complete_ = false;
    bool lastForward_ = true;

    size_t length_ = 0;
    uint8_t kind_ = 0;
    bool audio_ = false;
    int channel_ = 0;
    unsigned audioChannelsSeen_ = 0;
    bool audioSeen_ = false;
    int pictureCounts_[4] = {0, 0, 0, 0};

    const std::atomic<bool>* stop_ = nullptr;
    StatusReporter report_;
    bool interrupted_ = false;

    bool passOver_ = false;
    bool passedOver_ = false;  // the block just fetched was read passing over a failure
    uint32_t sectorSize_ = 512;
    std::vector<ByteRange> unreadable_;
};

}  // namespace quillo
