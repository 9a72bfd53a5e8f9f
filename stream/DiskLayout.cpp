#include "stream/DiskLayout.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "stream/StreamBlock.h"

namespace quillo {

namespace {

// Each byte is widened before the shift; as a plain int, a first byte of 0x80 or more would be
// shifted into the sign bit.
uint32_t Be32(const uint8_t* p) {
    return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | uint32_t{p[3]};
}

void PutBe32(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v >> 24);
    p[1] = static_cast<uint8_t>(v >> 16);
    p[2] = static_cast<uint8_t>(v >> 8);
    p[3] = static_cast<uint8_t>(v);
}

// Reads len bytes and puts them into stream byte order.
bool ReadStreamOrder(DiskAccess& disk, uint64_t offset, uint8_t* buffer, size_t len) {
    if (!disk.Read(offset, buffer, len)) return false;
    SwapBytePairs(buffer, len);
    return true;
}

// The block time of the first stream block of a chunk.
bool ReadChunkTime(DiskAccess& disk, const DiskInfo& info, uint32_t chunk, uint32_t& time) {
    uint8_t block[kBlockSize];
    if (!ReadStreamOrder(disk, uint64_t{chunk} * info.ChunkDiskBytes(), block, sizeof block)) return false;
    // Set only after a good read. Callers rely on a failed read leaving their earlier value in
    // place.
    time = Be32(block);
    return true;
}

struct EventType {
    const char* label;
    int iconType;
};
// Indexed by the event's type byte, so the order is fixed, and kEventTypeCount must follow the
// number of entries.
constexpr EventType kEventTypes[] = {
    {"#ПИТАНИЕ ВКЛ#", 0}, {"@ПИТАНИЕ ВЫКЛ@", 1}, {"#СТАРТ ЗАПИСИ#", 2}, {"@СТОП ЗАПИСИ@", 3},
    {"&ДАТЧИК ВКЛ&", 4},  {"&ДВИЖЕНИЕ&", 5},     {"&РАСПИСАНИЕ&", 6},   {"*ОШИБКА*", 7},
};
constexpr int kEventTypeCount = 8;
constexpr int kInvalidIconType = 6;
constexpr int kErrorIconType = 7;

}  // namespace

// Needs 20 readable bytes, already in stream byte order. StoreIndexRecord is its counterpart, and
// the two offsets lists must change together.
IndexRecord ParseIndexRecord(const uint8_t* bytes) {
    IndexRecord r;
    std::memcpy(r.diskId, bytes, 4);
    r.ringSize = Be32(bytes + 4);
    r.wrapped = Be32(bytes + 8);
    r.writeChunk = Be32(bytes + 12);
    r.sequence = Be32(bytes + 16);
    return r;
}

void StoreIndexRecord(const IndexRecord& record, uint8_t* bytes) {
    std::memcpy(bytes, record.diskId, 4);
    PutBe32(bytes + 4, record.ringSize);
    PutBe32(bytes + 8, record.wrapped);
    PutBe32(bytes + 12, record.writeChunk);
    PutBe32(bytes + 16, record.sequence);
}

uint64_t ChunkViewOffset(const DiskInfo& info, uint32_t chunk) {
    const RingView ring = PlaybackRing(info);
    const uint64_t at = uint64_t{chunk} * info.ChunkDiskBytes();
    if (ring.ringBytes == 0 || at >= ring.ringBytes) return at;
    // Example: in a ring of 4 chunks that begins at chunk 2, chunks 2, 3, 0, 1 get view places 0,
    // 1, 2, 3. Adding ringBytes first keeps the unsigned difference from going below zero.
    return (at + ring.ringBytes - ring.firstByte) % ring.ringBytes;
}

uint64_t RingViewBlocks(const DiskInfo& info) {
    return uint64_t{info.wrapped ? info.ringSize : info.endChunk} * (info.ChunkDiskBytes() / kBlockSize);
}

