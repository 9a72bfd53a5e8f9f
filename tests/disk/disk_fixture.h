#pragma once
// Disks for the tests: images made with the disk image builder, and an in-memory
// disk whose geometry can under-state it and which records every read.
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <map>
#include <string>
#include <vector>

#include "stream/DiskLayout.h"
#include "stream/StreamBlock.h"

namespace quillo::test {

// Damage applied to a finished (read-only) image, as a failing disk shows it.
inline void OverwriteImage(const std::string& path, uint64_t offset, const std::vector<uint8_t>& bytes) {
    struct stat st {};
    ::stat(path.c_str(), &st);
    ::chmod(path.c_str(), st.st_mode | S_IWUSR);
    const int fd = ::open(path.c_str(), O_WRONLY);
    if (fd >= 0) {
        (void)!::pwrite(fd, bytes.data(), bytes.size(), static_cast<off_t>(offset));
        ::close(fd);
    }
    ::chmod(path.c_str(), st.st_mode);
}

// Sectors live in a map, so a disk of any size costs only what is written.
class MemoryDisk final : public DiskAccess {
public:
    MemoryDisk(uint64_t sectors, uint64_t reportedSectors, uint32_t sectorSize = 512)
        : sectors_(sectors), reported_(reportedSectors), sectorSize_(sectorSize) {}

    bool Geometry(uint64_t& sectors, uint32_t& sectorSize) override {
        sectors = reported_;
        sectorSize = sectorSize_;
        return true;
    }
    bool Read(uint64_t offset, void* buffer, size_t len) override {
        reads.push_back(offset);
        bytesRead += len;
        if (offset % sectorSize_ != 0 || offset + len > sectors_ * sectorSize_) return false;
        auto* out = static_cast<uint8_t*>(buffer);
        for (size_t done = 0; done < len; done += sectorSize_) {
            const auto it = data_.find((offset + done) / sectorSize_);
            if (it == data_.end()) {
                std::memset(out + done, 0, std::min<size_t>(sectorSize_, len - done));
            } else {
                std::memcpy(out + done, it->second.data(), std::min<size_t>(sectorSize_, len - done));
            }
        }
        return true;
    }
    // Stores stream-order bytes at a sector, in disk byte order.
    void Put(uint64_t sector, std::vector<uint8_t> bytes) {
        SwapBytePairs(bytes.data(), bytes.size());
        for (size_t at = 0; at < bytes.size(); at += sectorSize_) {
            std::vector<uint8_t> s(sectorSize_, 0);
            std::memcpy(s.data(), bytes.data() + at, std::min<size_t>(sectorSize_, bytes.size() - at));
            data_[sector + at / sectorSize_] = s;
        }
    }

    std::vector<uint64_t> reads;
    uint64_t bytesRead = 0;

private:
    uint64_t sectors_;
    uint64_t reported_;
    uint32_t sectorSize_;
    std::map<uint64_t, std::vector<uint8_t>> data_;
};

}  // namespace quillo::test
