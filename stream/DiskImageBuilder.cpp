/*
 * Turns a recording held in memory into the image of a DVR disk: a ring of chunks, then the index
 * records, the event log and the identifier sector. DiskImageWriter places the single structures,
 * and BuildDiskImage works out the layout and calls it. The order is Open, SetSize, the writes,
 * Finish, because positions and bounds depend on the disk's size. A regular file takes writes in
 * any order, a pipe or device only at rising offsets, so BuildDiskImage writes front to back. A
 * recorded error makes Finish give the image up.
 */
#include "stream/DiskImageBuilder.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#include "stream/StreamBlock.h"

namespace quillo {

namespace {
// Stores the high byte first whatever the host's byte order: 0x12345678 becomes 12 34 56 78.
void PutBe32(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v >> 24);
    p[1] = static_cast<uint8_t>(v >> 16);
    p[2] = static_cast<uint8_t>(v >> 8);
    p[3] = static_cast<uint8_t>(v);
}
}  // namespace

// Gives up an image that never reached Finish, so early returns need no cleanup. It runs after a
// successful Finish too, so file_.Abandon must leave a committed file alone.
DiskImageWriter::~DiskImageWriter() { Abandon(); }

// Returns false so that callers can report and leave in one expression. The text stays until the
// next Open, and Finish refuses while it is set.
bool DiskImageWriter::Fail(const std::string& what) {
    error_ = what;
    return false;
}

bool DiskImageWriter::Open(const std::string& path, const OutputOptions& options) {
    Abandon();
    error_.clear();
    // With no sectors the bounds check in WriteAt turns down any data until SetSize has run.
    sectors_ = 0;
    OutputOptions o = options;
    // Evidence copies are not to be changed by whoever opens them next.
    o.permissions = 0444;
    if (!file_.Open(path, o)) return Fail(file_.Error());
    return true;
}

bool DiskImageWriter::SetSize(uint64_t sectors, uint32_t sectorSize) {
    if (!file_.IsOpen()) return Fail(error_.empty() ? "not open" : error_);
    sectors_ = sectors;
    sectorSize_ = sectorSize;
    // Sparse: only what is written takes room.
    if (!Streamed() && !file_.SetLength(sectors * sectorSize)) {
        // The reason is saved before the file is abandoned, so it does not depend on what the file
        // still reports afterwards.
        Fail(file_.Error());
        Abandon();
        return false;
    }
    return true;
}

// Pads forward to the byte offset upTo in pieces of at most 64 KiB: from 100000 to 200000 it
// writes 65536 and then 34464 bytes. Does nothing if that offset is already reached.
bool DiskImageWriter::WriteZeros(uint64_t upTo) {
    static const std::vector<uint8_t> kZeros(1 << 16, 0);
    while (file_.Written() < upTo) {
        const size_t n = static_cast<size_t>(std::min<uint64_t>(kZeros.size(), upTo - file_.Written()));
        if (!file_.Write(kZeros.data(), n)) return Fail(file_.Error());
    }
    return true;
}

bool DiskImageWriter::WriteAt(uint64_t offset, const uint8_t* bytes, size_t len) {
    if (!file_.IsOpen()) return false;
    if (offset + len > sectors_ * sectorSize_) return Fail("write beyond the disk's end");
    // A stream cannot seek, so a gap before the offset is filled with real zeros and a step back
    // is an error.
    if (Streamed()) {
        if (offset < file_.Written()) return Fail("a pipe or a device takes the image front to back only");
        if (!WriteZeros(offset)) return false;
        return file_.Write(bytes, len) || Fail(file_.Error());
    }
    return file_.WriteAt(offset, bytes, len) || Fail(file_.Error());
}

// Takes bytes in stream order and swaps a copy into disk order, leaving the caller's buffer
// untouched. The structure writers below all go through here, so none may swap its data
// beforehand.
bool DiskImageWriter::WriteStream(uint64_t offset, const uint8_t* bytes, size_t len) {
    std::vector<uint8_t> disk(bytes, bytes + len);
    SwapBytePairs(disk.data(), disk.size());
    return WriteAt(offset, disk.data(), disk.size());
}

bool DiskImageWriter::WriteChunkTime(uint32_t chunk, uint32_t blockTime) {
    uint8_t block[kBlockSize] = {};
    BuildBlockHeader(block, blockTime, 1, 0, true);
    return WriteStream(uint64_t{chunk} * kChunkSectors * sectorSize_, block, sizeof block);
}

