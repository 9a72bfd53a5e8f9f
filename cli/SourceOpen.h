#pragma once
// Opening a recording for a command, with the messages and exit codes of the tool.
#include <string>

#include "stream/DiskLayout.h"
#include "stream/FrameSource.h"

namespace quillo::cli {

// Checks the input and opens it as a TVF file or a DVR disk (device or image).
// On failure prints "quillo: FILE: REASON" and returns false.
// A DVR disk is read in recording order, through the ring view the viewer plays it by
// (DiskRecordingView); one that does not scan as a DVR disk (a plain image of a stream in
// disk byte order) is read in its own order.
// A disk's unreadable blocks are passed over (FrameSource::SetPassOverUnreadable); a file's
// only with keepGoing, else a read error ends the read as before.
bool OpenRecording(FrameSource& source, const std::string& path, bool disk, int codecType, bool keepGoing = false);

// What a read passed over: when anything, one JSON line on stderr,
//   {"unreadable":[{"from":BYTE,"to":BYTE},...],"unreadable_bytes":N}
// (bytes of the disk or file), and "quillo: FILE: N bytes could not be read ..."; true
// then, and the command ends with status 1.
bool ReportUnreadable(const std::string& path, const std::vector<ByteRange>& unreadable);
// The help text's paragraph on it.
#define QUILLO_UNREADABLE_HELP                                                                        \
    "A block of a disk that cannot be read is passed over: what can be read of it is read\n"         \
    "sector by sector, the rest counts as zeros, and the read goes on. The ranges passed over\n"     \
    "are listed as one JSON line on stderr ({\"unreadable\":[{\"from\":BYTE,\"to\":BYTE},...],\n" \
    "\"unreadable_bytes\":N}, bytes of the disk) and the status is 1. From a file a read error\n"   \
    "ends the read (status 1) unless --keep-going is given, which passes over it the same way.\n"

// Where the recording lies on a DVR disk, for the readers of the command line: the
// ring view from the oldest chunk round to the newest. An unwrapped ring ends after its
// newest chunk (the ring's empty end is no recording): the end chunk, and those after it
// that the DVR wrote before its index caught up (their times do not go back). ringBytes
// is 0 when path does not scan as a DVR disk.
RingView DiskRecordingView(const std::string& path);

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
