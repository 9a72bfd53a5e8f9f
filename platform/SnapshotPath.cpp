/*
 * Builds timestamped snapshot names and joins them to a capture folder, which CreateCaptureFolder
 * makes separately.
 */
#include "platform/SnapshotPath.h"

#include <cstdio>
#include <sys/stat.h>

namespace quillo {

std::string SnapshotFileName(const std::tm& t) {
    char name[64];
    // tm_year counts from 1900 and tm_mon from 0, so 110 and 8 give 201009.
    std::snprintf(name, sizeof name, "%02d%02d%02d-%02d%02d%02d.bmp", t.tm_year + 1900, t.tm_mon + 1,
                  t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec);
    return name;
}

std::string SnapshotPath(const std::string& capturePath, const std::string& name) {
    // A lone "/" is also shorter than two characters, so it yields the bare name, not a file in
    // the root.
    if (capturePath.size() < 2) return name;
    if (capturePath.back() == '/') return capturePath + name;
    return capturePath + "/" + name;
}

void CreateCaptureFolder(const std::string& capturePath) {
    if (!capturePath.empty()) mkdir(capturePath.c_str(), 0755);
}

std::string SnapshotPathNow(const std::string& capturePath) {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return SnapshotPath(capturePath, SnapshotFileName(local));
}

}  // namespace quillo
