// quillo export-tvf: a span of a recording copied into new TVF files, block
// for block, as the viewer's TVF export does.
#include <unistd.h>

#include <cstdio>
#include <string>

#include "cli/Command.h"
#include "cli/Interrupt.h"
#include "cli/SourceOpen.h"
#include "export/Manifest.h"
#include "export/OutputFile.h"
#include "export/TvfExporter.h"
#include "platform/OutputFile.h"

namespace quillo::cli {
namespace {

// Copies a byte span of a recording into new files and reports the result as one JSON line. Run
// checks the arguments and packs them into an Options; Export configures a TvfExporter from it,
// runs it, and turns its state into messages and an exit status. The setters come before RunNow,
// while Results, LastError, OutputError and Unreadable are read after it. Failures are split into
// those of the output and those of the source, because each is reported in its own form.
const char kUsage[] =
    "usage: quillo export-tvf SOURCE --from BYTE --to BYTE OUTBASE [--disk] [--keep-going]\n"
    "\n"
    "Copies the bytes FROM to TO of SOURCE (a TVF file, or with --disk a DVR disk or disk image,\n"
    "whose blocks are put back into stream byte order) into OUTBASE.TVF, whole 4096-byte blocks\n"
    "from the block that holds FROM to the one that holds TO. Spans above 1 GiB go into\n"
    "OUTBASE_1.TVF, OUTBASE_2.TVF ... of at most 1 GiB, the first taking the remainder.\n"
    "OUTBASE.manifest.json records the span and SHA-256 hashes. Each file is written under a\n"
    "temporary name and renamed when complete; a file or manifest of the name is refused before\n"
    "anything is copied unless --force (then replaced); a directory, a block device or SOURCE\n"
    "itself is refused. A manifest that cannot be written fails the export (status 1; the files\n"
    "stay under their names). An OUTBASE that is a pipe, a character device\n"
    "or - (standard output) takes the whole span as one stream, without a manifest. Prints one\n"
    "JSON line (on stderr when the span goes to standard output):\n"
    "  {\"files\":[{\"name\":...,\"bytes\":N,\"sha256\":...}]}\n"
    "SIGINT/SIGTERM or a failed write (a full disk): the file being written is removed; the\n"
    "files completed before it are whole and the manifest lists them (\"complete\": false).\n"
    "\n"
    "With --disk, FROM and TO are positions in recording order, as `quillo frames --disk` prints\n"
    "them and the viewer's marks take them: from the ring's oldest chunk round to its newest, so\n"
    "a span across the ring's end is copied in the order it was recorded. The manifest gives the\n"
    "disk bytes the span came from (disk_ranges) and the recording times of its first and last\n"
    "block. A disk that does not scan as a DVR disk is copied in its own order.\n"
    "\n"
    "A block of a disk that cannot be read is passed over: what can be read of it is copied\n"
    "sector by sector, the rest is zeros in the copy; the manifest lists every range passed\n"
    "over (\"unreadable\", bytes of the disk) and is not complete, the same list goes to stderr\n"
    "as one JSON line, and the status is 1. From a file a read error ends the copy after the\n"
    "last block that could be read (status 1), unless --keep-going passes over it the same way.\n"
    "\n"
    "  --from BYTE   the first byte of the span (required)\n"
    "  --to BYTE     the last byte of the span (required)\n"
    "  --disk        SOURCE is a DVR disk (block device or disk image)\n"
    "  --keep-going  a file's unreadable blocks are passed over as a disk's are\n";

// Run fills this after its checks, so Export can rely on outBase being non-empty and on from being
// below to.
struct Options {
    std::string source, outBase;
    uint64_t from = 0, to = 0;
    bool disk = false;
    bool keepGoing = false;
    bool force = false;
};

int Export(const Options& o) {
    if (!CheckInputFile(o.source, o.disk)) return kExitFailedInput;
    TvfExporter e;
    e.SetSource(o.source, o.disk);
    // On a disk, from and to count in recording order, so the exporter also needs to know where
    // the ring starts and how long it is. A plain file is copied without a ring.
    if (o.disk) {
        const RingView view = DiskRecordingView(o.source);
        e.SetRing(view.firstByte, view.ringBytes);
    }
    e.SetSpan(o.from, o.to);
    e.SetKeepGoing(o.keepGoing);
    e.SetOutput(o.outBase);
    e.SetReplace(o.force);
    // The exporter gets the flag's address, not its value, so a signal that arrives during RunNow
    // can still be seen.
    e.SetStop(&InterruptFlag());
    const bool toStdout = NamesStandardOutput(o.outBase);
    // Descriptor 2 is stderr. The progress text rewrites one line with a carriage return, which
    // would only clutter a log or a pipe.
    const bool progress = ::isatty(2) != 0;
    std::string told;
    TvfExporter::Callbacks c;
    // Each message overwrites the one before, so told ends up holding the last one. It is used
    // only when the exporter leaves LastError empty.
    c.message = [&told](const std::string& text) { told = text; };
    if (progress) {
        c.progress = [](int percent) { std::fprintf(stderr, "\rquillo export-tvf: %3d%%", percent); };
    }
    e.SetCallbacks(c);
    const bool ok = e.RunNow();
    // Ends the line that the progress text kept rewriting, so later messages start on a line of
    // their own.
    if (progress) std::fprintf(stderr, "\n");
    if (e.Interrupted()) return kExitFailedInput;
    // An output error is printed with the exporter's own text, since naming the source would point
    // at the wrong file. Other failures go through FailInput with the source's path.
    auto fail = [&](const std::string& reason) {
        if (e.OutputError()) {
            std::string text = e.LastError();
            const std::string exists = ": already exists";
            // The length test must come first: on a shorter text the subtraction would wrap and
            // compare would throw. For "a.TVF: already exists" (21 characters, suffix 16) the
            // comparison starts at 5, matches, and the hint about --force is added.
            if (text.size() >= exists.size() && text.compare(text.size() - exists.size(), exists.size(), exists) == 0) {
                text += " (--force replaces it)";
            }
            std::fprintf(stderr, "quillo: %s\n", text.c_str());
        } else {
            FailInput(o.source, reason);
        }
    };
    // With nothing completed there is no file list to print, only the reason. A run that failed
    // after completing some files goes on, so that those files are still reported below.
    if (e.Results().empty() && !ok) {
        // The exporter's own reason, in English (what it tells a dialog is in the dialog's words).
        fail(e.LastError().empty() ? told : e.LastError());
        return kExitFailedInput;
    }
    std::string json = "{\"files\":[";
    for (size_t i = 0; i < e.Results().size(); ++i) {
        const TvfFileResult& r = e.Results()[i];
        // The separator is made a std::string so that the + joins text; two plain literals cannot
        // be added. It is empty for the first file and a comma for later ones.
        json += std::string(i ? "," : "") + "{\"name\":" + JsonQuote(r.name) + ",\"bytes\":" + std::to_string(r.bytes) +
                ",\"sha256\":" + JsonQuote(r.sha256) + "}";
    }
    json += "]}";
    // When the span itself goes to standard output, the report must stay out of it or it would end
    // up inside the copied bytes.
    FILE* report = toStdout ? stderr : stdout;
    std::fprintf(report, "%s\n", json.c_str());
    // The line may still sit in the stdio buffer, so a failed write can first show up at this
    // flush.
    if (std::fflush(report) != 0) return kExitFailedInput;
    // Ranges that were passed over make the status a failure even if RunNow returned true.
    if (ReportUnreadable(o.source, e.Unreadable())) return kExitFailedInput;
    if (!ok) {
        fail(e.LastError());
        return kExitFailedInput;
    }
    return kExitOk;
}

void Declare(Args& args) { args.Value("from").Value("to").Flag("disk").Flag("keep-going"); }

int Run(const Args& args) {
    const Command& self = args.Self();
    if (args.Positional().size() != 2) return UsageError(self, "expected SOURCE and OUTBASE");
    if (!args.Has("from") || !args.Has("to")) return UsageError(self, "--from and --to are required");
    // Parsed as signed so that a negative position can be refused before the cast; -1 would
    // otherwise become the largest 64-bit offset.
    int64_t from = 0, to = 0;
    if (!args.GetInt("from", from, 0) || !args.GetInt("to", to, 0)) return kExitUsage;
    if (from < 0 || to < 0) return UsageError(self, "byte positions are 0 or more");
    Options o;
    o.source = args.Positional()[0];
    o.outBase = args.Positional()[1];
    if (o.outBase.empty()) return UsageError(self, "OUTBASE is empty");
    o.from = static_cast<uint64_t>(from);
    o.to = static_cast<uint64_t>(to);
    o.disk = args.Has("disk");
    // The shared --force (declared for every writing command) also replaces an earlier export.
    o.force = args.Has("force");
    o.keepGoing = args.Has("keep-going");
    // Equal positions are refused too: --from 4096 --to 4096 is a usage error, --from 4096 --to
    // 4097 is accepted.
    if (o.from >= o.to) return UsageError(self, "--to must be after --from");
    return Export(o);
}

}  // namespace

QUILLO_COMMAND("export-tvf", "copy a span of a recording into new TVF files", kUsage, Declare, Run);

}  // namespace quillo::cli
