#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "common/stream_fixture.h"
#include "common/testutil.h"
#include "disk/disk_fixture.h"
#include "stream/DiskImageBuilder.h"
#include "stream/DiskSpans.h"
#include "stream/DiskLayout.h"
#include "stream/FrameSource.h"

using namespace quillo;
using quillo::test::MemoryDisk;
using quillo::test::TempDir;

namespace {

constexpr uint8_t kId[4] = {0xDE, 0xAD, 0x10, 0x07};

IndexRecord Record(uint32_t sequence, uint32_t ring, uint32_t wrapped, uint32_t write) {
    IndexRecord r;
    std::memcpy(r.diskId, kId, 4);
    r.ringSize = ring;
    r.wrapped = wrapped;
    r.writeChunk = write;
    r.sequence = sequence;
    return r;
}

// An image with the given ring and index records; chunk c's first block has time 1000 + 1000c
// unless times say otherwise.
struct ImageSpec {
    uint32_t ring = 16;
    std::vector<IndexRecord> records;
    std::map<uint32_t, uint32_t> times;  // chunk -> block time; empty: 1000 + 1000c for the ring
    uint64_t sectors = 0;
};

std::string MakeImage(const TempDir& dir, const std::string& name, const ImageSpec& spec) {
    DiskImageWriter w;
    const std::string path = dir.File(name);
    EXPECT_TRUE(w.Create(path, spec.sectors ? spec.sectors : SmallestDiskSectors(spec.ring))) << w.Error();
    if (spec.times.empty()) {
        for (uint32_t c = 0; c < spec.ring; ++c) EXPECT_TRUE(w.WriteChunkTime(c, 1000 + 1000 * c));
    }
    for (const auto& [chunk, time] : spec.times) EXPECT_TRUE(w.WriteChunkTime(chunk, time));
    for (size_t j = 0; j < spec.records.size(); ++j) EXPECT_TRUE(w.WriteIndexSlot(j, spec.records[j]));
    EXPECT_TRUE(w.WriteIdentifier(kId));
    EXPECT_TRUE(w.Finish()) << w.Error();
    return path;
}

}  // namespace

TEST(DiskLayout, IndexTablePlaceFollowsTheDiskSize) {
    struct Case {
        uint64_t sectors, slots, slot0;
    } cases[] = {
        {100000000, 763, 99982072},
        {16404, 1, 0},  // the smallest disk that holds its table
        {131071, 1, 131071 - 16404},
        {131072, 2, 131072 - 16406},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IndexSlotCount(c.sectors), c.slots) << c.sectors;
        EXPECT_EQ(IndexSlotSector(c.sectors, 0), c.slot0) << c.sectors;
        EXPECT_TRUE(HoldsIndexTable(c.sectors));
    }
    EXPECT_FALSE(HoldsIndexTable(16403));
    // The builder's smallest disk puts the ring right in front of the table.
    for (const uint32_t ring : {1u, 1000u, 1600000u}) {
        const uint64_t n = SmallestDiskSectors(ring);
        EXPECT_GE(IndexSlotSector(n, 0), uint64_t{ring} * 128) << ring;
        EXPECT_LT(IndexSlotSector(n - 1, 0), uint64_t{ring} * 128) << ring;
    }
}

TEST(DiskScan, CurrentRecordIsTheLastOfTheRisingRun) {
    TempDir dir;
    struct Case {
        std::vector<uint32_t> sequences;
        size_t expectedSlot;  // records[expectedSlot] is current; npos: the all-zero record
    } cases[] = {
        {{5, 6, 7, 3, 9}, 2},
        {{1, 2, 3}, 2},
        {{4, 4, 5}, 0},  // equal is not greater
        {{0, 8, 9}, std::string::npos},
    };
    int n = 0;
    for (const Case& c : cases) {
        ImageSpec spec;
        spec.sectors = 1000000;  // 8 index slots
        for (size_t j = 0; j < c.sequences.size(); ++j) {
            spec.records.push_back(Record(c.sequences[j], 16, 0, static_cast<uint32_t>(10 + j)));
        }
        DiskInfo info;
        const ScanResult r = ScanDisk(MakeImage(dir, "idx" + std::to_string(n++), spec), info);
        ASSERT_EQ(r.status, ScanStatus::kOk);
        if (c.expectedSlot == std::string::npos) {
            EXPECT_EQ(info.ringSize, 0u);
            EXPECT_EQ(info.endChunk, 0u);
            EXPECT_FALSE(info.wrapped);
            // The zero record does not repeat the identifier either.
            EXPECT_EQ(r.warnings, (std::vector<std::string>{kEmptyIndexWarning, kDiskFaultyWarning}));
        } else {
            EXPECT_EQ(info.endChunk, 10 + c.expectedSlot) << c.sequences[0];
            EXPECT_TRUE(r.warnings.empty());
        }
    }
}