RingView PlaybackRing(const DiskInfo& info) {
    // The view is the ring in recording order, and only the ring: the DVR's bookkeeping
    // behind it is no recording. A ring the record gives no size for, or a begin chunk
    // outside it (a damaged record), leaves the whole disk in its own order.
    if (info.ringSize == 0 || (info.wrapped && info.beginChunk >= info.ringSize)) return {};
    const uint64_t first = info.wrapped ? uint64_t{info.beginChunk} * info.ChunkDiskBytes() : 0;
    return {first, uint64_t{info.ringSize} * info.ChunkDiskBytes()};
}

// ---------------------------------------------------------------------------------------------

bool DeviceDiskAccess::Open(const std::string& path) {
    // Cleared so that an old value is not taken for this failure's cause; if the reader sets none,
    // ENOENT is reported.
    errno = 0;
    if (!reader_.Open(path)) {
        error_ = errno != 0 ? errno : ENOENT;
        return false;
    }
    error_ = 0;
    return true;
}

bool DeviceDiskAccess::Geometry(uint64_t& sectors, uint32_t& sectorSize) {
    uint64_t bytes = 0;
    if (!reader_.QuerySize(bytes)) return false;
    sectorSize = reader_.SectorSize();
    // A partial sector at the end is not counted.
    sectors = bytes / sectorSize;
    return true;
}

bool DeviceDiskAccess::Read(uint64_t offset, void* buffer, size_t len) {
    // A short read counts as a failure, which is what ends ScanDisk's sector count at the end of
    // an image.
    return reader_.ReadAt(offset, buffer, len) == len;
}

std::unique_ptr<DiskAccess> OpenDisk(const std::string& path, int* error) {
    auto disk = std::make_unique<DeviceDiskAccess>();
    if (!disk->Open(path)) {
        if (error) *error = disk->Error();
        return nullptr;
    }
    if (error) *error = 0;
    return disk;
}

// ---------------------------------------------------------------------------------------------

ScanResult ScanDisk(DiskAccess& disk, DiskInfo& info) {
    // No medium lock is taken around the scan: Linux drives have no removal lock that
    // matters to a reader, and evidence gets no request beyond plain reads.
    ScanResult result;
    uint64_t reported = 0;
    uint32_t sectorSize = 0;
    if (!disk.Geometry(reported, sectorSize) || sectorSize < 32 || sectorSize > 65536) {
        result.status = ScanStatus::kNoGeometry;
        return result;
    }
    info.sectorSize = sectorSize;
    std::vector<uint8_t> sector(sectorSize);

    // The geometry can under-state the disk: count the sectors that still read.
    // A read past the end of a device or image fails (or returns nothing), which ends the count.
    uint64_t sectors = reported;
    while (disk.Read(sectors * sectorSize, sector.data(), sectorSize)) ++sectors;
    info.sectorCount = sectors;
    if (!HoldsIndexTable(sectors)) {
        result.status = ScanStatus::kTooSmall;
        return result;
    }

    // What cannot be read is said, never shown as a value read.
    auto unreadable = [&](const std::string& what, uint64_t byte) {
        result.warnings.push_back(what + " cannot be read (disk byte " + std::to_string(byte) + ")");
    };
    if (ReadStreamOrder(disk, IdentifierSector(sectors) * sectorSize, sector.data(), sectorSize)) {
        std::memcpy(info.diskId, sector.data() + 8, 4);
    } else {
        unreadable("the disk identifier", IdentifierSector(sectors) * sectorSize);
    }

    // The current record is the last of the run of rising sequence numbers from slot 0.
    IndexRecord current;
    const uint64_t slots = IndexSlotCount(sectors);
    for (uint64_t j = 0; j < slots; ++j) {
        if (!ReadStreamOrder(disk, IndexSlotSector(sectors, j) * sectorSize, sector.data(), sectorSize)) {
            unreadable("index slot " + std::to_string(j), IndexSlotSector(sectors, j) * sectorSize);
            continue;
        }
        const IndexRecord slot = ParseIndexRecord(sector.data());
        if (slot.sequence <= current.sequence) break;
        current = slot;
    }
    if (current.sequence == 0) result.warnings.push_back(kEmptyIndexWarning);

    info.ringSize = current.ringSize;
    if (std::memcmp(current.diskId, info.diskId, 4) != 0) result.warnings.push_back(kDiskFaultyWarning);

    if (current.wrapped == 0) {
        info.wrapped = false;
        info.beginChunk = 0;
        info.endChunk = current.writeChunk;
    } else {
        // The record may lag behind the DVR's real write point: follow the chunks
        // written after it while their times do not go back.
        uint32_t t0 = 0;
        ReadChunkTime(disk, info, current.writeChunk, t0);
        uint32_t p = current.writeChunk;
        uint32_t newest = current.writeChunk;
        for (uint32_t n = 0; n < kLookAheadChunks; ++n) {
            uint32_t t = 0;
            if (!ReadChunkTime(disk, info, p, t) || t < t0) break;
            newest = p;
            if (++p == current.ringSize) p = 0;
        }
        info.wrapped = true;
        info.endChunk = newest;
        info.beginChunk = p;
    }

    if (info.ringSize != 0 && !ReadChunkTime(disk, info, info.beginChunk, info.beginTime)) {
        unreadable("the begin chunk's first block", ChunkDiskOffset(info, info.beginChunk));
    }
    if (info.ringSize != 0 && !ReadChunkTime(disk, info, info.endChunk, info.endTime)) {
        unreadable("the end chunk's first block", ChunkDiskOffset(info, info.endChunk));
    }
    return result;
}

