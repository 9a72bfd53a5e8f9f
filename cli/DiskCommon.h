#pragma once
// Opening and scanning a DVR disk (block device or image) for the disk-* commands.
#include <string>

#include "stream/DiskLayout.h"

namespace quillo::cli {

// Checks and scans the disk. On failure (cannot be opened or read, no size, too
// small for the index table) prints "quillo: DISK: REASON" and returns false.
bool ScanDiskForCommand(const std::string& path, DiskInfo& info, ScanResult& result);

// Seconds since 1970 as an unsigned 32-bit count; false when text is not one.
bool ParseSeconds(const std::string& text, uint32_t& seconds);

}  // namespace quillo::cli
