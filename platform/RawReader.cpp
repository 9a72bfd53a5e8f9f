/*
 * Wraps one descriptor for positioned reads and builds two services on it: copying past unreadable
 * areas, and listing the disks a user may pick. Reads go through pread, which leaves the file
 * position alone, so ReadAt shares no changing state between calls. ReadPassingOver uses ReadAt's
 * short count as its sign of failure, narrows the failure down in smaller pieces and records the
 * lost bytes through AddRange. ListPhysicalDrives takes names and sizes from sysBlock, then opens
 * each device briefly with a RawReader to prefer the device's own figures.
 */
#include "platform/RawReader.h"

#include <cstring>

#include <dirent.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <fstream>

namespace quillo {

RawReader::~RawReader() { Close(); }

bool RawReader::Open(const std::string& path) {
    Close();
    // Non-blocking, so that a FIFO without a writer (or a device that waits for
    // a carrier) cannot hold the caller; such a name is then refused by its type.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) return false;
    struct stat st {};
    // A directory opens without error under O_RDONLY, so only its type can turn it away. This path
    // may leave errno unset.
    if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
        ::close(fd);
        return false;
    }
    // Files and block devices go back to blocking mode for ordinary reads. Other types keep
    // O_NONBLOCK and still open; QuerySize is what returns false for them.
    if (S_ISREG(st.st_mode) || S_ISBLK(st.st_mode)) {
        const int flags = ::fcntl(fd, F_GETFL);
        if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    }
    fd_ = fd;
    isBlockDevice_ = S_ISBLK(st.st_mode);
    return true;
}

void RawReader::Close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    isBlockDevice_ = false;
}

bool RawReader::QuerySize(uint64_t& size) const {
    size = 0;
    if (fd_ < 0) return false;
    // fstat reports no useful st_size for a block device on Linux, so its size has to come from
    // the driver.
    if (isBlockDevice_) {
        uint64_t bytes = 0;
        if (::ioctl(fd_, BLKGETSIZE64, &bytes) != 0) return false;
        size = bytes;
        return true;
    }
    struct stat st {};
    if (::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode)) return false;
    size = static_cast<uint64_t>(st.st_size);
    return true;
}

uint32_t RawReader::SectorSize() const {
    if (fd_ >= 0 && isBlockDevice_) {
        int sector = 0;
        if (::ioctl(fd_, BLKSSZGET, &sector) == 0 && sector > 0) return static_cast<uint32_t>(sector);
    }
    return 512;
}

size_t RawReader::ReadAt(uint64_t offset, void* buffer, size_t len) const {
    if (fd_ < 0) return 0;
    size_t done = 0;
    auto* out = static_cast<unsigned char*>(buffer);
    // pread may return less than asked, so it is repeated until len is reached. A signal only
    // causes another try; an end of file and a real error both stop the loop, and the caller sees
    // the same short count.
    while (done < len) {
        const ssize_t n = ::pread(fd_, out + done, len - done, static_cast<off_t>(offset + done));
        if (n < 0) {
            if (errno == EINTR) continue;
            break;
        }
        if (n == 0) break;
        done += static_cast<size_t>(n);
    }
    return done;
}

void AddRange(std::vector<ByteRange>& ranges, uint64_t from, uint64_t to) {
    if (from >= to) return;
    // A forward read adds at the end: the usual case joins the last range.
    if (!ranges.empty() && ranges.back().from <= from && ranges.back().to >= from) {
        ranges.back().to = std::max(ranges.back().to, to);
        return;
    }
    // Out of order: append, sort by start, then merge in place, with kept as the last finished
    // range. Adding [512, 1024) to [0, 512) and [1024, 1536) leaves the single range [0, 1536),
    // because touching ends count as joined.
    ranges.push_back({from, to});
    std::sort(ranges.begin(), ranges.end(), [](const ByteRange& x, const ByteRange& y) { return x.from < y.from; });
    size_t kept = 0;
    for (size_t i = 1; i < ranges.size(); ++i) {
        if (ranges[i].from <= ranges[kept].to) {
            ranges[kept].to = std::max(ranges[kept].to, ranges[i].to);
        } else {
            ranges[++kept] = ranges[i];
        }
    }
    ranges.resize(kept + 1);
}

uint64_t RangeBytes(const std::vector<ByteRange>& ranges) {
    uint64_t bytes = 0;
    // The plain sum is right only for ranges that don't overlap, which AddRange ensures.
    for (const ByteRange& r : ranges) bytes += r.to - r.from;
    return bytes;
}

namespace {

// Reads [offset, offset + len) in pieces that end on multiples of unit; a piece that
// fails goes to onFail. Returns false when a piece failed.
template <typename OnFail>
bool ReadInPieces(const RawReader& reader, uint64_t offset, uint8_t* out, size_t len, uint64_t unit, OnFail onFail) {
    bool all = true;
    size_t done = 0;
    while (done < len) {
        const uint64_t at = offset + done;
        // The first piece may be short so that later ones start on a multiple of unit: at 5000
        // with unit 4096 it is 3192 bytes and ends at 8192. unit must not be 0.
        const size_t piece = static_cast<size_t>(std::min<uint64_t>(len - done, unit - at % unit));
        if (reader.ReadAt(at, out + done, piece) != piece) {
            onFail(at, out + done, piece);
            all = false;
        }
        done += piece;
    }
    return all;
}

}  // namespace

