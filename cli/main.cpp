#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <new>
#include <string>
#include <system_error>

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <unistd.h>

#include "cli/Command.h"
#include "cli/Interrupt.h"
#include "cli/Json.h"
#include "cli/ExportHandOff.h"
#include "export/LibraryVersions.h"
#include "res/Version.h"
#include "platform/OutputFile.h"

using namespace quillo::cli;

namespace {

// Room for the way out. When memory first runs out, this is given back and the
// allocation fails as usual: the destructors on the way out of the command
// (some of them allocate, and must not fail) and the message still find memory.
constexpr size_t kReserveBytes = 1 << 20;
char* gReserve = nullptr;

void OnOutOfMemory() {
    delete[] gReserve;
    gReserve = nullptr;
    std::set_new_handler(nullptr);
    throw std::bad_alloc();
}

const char kHelpEnd[] =
    "\n'quillo COMMAND --help' describes one command.\n"
    "\n"
    "Options:\n"
    "  --help      this text (after a command: that command's)\n"
    "  --version   the version of quillo and of the libraries it runs with (FFmpeg, zlib,\n"
    "              OpenSSL; it loads neither Qt nor SDL)\n"
    "  --describe  the commands with their help and options as one JSON object, for tools\n"
    "              (the manual page and the shell completions are made from it)\n"
    "\n"
    "Exit status: 0 success, 1 failed input, 2 bad usage; 130 and 143 when SIGINT or\n"
    "SIGTERM stopped the command.\n"
    "\n"
    "Examples:\n"
    "  quillo synth demo.tvf --seconds 20 --channels 4 --audio   # a recording to try\n"
    "  quillo info demo.tvf                                      # its times and channels\n"
    "  quillo thumbnail demo.tvf demo.png --size 256             # its first pictures\n"
    "  quillo export-avi demo.tvf out.mkv --channels 1,2         # cameras 1 and 2 as MKV\n"
    "  quillo frames demo.tvf --max 10                           # the first frames as JSON\n";

#ifdef QUILLO_EXPORT_PROGRAM
void PrintVersion() {
    std::printf("quillo %s\n%s", quillo::kVersion, quillo::LibraryVersions().c_str());
}
#endif
// The commands that write files, and what their --help adds about every output.
bool WritesFiles(const std::string& name) {
    for (const char* w : {"audio", "decode", "export-avi", "export-tvf", "record", "synth"})
        if (name == w) return true;
    return false;
}
// decode's --force replaces pictures; the others' lets a device be written.
bool TakesForceForDevices(const std::string& name) { return WritesFiles(name) && name != "decode"; }

const char kForceUsage[] =
    "  --force        also write into a character device other than a terminal or /dev/null\n"
    "                 (a tape, a serial line), which is refused without it\n";
const char kOutputNotes[] =
    "\n"
    "Outputs: a symbolic link is followed, except one owned by another user in a sticky folder\n"
    "every user can write to (/tmp), unless that folder's owner made it: such a name is refused.\n"
    "A file is written as .NAME.xxxxxx.tmp beside NAME and renamed to NAME when complete; a\n"
    "temporary left by a run that was killed is removed by the next run that writes NAME.\n";

// A command's --help: its own text, and what every writing command shares.
std::string FullUsage(const Command& c) {
    std::string usage = c.usage;
    if (TakesForceForDevices(c.name)) usage += kForceUsage;
    if (WritesFiles(c.name)) usage += kOutputNotes;
    return usage;
}

// The command's options as it declares them, and those main adds.
void DeclareShared(const Command& c, Args& args) {
    if (TakesForceForDevices(c.name)) args.Flag("force");
}

void PrintHelp(FILE* out) {
    std::fprintf(out,
                 "usage: quillo COMMAND [OPTIONS]\n\n"
                 "Reads, decodes and exports DVR recordings (TVF files, DVR disks and disk images).\n\n"
                 "Commands:\n");
    std::vector<Command> sorted = Commands();
    std::sort(sorted.begin(), sorted.end(),
              [](const Command& a, const Command& b) { return std::strcmp(a.name, b.name) < 0; });
    for (const Command& c : sorted) std::fprintf(out, "  %-10s %s\n", c.name, c.summary);
    std::fputs(kHelpEnd, out);
}

// Everything the manual page and the shell completions are made of, as the
// program itself knows it: the build turns this into both, so neither can
// fall behind the commands and options.
int Describe() {
    Json commands = Json::array();
    std::vector<Command> sorted = Commands();
    std::sort(sorted.begin(), sorted.end(),
              [](const Command& a, const Command& b) { return std::strcmp(a.name, b.name) < 0; });
    for (const Command& c : sorted) {
        Args args(c);
        DeclareShared(c, args);
        Json options = Json::array();
        for (const Args::Declared& d : args.DeclaredOptions()) options.push_back({{"name", d.name}, {"value", d.takesValue}});
        commands.push_back({{"name", c.name}, {"summary", c.summary}, {"usage", FullUsage(c)}, {"options", options}});
    }
    std::string help;
    {
        char* text = nullptr;
        size_t size = 0;
        FILE* out = open_memstream(&text, &size);
        if (!out) return kExitFailedInput;
        PrintHelp(out);
        std::fclose(out);
        help.assign(text, size);
        std::free(text);
    }
    const Json all = {{"program", "quillo"}, {"version", quillo::kVersion}, {"help", help}, {"commands", commands}};
    std::printf("%s\n", all.dump(1, ' ', false, nlohmann::json::error_handler_t::replace).c_str());
    return FinishStandardOutput();
}
}  // namespace

