/*
 * Turns a path into a scanned disk for a command: the input is checked, opened and scanned, then
 * one sector is read as proof that the disk answers at all. Each failing step prints its own
 * reason before false comes back, so a caller adds no message and only picks the exit status.
 */
#include "cli/DiskCommon.h"

#include <charconv>
#include <cstring>
#include <vector>

#include "cli/Command.h"

namespace quillo::cli {

bool ScanDiskForCommand(const std::string& path, DiskInfo& info, ScanResult& result) {
    if (!CheckInputFile(path, true)) return false;
    int error = 0;
    std::unique_ptr<DiskAccess> disk = OpenDisk(path, &error);
    if (!disk) {
        FailInput(path, std::string("cannot be opened: ") + std::strerror(error));
        return false;
    }
    // A damaged index is read past: the ring is found from the chunks' own blocks.
    result = ScanDiskInOrder(*disk, info);
    switch (result.status) {
        case ScanStatus::kOk:
            break;
        case ScanStatus::kCannotOpen:
            FailInput(path, "cannot be opened");
            return false;
        case ScanStatus::kNoGeometry:
            FailInput(path, "its size cannot be found");
            return false;
        case ScanStatus::kTooSmall:
            FailInput(path, "too small for a DVR disk: " + std::to_string(info.sectorCount) +
                                " sectors cannot hold the index table (at least " +
                                std::to_string(IndexTableSpan(info.sectorCount)) + " needed)");
            return false;
    }
    // A disk whose every read fails would otherwise scan as an empty one.
    std::vector<uint8_t> sector(info.sectorSize);
    // The second read is tried only when sector 0 fails, so one readable sector of the two is
    // enough to pass.
    if (!disk->Read(0, sector.data(), sector.size()) &&
        !disk->Read(IdentifierSector(info.sectorCount) * info.sectorSize, sector.data(), sector.size())) {
        FailInput(path, "cannot be read");
        return false;
    }
    return true;
}

bool ParseSeconds(const std::string& text, uint32_t& seconds) {
    const char* begin = text.data();
    const char* end = begin + text.size();
    // from_chars takes no sign or leading space for an unsigned type and reports 4294967296 as out
    // of range. "12x" stops before the x, so ptr != end gives false, yet seconds already holds 12.
    const auto [ptr, ec] = std::from_chars(begin, end, seconds, 10);
    return ec == std::errc() && ptr == end && begin != end;
}

}  // namespace quillo::cli
