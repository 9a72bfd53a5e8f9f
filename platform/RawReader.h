#pragma once
// Read-only access to a file, a whole-disk block device or a disk image, with
// positioned reads so that several readers can share one source.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace quillo {

class RawReader {
public:
    RawReader() = default;
    ~RawReader();
    RawReader(const RawReader&) = delete;
    RawReader& operator=(const RawReader&) = delete;

    // Opens for reading; false when the name cannot be opened (missing, no
    // permission, a directory). Size and sector size are found separately.
    bool Open(const std::string& path);
    void Close();
    bool IsOpen() const { return fd_ >= 0; }

    // Size in bytes: a block device's size, or a regular file's size. False when
    // it cannot be found.
    bool QuerySize(uint64_t& size) const;
    // Sector size of a block device; 512 for an image file.
    uint32_t SectorSize() const;
    bool IsBlockDevice() const { return isBlockDevice_; }

    // Reads up to len bytes at offset; returns the count read (short at the end
    // or on an error), never negative.
    size_t ReadAt(uint64_t offset, void* buffer, size_t len) const;

private:
    int fd_ = -1;
    bool isBlockDevice_ = false;
};

// A range of bytes [from, to) of a source.
struct ByteRange {
    uint64_t from = 0;
    uint64_t to = 0;
    bool operator==(const ByteRange&) const = default;
};
// Adds [from, to) to ranges kept in order, joined with those it touches or overlaps.
void AddRange(std::vector<ByteRange>& ranges, uint64_t from, uint64_t to);
uint64_t RangeBytes(const std::vector<ByteRange>& ranges);

// Reads [offset, offset + len) of a source of `size` bytes, passing over what cannot be
// read, as a rescue copy of a failing disk does: a read that fails is made again 4096
// bytes at a time, and a 4096-byte piece that fails sector by sector; what still fails is
// zeros in buffer and is added to unreadable. Returns the bytes covered: len, or less only
// where the source ends.
size_t ReadPassingOver(const RawReader& reader, uint64_t size, uint32_t sectorSize, uint64_t offset, void* buffer,
                       size_t len, std::vector<ByteRange>& unreadable);

struct PhysicalDrive {
    int number = 0;          // 0-9, in the order ListPhysicalDrives gives
    std::string device;      // /dev/sdX, /dev/nvmeXnY, /dev/loopN, ...
    bool removable = false;  // /sys/block/X/removable
    bool loop = false;       // a loop device (an image attached with losetup)
    uint64_t sizeBytes = 0;
    uint32_t sectorSize = 512;
    bool readable = false;   // opened read-only here
    int error = 0;           // errno of the failed open when not readable
};

// The disks that could hold a DVR disk, numbered 0-9 as the disk dialogs show
// them: whole-disk block devices in name order, then attached loop devices. Each
// is opened read-only once to see whether this user may read it; one that cannot
// be read is still listed, with the reason.
std::vector<PhysicalDrive> ListPhysicalDrives(const std::string& sysBlock = "/sys/block",
                                              const std::string& devDir = "/dev");
// Whether a /sys/block name is a whole disk (not a partition, not a RAM disk).
bool IsWholeDiskName(const std::string& name);

}  // namespace quillo