// Each record gets a sector of its own, zero after the record. The slot is not checked here;
// BuildDiskImage limits it to IndexSlotCount.
bool DiskImageWriter::WriteIndexSlot(uint64_t slot, const IndexRecord& record) {
    std::vector<uint8_t> sector(sectorSize_, 0);
    StoreIndexRecord(record, sector.data());
    return WriteStream(IndexSlotSector(sectors_, slot) * sectorSize_, sector.data(), sector.size());
}

// An entry takes 8 bytes, the type at 0 and the time at 4: event 2 has its type at byte 16 and its
// time at 20 to 23. Events beyond kMaxEvents are dropped, while count is stored as given, high
// byte first: 300 becomes 01 2C.
bool DiskImageWriter::WriteEventLog(const std::vector<DiskEvent>& events, uint16_t count) {
    uint8_t log[kEventLogBytes] = {};
    const size_t stored = std::min<size_t>(events.size(), kMaxEvents);
    for (size_t i = 0; i < stored; ++i) {
        log[8 * i] = events[i].type;
        PutBe32(log + 8 * i + 4, events[i].time);
    }
    log[kEventCountOffset] = static_cast<uint8_t>(count >> 8);
    log[kEventCountOffset + 1] = static_cast<uint8_t>(count);
    return WriteStream(EventLogSector(sectors_) * sectorSize_, log, sizeof log);
}

bool DiskImageWriter::WriteIdentifier(const uint8_t id[4]) {
    std::vector<uint8_t> sector(sectorSize_, 0);
    std::memcpy(sector.data() + 8, id, 4);
    return WriteStream(IdentifierSector(sectors_) * sectorSize_, sector.data(), sector.size());
}

bool DiskImageWriter::Finish() {
    if (!file_.IsOpen()) return false;
    // A stream was never given a length, so its tail is filled with zeros up to the disk's full
    // size.
    if (!error_.empty() || (Streamed() && !WriteZeros(sectors_ * sectorSize_))) {
        Abandon();
        return false;
    }
    return file_.Commit() || Fail(file_.Error());
}

void DiskImageWriter::Abandon() { file_.Abandon(); }

// ---------------------------------------------------------------------------------------------

uint64_t SmallestDiskSectors(uint32_t ringChunks) {
    const uint64_t ring = uint64_t{ringChunks} * kChunkSectors;
    // Say the ring takes 1000 sectors and the table 10 of those, but 11 on a disk of 1010: 999
    // remain, so the loop goes to 1011, where 1000 remain and it stops.
    uint64_t sectors = ring + IndexTableSpan(ring);
    // The table grows with the disk; a few rounds settle it.
    while (sectors - IndexTableSpan(sectors) < ring) sectors = ring + IndexTableSpan(sectors);
    return sectors;
}

bool BuildDiskImage(const std::string& path, const std::vector<uint8_t>& recording, const DiskImageOptions& options,
                    DiskImageLayout* layout, std::string* error) {
    DiskImageWriter w;
    if (!w.Open(path, options.output)) {
        if (error) *error = w.Error();
        return false;
    }
    return BuildDiskImage(w, recording, options, layout, error);
}

