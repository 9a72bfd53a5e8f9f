// The DVR disk readers on a mutated image: the scan (index table, look-ahead,
// identifier), the event log, the time search, the ring view the player reads
// through and the key index built over that ring. The image is sparse: zeros
// with the input's pieces laid over them at the places a disk keeps its ring
// and its bookkeeping.
//
// Checks: the scan reads the same layout through a file as through memory; a
// search reads at most one chunk time per halving; the ring view never
// delivers a frame from outside the view and moves forwards only; the key
// index lists frames in rising order inside the view.
//
// Input: byte 0 flags (bit 0 4096-byte sectors, bit 1 play and index the
// ring, bit 2 the geometry reports fewer sectors than the image has), byte 1
// ring chunks for the disk's size (mod 16, plus 1), bytes 2-3 extra sectors,
// bytes 4-7 a time to search for, then pieces: anchor byte (0 ring, 1 index table, 2 event log,
// 3 identifier), a 24-bit offset from the anchor, a 16-bit length, the bytes.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "FuzzSupport.h"
#include "codec/DemoScene.h"
#include "codec/VideoEncoder.h"
#include "playback/KeyIndex.h"
#include "stream/DiskImageBuilder.h"
#include "stream/DiskLayout.h"
#include "stream/FrameSource.h"
#include "stream/StreamBuilder.h"

using namespace quillo;
using quillo::fuzz::InputReader;

namespace {

struct Piece {
    uint64_t offset;
    std::vector<uint8_t> bytes;
};

class MemoryDisk final : public DiskAccess {
public:
    MemoryDisk(uint64_t sectors, uint32_t sectorSize, uint64_t reported)
        : sectors_(sectors), sectorSize_(sectorSize), reported_(reported) {}
    bool Geometry(uint64_t& sectors, uint32_t& sectorSize) override {
        sectors = reported_;
        sectorSize = sectorSize_;
        return true;
    }
    bool Read(uint64_t offset, void* buffer, size_t len) override {
        const uint64_t size = sectors_ * sectorSize_;
        if (offset > size || len > size - offset) return false;
        auto* out = static_cast<uint8_t*>(buffer);
        std::memset(out, 0, len);
        for (const Piece& p : pieces_) {
            const uint64_t from = std::max(offset, p.offset), to = std::min(offset + len, p.offset + p.bytes.size());
            if (from < to) std::memcpy(out + (from - offset), p.bytes.data() + (from - p.offset), to - from);
        }
        return true;
    }
    void Add(uint64_t offset, std::vector<uint8_t> bytes) {
        const uint64_t size = sectors_ * sectorSize_;
        if (offset >= size) return;
        if (bytes.size() > size - offset) bytes.resize(size - offset);
        pieces_.push_back({offset, std::move(bytes)});
    }
    uint64_t Bytes() const { return sectors_ * sectorSize_; }
    const std::vector<Piece>& Pieces() const { return pieces_; }

private:
    uint64_t sectors_;
    uint32_t sectorSize_;
    uint64_t reported_;
    std::vector<Piece> pieces_;
};

uint64_t Anchor(int anchor, uint64_t sectors, uint32_t sectorSize) {
    switch (anchor % 4) {
        case 1: return IndexSlotSector(sectors, 0) * sectorSize;
        case 2: return EventLogSector(sectors) * sectorSize;
        case 3: return IdentifierSector(sectors) * sectorSize;
        default: return 0;
    }
}

// The image as a sparse file, for the readers that open a path.
FUZZ_NOT_EXPLORED bool WriteImage(const MemoryDisk& disk, const std::string& path) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    bool ok = ::ftruncate(fd, static_cast<off_t>(disk.Bytes())) == 0;
    for (const Piece& p : disk.Pieces())
        ok = ok && ::pwrite(fd, p.bytes.data(), p.bytes.size(), static_cast<off_t>(p.offset)) ==
                       static_cast<ssize_t>(p.bytes.size());
    ::close(fd);
    return ok;
}

FUZZ_NOT_EXPLORED bool SameLayout(const DiskInfo& a, const DiskInfo& b) {
    return a.sectorCount == b.sectorCount && a.wrapped == b.wrapped && a.ringSize == b.ringSize &&
           a.beginChunk == b.beginChunk && a.endChunk == b.endChunk && a.beginTime == b.beginTime &&
           a.endTime == b.endTime && std::memcmp(a.diskId, b.diskId, 4) == 0;
}