ScanResult ScanDisk(const std::string& path, DiskInfo& info) {
    std::unique_ptr<DiskAccess> disk = OpenDisk(path);
    if (!disk) {
        ScanResult r;
        r.status = ScanStatus::kCannotOpen;
        return r;
    }
    return ScanDisk(*disk, info);
}

// ---------------------------------------------------------------------------------------------

namespace {
// A block time a recorder could have written: set, and below 2^31 (later ones are not valid).
bool RecordedTime(uint32_t t) { return t != 0 && t < 0x80000000u; }

// Chunks that lie wholly in front of the index table.
uint64_t ChunksBeforeIndex(const DiskInfo& info) {
    if (!HoldsIndexTable(info.sectorCount)) return 0;
    return IndexSlotSector(info.sectorCount, 0) / kChunkSectors;
}
}  // namespace

bool IndexContradictsData(const DiskInfo& info) {
    if (info.ringSize == 0 || info.ringSize > ChunksBeforeIndex(info)) return true;
    if (info.beginChunk >= info.ringSize || info.endChunk >= info.ringSize) return true;
    if (!RecordedTime(info.beginTime) || !RecordedTime(info.endTime)) return true;
    return info.beginTime > info.endTime;
}

bool RebuildRecordingOrder(DiskAccess& disk, DiskInfo& info, ScanResult& scan, RebuildStats* stats) {
    if (scan.status != ScanStatus::kOk || !IndexContradictsData(info)) return false;
    const uint64_t chunks = std::min<uint64_t>(ChunksBeforeIndex(info), 0xFFFFFFFFu);
    RebuildStats counted;
    // Walking the ring in disk order: the last chunk with blocks, and the one place where
    // time goes back (the biggest step back, should a clock have been set back too).
    int64_t last = -1;
    uint32_t lastTime = 0;
    uint32_t oldest = 0, newest = 0;
    uint32_t firstTime = 0;
    uint64_t biggestStep = 0;
    bool wrapped = false;
    for (uint64_t c = 0; c < chunks; ++c) {
        uint32_t t = 0;
        ++counted.reads;
        if (!ReadChunkTime(disk, info, static_cast<uint32_t>(c), t) || !RecordedTime(t)) continue;
        ++counted.chunks;
        if (last < 0) {
            firstTime = t;
        } else if (t < lastTime && uint64_t{lastTime} - t > biggestStep) {
            biggestStep = uint64_t{lastTime} - t;
            wrapped = true;
            oldest = static_cast<uint32_t>(c);
            newest = static_cast<uint32_t>(last);
        }
        last = static_cast<int64_t>(c);
        lastTime = t;
    }
    if (stats) *stats = counted;
    if (last < 0) return false;
    (void)firstTime;
    info.ringSize = static_cast<uint32_t>(last + 1);
    info.wrapped = wrapped;
    info.beginChunk = wrapped ? oldest : 0;
    info.endChunk = wrapped ? newest : static_cast<uint32_t>(last);
    ReadChunkTime(disk, info, info.beginChunk, info.beginTime);
    ReadChunkTime(disk, info, info.endChunk, info.endTime);
    info.indexUsed = false;
    // The chunks the damaged record named (perhaps beyond the disk) are no longer read.
    std::erase_if(scan.warnings, [](const std::string& w) { return w.find("chunk's first block") != std::string::npos; });
    scan.warnings.push_back(kIndexNotUsedWarning);
    return true;
}

