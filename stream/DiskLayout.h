#pragma once
// A DVR disk: the ring of chunks that holds the recorded stream, and the DVR's
// bookkeeping at the end of the disk (index table, event log, disk identifier).
// Everything here only reads; a disk or its image is opened O_RDONLY.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/RawReader.h"

namespace quillo {

constexpr uint32_t kChunkSectors = 128;
constexpr uint64_t kChunkBytes = 65536;      // a chunk as the player and the time search count it
constexpr uint32_t kBlocksPerChunk = 16;     // 4096-byte stream blocks in a chunk
constexpr uint32_t kLookAheadChunks = 128;   // how far past the index record the scan looks
constexpr uint64_t kIndexTableReserve = 8201;
constexpr uint32_t kEventLogBytes = 1024;
constexpr uint32_t kEventCountOffset = 1018;
constexpr uint32_t kMaxEvents = 127;
constexpr uint64_t kIndexRecordBytes = 20;

// The index table: K = (N >> 17) + 1 slots of two sectors, the first at N - 2(K + 8201).
inline uint64_t IndexSlotCount(uint64_t sectors) { return (sectors >> 17) + 1; }
// The sectors a disk needs before its index table can lie on it.
inline uint64_t IndexTableSpan(uint64_t sectors) { return 2 * (IndexSlotCount(sectors) + kIndexTableReserve); }
inline bool HoldsIndexTable(uint64_t sectors) { return sectors >= IndexTableSpan(sectors); }
inline uint64_t IndexSlotSector(uint64_t sectors, uint64_t slot) {
    return sectors - IndexTableSpan(sectors) + 2 * slot;
}
inline uint64_t EventLogSector(uint64_t sectors) { return sectors - 10; }
inline uint64_t IdentifierSector(uint64_t sectors) { return sectors - 1; }

struct IndexRecord {
    uint8_t diskId[4] = {0, 0, 0, 0};
    uint32_t ringSize = 0;
    uint32_t wrapped = 0;
    uint32_t writeChunk = 0;
    uint32_t sequence = 0;
};
// From the first 20 bytes of a slot in stream byte order.
IndexRecord ParseIndexRecord(const uint8_t* bytes);
void StoreIndexRecord(const IndexRecord& record, uint8_t* bytes);

// What the scan found on a disk.
struct DiskInfo {
    uint64_t sectorCount = 0;
    uint32_t sectorSize = 512;
    bool wrapped = false;
    uint32_t ringSize = 0;
    uint32_t beginChunk = 0;
    uint32_t endChunk = 0;
    uint8_t diskId[4] = {0, 0, 0, 0};
    uint32_t beginTime = 0;
    uint32_t endTime = 0;
    // False when the index table was not used and the ring was found from the chunks'
    // own first blocks instead (RebuildRecordingOrder).
    bool indexUsed = true;

