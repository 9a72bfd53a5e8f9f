#pragma once
// Opening a recording for a command, with the messages and exit codes of the tool.
#include <string>

#include "stream/FrameSource.h"

namespace quillo::cli {

// Checks the input and opens it as a TVF file or a DVR disk (device or image).
// On failure prints "quillo: FILE: REASON" and returns false.
bool OpenRecording(FrameSource& source, const std::string& path, bool disk, int codecType);

}  // namespace quillo::cli
