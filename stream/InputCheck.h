#pragma once
// Why a path cannot be played, in the words both programs use: `quillo` prints them after the
// path, the viewer shows them in its window.
#include <cstdint>
#include <string>

namespace quillo {

// Empty when the path names something readable that may hold a recording: a non-empty regular
// file, or a block device when allowDevice. Otherwise "no such file", "permission denied",
// "too many levels of symbolic links",
// "is a directory", "not a regular file" or "empty file".
std::string InputProblem(const std::string& path, bool allowDevice);

// What is said of a source that opened but holds no recording.
inline constexpr const char* kTooShortForRecording = "not a recording (shorter than one 4096-byte block)";
inline constexpr const char* kNoFramesFound = "not a recording (no frames found)";

}  // namespace quillo