ScanResult ScanDiskInOrder(DiskAccess& disk, DiskInfo& info, RebuildStats* stats) {
    ScanResult scan = ScanDisk(disk, info);
    info.indexUsed = true;
    RebuildRecordingOrder(disk, info, scan, stats);
    return scan;
}

ScanResult ScanDiskInOrder(const std::string& path, DiskInfo& info, RebuildStats* stats) {
    std::unique_ptr<DiskAccess> disk = OpenDisk(path);
    if (!disk) {
        ScanResult r;
        r.status = ScanStatus::kCannotOpen;
        return r;
    }
    return ScanDiskInOrder(*disk, info, stats);
}

// ---------------------------------------------------------------------------------------------

std::vector<DiskEvent> ParseEventLog(const uint8_t* log, const DiskInfo& info) {
    uint32_t count = (uint32_t{log[kEventCountOffset]} << 8) | log[kEventCountOffset + 1];
    // The count comes from the disk; without the cap a damaged one would lead the loop past the
    // end of the log buffer.
    if (count > kMaxEvents) count = kMaxEvents;
    std::vector<DiskEvent> events;
    events.reserve(count);
    for (uint32_t i = 0; i < count; ++i) {
        DiskEvent e;
        e.index = static_cast<int>(i);
        e.type = log[8 * i];
        e.time = Be32(log + 8 * i + 4);
        // Both ends count as inside: for a recording from 1000 to 2000, an event at 2000 is valid
        // and one at 2001 is not. This needs the times set by ScanDisk.
        e.valid = e.time >= info.beginTime && e.time <= info.endTime;
        events.push_back(e);
    }
    return events;
}

bool ReadEventLog(DiskAccess& disk, const DiskInfo& info, std::vector<DiskEvent>& events) {
    // Cleared first, so a false result leaves no events of an earlier disk behind.
    events.clear();
    uint64_t sectors = 0;
    uint32_t sectorSize = 0;
    // The log lies relative to the disk's end as the scan found it.
    if (!disk.Geometry(sectors, sectorSize) || sectorSize == 0) return false;
    if (info.sectorCount > sectors) sectors = info.sectorCount;
    if (sectors < 10) return false;
    uint8_t log[kEventLogBytes];
    if (!ReadStreamOrder(disk, EventLogSector(sectors) * sectorSize, log, sizeof log)) return false;
    events = ParseEventLog(log, info);
    return true;
}

bool ReadEventLog(const std::string& path, const DiskInfo& info, std::vector<DiskEvent>& events) {
    std::unique_ptr<DiskAccess> disk = OpenDisk(path);
    if (!disk) {
        events.clear();
        return false;
    }
    return ReadEventLog(*disk, info, events);
}

// Validity goes before the type: an event outside the recording gets the error label whatever its
// type. A valid event of type 9, which the table lacks, gives "*СОБЫТИЕ 9*".
std::string EventLabel(const DiskEvent& event) {
    if (!event.valid) return kEventTypes[kErrorIconType].label;
    if (event.type < kEventTypeCount) return kEventTypes[event.type].label;
    return "*СОБЫТИЕ " + std::to_string(event.type) + "*";
}