TEST(DiskScan, NotWrappedPlaysFromChunkZeroToTheWriteChunk) {
    TempDir dir;
    ImageSpec spec;
    spec.ring = 64;
    spec.records = {Record(1, 64, 0, 40)};
    DiskInfo info;
    ASSERT_EQ(ScanDisk(MakeImage(dir, "w40", spec), info).status, ScanStatus::kOk);
    EXPECT_EQ(info.sectorCount, SmallestDiskSectors(64));
    EXPECT_FALSE(info.wrapped);
    EXPECT_EQ(info.ringSize, 64u);
    EXPECT_EQ(info.beginChunk, 0u);
    EXPECT_EQ(info.endChunk, 40u);
    EXPECT_EQ(info.beginTime, 1000u);
    EXPECT_EQ(info.endTime, 41000u);
    EXPECT_EQ(std::memcmp(info.diskId, kId, 4), 0);
    EXPECT_EQ(RingViewBlocks(info), 640u);
    // Plays in the disk's own order, the ring only.
    EXPECT_EQ(PlaybackRing(info).firstByte, 0u);
    EXPECT_EQ(PlaybackRing(info).ringBytes, 64u * 65536);
    EXPECT_EQ(ChunkViewOffset(info, 40), 40u * 65536);
}

TEST(DiskScan, WrappedLookAheadFindsTheRealWritePoint) {
    TempDir dir;
    ImageSpec spec;
    spec.ring = 1000;
    spec.records = {Record(1, 1000, 1, 998)};
    // Written round: 998, 999, 0, 1, 2 are the newest; 3 onwards is older data.
    spec.times = {{998, 50000}, {999, 50010}, {0, 50020}, {1, 50030}, {2, 50040}, {3, 40000}, {4, 40010}};
    DiskInfo info;
    const std::string path = MakeImage(dir, "wrap", spec);
    ASSERT_EQ(ScanDisk(path, info).status, ScanStatus::kOk);
    EXPECT_TRUE(info.wrapped);
    EXPECT_EQ(info.endChunk, 2u);
    EXPECT_EQ(info.beginChunk, 3u);
    EXPECT_EQ(info.beginTime, 40000u);
    EXPECT_EQ(info.endTime, 50040u);
    EXPECT_EQ(RingViewBlocks(info), 16000u);
    // The view starts at the oldest chunk: chunk 3 is position 0, chunk 2 the last.
    EXPECT_EQ(ChunkViewOffset(info, 3), 0u);
    EXPECT_EQ(ChunkViewOffset(info, 2), 999u * 65536);
    EXPECT_EQ(ChunkViewOffset(info, 0), 997u * 65536);
}

TEST(DiskScan, LookAheadStopsAfter128Chunks) {
    TempDir dir;
    ImageSpec spec;
    spec.ring = 300;
    spec.records = {Record(1, 300, 1, 250)};
    // Times rise from chunk 250 round the ring's end, none older than chunk 250's.
    for (uint32_t c = 0; c < 300; ++c) spec.times[c] = 7000 + ((c + 50) % 300);
    DiskInfo info;
    ASSERT_EQ(ScanDisk(MakeImage(dir, "cap", spec), info).status, ScanStatus::kOk);
    // 250..299 and 0..77 are examined: 128 chunks, none older than chunk 250.
    EXPECT_EQ(info.endChunk, 77u);
    EXPECT_EQ(info.beginChunk, 78u);
}

