/*
 * Builds recording paths from a local time, leaving the joining and folder creation to the
 * snapshot helpers, and derives numbered alternatives by text alone, without looking at the disk.
 */
#include "platform/RecordingPath.h"

#include "platform/SnapshotPath.h"

namespace quillo {

std::string LocalRecordingFileName(const std::tm& local) {
    char name[64];
    if (std::strftime(name, sizeof name, "%Y%m%d-%H%M%S", &local) == 0) return ".TVF";
    return std::string(name) + ".TVF";
}

std::string LocalRecordingPath(const std::string& folder, const std::tm& local) {
    return SnapshotPath(folder, LocalRecordingFileName(local));
}

std::string NumberedRecordingPath(const std::string& path, int n) {
    if (n <= 1) return path;
    const size_t slash = path.rfind('/');
    size_t dot = path.rfind('.');
    // A dot before the last slash belongs to a folder: "/a.b/clip" with n 2 becomes "/a.b/clip-2".
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) dot = path.size();
    return path.substr(0, dot) + "-" + std::to_string(n) + path.substr(dot);
}

std::string PrepareLocalRecordingPath(const std::string& folder) {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    CreateCaptureFolder(folder);
    return LocalRecordingPath(folder, local);
}

}  // namespace quillo
