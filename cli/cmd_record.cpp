// quillo record: a DVR's live stream saved as a TVF file, without a display.
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <new>
#include <vector>
#include <memory>
#include <string>

#include "cli/Command.h"
#include "cli/Interrupt.h"
#include "cli/Json.h"
#include "net/NetworkSession.h"
#include "platform/Clock.h"
#include "platform/Events.h"
#include "platform/OutputFile.h"
#include "present/Presenter.h"
#include "export/StreamRecorder.h"

namespace quillo::cli {
namespace {

// As the viewer's "Recording Minimum Free MiB".
constexpr uint64_t kDefaultMinimumFreeMiB = 1024;

// The defaults and ranges quoted here are typed out, not derived: port 8841 repeats RecordOptions,
// time-out 7 and its limit 4294967 repeat Run, and 1024 repeats kDefaultMinimumFreeMiB. Whoever
// changes one of those must change this text too.
const char kUsage[] =
    "usage: quillo record (--host H [--port P] | --lookup HOST:PORT --dvr-id ID)\n"
    "                     (--password-env VAR | --password-file F) --out FILE.TVF\n"
    "                     [--duration S] [--timeout S] [--min-free MIB]\n"
    "\n"
    "Connects to a DVR (directly, or through its lookup service), logs in and records its live\n"
    "stream into FILE.TVF, which plays back like the DVR's own recordings: every picture that\n"
    "decodes and every sound frame, from the first key picture on. FILE.TVF is made once the\n"
    "DVR has accepted the login (a failed login leaves no file) under its own name, and never\n"
    "over an existing file; it holds only whole 4096-byte blocks, each written as it completes\n"
    "and synced to the disk every few seconds, so it can be followed while it grows and a\n"
    "crash loses at most the block in progress. A pipe, a device or - (standard output) is\n"
    "written straight into.\n"
    "Prints every connection state the session passes through as {\"state\":N} (0 idle,\n"
    "1 connecting, 2 logging in, 3 receiving, 4-6 lookup) and at the end one line (on stderr\n"
    "when the recording goes to standard output) with what the file holds:\n"
    "  {\"bytes\":N,\"pictures\":P,\"sound_frames\":A,\"error\":TEXT|null}\n"
    "A connection the DVR closes (a reboot) is connected again. Ends after S seconds of\n"
    "recording (--duration, counted from the first login) or on SIGINT/SIGTERM (logging out),\n"
    "exit 0 with the file complete (a second signal ends at once; the file keeps its whole\n"
    "blocks). Exit 1 when the login is refused, when the DVR does not answer within the\n"
    "time-out, when the DVR disconnects, when the lookup service's name does not resolve or\n"
    "when the file cannot be written; error then says why (what was recorded before a failed\n"
    "write stays in the file). A DVR cannot fill the disk: below --min-free MiB free on the\n"
    "file's disk the recording is refused, or stopped with its whole blocks kept, exit 1 and\n"
    "error \"...: recording stopped, less than ... free on the disk\".\n"
    "\n"
    "  --host H            the DVR's address or name\n"
    "  --port P            the DVR's port (default 8841)\n"
    "  --lookup HOST:PORT  the lookup service (an address or a name)\n"
    "  --dvr-id ID         the DVR's name at the lookup service\n"
    "  --password-env VAR  the password is the value of environment variable VAR\n"
    "  --password-file F   the password is the first line of file F\n"
    "  --out FILE.TVF      the recording (an existing file, a directory or a block device\n"
    "                      is refused)\n"
    "  --duration S        seconds to record (default: until stopped)\n"
    "  --timeout S         the session's time-out in seconds, 1-4294967 (default 7)\n"
    "  --min-free MIB      free space in MiB to leave on the file's disk (default 1024; 0: only\n"
    "                      a full disk stops the recording); a pipe or a device is not checked\n"
    "The password is never taken from the command line.\n";

// Run fills this in and Record consumes it: Record takes it by non-const reference because it
// wipes the password once the session has been configured. useLookup decides which group counts,
// lookupAddress, lookupPort and dvrId when it is set, host and port otherwise.
struct RecordOptions {
    std::string host;
    uint16_t port = 8841;
    bool useLookup = false;
    std::string lookupAddress;
    uint16_t lookupPort = 0;
    std::string dvrId;
    std::string password;
    std::string out;
    std::string passwordFile;  // an input: never the recording's name
    int64_t durationSeconds = 0;  // 0: until stopped
    // Run replaces this before it calls Record, with 7 seconds when --timeout is not given, so the
    // session's own default holds only for options built some other way.
    uint32_t timeoutMs = NetworkSession::kDefaultTimeoutMs;
    // Shifting by 20 turns MiB into bytes: 1024 MiB becomes 1073741824.
    uint64_t minimumFreeBytes = kDefaultMinimumFreeMiB << 20;
};

// The engine's sink for nothing: live pictures are decoded only to learn which
// ones a viewer would show (and so record).
class NullSink final : public PictureSink {
public:
    bool Show(const PresentedPicture&) override { return true; }
};

// The zeros have to be written before clear(): afterwards the string's length is 0 and the fill
// would touch nothing.
void Wipe(std::string& s) {
    std::fill(s.begin(), s.end(), '\0');
    s.clear();
}

// Only the first line counts, and whatever follows it is ignored. An empty file still returns
// true, with an empty password; only a file that cannot be opened is an error.
bool ReadPasswordFile(const std::string& path, std::string& password, std::string& error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = path + ": " + std::strerror(errno);
        return false;
    }
    std::getline(in, password);
    // The file is opened in binary mode, so a line ended by CR LF arrives as "secret\r"; without
    // this the CR would be sent as part of the password. One CR at most is removed.
    if (!password.empty() && password.back() == '\r') password.pop_back();
    return true;
}

// Takes a decimal port from 1 to 65535 and leaves port untouched on failure, so a default set
// beforehand survives. "8841" passes; "8841x" fails because parsing stops at the x, and "70000"
// fails on the range.
bool ParsePort(const std::string& text, uint16_t& port) {
    char* end = nullptr;
    // strtol sets errno on overflow but does not clear it on success, so a value left by an
    // earlier call would make a good port look bad.
    errno = 0;
    const long v = std::strtol(text.c_str(), &end, 10);
    if (text.empty() || *end != '\0' || errno != 0 || v < 1 || v > 65535) return false;
    port = uint16_t(v);
    return true;
}

// Standard output, unless the recording itself goes there.
FILE* g_report = stdout;

// The lines are formatted here rather than built as JSON values: destroying a
// JSON object allocates, in its destructor, where running out of memory cannot
// be reported but only abort the program.
void PrintState(int state) {
    std::fprintf(g_report, "{\"state\":%d}\n", state);
    // Into a pipe or a file, stdio would hold the line back until its buffer fills; the flush lets
    // a script follow the states as they happen.
    std::fflush(g_report);
}

// An empty error prints as a bare null, any other text as a JSON string, quotes and escapes
// included, from JsonText. Each return from Record is preceded by one call of this, so a reader
// can count on a closing line there.
void PrintEnd(uint64_t bytes, uint64_t pictures, uint64_t sound, const std::string& error) {
    std::fprintf(g_report, "{\"bytes\":%llu,\"pictures\":%llu,\"sound_frames\":%llu,\"error\":%s}\n",
                 static_cast<unsigned long long>(bytes), static_cast<unsigned long long>(pictures),
                 static_cast<unsigned long long>(sound), error.empty() ? "null" : JsonText(Json(error)).c_str());
    std::fflush(g_report);
}

// What stands at the output's name now: a regular file is never written
// over, and a name that cannot be made is told before the DVR is asked.
bool CheckOutput(const std::string& out, const std::vector<std::string>& inputs, std::string& error) {
    if (NamesStandardOutput(out)) return true;
    struct stat st {};
    if (::stat(out.c_str(), &st) == 0) {
        // Device and inode are compared rather than the names, so a link or another spelling of
        // the path ("./pw" and "pw") is still recognised. This comes before the type checks so
        // that the user hears the more telling reason. An input that cannot be examined is passed
        // over.
        for (const std::string& input : inputs) {
            struct stat in {};
            if (::stat(input.c_str(), &in) == 0 && in.st_dev == st.st_dev && in.st_ino == st.st_ino) {
                error = out + ": is an input of this command (not overwritten)";
                return false;
            }
        }
        // A name has one type, so at most one of these three sets the error. A pipe or a character
        // device matches none, leaves error empty and is accepted.
        if (S_ISREG(st.st_mode)) error = out + ": already exists (a recording is never written over a file)";
        if (S_ISDIR(st.st_mode)) error = out + ": is a directory";
        if (S_ISBLK(st.st_mode)) error = out + ": is a block device (not written to)";
        return error.empty();
    }
    // ENOENT is the one failure that lets the check go on. It also covers a missing folder, which
    // the access test below then reports; a path through something that is no folder ends here.
    if (errno != ENOENT) {
        error = out + ": cannot create: " + SystemReason(errno);
        return false;
    }
    const size_t slash = out.rfind('/');
    // "a.tvf" gives ".", "/a.tvf" gives "/" and "rec/a.tvf" gives "rec". The root needs its own
    // case because cutting at position 0 would leave an empty name.
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : out.substr(0, slash);
    // Making a new name needs both write and search permission on the folder. The answer holds for
    // this moment only: the file is made after the login, and Record handles a failure there as
    // well.
    if (::access(folder.c_str(), W_OK | X_OK) != 0) {
        error = out + ": cannot create: " + SystemReason(errno);
        return false;
    }
    return true;
}

// Sets up the session, checks the output name, then runs one loop that moves pictures and sound
// from the session's two queues into the recorder until a signal, a failure or the duration ends
// it. The reason for stopping is kept in error, and an empty error means success, so each way out
// of the loop must set error exactly when the exit status should be a failure.
int Record(RecordOptions& o) {
    // Every state the thread passes through, printed here in order: the
    // lookup's states last a moment only and a poll would miss them. Made
    // before the session, whose thread reports into them until it ends.
    std::mutex statesMutex;
    std::vector<int> states;
    ManualResetEvent stateChanged;
    // The callback runs on the session's thread, where an exception would end
    // the program: a state that finds no memory ends the recording as out of
    // memory instead.
    std::atomic<bool> stateLost{false};
    // The last notification that ended the session; kStatus while none has.
    std::atomic<LiveNotification> ended{LiveNotification::kStatus};
    NetworkSession session;
    session.SetNotifyCallback([&](LiveNotification message) {
        if (message != LiveNotification::kStatus) ended.store(message);
    });
    session.SetStateCallback([&](int state) {
        std::lock_guard<std::mutex> lock(statesMutex);
        try {
            states.push_back(state);
        } catch (const std::bad_alloc&) {
            stateLost.store(true);
        }
        // Set while the lock is still held, as is the Reset in printStates: a state is then either
        // taken by the swap or leaves the event set for the next wait.
        stateChanged.Set();
    });
    session.SetTimeout(o.timeoutMs);
    if (o.useLookup) {
        session.ConfigureLookup(o.lookupAddress, o.lookupPort, o.dvrId, o.password);
    } else {
        session.ConfigureDirect(o.host, o.port, o.password);
    }
    // Has to follow the Configure call above, which takes the password from o. Nothing later in
    // this function reads it.
    Wipe(o.password);

    // A signal is this command's way to end a recording: the file is completed
    // and the status is the recording's own.
    TakeInterruptAsEnd();
    StreamRecorder recorder;
    recorder.Init(kCodecZKD, kCodecZKB, 1);
    recorder.SetMinimumFreeSpace(o.minimumFreeBytes);
    OutputOptions output;
    output.stop = &InterruptFlag();
    // Naming the password file as an input makes CheckOutput refuse it as the recording's name.
    // The same options are handed to the recorder's Start later.
    if (!o.passwordFile.empty()) output.inputs = {o.passwordFile};
    std::string error;
    // Done before session.Start(), so a name that cannot serve costs no connection. The report may
    // still go to standard output here: CheckOutput accepts that target at once, so a refusal
    // means the recording was meant for somewhere else.
    if (!CheckOutput(o.out, output.inputs, error)) {
        PrintEnd(0, 0, 0, error);
        return kExitFailedInput;
    }
    // Must come before the first PrintState, or a state line would land among the recording's own
    // bytes.
    if (NamesStandardOutput(o.out)) g_report = stderr;
    PresentRules rules;
    rules.waitForKey = false;
    rules.skipHiddenPairs = false;
    Presenter presenter(rules);
    presenter.Reset(kCodecZKD);
    NullSink sink;
    // One buffer for pictures and one for sound serve the whole run, each as large as the
    // session's limit for its kind. They are filled again on each turn, so a record's data is good
    // only until the next Get.
    std::unique_ptr<uint8_t[]> frame(new uint8_t[NetworkSession::kVideoBufferBytes]);
    std::unique_ptr<uint8_t[]> sound(new uint8_t[NetworkSession::kAudioBufferBytes]);
    if (!presenter.Allocate()) {
        PrintEnd(0, 0, 0, "out of memory");
        return kExitFailedInput;
    }

    Clock& clock = RealClock::Instance();
    // Times are unsigned 32-bit milliseconds and only their differences are used, which stay right
    // when the counter wraps between two readings: from 4294967000 to 704 is 1000 ms.
    const uint32_t started = clock.NowMs();
    uint32_t loggedInAt = 0;
    // Set once and not cleared again. When the session reconnects, the recorder is not started a
    // second time, the duration goes on counting from the first login and the login time-out no
    // longer applies.
    bool everLoggedIn = false;
    // Idle first, whatever the thread reaches before the first look.
    int shownState = kConnectionIdle;
    PrintState(shownState);
    // Takes the collected states in one swap and prints them after the lock is released, so slow
    // output does not hold up the session's thread. Repeats are dropped: with 0 shown last, the
    // states 0, 1, 1, 2 print as 1 and 2.
    auto printStates = [&] {
        std::vector<int> seen;
        {
            std::lock_guard<std::mutex> lock(statesMutex);
            seen.swap(states);
            stateChanged.Reset();
        }
        for (int state : seen) {
            if (state == shownState) continue;
            PrintState(state);
            shownState = state;
        }
    };
    FrameQueue& video = session.GetVideoQueue();
    FrameQueue& audio = session.GetAudioQueue();
    session.Start();
    for (;;) {
        printStates();
        if (!everLoggedIn && session.IsLoggedIn()) {
            everLoggedIn = true;
            loggedInAt = clock.NowMs();
            // Only now: a refused login leaves nothing behind.
            if (!recorder.Start(o.out, output)) {
                error = recorder.LastError();
                break;
            }
        }
        // Looked at before the session's own ending, so when both have happened the signal wins:
        // error stays empty and the command can end with status 0.
        if (InterruptSignal() != 0) break;
        if (const LiveNotification message = ended.load(); message != LiveNotification::kStatus) {
            if (message == LiveNotification::kServerDisconnect) {
                error = "disconnected by the DVR";
            } else {
                // The session's own text says more than the fallback, which stands in when it has
                // none, so that error cannot stay empty and pass for success.
                error = session.GetLastErrorText();
                if (error.empty()) error = "No response from server.";
            }
            break;
        }
        const uint32_t now = clock.NowMs();
        // The login exchange may itself wait one reply wait past the time-out.
        if (!everLoggedIn && now - started > o.timeoutMs + NetworkSession::kReplyWaitMs + 1000) {
            // Connection attempts go on for ever in a viewer; a script wants an answer.
            error = session.GetLastErrorText();
            if (error.empty()) error = "No response from server.";
            break;
        }
        if (everLoggedIn && o.durationSeconds > 0 && now - loggedInAt >= uint64_t(o.durationSeconds) * 1000u) break;

        WaitAny({&video.GetDataEvent(), &audio.GetDataEvent(), &stateChanged}, 2);
        // Built afresh on each turn, so that Get starts from the whole buffer and not from what
        // the previous record left behind. At most one picture and one sound frame are taken per
        // turn.
        QueueRecord v{frame.get(), NetworkSession::kVideoBufferBytes, 0, {}};
        if (video.Get(v)) {
            PictureTime time;
            time.time = v.timeStamp;
            time.valid = true;
            const PresentResult r = presenter.PresentFrame(v.data, v.length, time, sink);
            // With any other result the picture is left out of the file. Sound below is not
            // filtered this way: each frame that arrives is offered to the recorder.
            if (r == PresentResult::kShown || r == PresentResult::kStopped) recorder.WriteVideo(v.data, v.length);
        }
        QueueRecord a{sound.get(), NetworkSession::kAudioBufferBytes, 0, {}};
        if (audio.Get(a)) recorder.WriteAudio(a.data, a.length);
        // The two write calls above are not checked one by one; this single test per turn catches
        // a failure of either.
        if (recorder.Failed()) {
            error = recorder.LastError();
            break;
        }
    }
    session.Stop();
    // States reported while the session was stopping are still waiting in the list and have to
    // come out before the closing line.
    printStates();
    if (session.GetConnectionState() != shownState) PrintState(session.GetConnectionState());
    // The test of error stands last on purpose: Stop() must run even when the loop already ended
    // with a reason, and its own failure is reported only when there is no earlier one.
    if (recorder.IsRecording() && !recorder.Stop() && error.empty()) error = recorder.LastError();
    // What the file holds: after a failed write, less than was received.
    if (stateLost.load() && error.empty()) error = "out of memory";
    PrintEnd(recorder.FileBytes(), recorder.FilePictures(), recorder.FileSoundFrames(), error);
    return error.empty() ? kExitOk : kExitFailedInput;
}

// Each option takes a value; there are no plain flags. The names must match those Run looks up.
void Declare(Args& args) {
    for (const char* name : {"host", "port", "lookup", "dvr-id", "password-env", "password-file", "out", "duration",
                             "timeout", "min-free"}) {
        args.Value(name);
    }
}

// Turns the arguments into RecordOptions and starts the recording only when all of them hold.
// Mistakes in the arguments end as usage errors; a password file that cannot be read counts as a
// failed input.
int Run(const Args& args) {
    const Command& self = args.Self();
    if (!args.Positional().empty()) return UsageError(self, "unexpected argument " + args.Positional()[0]);
    RecordOptions o;
    // The two sides are equal when both options are given or neither is, so just one of them
    // passes. The password options below use the same test.
    if (args.Has("host") == args.Has("lookup")) return UsageError(self, "give either --host or --lookup");
    if (args.Has("host")) {
        o.host = args.Get("host");
        if (o.host.empty()) return UsageError(self, "--host is empty");
        if (args.Has("dvr-id")) return UsageError(self, "--dvr-id goes with --lookup");
        if (args.Has("port") && !ParsePort(args.Get("port"), o.port)) return UsageError(self, "--port must be 1-65535");
    } else {
        o.useLookup = true;
        const std::string lookup = args.Get("lookup");
        // The last colon is the separator, so an address may hold colons itself: "[::1]:8841"
        // splits into "[::1]" and 8841. A colon in first place means there is no host, and "name:"
        // fails in ParsePort.
        const size_t colon = lookup.rfind(':');
        if (colon == std::string::npos || colon == 0 || !ParsePort(lookup.substr(colon + 1), o.lookupPort))
            return UsageError(self, "--lookup must be HOST:PORT");
        o.lookupAddress = lookup.substr(0, colon);
        if (!args.Has("dvr-id") || args.Get("dvr-id").empty()) return UsageError(self, "--lookup needs --dvr-id");
        if (args.Has("port")) return UsageError(self, "--port goes with --host");
        o.dvrId = args.Get("dvr-id");
    }
    if (args.Has("password-env") == args.Has("password-file"))
        return UsageError(self, "give either --password-env or --password-file");
    if (args.Has("password-env")) {
        const char* value = std::getenv(args.Get("password-env").c_str());
        // Only a variable that does not exist is refused. One set to nothing passes and gives an
        // empty password.
        if (!value) return UsageError(self, "environment variable " + args.Get("password-env") + " is not set");
        o.password = value;
    } else {
        std::string error;
        o.passwordFile = args.Get("password-file");
        if (!ReadPasswordFile(o.passwordFile, o.password, error)) {
            std::fprintf(stderr, "quillo: %s\n", error.c_str());
            return kExitFailedInput;
        }
    }
    o.out = args.Get("out");
    if (o.out.empty()) return UsageError(self, "--out is required");
    if (!args.GetInt("duration", o.durationSeconds, 0)) return kExitUsage;
    if (o.durationSeconds < 0) return UsageError(self, "--duration must not be negative");
    int64_t timeout = 7;
    if (!args.GetInt("timeout", timeout, 7)) return kExitUsage;
    // 0 would reconnect every second and never record.
    if (timeout < 1 || timeout > 4294967) return UsageError(self, "--timeout must be 1-4294967");
    // The limit of 4294967 seconds keeps this product within 32 bits: 4294967000 fits below
    // 4294967295, one second more would not.
    o.timeoutMs = uint32_t(timeout) * 1000u;
    int64_t minimumFree = int64_t(kDefaultMinimumFreeMiB);
    if (!args.GetInt("min-free", minimumFree, minimumFree)) return kExitUsage;
    // Up to 2^43 MiB (8 EiB): the byte count stays within 64 bits.
    if (minimumFree < 0 || minimumFree > (int64_t(1) << 43)) return UsageError(self, "--min-free must be 0-8796093022208");
    o.minimumFreeBytes = uint64_t(minimumFree) << 20;
    return Record(o);
}

}  // namespace

// Declare and Run sit in the unnamed namespace, which is why the other command's file can use the
// same two names without a clash at link time.
QUILLO_COMMAND("record", "record a DVR's live stream into a TVF file", kUsage, Declare, Run);

}  // namespace quillo::cli