TEST(DiskScan, SectorCountProbesPastAnUnderstatedGeometry) {
    // Reported 20,000 sectors; the disk reads up to sector 20,007.
    MemoryDisk disk(20008, 20000);
    DiskInfo info;
    ASSERT_EQ(ScanDisk(disk, info).status, ScanStatus::kOk);
    EXPECT_EQ(info.sectorCount, 20008u);
    // Nothing on it: scanned as empty, not as a failure.
    EXPECT_EQ(info.ringSize, 0u);
}

TEST(DiskScan, IdentifierMismatchWarnsAndGoesOn) {
    TempDir dir;
    ImageSpec spec;
    IndexRecord r = Record(1, 16, 0, 5);
    r.diskId[3] ^= 1;
    spec.records = {r};
    DiskInfo info;
    const ScanResult result = ScanDisk(MakeImage(dir, "id", spec), info);
    ASSERT_EQ(result.status, ScanStatus::kOk);
    EXPECT_EQ(result.warnings, std::vector<std::string>{"HDD неисправен!~"});
    EXPECT_EQ(info.endChunk, 5u);
    EXPECT_EQ(info.endTime, 6000u);
}

TEST(DiskScan, FailuresKeepWhatWasThere) {
    TempDir dir;
    DiskInfo info;
    info.ringSize = 77;
    EXPECT_EQ(ScanDisk(dir.File("missing"), info).status, ScanStatus::kCannotOpen);
    EXPECT_EQ(ScanDisk(dir.Path(), info).status, ScanStatus::kCannotOpen);  // a folder
    MemoryDisk tiny(16403, 16403);
    EXPECT_EQ(ScanDisk(tiny, info).status, ScanStatus::kTooSmall);
    EXPECT_EQ(info.ringSize, 77u);
}

TEST(DiskScan, SparseHundredGigabyteImageReadsOnlyWhatItNeeds) {
    // A disk of 100 GiB: the scan reads the probe, the identifier, a few index slots and
    // the chunks it looks at, and nothing of the rest.
    const uint64_t sectors = (100ull << 30) / 512;
    MemoryDisk disk(sectors, sectors);
    IndexRecord r = Record(1, 1000000, 1, 123456);
    std::vector<uint8_t> slot(512, 0);
    for (uint32_t j = 0; j < 3; ++j) {
        r.sequence = j + 1;
        StoreIndexRecord(r, slot.data());
        disk.Put(IndexSlotSector(sectors, j), slot);
    }
    DiskInfo info;
    ASSERT_EQ(ScanDisk(disk, info).status, ScanStatus::kOk);
    EXPECT_EQ(info.sectorCount, sectors);
    EXPECT_TRUE(info.wrapped);
    // Probe, identifier, four slots, then at most 131 blocks of chunks (the look-ahead
    // meets only empty chunks here, so it goes its full length).
    EXPECT_LE(disk.bytesRead, 6u * 512 + 131u * 4096);

    // The same on a real sparse file of that size.
    TempDir dir;
    const std::string path = dir.File("big.img");
    DiskImageWriter w;
    ASSERT_TRUE(w.Create(path, sectors)) << w.Error();
    for (uint32_t j = 0; j < 3; ++j) ASSERT_TRUE(w.WriteIndexSlot(j, Record(j + 1, 1000000, 0, 99)));
    ASSERT_TRUE(w.WriteIdentifier(kId));
    ASSERT_TRUE(w.Finish());
    DiskInfo big;
    const ScanResult result = ScanDisk(path, big);
    EXPECT_EQ(result.status, ScanStatus::kOk);
    EXPECT_TRUE(result.warnings.empty());
    EXPECT_EQ(big.endChunk, 99u);
}

// ---------------------------------------------------------------------------------------------

namespace {
DiskInfo UnwrappedNine() {
    DiskInfo info;
    info.ringSize = 16;
    info.beginChunk = 0;
    info.endChunk = 8;
    info.beginTime = 1000;
    info.endTime = 9000;
    return info;
}
}  // namespace

