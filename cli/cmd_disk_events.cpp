// quillo disk-events: the DVR's own event log on a disk or disk image.
#include <cstdio>
#include <string>
#include <vector>

#include "cli/Command.h"
#include "cli/Json.h"
#include "cli/DiskCommon.h"
#include "stream/DiskLayout.h"

namespace quillo::cli {
namespace {

// Prints a DVR disk's event log as JSON lines. Run checks the argument count; RunDiskEvents then
// scans the disk, because the layout found there is needed to read the log. The whole log is read
// into memory before the first event is printed, so a log that fails to read leaves no partial
// list behind.
const char kUsage[] =
    "usage: quillo disk-events DISK\n"
    "\n"
    "Lists the event log of a DVR disk (block device or image file), read-only, one JSON\n"
    "object per line:\n"
    "  {\"index\":I,\"type\":T,\"label\":TEXT,\"time\":T,\"valid\":true|false,\"local_time\":TEXT}\n"
    "label is what the viewer's event list shows; an event outside the recording is\n"
    "\"*ОШИБКА*\" and not valid. time is seconds since 1970, local_time in this machine's zone.\n"
    "A log that cannot be read lists nothing and the status is 1.\n";

struct DiskEventsOptions {
    std::string disk;
};

int RunDiskEvents(const DiskEventsOptions& o) {
    DiskInfo info;
    ScanResult scan;
    if (!ScanDiskForCommand(o.disk, info, scan)) return kExitFailedInput;
    std::vector<DiskEvent> events;
    // Needs the info filled by the scan above; the same sector count and sector size also give the
    // byte named in the error message.
    if (!ReadEventLog(o.disk, info, events)) {
        // No log read is no empty log.
        FailInput(o.disk, "the event log cannot be read (disk byte " +
                              std::to_string(EventLogSector(info.sectorCount) * info.sectorSize) + ")");
        return kExitFailedInput;
    }
    for (const DiskEvent& e : events) {
        PrintJsonLine({{"index", e.index},
                       {"type", e.type},
                       {"label", EventLabel(e)},
                       {"time", e.time},
                       {"valid", e.valid},
                       {"local_time", FormatLocalTime(e.time)}});
    }
    // Output lines may still sit in stdio's buffer, so a write error can first show up at this
    // flush; without the check a cut-off list would end with the success status.
    return std::fflush(stdout) == 0 ? kExitOk : kExitFailedInput;
}

int Run(const Args& args) {
    const Command& self = args.Self();
    if (args.Positional().size() != 1) return UsageError(self, "expected one DISK");
    return RunDiskEvents({args.Positional()[0]});
}

}  // namespace

QUILLO_COMMAND("disk-events", "list the event log of a DVR disk or disk image", kUsage, nullptr, Run);

}  // namespace quillo::cli
