#pragma once
// Writes DVR disk images: a copy of a whole DVR disk as a sparse file, with the
// ring of chunks holding a recorded stream, the index table, the event log and
// the disk identifier, everything in disk byte order. `quillo synth --disk-image`
// and the tests make their disks with it, so the disk features can be tried
// without a DVR.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/OutputFile.h"
#include "stream/DiskLayout.h"

namespace quillo {

// Low-level: one image, written piece by piece through OutputFile. A file is
// sparse (offsets not written read as zeros), under a temporary name renamed
// to its own by Finish. A pipe or a device (or standard output) takes the
// image front to back: pieces must come in rising order, and the zeros
// between them and up to the disk's end are written out.
class DiskImageWriter {
public:
    DiskImageWriter() = default;
    ~DiskImageWriter();
    DiskImageWriter(const DiskImageWriter&) = delete;
    DiskImageWriter& operator=(const DiskImageWriter&) = delete;

    // The output first (so that a name that cannot serve is refused before
    // any work), its size once known.
    bool Open(const std::string& path, const OutputOptions& options = {});
    bool SetSize(uint64_t sectors, uint32_t sectorSize = 512);
    bool Create(const std::string& path, uint64_t sectors, uint32_t sectorSize = 512) {
        return Open(path) && SetSize(sectors, sectorSize);
    }
    // Written front to back (a pipe or a device).
    bool Streamed() const { return file_.IsStraight(); }
    bool IsStandardOutput() const { return file_.IsStandardOutput(); }
    uint64_t Sectors() const { return sectors_; }
    uint32_t SectorSize() const { return sectorSize_; }

    // Stream bytes (stream byte order; len even) at a disk byte offset.
    bool WriteStream(uint64_t offset, const uint8_t* bytes, size_t len);
    // A chunk that starts with an empty stream block of the given block time.
    bool WriteChunkTime(uint32_t chunk, uint32_t blockTime);
    bool WriteIndexSlot(uint64_t slot, const IndexRecord& record);
    // count: the log's count field (events beyond 127 are not stored).
    bool WriteEventLog(const std::vector<DiskEvent>& events, uint16_t count);
    bool WriteEventLog(const std::vector<DiskEvent>& events) {
        return WriteEventLog(events, static_cast<uint16_t>(events.size()));
    }
    bool WriteIdentifier(const uint8_t id[4]);

    // Completes the image and gives a file its name; a file is then read-only (0444).
    bool Finish();
    // Gives up: a temporary file is removed.
    void Abandon();
    const std::string& Error() const { return error_; }

private:
    bool WriteAt(uint64_t offset, const uint8_t* bytes, size_t len);
    bool WriteZeros(uint64_t upTo);
    bool Fail(const std::string& what);

    OutputFile file_;
    uint64_t sectors_ = 0;
    uint32_t sectorSize_ = 512;
    std::string error_;
};

// The smallest disk (in sectors) whose ring of `ringChunks` chunks lies in front of
// its index table.
uint64_t SmallestDiskSectors(uint32_t ringChunks);

struct DiskImageOptions {
    uint64_t sectors = 0;      // 0: SmallestDiskSectors(ring)
    uint32_t ringChunks = 0;   // 0: as many chunks as the recording fills (not wrapped)
    // The index record names a write chunk this many chunks behind the newest one,
    // as a DVR's record lags its writing (found again by the scan's look-ahead).
    uint32_t indexLag = 0;
    uint32_t indexRecords = 3;  // slots written with rising sequence numbers
    uint8_t diskId[4] = {0x51, 0x56, 0x44, 0x31};
    bool identifierMismatch = false;  // the record does not repeat the identifier
    std::vector<DiskEvent> events;
    // How the image file is written (replaced, and what stops it).
    OutputOptions output;
};

struct DiskImageLayout {
    uint64_t sectors = 0;
    uint32_t ringChunks = 0;
    uint32_t recordingChunks = 0;  // chunks the recording filled
    bool wrapped = false;
    uint32_t writeChunk = 0;       // in the index record
    uint32_t newestChunk = 0;
    uint32_t oldestChunk = 0;
};

// Lays the recording (whole 4096-byte stream blocks in stream byte order) into a
// ring: recording chunk k goes to chunk k mod R, so a recording longer than the
// ring wraps and keeps its last R chunks. False with error set when the options do
// not fit (ring larger than the disk allows) or the file cannot be written.
bool BuildDiskImage(const std::string& path, const std::vector<uint8_t>& recording, const DiskImageOptions& options,
                    DiskImageLayout* layout, std::string* error);
// The same into a writer already open (not yet sized); it is finished, or abandoned on failure.
bool BuildDiskImage(DiskImageWriter& writer, const std::vector<uint8_t>& recording, const DiskImageOptions& options,
                    DiskImageLayout* layout, std::string* error);

// An event log a DVR could have written over a recording from `first` to `last`
// (block times): power on and recording start at the beginning, alarms and
// motion in between, the recording's stop at the end.
std::vector<DiskEvent> DemoEventLog(uint32_t first, uint32_t last);

}  // namespace quillo