TEST(GoToTime, BinarySearchProbesAndSettles) {
    TempDir dir;
    ImageSpec spec;
    spec.records = {Record(1, 16, 0, 8)};
    const std::string path = MakeImage(dir, "search", spec);
    struct Case {
        uint32_t t, chunk;
        std::vector<uint32_t> probes;
    } cases[] = {
        {4500, 3, {4, 2, 3}}, {5000, 4, {4}},       {4000, 2, {4, 2, 3}}, {2000, 0, {4, 2, 1}},
        {999, 1, {4, 2, 1}},  {9500, 7, {4, 6, 7}}, {0, 1, {4, 2, 1}},
    };
    for (const Case& c : cases) {
        const TimeSearchResult r = GoToTime(path, UnwrappedNine(), c.t);
        EXPECT_EQ(r.chunk, c.chunk) << c.t;
        EXPECT_EQ(r.probes, c.probes) << c.t;
    }
}

TEST(GoToTime, WrappedRingSearchesThePartThatHoldsTheTime) {
    TempDir dir;
    ImageSpec spec;
    spec.ring = 100;
    // Written round: 40..99 are older (1000 + 10k), 0..39 newer (5000 + 10k).
    for (uint32_t c = 0; c < 100; ++c) spec.times[c] = c < 40 ? 5000 + 10 * c : 1000 + 10 * c;
    spec.records = {Record(1, 100, 1, 39)};
    const std::string path = MakeImage(dir, "split", spec);
    DiskInfo info;
    ASSERT_EQ(ScanDisk(path, info).status, ScanStatus::kOk);
    ASSERT_EQ(info.beginChunk, 40u);
    ASSERT_EQ(info.endChunk, 39u);

    const TimeSearchResult atWrap = GoToTime(path, info, 5000);
    EXPECT_EQ(atWrap.chunk, 0u);
    EXPECT_EQ(atWrap.probes, std::vector<uint32_t>{0});

    const TimeSearchResult recent = GoToTime(path, info, 5205);
    EXPECT_EQ(recent.chunk, 20u);
    for (const uint32_t p : recent.probes) EXPECT_LE(p, 39u);

    const TimeSearchResult older = GoToTime(path, info, 1705);
    EXPECT_EQ(older.chunk, 70u);
    EXPECT_EQ(older.probes.front(), 0u);
    for (size_t i = 1; i < older.probes.size(); ++i) EXPECT_GE(older.probes[i], 40u);
    // After the newest time: the older part, which ends at the ring's end.
    EXPECT_EQ(GoToTime(path, info, 9999).chunk, 99u);
}

TEST(GoToTime, DamagedRecordsEndTheSearch) {
    // Index tables a failing or blank disk gives: all bits set, a write chunk of 0xFFFFFFFF in
    // a wrapped record, begin and end the wrong way round. The search ends on each, in a few
    // dozen probes at most, whatever it finds.
    TempDir dir;
    struct Case {
        const char* name;
        IndexRecord record;
        bool allOnes;  // the whole table and the ring's first chunk read as 0xFF
    } cases[] = {
        {"ones", Record(0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF), true},
        {"write-ones", Record(1, 100, 1, 0xFFFFFFFF), false},
        {"ring-ones", Record(1, 0xFFFFFFFF, 1, 0xFFFFFFFE), false},
        {"unwrapped-ones", Record(1, 16, 0, 0xFFFFFFFF), false},
    };
    for (const Case& c : cases) {
        ImageSpec spec;
        spec.ring = 100;
        spec.records = {c.record};
        const std::string path = MakeImage(dir, c.name, spec);
        if (c.allOnes) {
            DiskInfo plain;
            ASSERT_EQ(ScanDisk(path, plain).status, ScanStatus::kOk);
            const std::vector<uint8_t> ones(kBlockSize, 0xFF);
            test::OverwriteImage(path, 0, ones);
            test::OverwriteImage(path, IndexSlotSector(plain.sectorCount, 0) * 512, ones);
        }
        DiskInfo info;
        ASSERT_EQ(ScanDisk(path, info).status, ScanStatus::kOk) << c.name;
        for (const uint32_t t : {0u, 1u, 5000u, 0x7FFFFFFFu, 0xFFFFFFFEu, 0xFFFFFFFFu}) {
            const TimeSearchResult r = GoToTime(path, info, t);
            EXPECT_LE(r.probes.size(), 40u) << c.name << " " << t;
        }
    }
}

