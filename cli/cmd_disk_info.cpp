// quillo disk-info: the layout of a DVR disk or disk image, as the viewer's scan finds it.
#include <cstdio>
#include <string>

#include "cli/Command.h"
#include "cli/Json.h"
#include "cli/DiskCommon.h"
#include "stream/DiskLayout.h"

namespace quillo::cli {
namespace {

// Scans a DVR disk and prints the layout it found as one JSON line. Run checks the argument, and
// RunDiskInfo fills DiskInfo and ScanResult through the scan shared with the other disk commands.
// The result is printed even when parts of it are doubtful; the warnings are then looked through
// to choose between success and failure.
const char kUsage[] =
    "usage: quillo disk-info DISK\n"
    "\n"
    "Scans a DVR disk (a block device such as /dev/sdb, or an image file of the whole disk),\n"
    "read-only, and prints one JSON line:\n"
    "  {\"sectors\":N,\"sector_size\":S,\"ring_size\":R,\"wrapped\":0|1,\"begin_chunk\":B,\"end_chunk\":E,\n"
    "   \"disk_id\":HEX8,\"begin_time\":T,\"end_time\":T,\"warnings\":[TEXT,...],\"index\":\"used\"|\"rebuilt\"}\n"
    "Chunks are 128 sectors; times are the block times of the chunks' first blocks (seconds\n"
    "since 1970). index says which way the ring was found: \"used\", from the index table, or\n"
    "\"rebuilt\" when the table is empty, zeroed or contradicts the data (begin or end chunk\n"
    "outside the ring, times that do not match the chunks'): then every chunk's first block is\n"
    "read and the chunks' times give the recording order (a warning says so), as every disk\n"
    "command and the viewer read it. A damaged index with no chunk to go by prints what was\n"
    "found, with a warning; so does a part\n"
    "that cannot be read (an index slot, the identifier, the begin or end chunk), whose value is\n"
    "then none read, and the status is 1.\n";

struct DiskInfoOptions {
    std::string disk;
};

int RunDiskInfo(const DiskInfoOptions& o) {
    DiskInfo info;
    ScanResult scan;
    if (!ScanDiskForCommand(o.disk, info, scan)) return kExitFailedInput;
    // Eight hex digits and the terminating zero. Each byte keeps its leading zero: 00 1a 2b 3c
    // gives 001a2b3c.
    char id[9];
    std::snprintf(id, sizeof id, "%02x%02x%02x%02x", info.diskId[0], info.diskId[1], info.diskId[2], info.diskId[3]);
    Json warnings = Json::array();
    for (const std::string& w : scan.warnings) warnings.push_back(w);
    PrintJsonLine({{"sectors", info.sectorCount},
                   {"sector_size", info.sectorSize},
                   {"ring_size", info.ringSize},
                   {"wrapped", info.wrapped ? 1 : 0},
                   {"begin_chunk", info.beginChunk},
                   {"end_chunk", info.endChunk},
                   {"disk_id", id},
                   {"begin_time", info.beginTime},
                   {"end_time", info.endTime},
                   {"warnings", warnings},
                   {"index", info.indexUsed ? "used" : "rebuilt"}});
    // Flushed before any message goes to stderr, so the JSON line comes first; a failed write ends
    // the command here.
    if (std::fflush(stdout) != 0) return kExitFailedInput;
    // The exit status hangs on the wording of the warnings: one that contains "cannot be read"
    // makes it a failure, while a warning without that phrase leaves it a success. Rewording a
    // warning in the scan can therefore change this command's status. The first match returns, so
    // the message appears once however many warnings match.
    for (const std::string& w : scan.warnings) {
        if (w.find("cannot be read") != std::string::npos) {
            FailInput(o.disk, "parts of the disk's bookkeeping cannot be read (see the warnings)");
            return kExitFailedInput;
        }
    }
    return kExitOk;
}

int Run(const Args& args) {
    const Command& self = args.Self();
    if (args.Positional().size() != 1) return UsageError(self, "expected one DISK");
    return RunDiskInfo({args.Positional()[0]});
}

}  // namespace

QUILLO_COMMAND("disk-info", "scan a DVR disk or disk image: ring, begin and end, identifier", kUsage, nullptr, Run);

}  // namespace quillo::cli