// Here an invalid event and an unknown type get different icons, 6 and 7.
int EventIconType(const DiskEvent& event) {
    if (!event.valid) return kInvalidIconType;
    if (event.type < kEventTypeCount) return kEventTypes[event.type].iconType;
    return kErrorIconType;
}

// ---------------------------------------------------------------------------------------------

TimeSearchResult GoToTime(DiskAccess* disk, const DiskInfo& info, uint32_t t) {
    TimeSearchResult r;
    uint64_t reported = 0;
    uint32_t sectorSize = 0;
    if (!disk || !disk->Geometry(reported, sectorSize)) return r;
    DiskInfo geometry = info;
    geometry.sectorSize = sectorSize;

    // A chunk that cannot be read takes the time read last.
    uint32_t lastRead = 0;
    auto timeOf = [&](uint32_t chunk) {
        r.probes.push_back(chunk);
        uint32_t time;
        if (ReadChunkTime(*disk, geometry, chunk, time)) lastRead = time;
        return lastRead;
    };

    // 64-bit bounds: a damaged record (an all-0xFF index, a write chunk of 0xFFFFFFFF) puts
    // lo at the top of the 32-bit range, where lo + 1 would wrap to 0 and the search never end.
    uint64_t lo = info.beginChunk;
    uint64_t hi = info.endChunk;
    uint32_t loTime = info.beginTime;
    if (info.wrapped) {
        r.probes.push_back(0);
        uint32_t t0 = 0;
        if (ReadChunkTime(*disk, geometry, 0, t0)) lastRead = t0;
        if (t == t0) {
            r.chunk = 0;
            return r;
        }
        if (t0 < t && t < info.endTime) {
            // Written since the ring went round.
            lo = 0;
            loTime = t0;
        } else {
            hi = info.ringSize;
        }
    }
    // Every chunk number lies within 32 bits (hi is at most the ring size).
    auto settle = [&] { return static_cast<uint32_t>(t > loTime ? lo : hi); };
    for (;;) {
        if (hi <= lo + 1) {
            r.chunk = settle();
            return r;
        }
        const uint32_t mid = static_cast<uint32_t>((lo + hi) / 2);
        const uint32_t midTime = timeOf(mid);
        if (t > midTime) {
            lo = mid;
            loTime = midTime;
        } else {
            hi = mid;
        }
        if (hi == lo + 1) {
            r.chunk = settle();
            return r;
        }
        if (t == midTime) {
            r.chunk = mid;
            return r;
        }
    }
}

TimeSearchResult GoToTime(const std::string& path, const DiskInfo& info, uint32_t t) {
    std::unique_ptr<DiskAccess> disk = OpenDisk(path);
    // If the disk did not open, get() is null and the other overload returns its default result.
    return GoToTime(disk.get(), info, t);
}

// ---------------------------------------------------------------------------------------------

std::string FormatLocalTime(uint32_t t) {
    const time_t when = static_cast<time_t>(t);
    struct tm local {};
    // Uses the process's time zone; a time that cannot be converted gives an empty string.
    if (!localtime_r(&when, &local)) return std::string();
    char text[64];
    std::snprintf(text, sizeof text, "%d-%02d-%02d %02d:%02d:%02d", local.tm_year + 1900, local.tm_mon + 1,
                  local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
    return text;
}

uint32_t LocalTimeToSeconds(int year, int month, int day, int hour, int minute, int second) {
    struct tm local {};
    local.tm_year = year - 1900;
    local.tm_mon = month - 1;
    local.tm_mday = day;
    local.tm_hour = hour;
    local.tm_min = minute;
    local.tm_sec = second;
    // Lets mktime decide whether daylight saving applies. mktime also carries over out-of-range
    // fields, so 31 April becomes 1 May.
    local.tm_isdst = -1;
    const time_t when = std::mktime(&local);
    // Covers mktime's -1 for failure, times before 1970 and times beyond 32 bits; callers see 0
    // for all of them.
    if (when < 0 || when > time_t{0xFFFFFFFF}) return 0;
    return static_cast<uint32_t>(when);
}

}  // namespace quillo