size_t ReadPassingOver(const RawReader& reader, uint64_t size, uint32_t sectorSize, uint64_t offset, void* buffer,
                       size_t len, std::vector<ByteRange>& unreadable) {
    if (offset >= size) return 0;
    // Cut to the source's end first, so that a short read below means a failure and not the end.
    len = static_cast<size_t>(std::min<uint64_t>(len, size - offset));
    auto* out = static_cast<uint8_t*>(buffer);
    const size_t got = reader.ReadAt(offset, out, len);
    if (got == len) return len;
    // An odd sector size falls back to 512, which also keeps 0 out of the modulo in ReadInPieces.
    const uint64_t sector = sectorSize >= 512 && sectorSize <= 4096 ? sectorSize : 512;
    // From the piece where the read stopped: 4096 bytes, then the sector.
    const size_t from = got - got % 4096;
    // With offset 0 and 10240 bytes got, reading resumes at 8192. Only a 4096-byte piece that
    // fails again is split into sectors, and a failing sector is zeroed whole, including bytes a
    // partial read left there.
    ReadInPieces(reader, offset + from, out + from, len - from, 4096, [&](uint64_t at, uint8_t* piece, size_t n) {
        ReadInPieces(reader, at, piece, n, sector, [&](uint64_t bad, uint8_t* p, size_t k) {
            std::memset(p, 0, k);
            AddRange(unreadable, bad, bad + k);
        });
    });
    return len;
}

bool IsWholeDiskName(const std::string& name) {
    auto starts = [&](const char* prefix) { return name.rfind(prefix, 0) == 0; };
    if (starts("sd") || starts("vd") || starts("hd") || starts("xvd")) {
        // sda, vdb, xvdc: letters only after the prefix (sda1 is a partition).
        return name.find_first_of("0123456789") == std::string::npos;
    }
    // Partitions carry a p: nvme0n1p1 is turned away, nvme0n1 passes.
    if (starts("nvme")) return name.find('p') == std::string::npos;
    if (starts("mmcblk")) {
        return name.find('p') == std::string::npos && name.find("boot") == std::string::npos &&
               name.find("rpmb") == std::string::npos;
    }
    return false;
}

namespace {
uint64_t ReadSysNumber(const std::string& path) {
    std::ifstream in(path);
    uint64_t value = 0;
    in >> value;
    // A missing or unparsable file gives 0, which callers cannot tell from a stored 0.
    return in ? value : 0;
}
}  // namespace

std::vector<PhysicalDrive> ListPhysicalDrives(const std::string& sysBlock, const std::string& devDir) {
    std::vector<std::string> disks, loops;
    if (DIR* dir = ::opendir(sysBlock.c_str())) {
        while (const dirent* entry = ::readdir(dir)) {
            const std::string name = entry->d_name;
            if (IsWholeDiskName(name)) {
                disks.push_back(name);
            } else if (name.rfind("loop", 0) == 0 && name.size() > 4 &&
                       name.find_first_not_of("0123456789", 4) == std::string::npos &&
                       ReadSysNumber(sysBlock + "/" + name + "/size") != 0) {
                loops.push_back(name);  // detached loop devices have size 0
            }
        }
        ::closedir(dir);
    }
    std::sort(disks.begin(), disks.end());
    // Compared as numbers, so loop2 comes before loop10. stoul cannot meet a non-digit here, since
    // the scan above checked the suffix.
    std::sort(loops.begin(), loops.end(), [](const std::string& a, const std::string& b) {
        return std::stoul(a.substr(4)) < std::stoul(b.substr(4));
    });
    std::vector<PhysicalDrive> drives;
    auto add = [&](const std::string& name, bool loop) {
        // Numbers stop at 9. Disks are added before loop devices, so loop devices are the first to
        // be left out.
        if (drives.size() == 10) return;
        PhysicalDrive d;
        d.number = static_cast<int>(drives.size());
        d.device = devDir + "/" + name;
        d.loop = loop;
        const std::string sys = sysBlock + "/" + name;
        d.removable = ReadSysNumber(sys + "/removable") == 1;
        // The kernel counts /sys sizes in 512-byte units whatever the sector size.
        d.sizeBytes = ReadSysNumber(sys + "/size") * 512;
        const uint64_t logical = ReadSysNumber(sys + "/queue/logical_block_size");
        d.sectorSize = logical != 0 ? static_cast<uint32_t>(logical) : 512;
        RawReader reader;
        // Cleared so that a refusal which sets no errno, such as a directory, is reported as
        // ENODEV and not as some earlier error.
        errno = 0;
        d.readable = reader.Open(d.device);
        d.error = d.readable ? 0 : (errno != 0 ? errno : ENODEV);
        if (d.readable) {
            // What the opened device reports replaces the /sys figures, which stand when the open
            // or the size query fails.
            uint64_t size = 0;
            if (reader.QuerySize(size)) d.sizeBytes = size;
            d.sectorSize = reader.SectorSize();
        }
        drives.push_back(d);
    };
    for (const std::string& name : disks) add(name, false);
    for (const std::string& name : loops) add(name, true);
    return drives;
}

}  // namespace quillo
