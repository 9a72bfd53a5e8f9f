// quillo export-avi: one video file per camera channel, as the viewer's AVI
// export writes them, with subtitles and a manifest beside them.
#include <unistd.h>

#include <csignal>

#include <chrono>
#include <new>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

#include "cli/Command.h"
#include "cli/ExportHandOff.h"
#include "cli/Interrupt.h"
#include "cli/SourceOpen.h"
#include "export/AviExporter.h"
#include "export/Manifest.h"
#include "export/OutputFile.h"
#include "platform/OutputFile.h"
#include "stream/StreamBlock.h"

namespace quillo::cli {
namespace {

// Exports camera channels of a recording to video files and reports them as JSON. Run checks all
// options before a file is opened, then Export drives AviExporter in a fixed order: settings,
// OpenInput, Prepare, Start, waiting for the end, Stop, and only then the results. The exporter
// works in the background while the main thread polls it and shows progress. A build without the
// export code keeps the same command and options but hands the call to another program.
const char kUsage[] =
    "usage: quillo export-avi INPUT OUTPUT [--channels LIST] [--no-audio] [--codec NAME]\n"
    "                         [--quality Q] [--no-stamp | --stamp-camera] [--start TIME --end TIME]\n"
    "                         [--frame-hashes] [--force] [--disk] [--keep-going]\n"
    "\n"
    "Exports the camera channels of the TVF file INPUT, one file per channel with pictures:\n"
    "OUTPUT with -CH<n> before its extension. OUTPUT's extension picks the container: .mp4 and\n"
    ".mkv keep each picture's recording time (H.264, or MPEG-4 Part 2 without it; sound AAC in\n"
    "MP4, PCM in MKV); anything else is an AVI at one picture rate. Each file gets an SRT file of\n"
    "the recording times beside it (its whole name with .srt), and OUTPUT.manifest.json (OUTPUT's whole name) lists what\n"
    "was read and written with SHA-256 hashes, the pictures drawn before each channel's first\n"
    "key picture and those scaled from another size, and every step of the recorder's clock\n"
    "(MP4 and MKV times go on at the measured spacing there, with a chapter for each stretch;\n"
    "the SRT keeps the recording times). Every picture of a channel is exported. Each file is\n"
    "written under a temporary name and renamed when complete; a file or manifest of the name\n"
    "is refused unless --force (then replaced; a link keeps pointing at it); a directory,\n"
    "a block device or INPUT itself is refused. An OUTPUT that is a pipe, a character device\n"
    "or - (standard output) takes one channel's file as it is made, in the container's\n"
    "streaming form (an AVI without index, an MKV without cues, a fragmented MP4), without\n"
    "subtitles or manifest; choose the channel with --channels. SIGINT/SIGTERM: the files in\n"
    "progress are removed (files already being completed are completed), status 130/143.\n"
    QUILLO_UNREADABLE_HELP
    "The files then hold every picture around what was passed over, and the manifest lists the\n"
    "ranges (\"complete\": false; the source's hash is of the bytes as read, zeros for the\n"
    "unreadable ones). A read error that ends the export leaves files that hold what came\n"
    "before it, and the manifest says so (\"complete\": false, the bytes its hash covers), status 1.\n"
    "A reader of a pipe that goes away is a write error (status 1).\n"
    "Prints one JSON line (on stderr when the file goes to standard output):\n"
    "  {\"files\":[{\"name\":...,\"channel\":n,\"frames\":N,\"before_first_key\":N,\"scaled\":N,\n"
    "   \"time_steps\":N,\"rate\":r,\"scale\":s,\"audio\":bool,\"sha256\":...}],\"manifest\":NAME|null}\n"
    "\n"
    "  --channels L  channels to export, 1-16, comma separated (default: every channel with\n"
    "                pictures)\n"
    "  --no-audio    no sound streams\n"
    "  --codec NAME  rawvideo (default for AVI: 24-bit RGB as decoded; AVI only), mjpeg, mpeg4,\n"
    "                ffv1, libx264 ... (any FFmpeg video encoder the container takes; MP4 and\n"
    "                MKV default to H.264). A name this build lacks or the container cannot\n"
    "                hold is refused (status 2), never replaced by another.\n"
    "  --quality Q   0 (smallest) to 100 (best); default: the encoder's own\n"
    "  --no-stamp    no recording time drawn into the pictures\n"
    "  --stamp-camera  the stamp names the camera too (\"CH3 2010/09/29 17:00:00\")\n"
    "  --frame-hashes  the manifest lists the SHA-256 of every picture as it went to the\n"
    "                encoder (24-bit BGR rows, bottom row first, as an uncompressed AVI holds it)\n"