TEST(GoToTime, ChunksOfOtherSectorSizesAreWhereTheirTimesAre) {
    // 4096-byte sectors: a chunk is 128 of them, 512 KiB; the chunk found is read there.
    const uint32_t ring = 16;
    const uint64_t sectors = SmallestDiskSectors(ring);
    MemoryDisk disk(sectors, sectors, 4096);
    for (uint32_t c = 0; c < ring; ++c) {
        std::vector<uint8_t> block(kBlockSize, 0);
        const uint32_t t = 1000 + 1000 * c;
        block[0] = static_cast<uint8_t>(t >> 24), block[1] = static_cast<uint8_t>(t >> 16);
        block[2] = static_cast<uint8_t>(t >> 8), block[3] = static_cast<uint8_t>(t);
        disk.Put(uint64_t{c} * 128, block);
    }
    std::vector<uint8_t> slot(4096, 0);
    StoreIndexRecord(Record(1, ring, 0, 8), slot.data());
    disk.Put(IndexSlotSector(sectors, 0), slot);
    DiskInfo info;
    ASSERT_EQ(ScanDisk(disk, info).status, ScanStatus::kOk);
    ASSERT_EQ(info.sectorSize, 4096u);
    EXPECT_EQ(info.endTime, 9000u);
    const TimeSearchResult r = GoToTime(&disk, info, 5000);
    EXPECT_EQ(r.chunk, 4u);
    EXPECT_EQ(ChunkDiskOffset(info, r.chunk), 4u * 128 * 4096);
}

TEST(GoToTime, UnreadableDiskGoesToChunkZero) {
    TempDir dir;
    EXPECT_EQ(GoToTime(dir.File("gone"), UnwrappedNine(), 4500).chunk, 0u);
    EXPECT_TRUE(GoToTime(nullptr, UnwrappedNine(), 4500).probes.empty());
}

// ---------------------------------------------------------------------------------------------

TEST(DiskEvents, LabelsIconsAndValidity) {
    TempDir dir;
    DiskInfo info = UnwrappedNine();
    const std::vector<DiskEvent> written = {{0, 2, 2000, true}, {1, 5, 3000, true}, {2, 9, 4000, true},
                                            {3, 0, 0, true},    {4, 3, 9000, true}, {5, 1, 9001, true}};
    DiskImageWriter w;
    const std::string path = dir.File("events");
    ASSERT_TRUE(w.Create(path, SmallestDiskSectors(16)));
    ASSERT_TRUE(w.WriteEventLog(written));
    ASSERT_TRUE(w.Finish());
    info.sectorCount = SmallestDiskSectors(16);
    std::vector<DiskEvent> events;
    ASSERT_TRUE(ReadEventLog(path, info, events));
    ASSERT_EQ(events.size(), 6u);
    struct Expect {
        const char* label;
        int icon;
        bool valid;
    } expect[] = {
        {"#СТАРТ ЗАПИСИ#", 2, true}, {"&ДВИЖЕНИЕ&", 5, true}, {"*СОБЫТИЕ 9*", 7, true},
        {"*ОШИБКА*", 6, false},      {"@СТОП ЗАПИСИ@", 3, true}, {"*ОШИБКА*", 6, false},
    };
    for (size_t i = 0; i < events.size(); ++i) {
        EXPECT_EQ(events[i].index, static_cast<int>(i));
        EXPECT_EQ(events[i].time, written[i].time);
        EXPECT_EQ(EventLabel(events[i]), expect[i].label) << i;
        EXPECT_EQ(EventIconType(events[i]), expect[i].icon) << i;
        EXPECT_EQ(events[i].valid, expect[i].valid) << i;
    }
}

TEST(DiskEvents, CountIsCappedAndMissingDiskIsEmpty) {
    uint8_t log[kEventLogBytes] = {};
    log[1018] = 0x01;  // 300 entries claimed
    log[1019] = 0x2C;
    EXPECT_EQ(ParseEventLog(log, UnwrappedNine()).size(), 127u);
    std::vector<DiskEvent> events = {{}};
    TempDir dir;
    EXPECT_FALSE(ReadEventLog(dir.File("none"), UnwrappedNine(), events));
    EXPECT_TRUE(events.empty());
}

// ---------------------------------------------------------------------------------------------

