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

struct PhysicalDrive {
    int number;            // 0-9 in /sys/block order
    std::string device;    // /dev/sdX, /dev/nvmeXnY, ...
    bool removable;
};

// Whole-disk block devices that could hold a DVR disk, numbered as the disk
// dialogs show them.
std::vector<PhysicalDrive> ListPhysicalDrives();

}  // namespace quillo