// A recording as a DVR would leave it: a few seconds, two channels, sound.
std::vector<uint8_t> Recording(uint32_t time, int seconds) {
    VideoEncoder enc;
    DemoScene scene(640, 224, 2);
    std::vector<uint8_t> yuv(scene.PictureBytes()), recon(scene.PictureBytes()), out(VideoEncoder::kMaxFrameBytes);
    std::vector<std::vector<uint8_t>> frames;
    for (int k = 0; k < 2; ++k) {
        scene.Draw(0, 100 * k, "12:00:00", yuv.data());
        PictureParams p;
        p.codecType = 6;
        p.quantiser = 12;
        p.key = k == 0;
        p.previousYuv = p.key ? nullptr : recon.data();
        p.reconstruction = recon.data();
        const int n = enc.Encode(p, yuv.data(), 640, 224, out.data(), out.size());
        frames.emplace_back(out.begin(), out.begin() + std::max(n, 0));
    }
    StreamBuilder sb(true);
    std::vector<uint8_t> sound(400, 0x80);
    for (int s = 0; s < seconds; ++s) {
        sb.SetBlockFields(time + s, 1, 1);
        for (int k = 0; k < 8; ++k) {
            sb.Append(frames[k % 4 == 0 ? 0 : 1].data(), frames[k % 4 == 0 ? 0 : 1].size());
            sb.AddAudioFrame(k % 2, sound.data(), sound.size());
        }
    }
    sb.Finish(0);
    return sb.Data();
}

