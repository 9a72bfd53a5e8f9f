#include "stream/FrameSource.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#include "stream/StartCode.h"

namespace quillo {

namespace {
// Forward, the buffer keeps the first frame bytes plus the four bytes of the
// start code that ends the frame, so a frame just under the limit loses nothing.
constexpr size_t kForwardCapacity = kMaxFrameSize + 4;
// Backward, bytes arrive last-first; a ring of this size ends up holding the
// frame's first bytes when its start code is reached.
constexpr size_t kRingSize = kMaxFrameSize;
constexpr size_t kAudioSkip = 6;  // start code and two unused bytes
constexpr size_t kIdentityBytes = 8;  // start code, kind and the channel byte, with room

inline bool MatchesForward(uint32_t reg) { return (reg & 0xFFFFFF00u) == 0x00000100u && IsFrameKind(reg & 0xFF); }
// Going backwards the register sees kind, 01, 00, 00.
inline bool MatchesBackward(uint32_t reg) {
    return (reg & 0x00FFFFFFu) == 0x00010000u && IsFrameKind(static_cast<uint8_t>(reg >> 24));
}
}  // namespace

void FrameSource::FreeRun::operator()(uint8_t* p) const { std::free(p); }

FrameSource::FrameSource()
    : run_(static_cast<uint8_t*>(std::aligned_alloc(kBlockSize, kRunBlocks * kBlockSize))), frame_(new uint8_t[kForwardCapacity]) {
    if (!run_) throw std::bad_alloc();
    std::memset(run_.get(), 0, kRunBlocks * kBlockSize);
    block_ = run_.get();
}

FrameSource::~FrameSource() { Close(); }

bool FrameSource::Open(const std::string& name, bool isDisk) {
    Close();
    if (!reader_.Open(name)) return false;
    audioChannelsSeen_ = 0;
    blockWord_ = 0;
    isDisk_ = isDisk;
    uint64_t size = 0;
    if (!reader_.QuerySize(size)) {
        report_(StatusCode::kOpenFailed, "Open Error");
        reader_.Close();
        isDisk_ = false;
        return false;
    }
    // A disk (or its image) holds whole sectors only.
    if (isDisk) size -= size % reader_.SectorSize();
    size_ = size;
    diskSize_ = size;
    sectorSize_ = reader_.SectorSize();
    unreadable_.clear();
    passedOver_ = false;
    ringFirst_ = 0;
    ringBytes_ = 0;
    name_ = name;
    blockStart_ = ~uint64_t{0};
    runBlocks_ = 0;
    return true;
}

bool FrameSource::RefreshSize() {
    if (!IsOpen()) return false;
    uint64_t size = 0;
    if (!reader_.QuerySize(size)) return false;
    if (isDisk_) size -= size % reader_.SectorSize();
    if (size <= size_) return false;
    size_ = size;
    return true;
}

void FrameSource::Close() {
    reader_.Close();
    size_ = 0;
    diskSize_ = 0;
    ringFirst_ = 0;
    ringBytes_ = 0;
    position_ = 0;
    target_ = 0;
    name_.clear();
    audioSeen_ = false;
    blockStart_ = ~uint64_t{0};
    runBlocks_ = 0;
}

void FrameSource::SetRing(uint64_t firstByte, uint64_t ringBytes) {
    const bool fits = ringBytes != 0 && ringBytes <= diskSize_ && firstByte < ringBytes &&
                      ringBytes % kBlockSize == 0 && firstByte % kBlockSize == 0;
    ringFirst_ = fits ? firstByte : 0;
    ringBytes_ = fits ? ringBytes : 0;
    size_ = fits ? ringBytes : diskSize_;
    if (position_ >= size_) position_ = 0;
    if (target_ >= size_) target_ = 0;
    blockStart_ = ~uint64_t{0};
    runBlocks_ = 0;
}

void FrameSource::Seek(uint64_t offset) {
    if (offset < size_) position_ = offset;
}

bool FrameSource::SetTarget(uint64_t offset) {
    if (size_ == 0 || offset >= size_) return false;
    target_ = offset;
    return true;
}

void FrameSource::SetFormat(int codecType) {
    codecType_ = codecType;
    wordBigEndian_ = codecType == 6;
    channelMask_ = codecType == 0 ? 0x07 : 0x0F;
}

size_t ReadThroughRing(const RawReader& reader, uint64_t firstByte, uint64_t ringBytes, uint64_t offset,
                       uint8_t* buffer, size_t len, const PassOver* passOver) {
    auto read = [&](uint64_t at, uint8_t* into, size_t n) {
        return passOver ? ReadPassingOver(reader, passOver->size, passOver->sectorSize, at, into, n,
                                          *passOver->unreadable)
                        : reader.ReadAt(at, into, n);
    };
    if (ringBytes == 0) return read(offset, buffer, len);
    // Past the end of the ring view there is nothing to read, as at the end of a file;
    // a read across the ring's end continues at the ring's start.
    if (offset >= ringBytes) return 0;
    len = static_cast<size_t>(std::min<uint64_t>(len, ringBytes - offset));
    size_t done = 0;
    while (done < len) {
        const uint64_t at = (firstByte + offset + done) % ringBytes;
        const size_t piece = static_cast<size_t>(std::min<uint64_t>(len - done, ringBytes - at));
        const size_t got = read(at, buffer + done, piece);
        done += got;
        if (got < piece) break;
    }
    return done;
}

size_t FrameSource::ReadLogical(uint64_t offset, uint8_t* buffer, size_t len) {
    return ReadThroughRing(reader_, ringFirst_, ringBytes_, offset, buffer, len);
}

bool FrameSource::FetchBlock(uint64_t blockStart, bool forward) {
    if (runBlocks_ != 0 && blockStart >= runStart_ && blockStart < runStart_ + runBlocks_ * kBlockSize) {
        block_ = run_.get() + (blockStart - runStart_);
        return true;
    }
    // A scan that carries on where the last run ended reads ever longer runs; a
    // jump (a seek, the other direction) starts short again, so one picture
    // after a seek does not cost a whole run.
    const bool continues = runBlocks_ != 0 && (forward ? blockStart == runStart_ + runBlocks_ * kBlockSize
                                                       : blockStart + kBlockSize == runStart_);
    runLength_ = continues ? std::min(runLength_ * 2, kRunBlocks) : kFirstRunBlocks;
    uint64_t start = blockStart;
    if (!forward) {
        const uint64_t back = uint64_t{runLength_ - 1} * kBlockSize;
        start = blockStart > back ? blockStart - back : 0;
    }
    const size_t want = static_cast<size_t>(forward ? runLength_ * kBlockSize : blockStart + kBlockSize - start);
    size_t got = ReadLogical(start, run_.get(), want);
    if (start + got < blockStart + kBlockSize && want > kBlockSize) {
        // A read error inside the run may fail the whole request: the block
        // itself may still be readable on its own.
        start = blockStart;
        got = ReadLogical(start, run_.get(), kBlockSize);
    }
    if (passOver_ && start + got < blockStart + kBlockSize && blockStart + kBlockSize <= size_) {
        // The block cannot be read whole, though it lies inside the source: what can be
        // read of it is kept, and the scan goes on past it.
        start = blockStart;
        const PassOver over{diskSize_, sectorSize_, &unreadable_};
        got = ReadThroughRing(reader_, ringFirst_, ringBytes_, start, run_.get(), kBlockSize, &over);
        passedOver_ = true;
    }
    // Only whole blocks are kept: a block cut short by the end of a file that is
    // still growing is read again next time.
    runStart_ = start;
    runBlocks_ = got / kBlockSize;
    if (isDisk_) SwapBytePairs(run_.get(), runBlocks_ * kBlockSize);
    if (blockStart >= runStart_ + runBlocks_ * kBlockSize) {
        runBlocks_ = 0;
        return false;
    }
    block_ = run_.get() + (blockStart - runStart_);
    return true;
}

bool FrameSource::LoadBlock(uint64_t blockStart, bool forward) {
    const bool again = blockStart == blockStart_;
    if (!FetchBlock(blockStart, forward)) {
        blockStart_ = ~uint64_t{0};
        return false;
    }
    blockStart_ = blockStart;
    if (passedOver_) {
        // A frame gathered across bytes that could not be read is no frame: the scan
        // starts again after them.
        passedOver_ = false;
        ClearScan();
        shift_ = 0xFFFFFFFFu;
    }
    const BlockHeader h = ParseBlockHeader(block_, wordBigEndian_);
    blockWord_ = h.word;
    spacing_ = h.spacing;
    // Times of 2^31 and above are not valid, and a header of zeros is space nothing was
    // written to (the rest of a disk's newest chunk): the previous block's time stands.
    // The same block again gives the time it gave last time.
    SystemTime t;
    uint64_t header;
    std::memcpy(&header, block_, sizeof header);
    if (!again && header != 0 && BlockTimeToSystemTime(h.time, t)) time_ = t;
    return true;
}

bool FrameSource::StopAtBoundary() {
    if (!stop_ || !stop_->load(std::memory_order_relaxed)) return false;
    interrupted_ = true;
    length_ = 0;
    audio_ = false;
    return true;
}

void FrameSource::ClearScan() {
    inFrame_ = false;
    complete_ = false;
    count_ = 0;
}

void FrameSource::PrepareDirection(bool forward) {
    if (lastForward_ != forward) {
        ClearScan();
        lastForward_ = forward;
    }
}

uint64_t FrameSource::PayloadBack(uint64_t pos) {
    return (pos % kBlockSize) == kBlockHeaderSize ? pos - kBlockHeaderSize - 1 : pos - 1;
}

uint64_t FrameSource::PayloadForward(uint64_t pos) {
    ++pos;
    return (pos % kBlockSize) == 0 ? pos + kBlockHeaderSize : pos;
}

size_t FrameSource::DeliverForward(uint8_t* buffer, uint64_t frameBytes) {
    const uint8_t kind = frame_[3];
    kind_ = kind;
    const size_t kept = frameBytes < kMaxFrameSize ? static_cast<size_t>(frameBytes) : kMaxFrameSize;
    if (IsAudioKind(kind)) {
        audio_ = true;
        channel_ = kind - kKindAudioFirst;
        audioChannelsSeen_ |= 1u << channel_;
        length_ = kept - kAudioSkip;
        if (buffer) std::memcpy(buffer, frame_.get() + kAudioSkip, length_);
    } else {
        audio_ = false;
        channel_ = frame_[4] & channelMask_;
        length_ = kept;
        if (buffer) std::memcpy(buffer, frame_.get(), length_);
    }
    return length_;
}

size_t FrameSource::DeliverBackward(uint8_t* buffer, uint64_t frameBytes) {
    // Stream byte j of the frame went to ring index kRingSize-1 - ((frameBytes-1-j) mod kRingSize),
    // so the first kept bytes form one run starting here, wrapping at the ring's end.
    const size_t kept = frameBytes < kMaxFrameSize ? static_cast<size_t>(frameBytes) : kMaxFrameSize;
    const size_t first = kRingSize - 1 - static_cast<size_t>((frameBytes - 1) % kRingSize);
    auto at = [&](size_t j) { return frame_[(first + j) % kRingSize]; };
    const uint8_t kind = at(3);
    kind_ = kind;
    size_t from = 0;
    if (IsAudioKind(kind)) {
        audio_ = true;
        channel_ = kind - kKindAudioFirst;
        from = kAudioSkip;
    } else {
        audio_ = false;
        channel_ = kept > 4 ? (at(4) & channelMask_) : 0;
    }
    length_ = kept - from;
    if (buffer && length_ > 0) {
        const size_t start = (first + from) % kRingSize;
        const size_t run = std::min(length_, kRingSize - start);
        std::memcpy(buffer, frame_.get() + start, run);
        if (run < length_) std::memcpy(buffer + run, frame_.get(), length_ - run);
    }
    return length_;
}

size_t FrameSource::ReadNext(uint8_t* buffer) {
    PrepareDirection(true);
    interrupted_ = false;
    uint64_t pos = position_;
    uint64_t blockStart = pos - pos % kBlockSize;
    if (!LoadBlock(blockStart, true)) {
        ClearScan();
        length_ = 0;
        audio_ = false;
        return 0;
    }
    uint8_t* const frame = frame_.get();
    for (;;) {
        size_t i = static_cast<size_t>(pos - blockStart);
        if (i < kBlockHeaderSize) i = kBlockHeaderSize;
        const uint8_t* const b = block_;
        while (i < kBlockSize) {
            // Find the next byte that completes a start code. The first three bytes
            // of a run still see bytes from before it through the register; after
            // that a start code lies wholly inside this block.
            size_t match = kBlockSize;
            const size_t head = std::min(kBlockSize, i + 3);
            uint32_t reg = shift_;
            size_t k = i;
            for (; k < head; ++k) {
                reg = (reg << 8) | b[k];
                if (MatchesForward(reg)) {
                    match = k;
                    break;
                }
            }
            if (match == kBlockSize && k == head) match = FindStartCode(b, head, kBlockSize);
            const size_t end = match == kBlockSize ? kBlockSize : match + 1;  // bytes [i, end) consumed
            const size_t n = end - i;
            if (inFrame_) {
                // A frame is gathered within one call, so without a buffer to
                // deliver into only the bytes that say what it is are kept.
                const size_t capacity = buffer ? kForwardCapacity : kIdentityBytes;
                if (count_ < capacity) {
                    const size_t room = capacity - static_cast<size_t>(count_);
                    std::memcpy(frame + count_, b + i, n < room ? n : room);
                }
                count_ += n;
            }
            if (n >= 4) {
                shift_ = (uint32_t{b[end - 4]} << 24) | (uint32_t{b[end - 3]} << 16) | (uint32_t{b[end - 2]} << 8) |
                         b[end - 1];
            } else {
                for (size_t q = i; q < end; ++q) shift_ = (shift_ << 8) | b[q];
            }
            i = end;
            if (match == kBlockSize) break;

            const uint8_t kind = b[match];
            const uint64_t matchPos = blockStart + match;
            // Not in a frame, the start code opens one. An audio frame without samples
            // is passed over the same way: the new start code opens the next frame.
            if (!inFrame_ || (IsAudioKind(frame[3]) && count_ - 4 <= kAudioSkip)) {
                inFrame_ = true;
                complete_ = false;
                frame[0] = 0;
                frame[1] = 0;
                frame[2] = 1;
                frame[3] = kind;
                count_ = 4;
                continue;
            }
            const uint64_t frameBytes = count_ - 4;
            inFrame_ = false;
            complete_ = true;
            const size_t delivered = DeliverForward(buffer, frameBytes);
            if (audio_) audioSeen_ = true;
            position_ = PayloadBack(PayloadBack(PayloadBack(matchPos)));
            return delivered;
        }
        blockStart += kBlockSize;
        pos = blockStart;
        position_ = pos;
        if (StopAtBoundary()) return 0;
        if (!LoadBlock(blockStart, true)) {
            ClearScan();
            length_ = 0;
            audio_ = false;
            return 0;
        }
        pos = blockStart + kBlockHeaderSize;
        position_ = pos;
    }
}

size_t FrameSource::ReadPrevious(uint8_t* buffer) {
    PrepareDirection(false);
    interrupted_ = false;
    if (position_ == 0) {
        length_ = 0;
        return 0;
    }
    uint64_t pos = position_ - 1;
    uint64_t blockStart = pos - pos % kBlockSize;
    if (!LoadBlock(blockStart, false)) {
        ClearScan();
        length_ = 0;
        return 0;
    }
    uint8_t* const ring = frame_.get();
    for (;;) {
        const size_t off = static_cast<size_t>(pos - blockStart);
        if (off >= kBlockHeaderSize) {
            const uint8_t byte = block_[off];
            shift_ = (shift_ << 8) | byte;
            if (inFrame_) {
                ring[kRingSize - 1 - static_cast<size_t>(count_ % kRingSize)] = byte;
                ++count_;
            }
            if (MatchesBackward(shift_)) {
                const bool emptyAudio = inFrame_ && IsAudioKind(static_cast<uint8_t>(shift_ >> 24)) &&
                                        count_ <= kAudioSkip;
                if (!inFrame_ || emptyAudio) {
                    // This start code opens the frame after it; collect the bytes before it.
                    inFrame_ = true;
                    complete_ = false;
                    count_ = 0;
                } else {
                    inFrame_ = false;
                    complete_ = true;
                    const size_t delivered = DeliverBackward(buffer, count_);
                    position_ = PayloadForward(PayloadForward(PayloadForward(PayloadForward(pos))));
                    return delivered;
                }
            }
            --pos;  // a payload byte is never at position 0
        } else {
            // Header bytes are stepped over.
            if (blockStart == 0) {
                // The start of the stream: nothing before it can complete the frame
                // being collected, so it is dropped rather than left to be finished
                // later as if it were whole (say after a Seek).
                ClearScan();
                position_ = 0;
                length_ = 0;
                return 0;
            }
            pos = blockStart - 1;
        }
        position_ = pos;
        if (pos % kBlockSize == kBlockSize - 1 && pos + 1 == blockStart) {
            if (StopAtBoundary()) {
                // The byte at pos is not scanned yet: the next read starts with it.
                position_ = blockStart;
                return 0;
            }
            blockStart -= kBlockSize;
            if (!LoadBlock(blockStart, false)) {
                ClearScan();
                length_ = 0;
                return 0;
            }
        }
    }
}

size_t FrameSource::ReadAt(uint8_t* buffer) {
    ClearScan();
    lastForward_ = true;
    if (size_ == 0 || target_ >= size_ - 1) {
        length_ = 0;
        return 0;
    }
    position_ = target_;
    for (;;) {
        const size_t n = ReadNext(buffer);
        if (n == 0) return 0;
        if (!audio_) return n;
    }
}

bool FrameSource::GetTime(SystemTime& out) const {
    if (!IsOpen() || !IsValidTime(time_)) return false;
    out = time_;
    return true;
}

bool FrameSource::CountPictures(bool isPal, bool doubled) {
    for (int& c : pictureCounts_) c = 0;
    int n = isPal ? 25 : 30;
    if (doubled) n *= 2;
    int videoRead = 0;
    while (videoRead < n) {
        const size_t len = ReadNext(nullptr);
        if (len == 0) return false;
        if (audio_) continue;
        ++videoRead;
        if (len > 100 && channel_ >= 0 && channel_ <= 3) ++pictureCounts_[channel_];
    }
    if (size_ != 0) position_ = 0;
    return true;
}

int FrameSource::GetPictureCount(int channel) const {
    return channel >= 0 && channel <= 3 ? pictureCounts_[channel] : 0;
}

}  // namespace quillo
