#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <system_error>

#include <openssl/evp.h>

#include "cli/Command.h"
#include "cli/Interrupt.h"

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

void PrintHelp(FILE* out) {
    std::fprintf(out,
                 "usage: quillo COMMAND [OPTIONS]\n\n"
                 "Reads, decodes and exports DVR recordings (TVF files, DVR disks and disk images).\n\n"
                 "Commands:\n");
    std::vector<Command> sorted = Commands();
    std::sort(sorted.begin(), sorted.end(),
              [](const Command& a, const Command& b) { return std::strcmp(a.name, b.name) < 0; });
    for (const Command& c : sorted) std::fprintf(out, "  %-10s %s\n", c.name, c.summary);
    std::fprintf(out,
                 "\n'quillo COMMAND --help' describes one command.\n"
                 "Exit status: 0 success, 1 failed input, 2 bad usage.\n");
}
}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        PrintHelp(stderr);
        return kExitUsage;
    }
    const std::string name = argv[1];
    if (name == "--help" || name == "-h" || name == "help") {
        PrintHelp(stdout);
        return kExitOk;
    }
    const Command* command = FindCommand(name);
    if (!command) {
        std::fprintf(stderr, "quillo: unknown command '%s'\n\n", name.c_str());
        PrintHelp(stderr);
        return kExitUsage;
    }
    // After "--" a "-h" is a file name.
    for (int i = 2; i < argc && std::strcmp(argv[i], "--") != 0; ++i) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            std::fputs(command->usage, stdout);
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
        if (EVP_Digest("", 0, digest, &n, EVP_sha256(), nullptr) != 1 ||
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
        if (!args.Parse(argc - 2, argv + 2)) return UsageError(*command, "bad options");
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