namespace {

// Before main the option tables are built (CLI11's statics among them); with
// next to no memory left that throws where nothing can catch it. Until main
// starts, ending is "out of memory" (status 1), not an abort.
[[noreturn]] void OutOfMemoryBeforeMain() {
    static const char kText[] = "quillo: out of memory\n";
    [[maybe_unused]] const ssize_t n = ::write(2, kText, sizeof kText - 1);
    ::_exit(kExitFailedInput);
}

struct BeforeMain {
    std::terminate_handler previous = std::set_terminate(OutOfMemoryBeforeMain);
};
__attribute__((init_priority(101))) BeforeMain gBeforeMain;

}  // namespace

int main(int argc, char** argv) {
    std::set_terminate(gBeforeMain.previous);
    if (argc < 2) {
        PrintHelp(stderr);
        return kExitUsage;
    }
    const std::string name = argv[1];
    if (name == "--help" || name == "-h" || name == "help") {
        PrintHelp(stdout);
        return kExitOk;
    }
    if (name == "--version" || name == "-V") {
#ifdef QUILLO_EXPORT_PROGRAM
        PrintVersion();
        return FinishStandardOutput();
#else
        return HandOffToExportProgram(name.c_str());
#endif
    }
    if (name == "--describe") return Describe();
    const Command* command = FindCommand(name);
    if (!command) {
        std::fprintf(stderr, "quillo: unknown command '%s'\n\n", name.c_str());
        PrintHelp(stderr);
        return kExitUsage;
    }
    // After "--" a "-h" is a file name.
    for (int i = 2; i < argc && std::strcmp(argv[i], "--") != 0; ++i) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            std::fputs(FullUsage(*command).c_str(), stdout);
            return kExitOk;
        }
    }
    InstallInterruptHandlers();
    // OpenSSL sets itself up at its first digest and does not survive that
    // set-up failing for want of memory (it crashes at a later call, on any
    // thread): it is done here, where a failure is just "out of memory".
    {
        unsigned char digest[EVP_MAX_MD_SIZE];
        unsigned n = 0;
        // Its own set-up first, which says when it failed: a digest whose
        // set-up failed may not return at all (a lock it could not make).
        if (OPENSSL_init_crypto(OPENSSL_INIT_ADD_ALL_DIGESTS, nullptr) != 1 ||
            EVP_Digest("", 0, digest, &n, EVP_sha256(), nullptr) != 1 ||
            EVP_Digest("", 0, digest, &n, EVP_md5(), nullptr) != 1) {
            std::fprintf(stderr, "quillo %s: out of memory\n", command->name);
            return kExitFailedInput;
        }
    }
    gReserve = new (std::nothrow) char[kReserveBytes];
    if (gReserve) {
        std::memset(gReserve, 0, kReserveBytes);
        std::set_new_handler(OnOutOfMemory);
    }
    int status;
    try {
        Args args(*command);
        DeclareShared(*command, args);
        if (!args.Parse(argc - 2, argv + 2)) return UsageError(*command, "bad options");
        quillo::AllowAnyDeviceOutput(TakesForceForDevices(name) && args.Has("force"));
        status = command->run(args);
    } catch (const std::bad_alloc&) {
        // The files in progress were removed on the way out, by their owners' destructors.
        std::fflush(stdout);
        std::fprintf(stderr, "quillo %s: out of memory\n", command->name);
        return kExitFailedInput;
    } catch (const std::system_error& e) {
        // A worker thread that cannot start: with little memory left, its stack cannot be mapped.
        std::fflush(stdout);
        const bool memory = e.code() == std::errc::resource_unavailable_try_again ||
                            e.code() == std::errc::not_enough_memory;
        std::fprintf(stderr, "quillo %s: %s (%s)\n", command->name, memory ? "out of memory" : "system error",
                     e.what());
        return kExitFailedInput;
    }
    if (InterruptSignal() != 0 && !InterruptTakenAsEnd()) {
        std::fflush(stdout);
        return InterruptExitCode();
    }
    return status;
}