TEST(DiskPlayback, WrappedRingPlaysInRecordingOrderAcrossTheWrapPoint) {
    // A recording of 40 chunks in a ring of 24: the last 24 survive, the newest at chunk 15.
    test::StreamFixture fx;
    uint32_t time = 1285750800;
    for (int i = 0; fx.builder.Offset() < 40 * kChunkBytes - 8192; ++i) {
        fx.builder.SetBlockFields(time + static_cast<uint32_t>(fx.builder.Offset() / 30000), 1, 0);
        fx.Video(i % 4, 3000 + 37 * (i % 11), i % 8 == 0, static_cast<uint8_t>(i));
    }
    const std::vector<uint8_t> recording = fx.Finish();
    TempDir dir;
    const std::string path = dir.File("ring.img");
    DiskImageOptions options;
    options.ringChunks = 24;
    options.indexLag = 3;
    DiskImageLayout layout;
    std::string error;
    ASSERT_TRUE(BuildDiskImage(path, recording, options, &layout, &error)) << error;
    ASSERT_TRUE(layout.wrapped);

    DiskInfo info;
    ASSERT_EQ(ScanDisk(path, info).status, ScanStatus::kOk);
    EXPECT_EQ(info.endChunk, layout.newestChunk);
    EXPECT_EQ(info.beginChunk, layout.oldestChunk);

    FrameSource source;
    ASSERT_TRUE(source.Open(path, true));
    source.SetFormat(6);
    const RingView ring = PlaybackRing(info);
    source.SetRing(ring.firstByte, ring.ringBytes);
    EXPECT_EQ(source.GetSize(), 24 * kChunkBytes);
    // Every frame read is a frame of the recording, in the recording's order, across the
    // ring's end; only the frame torn at the start of the view is missing.
    std::vector<uint8_t> frame(FrameSource::kBufferSize);
    const uint64_t viewStart = uint64_t{layout.recordingChunks - 24} * kChunkBytes;
    size_t next = 0;
    while (next < fx.frames.size() && fx.frames[next].offset < viewStart) ++next;
    size_t matched = 0;
    for (size_t n; (n = source.ReadNext(frame.data())) != 0;) {
        if (next >= fx.frames.size()) break;
        if (matched == 0 && n != fx.frames[next].bytes.size()) continue;
        ASSERT_EQ(std::vector<uint8_t>(frame.begin(), frame.begin() + n), fx.frames[next].bytes) << next;
        ++next;
        ++matched;
    }
    EXPECT_GT(matched, 100u);
    EXPECT_EQ(next, fx.frames.size() - 1);  // the last frame waits for a start code after it

    // Backwards from the end of the view, across the ring's end the other way: the same
    // frames in reverse order (the first one read runs on into the unwritten end of the
    // last chunk, so it is left aside).
    std::vector<std::vector<uint8_t>> backward;
    source.Seek(source.GetSize() - 1);
    for (size_t n; (n = source.ReadPrevious(frame.data())) != 0;) {
        backward.emplace_back(frame.begin(), frame.begin() + n);
    }
    ASSERT_GT(backward.size(), 100u);
    size_t at = 0;
    while (at < fx.frames.size() && fx.frames[at].bytes != backward[1]) ++at;
    ASSERT_LT(at, fx.frames.size());
    ASSERT_GE(at + 2, backward.size());
    for (size_t i = 1; i < backward.size(); ++i) {
        ASSERT_EQ(backward[i], fx.frames[at - (i - 1)].bytes) << i;
    }
    // It ends with the view's first whole frame.
    const size_t first = at - (backward.size() - 2);
    EXPECT_GE(fx.frames[first].offset, viewStart);
    EXPECT_LT(fx.frames[first - 1].offset, viewStart);
}

