#pragma once
// Opening a recording for a command, with the messages and exit codes of the tool.
#include <string>

#include "stream/FrameSource.h"

namespace quillo::cli {

// Checks the input and opens it as a TVF file or a DVR disk (device or image).
// On failure prints "quillo: FILE: REASON" and returns false.
bool OpenRecording(FrameSource& source, const std::string& path, bool disk, int codecType);

// After a read that delivered nothing: true when the scan stopped short of the
// stream's end (forward: the first block that is not whole; backward: position 0),
// that is, a block could not be read.
bool StoppedByReadError(const FrameSource& source, bool backward);
// A read that delivered nothing because SIGINT or SIGTERM stopped the scan is
// not a read error.
// "quillo: FILE: read error in the block at byte N", and when the command wrote
// a file up to there, "; OUT is partial (what came before it)".
void FailReadError(const FrameSource& source, const std::string& path, const std::string& partialOutput = "");

}  // namespace quillo::cli
