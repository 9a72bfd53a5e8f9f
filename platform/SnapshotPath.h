#pragma once
// Where a snapshot of the video area goes and what it is called.
#include <ctime>
#include <string>

namespace quillo {

inline constexpr const char* kSnapshotDoneText = "  SNAPSHOT DONE\r\n";
inline constexpr const char* kSnapshotCaption = "SNAPSHOT";

// "YYYYMMDD-HHMMSS.bmp" from a broken-down local time (20100929-143005.bmp).
std::string SnapshotFileName(const std::tm& local);

// A capture path shorter than two characters means the current folder (the
// name alone); otherwise the name goes into the folder, with a "/" added
// only when the path does not already end with one.
std::string SnapshotPath(const std::string& capturePath, const std::string& name);

// Creates the last level of the capture folder; an existing folder or a
// failure is ignored (saving the picture then reports nothing either).
void CreateCaptureFolder(const std::string& capturePath);

// SnapshotPath for the current local time.
std::string SnapshotPathNow(const std::string& capturePath);

}  // namespace quillo