bool BuildDiskImage(DiskImageWriter& w, const std::vector<uint8_t>& recording, const DiskImageOptions& options,
                    DiskImageLayout* layout, std::string* error) {
    // The text may refer to the writer's own error, which Abandon does not clear; clearing it
    // there would lose the message.
    auto fail = [&](const std::string& text) {
        w.Abandon();
        if (error) *error = text;
        return false;
    };
    const uint64_t blocks = recording.size() / kBlockSize;
    if (blocks == 0) return fail("the recording holds no whole block");
    // Rounds up, so a last partly filled chunk counts; bytes after the last whole block are left
    // out.
    const uint64_t chunksNeeded = (blocks + kBlocksPerChunk - 1) / kBlocksPerChunk;
    if (chunksNeeded > 0xFFFFFFFFull) return fail("the recording is too long for a disk");
    DiskImageLayout l;
    l.recordingChunks = static_cast<uint32_t>(chunksNeeded);
    l.ringChunks = options.ringChunks != 0 ? options.ringChunks : l.recordingChunks;
    l.sectors = options.sectors != 0 ? options.sectors : SmallestDiskSectors(l.ringChunks);
    // HoldsIndexTable has to come first: on too small a disk the unsigned subtraction would wrap
    // to a huge value.
    if (!HoldsIndexTable(l.sectors) ||
        uint64_t{l.ringChunks} * kChunkSectors > l.sectors - IndexTableSpan(l.sectors)) {
        return fail("a ring of " + std::to_string(l.ringChunks) + " chunks does not fit on a disk of " +
                    std::to_string(l.sectors) + " sectors");
    }
    l.wrapped = l.recordingChunks > l.ringChunks;
    // Only the newest chunks survive a wrap. With 10 chunks in a ring of 4, first is 6, the newest
    // lies in ring chunk 1 and the oldest in 2.
    const uint32_t first = l.wrapped ? l.recordingChunks - l.ringChunks : 0;
    l.newestChunk = (l.recordingChunks - 1) % l.ringChunks;
    l.oldestChunk = l.wrapped ? (l.newestChunk + 1) % l.ringChunks : 0;
    // Capping the lag at one less than the ring keeps the next line from going below zero. In the
    // example above a lag of 1 gives (1 + 4 - 1) % 4 = 0.
    const uint32_t lag = l.wrapped ? std::min(options.indexLag, l.ringChunks - 1) : 0;
    l.writeChunk = (l.newestChunk + l.ringChunks - lag) % l.ringChunks;

    if (!w.SetSize(l.sectors)) return fail(w.Error());
    // In the disk's order, front to back, so that a pipe can take the image:
    // ring chunk s holds the one recording chunk k >= first with k mod R = s.
    const std::atomic<bool>* stop = options.output.stop;
    for (uint32_t s = 0; s < l.ringChunks; ++s) {
        // With first 6 and a ring of 4, ring chunks 0 to 3 receive recording chunks 8, 9, 6 and 7.
        const uint32_t k = first + (s + l.ringChunks - first % l.ringChunks) % l.ringChunks;
        // A ring longer than the recording leaves its spare chunks unwritten.
        if (k >= l.recordingChunks) continue;
        if (stop && stop->load()) return fail("interrupted");
        const uint64_t from = uint64_t{k} * kChunkBytes;
        const size_t len = static_cast<size_t>(std::min<uint64_t>(kChunkBytes, blocks * kBlockSize - from));
        if (!w.WriteStream(uint64_t{s} * kChunkBytes, recording.data() + from, len)) return fail(w.Error());
    }
    IndexRecord record;
    std::memcpy(record.diskId, options.diskId, 4);
    // Only the index records get the altered byte; the identifier sector below keeps the true id,
    // so the two disagree.
    if (options.identifierMismatch) record.diskId[0] ^= 0xFF;
    record.ringSize = l.ringChunks;
    record.wrapped = l.wrapped ? 1 : 0;
    record.writeChunk = l.writeChunk;
    const uint64_t slots = std::min<uint64_t>(options.indexRecords, IndexSlotCount(l.sectors));
    for (uint64_t j = 0; j < slots; ++j) {
        record.sequence = static_cast<uint32_t>(j + 1);
        if (!w.WriteIndexSlot(j, record)) return fail(w.Error());
    }
    // Finish comes last and only if both writes succeeded, so a partial image is not committed.
    if (!w.WriteEventLog(options.events) || !w.WriteIdentifier(options.diskId) || !w.Finish()) {
        return fail(w.Error());
    }
    if (layout) *layout = l;
    return true;
}

// Makes twelve events numbered from 0: two at first, eight spread evenly between, two at last.
// From 1000 to 1900 the middle ones fall at 1100, 1200 and so on to 1800. If last is not after
// first, the middle ones all take the time first.
std::vector<DiskEvent> DemoEventLog(uint32_t first, uint32_t last) {
    std::vector<DiskEvent> events;
    auto add = [&](uint8_t type, uint32_t time) { events.push_back({static_cast<int>(events.size()), type, time, true}); };
    add(0, first);
    add(2, first);
    const uint32_t span = last > first ? last - first : 0;
    const uint8_t middle[] = {5, 4, 5, 6, 5, 5, 4, 5};
    for (size_t i = 0; i < sizeof middle; ++i) {
        add(middle[i], first + static_cast<uint32_t>(uint64_t{span} * (i + 1) / (sizeof middle + 1)));
    }
    add(3, last);
    add(1, last);
    return events;
}

}  // namespace quillo
