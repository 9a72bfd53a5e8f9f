#include "platform/RawReader.h"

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
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
        ::close(fd);
        return false;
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

std::vector<PhysicalDrive> ListPhysicalDrives() {
    std::vector<std::string> names;
    if (DIR* dir = ::opendir("/sys/block")) {
        while (const dirent* entry = ::readdir(dir)) {
            const std::string name = entry->d_name;
            const bool whole = name.rfind("sd", 0) == 0 || name.rfind("vd", 0) == 0 ||
                               name.rfind("hd", 0) == 0 || name.rfind("xvd", 0) == 0 ||
                               (name.rfind("nvme", 0) == 0 && name.find('p') == std::string::npos) ||
                               (name.rfind("mmcblk", 0) == 0 && name.find('p') == std::string::npos &&
                                name.find("boot") == std::string::npos && name.find("rpmb") == std::string::npos);
            if (whole) names.push_back(name);
        }
        ::closedir(dir);
    }
    std::sort(names.begin(), names.end());
    std::vector<PhysicalDrive> drives;
    for (const std::string& name : names) {
        if (drives.size() == 10) break;
        std::ifstream removable("/sys/block/" + name + "/removable");
        int flag = 0;
        removable >> flag;
        drives.push_back({static_cast<int>(drives.size()), "/dev/" + name, flag == 1});
    }
    return drives;
}

}  // namespace quillo