    "  --start TIME, --end TIME  only what was recorded from TIME to TIME\n"
    "                (\"YYYY-MM-DD HH:MM:SS\", the recorder's clock), both or neither\n"
    "  --disk        INPUT is a DVR disk (block device or disk image), read in recording order\n"
    "                from the ring's oldest chunk round to its newest: with --start and --end a\n"
    "                camera's span is taken straight off the disk, its pictures in time order\n"
    "                across the ring's end\n"
    "  --keep-going  a file's unreadable blocks are passed over as a disk's are\n";

#ifdef QUILLO_EXPORT_PROGRAM
struct Options {
    std::string input, output;
    // Bit n selects channel n + 1, so 0xFFFF selects channels 1 to 16.
    unsigned channelMask = 0xFFFF;  // every channel with pictures
    bool audio = true;
    bool stamp = true;
    bool stampCamera = false;
    bool frameHashes = false;
    bool force = false;
    CompressOptions compress;
    bool span = false;
    // Block times that count only while span is true.
    uint32_t from = 0, to = 0;
    bool disk = false;
    bool keepGoing = false;
};

// Turns a list such as "1,3" into a mask with bit n - 1 set for channel n, here 1 | 4 = 5. A
// number given twice sets the same bit again and is accepted. On false the mask may be partly
// filled and must not be used.
bool ParseChannels(const std::string& text, unsigned& mask) {
    mask = 0;
    size_t at = 0;
    // The end of the text is included on purpose: after "1," at equals the size, the item is empty
    // and the list is refused. An empty text fails in the same way.
    while (at <= text.size()) {
        const size_t comma = text.find(',', at);
        const std::string item = text.substr(at, comma == std::string::npos ? std::string::npos : comma - at);
        // At most two characters, digits only: this keeps std::stoi from throwing, and refuses
        // signs and spaces.
        if (item.empty() || item.size() > 2 || item.find_first_not_of("0123456789") != std::string::npos) return false;
        const int n = std::stoi(item);
        // Numbers with a leading zero are refused, so "3" is accepted and "03" is not.
        if (n < 1 || n > AviExporter::kMaxChannels || (item.size() == 2 && item[0] == '0')) return false;
        mask |= 1u << (n - 1);
        if (comma == std::string::npos) break;
        at = comma + 1;
    }
    return mask != 0;
}

// "YYYY-MM-DD HH:MM:SS" (or with '/' between the date's fields) as a block time.
bool ParseTime(const std::string& text, uint32_t& blockTime) {
    unsigned y, mo, d, h, mi, s;
    char sep1, sep2;
    char tail;
    // Eight fields have to match, and not nine: tail picks up whatever follows the seconds.
    // "2010/09/29 17:00:00" gives 8, while the same text with "x" after it gives 9 and is refused.
    if (std::sscanf(text.c_str(), "%4u%c%2u%c%2u %2u:%2u:%2u%c", &y, &sep1, &mo, &sep2, &d, &h, &mi, &s, &tail) != 8) {
        return false;
    }
    if (sep1 != sep2 || (sep1 != '-' && sep1 != '/')) return false;
    SystemTime t;
    t.year = static_cast<uint16_t>(y);
    t.month = static_cast<uint16_t>(mo);
    t.day = static_cast<uint16_t>(d);
    t.hour = static_cast<uint16_t>(h);
    t.minute = static_cast<uint16_t>(mi);
    t.second = static_cast<uint16_t>(s);
    // Checked before the conversion, since the fields may still hold something like month 13.
    // Block times count from 1970, so earlier years have no value.
    if (!IsValidTime(t) || y < 1970) return false;
    blockTime = SystemTimeToBlockTime(t);
    return true;
}

int Export(const Options& o) {
    // Opens the recording once just to have a bad input refused with the messages the other
    // commands use. It is closed again because the exporter opens the input itself.
    FrameSource probe;
    if (!OpenRecording(probe, o.input, o.disk, kCodecZKB, o.keepGoing)) return kExitFailedInput;
    probe.Close();
    // Nothing the export writes may land on the recording it reads (the
    // writers refuse it too; this says so before the scan).
    std::vector<std::string> names = {o.output, AviExporter::ManifestNameFor(o.output)};
    // n counts from 0 here and in the exporter; channel numbers shown to the user are n + 1.
    for (int n = 0; n < AviExporter::kMaxChannels; ++n) {
        if (o.channelMask & (1u << n)) names.push_back(AviExporter::OutputName(o.output, n));
    }
    for (const std::string& name : names) {
        // The files are compared, not just the spelling of the names, and this is done for OUTPUT,
        // its manifest and each selected channel's file before the exporter is set up.
        if (IsSameFile(name, o.input)) {
            FailInput(name, "is the input recording; an export never writes over its input");
            return kExitFailedInput;
        }
    }

    AviExporter e;
    e.Configure(kCodecZKB, kAudioUpcm8, 4, 16000, 2);
    e.SetChannelMask(o.channelMask);
    e.SetWithAudio(o.audio);
    e.SetStamp(o.stamp);
    e.SetStampCamera(o.stampCamera);
    e.SetFrameHashes(o.frameHashes);
    e.SetReplace(o.force);
    e.SetCompressOptions(o.compress);
    // Without a span the exporter is left without a time limit; from and to are both 0 then and
    // must not be passed on.
    if (o.span) e.SetTimeSpan(o.from, o.to);
    // The exporter gets the address of the interrupt flag, so a signal can stop it during Prepare
    // as well as during the export.
    e.SetStop(&InterruptFlag());
    e.SetKeepGoing(o.keepGoing);
    // Only a disk has a ring to describe; a plain file passes an empty view.
    const RingView view = o.disk ? DiskRecordingView(o.input) : RingView{};
    if (!e.OpenInput(o.input, o.disk, view.firstByte, view.ringBytes)) {
        FailInput(o.input, "cannot be opened");
        return kExitFailedInput;
    }
    if (!e.Prepare(o.output)) {
        // An interrupt also makes Prepare fail, and it is not to be told as an error of the output
        // file.
        if (e.Interrupted()) return kExitFailedInput;
        // The exporter's reason names the file it is about.
        std::string reason = e.LastError().empty() ? o.output + ": cannot be created" : e.LastError();
        const std::string exists = ": already exists";
        // Adds the hint about --force when the reason ends in ": already exists". The size is
        // compared first, as the unsigned subtraction would wrap on a shorter text. "out.avi:
        // already exists" has 23 characters and the ending 16, so the comparison starts at 7.
        if (reason.size() >= exists.size() && reason.compare(reason.size() - exists.size(), exists.size(), exists) == 0) {
            reason += " (--force replaces it)";
        }
        std::fprintf(stderr, "quillo: %s\n", reason.c_str());
        return kExitFailedInput;
    }
    bool any = false;
    // The frame counts are asked after Prepare and before Start, so a selection without pictures
    // is refused before the export runs. One selected channel with pictures is enough.
    for (int n = 0; n < AviExporter::kMaxChannels; ++n) any = any || ((o.channelMask & (1u << n)) && e.FrameCount(n) > 0);
    if (!any) {
        FailInput(o.input, o.span ? "no pictures of the selected channels in that time span"
                                  : "no pictures of the selected channels");
        return kExitFailedInput;
    }
    if (!e.Start()) {
        FailInput(o.output, "cannot start the export");
        return kExitFailedInput;
    }
    const bool progress = ::isatty(2) != 0;
    int shown = -1;
    for (int tick = 0; !e.IsDone(); ++tick) {
        // The end is seen within a few milliseconds; the progress is told five times a second.
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        // 40 ticks of 5 ms make about 200 ms between two looks at the progress.
        if (tick % 40 != 39) continue;
        const uint64_t size = e.GetSize();
        // A size of 0 shows as 0% instead of dividing by it.
        const int percent = size ? static_cast<int>(e.GetPosition() * 100 / size) : 0;
        if (progress && percent != shown) {
            std::fprintf(stderr, "\rquillo export-avi: %3d%%", percent);
            shown = percent;
        }
    }
    // Called after the export is done and before its results, errors and file list are read below.
    e.Stop();
    // Told as everywhere else: status 1, "out of memory", no file left.
    if (e.OutOfMemory()) throw std::bad_alloc();
    // No JSON is printed after an interrupt. The line break only ends the progress line, which was
    // written without one.
    if (e.Interrupted()) {
        if (progress) std::fprintf(stderr, "\n");
        return kExitFailedInput;
    }
    if (progress) std::fprintf(stderr, "\rquillo export-avi: 100%%\n");

    bool ok = true;
    std::string json = "{\"files\":[";
    bool first = true;
    for (const ExportedFile& f : e.Files()) {
        // Two separate tests: a file that is complete but carries an error is told as a failure
        // and still listed in the JSON, while one that is not complete is told and left out.
        if (!f.complete || !f.error.empty()) {
            FailInput(f.name, f.error.empty() ? "could not be completed" : f.error);
            ok = false;
        }
        if (!f.complete) continue;
        // Holds only fixed text and numbers, whose length is bounded. The name and the hash are
        // added through std::string and JsonQuote, because a name can be of any length and may
        // need escaping.
        char line[384];
        std::snprintf(line, sizeof line,
                      "\"channel\":%d,\"frames\":%lld,\"before_first_key\":%lld,\"scaled\":%lld,\"time_steps\":%zu,"
                      "\"rate\":%u,\"scale\":%u,\"audio\":%s,",
                      f.channel + 1, static_cast<long long>(f.pictures), static_cast<long long>(f.beforeFirstKey),
                      static_cast<long long>(f.scaled), f.steps.size(), f.rate, f.scale, f.audio ? "true" : "false");
        // The formatted part ends in a comma, so the hash can follow it directly. first stays true
        // until a file has really been listed, which keeps a skipped file from leaving a stray
        // comma.
        json += std::string(first ? "" : ",") + "{\"name\":" + JsonQuote(f.name) + "," + line +
                "\"sha256\":" + JsonQuote(f.sha256) + "}";
        first = false;
    }
    // Files completed before or despite a read error are named in the message, separated by
    // commas, so the user knows which of them hold only what came before it. With none completed,
    // the message gives just the position.
    if (e.ReadFailed()) {
        std::string partial;
        for (const ExportedFile& f : e.Files()) {
            if (f.complete) partial += (partial.empty() ? "" : ", ") + f.name;
        }
        FailInput(o.input, "read error in the block at byte " + std::to_string(e.ReadErrorAt()) +
                               (partial.empty() ? std::string() : "; " + partial + " hold what came before it"));
        ok = false;
    }
    // A streamed output has no manifest, so a missing one counts as a failure only for ordinary
    // files.
    if (!e.Streamed() && !e.ManifestWritten()) {
        FailInput(e.ManifestName(), "the manifest could not be written" +
                                        (e.ManifestError().empty() ? std::string() : ": " + e.ManifestError()));
        ok = false;
    }
    json += "],\"manifest\":" + (e.Streamed() ? std::string("null") : JsonQuote(e.ManifestName())) + "}";
    // When the video itself goes to standard output, the report has to go elsewhere or it would
    // end up inside the video data.
    FILE* report = NamesStandardOutput(o.output) ? stderr : stdout;
    std::fprintf(report, "%s\n", json.c_str());
    if (std::fflush(report) != 0) return kExitFailedInput;
    // Runs after the JSON is out and changes only the status: the files stay, and the ranges
    // passed over are listed.
    if (ReportUnreadable(o.input, e.Unreadable())) ok = false;
    return ok ? kExitOk : kExitFailedInput;
}

#endif  // QUILLO_EXPORT_PROGRAM

// Kept outside the conditional part, because both builds register the command with these options.
// --force is not declared here, as it is shared by the writing commands.
void Declare(Args& args) {
    for (const char* v : {"channels", "codec", "quality", "start", "end"}) args.Value(v);
    args.Flag("disk").Flag("keep-going");
    args.Flag("no-audio").Flag("no-stamp").Flag("stamp-camera").Flag("frame-hashes");
}

#ifdef QUILLO_EXPORT_PROGRAM
int Run(const Args& args) {
    const Command& self = args.Self();
    if (args.Positional().size() != 2) return UsageError(self, "expected INPUT and OUTPUT");
    Options o;
    o.input = args.Positional()[0];
    o.output = args.Positional()[1];
    if (o.output.empty()) return UsageError(self, "OUTPUT is empty");
    // Without --channels the mask keeps its default of all 16 channels.
    if (args.Has("channels") && !ParseChannels(args.Get("channels"), o.channelMask)) {
        return UsageError(self, "--channels takes channel numbers 1-16, comma separated");
    }
    o.audio = !args.Has("no-audio");
    o.stamp = !args.Has("no-stamp");
    o.stampCamera = args.Has("stamp-camera");
    if (!o.stamp && o.stampCamera) return UsageError(self, "--no-stamp and --stamp-camera exclude each other");
    o.frameHashes = args.Has("frame-hashes");
    // The shared --force (declared for every writing command) also replaces an earlier export.
    o.force = args.Has("force");
    o.disk = args.Has("disk");
    o.keepGoing = args.Has("keep-going");
    // AVI files are uncompressed unless told; MP4 and MKV take their default.
    const Container container = ContainerForName(o.output);
    // An explicit --codec wins over the container's default. The choice is checked against the
    // container right after this, before any file is opened.
    o.compress.handler = args.Get("codec", container == Container::kAvi ? "rawvideo" : "");
    const std::string refusal = EncoderRefusal(o.compress.handler, container);
    if (!refusal.empty()) return UsageError(self, refusal);
    int64_t quality = -1;
    if (!args.GetInt("quality", quality, -1)) return kExitUsage;
    // -1 means that no quality was given and has to pass, so the range is checked only when the
    // option is present; a typed -1 is refused.
    if (args.Has("quality") && (quality < 0 || quality > 100)) return UsageError(self, "--quality must be 0-100");
    o.compress.quality = static_cast<int>(quality);
    // Half a span is refused here, so the code below can take the presence of --start as proof
    // that --end is there too.
    if (args.Has("start") != args.Has("end")) return UsageError(self, "--start and --end go together");
    if (args.Has("start")) {
        if (!ParseTime(args.Get("start"), o.from) || !ParseTime(args.Get("end"), o.to)) {
            return UsageError(self, "times are written YYYY-MM-DD HH:MM:SS");
        }
        // Equal times are allowed; only an end before the start is refused.
        if (o.to < o.from) return UsageError(self, "--end is before --start");
        o.span = true;
    }
    // A reader that goes away from a pipe makes the next write fail, which is
    // told like any failed write, instead of ending the program unannounced.
    std::signal(SIGPIPE, SIG_IGN);
    return Export(o);
}
#else
// The export itself runs in the build of the tool that has FFmpeg.
int Run(const Args& args) { return HandOffToExportProgram(args.Self().name); }
#endif

}  // namespace

QUILLO_COMMAND("export-avi", "export camera channels to AVI, MP4 or MKV files", kUsage, Declare, Run);

}  // namespace quillo::cli
