#pragma once
// Where a local recording of the live view goes and what it is called.
#include <ctime>
#include <string>

namespace quillo {

// "%Y%m%d-%H%M%S.TVF" of a broken-down local time (20100305-140307.TVF).
std::string LocalRecordingFileName(const std::tm& local);

// The name inside the recording folder, joined as snapshots are: a folder text
// shorter than two characters means the current folder.
std::string LocalRecordingPath(const std::string& folder, const std::tm& local);

// The n-th name to try for a recording at path (n from 1): path itself, then
// with "-2", "-3" ... before the extension (20100305-140307-2.TVF), so that a
// second recording started in the same second never lands on the first.
std::string NumberedRecordingPath(const std::string& path, int n);

// Creates the folder's last level (an existing folder or a failure is not an
// error here: the file's creation reports what is wrong), then gives the path
// for the current local time.
std::string PrepareLocalRecordingPath(const std::string& folder);

}  // namespace quillo
