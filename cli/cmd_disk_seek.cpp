// quillo disk-seek: the chunk of a DVR disk's ring that the viewer's time search goes to.
#include <cstdio>
#include <string>

#include "cli/Command.h"
#include "cli/Json.h"
#include "cli/DiskCommon.h"
#include "stream/DiskLayout.h"

namespace quillo::cli {
namespace {

// Finds the chunk where a time search lands on a DVR disk. Run turns TIME into a number, and
// RunDiskSeek scans the disk for its ring and passes both to the search. The JSON line gives the
// chunk, its byte position and the chunks tried on the way.
const char kUsage[] =
    "usage: quillo disk-seek DISK TIME\n"
    "\n"
    "Searches the ring of a DVR disk (block device or image file), read-only, for TIME\n"
    "(seconds since 1970) as the viewer's time search does, and prints one JSON line:\n"
    "  {\"chunk\":C,\"position\":BYTE,\"probes\":[C,...]}\n"
    "position is the disk byte where chunk C starts (C * 128 sectors: C * 65536 on a disk of\n"
    "512-byte sectors); probes are the chunks whose times the search read, in order.\n";

struct DiskSeekOptions {
    std::string disk;
    uint32_t time = 0;
};

int RunDiskSeek(const DiskSeekOptions& o) {
    DiskInfo info;
    ScanResult scan;
    if (!ScanDiskForCommand(o.disk, info, scan)) return kExitFailedInput;
    const TimeSearchResult r = GoToTime(o.disk, info, o.time);
    Json probes = Json::array();
    for (const uint32_t p : r.probes) probes.push_back(p);
    // The chunk number is turned into a byte position with the layout from the scan. Chunk 3 on a
    // disk of 512-byte sectors is at 3 * 65536 = 196608.
    PrintJsonLine({{"chunk", r.chunk}, {"position", ChunkDiskOffset(info, r.chunk)}, {"probes", probes}});
    return std::fflush(stdout) == 0 ? kExitOk : kExitFailedInput;
}

int Run(const Args& args) {
    const Command& self = args.Self();
    if (args.Positional().size() != 2) return UsageError(self, "expected DISK and TIME");
    DiskSeekOptions o;
    o.disk = args.Positional()[0];
    // Refused as a usage error before the disk is touched; o.time is used only after a successful
    // parse.
    if (!ParseSeconds(args.Positional()[1], o.time)) {
        return UsageError(self, "TIME must be seconds since 1970, 0-4294967295");
    }
    return RunDiskSeek(o);
}

}  // namespace

QUILLO_COMMAND("disk-seek", "find the ring chunk of a time on a DVR disk or disk image", kUsage, nullptr, Run);

}  // namespace quillo::cli