    // Disk bytes of one chunk: 128 sectors.
    uint64_t ChunkDiskBytes() const { return uint64_t{kChunkSectors} * sectorSize; }
};

// Positions of the ring as the viewer shows them: a wrapped ring is played from
// its oldest chunk round to its newest, so slider position 0 is the begin chunk.
// Chunks are 128 of the disk's sectors here, so disks with sectors other than 512
// bytes play and search consistently.
// Disk byte where a chunk starts (128 of the disk's sectors a chunk).
inline uint64_t ChunkDiskOffset(const DiskInfo& info, uint32_t chunk) { return uint64_t{chunk} * info.ChunkDiskBytes(); }
// Byte offset in that view of the start of a chunk.
uint64_t ChunkViewOffset(const DiskInfo& info, uint32_t chunk);
// The span the position slider covers, in 4096-byte blocks: the whole ring once
// it has wrapped, otherwise up to the end chunk.
uint64_t RingViewBlocks(const DiskInfo& info);
// For FrameSource::SetRing: the disk byte where the view starts (the begin chunk of a
// wrapped ring, else 0) and the length of the ring in bytes; 0 for both when the
// record gives no usable ring and the whole disk plays in its own order.
struct RingView {
    uint64_t firstByte = 0;
    uint64_t ringBytes = 0;
};
RingView PlaybackRing(const DiskInfo& info);

// Read access to a disk: its reported geometry and whole reads at byte offsets.
class DiskAccess {
public:
    virtual ~DiskAccess() = default;
    // Sectors as reported (may under-state the disk) and bytes per sector.
    virtual bool Geometry(uint64_t& sectors, uint32_t& sectorSize) = 0;
    // True only when all len bytes were read.
    virtual bool Read(uint64_t offset, void* buffer, size_t len) = 0;
};

// A block device or an image file, opened read-only.
class DeviceDiskAccess final : public DiskAccess {
public:
    // False when the name cannot be opened; error() then says why.
    bool Open(const std::string& path);
    bool Geometry(uint64_t& sectors, uint32_t& sectorSize) override;
    bool Read(uint64_t offset, void* buffer, size_t len) override;
    int Error() const { return error_; }

private:
    RawReader reader_;
    int error_ = 0;
};

// Opens path for ScanDisk and the other readers below: a DeviceDiskAccess, or
// null with errno-style error set.
std::unique_ptr<DiskAccess> OpenDisk(const std::string& path, int* error = nullptr);

enum class ScanStatus {
    kOk,            // scanned; warnings may still say what is wrong
    kCannotOpen,    // the drive or image could not be opened
    kNoGeometry,    // its size could not be found
    kTooSmall,      // too few sectors to hold the index table
};

constexpr const char* kDiskFaultyWarning = "HDD неисправен!~";
constexpr const char* kEmptyIndexWarning = "the index table holds no record";

struct ScanResult {
    ScanStatus status = ScanStatus::kOk;
    // Texts for the user: "HDD неисправен!~" when the index record does not
    // repeat the disk identifier, and a note when the index table is empty.
    std::vector<std::string> warnings;
};

// Reads the layout of the disk into info (sectors, ring, begin and end chunks and
// times, identifier). Reads that fail leave the fields they would fill as they were.
ScanResult ScanDisk(DiskAccess& disk, DiskInfo& info);
ScanResult ScanDisk(const std::string& path, DiskInfo& info);

constexpr const char* kIndexNotUsedWarning =
    "the index table was not used: the recording order was rebuilt from the chunks' own first blocks";

// Whether the index record a scan found cannot be trusted: empty or zeroed, a ring that
// does not fit before the index table, begin or end chunks outside the ring, or times that
// do not match the chunks' (unreadable, not valid, the newest before the oldest).
bool IndexContradictsData(const DiskInfo& info);

struct RebuildStats {
    uint64_t reads = 0;   // first blocks read, one per chunk before the index table
    uint64_t chunks = 0;  // of them, chunks that hold recorded blocks
};
// After ScanDisk: when the index contradicts the data, the disk is read by its own
// blocks. Every chunk in front of the index table is looked at (its first block); the
// DVR writes its ring round and round, so the chunks that hold blocks, in disk order,
// rise in time except at one place, the write point: the oldest chunk after it begins
// the recording order and the newest before it ends it (no such place: not wrapped).
// The chunks are not sorted by their times: a recorder whose clock was set back wrote
// the chunks after that with earlier times, and only the disk order keeps them where
// they were written, with every frame that runs from one chunk into the next whole.
// info then gives that ring (indexUsed false) and kIndexNotUsedWarning joins the
// warnings. False, info untouched, when the index is sound or no chunk holds blocks.
bool RebuildRecordingOrder(DiskAccess& disk, DiskInfo& info, ScanResult& scan, RebuildStats* stats = nullptr);
// The two in one: what every reader of a disk uses.
ScanResult ScanDiskInOrder(DiskAccess& disk, DiskInfo& info, RebuildStats* stats = nullptr);
ScanResult ScanDiskInOrder(const std::string& path, DiskInfo& info, RebuildStats* stats = nullptr);

// The DVR's event log.
struct DiskEvent {
    int index = 0;
    uint8_t type = 0;
    uint32_t time = 0;
    bool valid = false;  // the time lies within the recording
};
// False (events empty) when the log cannot be read.
bool ReadEventLog(DiskAccess& disk, const DiskInfo& info, std::vector<DiskEvent>& events);
bool ReadEventLog(const std::string& path, const DiskInfo& info, std::vector<DiskEvent>& events);
// Parses the 1024 bytes of the log in stream byte order.
std::vector<DiskEvent> ParseEventLog(const uint8_t* log, const DiskInfo& info);
// The label the list shows for an entry: its type's label, "*ОШИБКА*" for an entry
// outside the recording, "*СОБЫТИЕ n*" for a type the DVR does not define.
std::string EventLabel(const DiskEvent& event);
// Index 0-7 of the icon (the type whose icon it is).
int EventIconType(const DiskEvent& event);

struct TimeSearchResult {
    uint32_t chunk = 0;
    std::vector<uint32_t> probes;  // every chunk whose time was read, in order
};
// Binary search over the chunk times of the ring for time t (seconds since 1970).
TimeSearchResult GoToTime(DiskAccess* disk, const DiskInfo& info, uint32_t t);
TimeSearchResult GoToTime(const std::string& path, const DiskInfo& info, uint32_t t);

// "%d-%02d-%02d %02d:%02d:%02d" of t in the local time zone.
std::string FormatLocalTime(uint32_t t);
// Local calendar time to seconds since 1970 (daylight saving from the zone); 0 when not representable.
uint32_t LocalTimeToSeconds(int year, int month, int day, int hour, int minute, int second);

}  // namespace quillo