std::vector<uint8_t> ReadWhole(const std::string& path) {
    std::vector<uint8_t> bytes;
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return bytes;
    uint8_t buf[65536];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) bytes.insert(bytes.end(), buf, buf + n);
    std::fclose(f);
    return bytes;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    SetMessages(&quillo::fuzz::Quiet());
    quillo::fuzz::WriteSeedsIfAsked([](auto write) {
        // Disk images made by the project's own builder, their sectors that are
        // not zero turned into pieces.
        struct Variant {
            uint32_t ring;
            int seconds;
            uint32_t lag;
            bool mismatch;
        };
        // Small rings, and recordings just long enough to wrap them: every input
        // is read whole by the ring view and the key index.
        const Variant variants[] = {{0, 2, 0, false}, {3, 6, 0, false}, {3, 6, 2, false}, {8, 3, 1, true}};
        int n = 0;
        for (const Variant& v : variants) {
            const std::string path = "/tmp/quillo-fuzz-disk-seed-" + std::to_string(::getpid());
            DiskImageOptions o;
            o.ringChunks = v.ring;
            o.indexLag = v.lag;
            o.identifierMismatch = v.mismatch;
            const std::vector<uint8_t> rec = Recording(1285750800u, v.seconds);
            o.events = DemoEventLog(1285750800u, 1285750800u + v.seconds);
            DiskImageLayout layout;
            std::string error;
            if (!BuildDiskImage(path, rec, o, &layout, &error)) continue;
            const std::vector<uint8_t> image = ReadWhole(path);
            ::unlink(path.c_str());
            const uint64_t sectors = layout.sectors;
            const uint64_t minimum = SmallestDiskSectors(v.ring ? v.ring : layout.recordingChunks);
            std::vector<uint8_t> seed = {2, static_cast<uint8_t>((v.ring ? v.ring : layout.recordingChunks) - 1),
                                         static_cast<uint8_t>((sectors - minimum) >> 8),
                                         static_cast<uint8_t>(sectors - minimum), 0x4C, 0xA3, 0x0D, 0x14};
            for (int anchor = 0; anchor < 4; ++anchor) {
                const uint64_t base = Anchor(anchor, sectors, 512);
                // Runs of sectors that are not zero, from the anchor to the next one.
                const uint64_t limit = anchor == 0 ? Anchor(1, sectors, 512) : std::min<uint64_t>(base + (1 << 20), image.size());
                for (uint64_t at = base; at < limit && at < image.size();) {
                    auto zero = [&](uint64_t s) {
                        for (uint64_t i = s; i < s + 512 && i < image.size(); ++i)
                            if (image[i]) return false;
                        return true;
                    };
                    if (zero(at)) {
                        at += 512;
                        continue;
                    }
                    uint64_t end = at;
                    while (end < limit && end < image.size() && !zero(end) && end - at < 60000) end += 512;
                    end = std::min<uint64_t>(end, image.size());
                    const uint64_t off = at - base, len = end - at;
                    seed.insert(seed.end(), {static_cast<uint8_t>(anchor), static_cast<uint8_t>(off >> 16),
                                             static_cast<uint8_t>(off >> 8), static_cast<uint8_t>(off),
                                             static_cast<uint8_t>(len >> 8), static_cast<uint8_t>(len)});
                    seed.insert(seed.end(), image.begin() + at, image.begin() + end);
                    at = end;
                }
            }
            write("disk" + std::to_string(n++), seed);
        }
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static quillo::fuzz::ScratchFile file("disk");
    InputReader in(data, size);
    const uint8_t flags = in.Byte();
    const uint32_t sectorSize = flags & 1 ? 4096 : 512;
    // Rings of up to 16 chunks (1 MiB): the ring view and the key index read all
    // of it, and a longer one only repeats what wraps in a short one.
    const uint32_t ringChunks = in.Byte() % 16 + 1;
    const uint32_t extra = uint32_t(in.Byte()) << 8 | in.Byte();
    const uint32_t when = in.U32();
    // Sized in 512-byte sectors' worth, so a 4096-byte disk keeps the same bytes.
    const uint64_t sectors = (SmallestDiskSectors(ringChunks) + extra) / (sectorSize / 512);
    if (!HoldsIndexTable(sectors)) return 0;
    const uint64_t reported = flags & 4 ? sectors - std::min<uint64_t>(sectors - 1, extra + 1) : sectors;
    MemoryDisk disk(sectors, sectorSize, reported);
    while (!in.Empty()) {
        const int anchor = in.Byte();
        const uint32_t offset = uint32_t(in.Byte()) << 16 | uint32_t(in.Byte()) << 8 | in.Byte();
        const size_t len = std::min<size_t>(size_t(in.Byte()) << 8 | in.Byte(), in.RestSize());
        std::vector<uint8_t> bytes(in.Rest(), in.Rest() + len);
        in.Skip(len);
        disk.Add(Anchor(anchor, sectors, sectorSize) + offset, std::move(bytes));
    }

    DiskInfo info;
    const ScanResult scan = ScanDisk(disk, info);
    if (scan.status != ScanStatus::kOk) return 0;
    std::vector<DiskEvent> events;
    if (ReadEventLog(disk, info, events)) {
        FUZZ_CHECK(events.size() <= kMaxEvents);
        for (const DiskEvent& e : events) {
            FUZZ_CHECK(!EventLabel(e).empty());
            const int icon = EventIconType(e);
            FUZZ_CHECK(icon >= 0 && icon <= 7);
        }
    }
    for (const uint32_t t : {when, info.beginTime, info.endTime, info.beginTime + (when % 4096)}) {
        const TimeSearchResult r = GoToTime(&disk, info, t);
        FUZZ_CHECK(r.probes.size() <= 34);
    }
    if (!(flags & 2) || reported != sectors || !WriteImage(disk, file.Path())) return 0;

    DiskInfo fromFile;
    FUZZ_CHECK(ScanDisk(file.Path(), fromFile).status == ScanStatus::kOk);
    FUZZ_CHECK(SameLayout(info, fromFile));

    const RingView ring = PlaybackRing(info);
    FrameSource source;
    FUZZ_CHECK(source.Open(file.Path(), true));
    source.SetRing(ring.firstByte, ring.ringBytes);
    const uint64_t viewBytes = source.GetSize();
    std::unique_ptr<uint8_t[]> frame(new uint8_t[FrameSource::kBufferSize]);
    uint64_t last = 0;
    for (int i = 0; i < 4000; ++i) {
        if (source.ReadNext(frame.get()) == 0) break;
        FUZZ_CHECK(source.GetPosition() >= last && source.GetPosition() <= viewBytes);
        last = source.GetPosition();
    }

    KeyIndex index;
    index.Begin(file.Path(), true, 6, 1000, ring.firstByte, ring.ringBytes);
    // An index that never reaches the end is a hang for libFuzzer's -timeout.
    while (!index.ReachedEnd()) std::this_thread::sleep_for(std::chrono::microseconds(20));
    index.End();
    for (size_t i = 0; i < index.Count(); ++i) {
        const KeyIndex::Entry e = index.At(i);
        FUZZ_CHECK(e.position < viewBytes || viewBytes == 0);
        if (i > 0) FUZZ_CHECK(e.position > index.At(i - 1).position);
    }
    return 0;
}
