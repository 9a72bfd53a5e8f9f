#pragma once
// The recorded stream's 4096-byte blocks, their 8-byte header and the frame time.
#include <cstddef>
#include <cstdint>
#include <string>

namespace quillo {

constexpr size_t kBlockSize = 4096;
constexpr size_t kBlockHeaderSize = 8;
constexpr size_t kBlockPayloadSize = kBlockSize - kBlockHeaderSize;
constexpr size_t kMaxFrameSize = 131072;  // a reader's frame buffer; longer frames are cut
constexpr uint32_t kWallClockOffsetSeconds = 8 * 3600;  // the recorder's fixed zone, UTC+8

// Frame kinds: the byte after 00 00 01.
constexpr uint8_t kKindUpdatePicture = 0xF8;
constexpr uint8_t kKindKeyPicture = 0xF9;
constexpr uint8_t kKindAudioFirst = 0xFA;  // FA..FD: audio channels 0..3
constexpr uint8_t kKindAudioLast = 0xFD;

inline bool IsFrameKind(uint8_t kind) { return kind >= kKindUpdatePicture && kind <= kKindAudioLast; }
inline bool IsAudioKind(uint8_t kind) { return kind >= kKindAudioFirst && kind <= kKindAudioLast; }

// Eight unsigned 16-bit fields, as the recorder stores times. Year 0: no time.
struct SystemTime {
    uint16_t year = 0;
    uint16_t month = 0;
    uint16_t dayOfWeek = 0;
    uint16_t day = 0;
    uint16_t hour = 0;
    uint16_t minute = 0;
    uint16_t second = 0;
    uint16_t milliseconds = 0;

    bool operator==(const SystemTime&) const = default;
};
static_assert(sizeof(SystemTime) == 16);

// Year >= 1900, month 1-12, day 1-31, hour <= 23, minute and second <= 59.
bool IsValidTime(const SystemTime& t);
// The wall-clock reading of a block time (seconds since 1970 UTC) in the
// recorder's zone: t + 8 h broken down as UTC. False (out untouched) for t >= 2^31.
bool BlockTimeToSystemTime(uint32_t blockTime, SystemTime& out);
// The inverse, for writers: seconds since 1970 UTC of a wall-clock reading.
uint32_t SystemTimeToBlockTime(const SystemTime& t);
// "YYYY-MM-DD HH:MM:SS"
std::string FormatTime(const SystemTime& t);

struct BlockHeader {
    uint32_t time = 0;
    uint16_t word = 1;
    uint8_t spacing = 0;  // bits 0-6 meaningful
    uint8_t check = 0;
};

// wordBigEndian: the block word is big-endian (streams of codec type 6).
BlockHeader ParseBlockHeader(const uint8_t* block, bool wordBigEndian);
// Writes the 8 header bytes, the check byte computed over the first seven.
void BuildBlockHeader(uint8_t* block, uint32_t time, uint16_t word, uint8_t spacing, bool wordBigEndian);
// CRC-8 (polynomial 0x07, initial 0xFF, result complemented) over len bytes.
uint8_t HeaderCheck(const uint8_t* bytes, size_t len);

// A DVR disk stores every 16-bit word with its bytes exchanged; this puts a
// block back (or into disk order: the exchange is its own inverse).
void SwapBytePairs(uint8_t* data, size_t len);

}  // namespace quillo