TEST(DiskImage, FinishedImageIsReadOnlyAndTheReadersLeaveItUnchanged) {
    test::StreamFixture fx;
    fx.builder.SetBlockFields(1285750800, 1, 0);
    for (int i = 0; i < 200; ++i) fx.Video(i % 4, 2000, true, static_cast<uint8_t>(i));
    TempDir dir;
    const std::string path = dir.File("ro.img");
    DiskImageOptions options;
    options.events = DemoEventLog(1285750800, 1285750900);
    ASSERT_TRUE(BuildDiskImage(path, fx.Finish(), options, nullptr, nullptr));
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0444u);
    const auto before = test::ReadFileBytes(path);

    DiskInfo info;
    ASSERT_EQ(ScanDisk(path, info).status, ScanStatus::kOk);
    std::vector<DiskEvent> events;
    EXPECT_TRUE(ReadEventLog(path, info, events));
    GoToTime(path, info, 1285750850);
    FrameSource source;
    ASSERT_TRUE(source.Open(path, true));
    std::vector<uint8_t> frame(FrameSource::kBufferSize);
    while (source.ReadNext(frame.data()) != 0) {
    }
    source.Close();
    for (const char* command : {"disk-info", "disk-events"}) {
        EXPECT_EQ(test::RunCli({command, path}).exitCode, 0) << command;
    }
    EXPECT_EQ(test::RunCli({"disk-seek", path, "1285750850"}).exitCode, 0);
    EXPECT_EQ(test::RunCli({"frames", "--disk", path}).exitCode, 0);
    EXPECT_EQ(test::ReadFileBytes(path), before);
}

TEST(DiskSpans, SpansAndGapsInRecordingOrderAcrossTheRingsEnd) {
    // Cameras 0 and 1 from 17:00:00 for 16 chunks; an hour later cameras 0, 2 and 3 for 16
    // more, in a ring of 24 chunks: the first span's start is recorded over, the second
    // span crosses the ring's end.
    test::StreamFixture fx;
    const uint32_t start = 1285750800;
    const uint64_t half = 16 * kChunkBytes;
    for (int i = 0; fx.builder.Offset() < 2 * half - 8192; ++i) {
        const bool second = fx.builder.Offset() >= half;
        const uint64_t at = fx.builder.Offset() - (second ? half : 0);
        fx.builder.SetBlockFields(start + (second ? 3600 : 0) + static_cast<uint32_t>(at / 40000), 1, 0);
        const int channel = second ? (i % 3 == 0 ? 0 : 1 + i % 3) : i % 2;
        fx.Video(channel, 2500 + 37 * (i % 11), i % 8 == 0, static_cast<uint8_t>(i));
    }
    const std::vector<uint8_t> recording = fx.Finish();
    TempDir dir;
    const std::string path = dir.File("spans.img");
    DiskImageOptions options;
    options.ringChunks = 24;
    DiskImageLayout layout;
    std::string error;
    ASSERT_TRUE(BuildDiskImage(path, recording, options, &layout, &error)) << error;
    ASSERT_TRUE(layout.wrapped);

    const auto r = test::RunCli({"disk-spans", path});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const auto lines = test::Lines(r.out);
    ASSERT_EQ(lines.size(), 3u) << r.out;
    auto has = [](const std::string& line, const std::string& part) {
        return line.find(part) != std::string::npos;
    };
    // The oldest surviving data is 8 chunks into the first span.
    const uint32_t firstSurviving = start + static_cast<uint32_t>(8 * kChunkBytes / 40000);
    EXPECT_TRUE(has(lines[0], "{\"span\":0,\"first_time\":\"" + BlockTimeText(firstSurviving) + "\"")) << lines[0];
    EXPECT_TRUE(has(lines[0], "\"last_time\":\"" + BlockTimeText(start + static_cast<uint32_t>(half / 40000)) + "\""))
        << lines[0];
    // Its last frame runs on into chunk 16, where the second span's blocks begin.
    EXPECT_TRUE(has(lines[0], "\"first_chunk\":8,\"last_chunk\":16,\"chunks\":9,\"cameras\":[0,1],")) << lines[0];
    EXPECT_TRUE(has(lines[1], "{\"gap\":0,")) << lines[1];
    EXPECT_TRUE(has(lines[1], "\"seconds\":" + std::to_string(3600 - half / 40000))) << lines[1];
    EXPECT_TRUE(has(lines[2], "{\"span\":1,\"first_time\":\"" + BlockTimeText(start + 3600) + "\"")) << lines[2];
    EXPECT_TRUE(has(lines[2], "\"first_chunk\":16,\"last_chunk\":7,\"chunks\":16,\"cameras\":[0,2,3],")) << lines[2];

    // A gap allowed of an hour and more makes it one span.
    EXPECT_EQ(test::Lines(test::RunCli({"disk-spans", path, "--gap", "4000"}).out).size(), 1u);
}
