/*
 * Becomes the export program through execv, with the argument words read back from
 * /proc/self/cmdline. Candidates() gives the paths in order of preference: a path that does not
 * exist leads on to the next, and a different error ends the search with a message. A successful
 * execv does not return, so the code after it handles failure.
 */
#include "cli/ExportHandOff.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "cli/Command.h"
#include "platform/OutputFile.h"

namespace quillo::cli {

namespace {

// Beside the running program (the build folder, or an install's bin), else
// where an install puts helper programs: ../libexec/quillo from bin.
std::vector<std::string> Candidates() {
    std::vector<std::string> out;
    char self[4096];
    // readlink writes no terminating NUL, so the string is built from the returned length.
    const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0) return out;
    std::string dir(self, static_cast<size_t>(n));
    dir.erase(dir.rfind('/') + 1);
    out.push_back(dir + "quillo-export");
    out.push_back(dir + "../libexec/quillo/quillo-export");
    return out;
}

}  // namespace

int HandOffToExportProgram(const char* command) {
    // The arguments exactly as this process got them.
    std::ifstream in("/proc/self/cmdline", std::ios::binary);
    const std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::string> words;
    for (size_t at = 0; at < all.size();) {
        // Each word ends with a NUL, and an empty argument is kept: "a", NUL, NUL, "b", NUL gives
        // "a", "" and "b".
        const size_t end = all.find('\0', at);
        words.push_back(all.substr(at, end == std::string::npos ? std::string::npos : end - at));
        if (end == std::string::npos) break;
        at = end + 1;
    }
    std::vector<char*> argv;
    // argv points into the strings of words, which must not change from here on.
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    const std::vector<std::string> programs = Candidates();
    int err = ENOENT;
    // execv discards unwritten stdio buffers, so pending output goes out first.
    std::fflush(stdout);
    for (const std::string& program : programs) {
        ::execv(program.c_str(), argv.data());
        if (errno != ENOENT) {
            err = errno;
            std::fprintf(stderr, "quillo %s: cannot run %s: %s\n", command, program.c_str(), SystemReason(err).c_str());
            return kExitFailedInput;
        }
    }
    std::fprintf(stderr, "quillo %s: cannot run %s: %s\n", command,
                 programs.empty() ? "quillo-export" : programs.front().c_str(), SystemReason(err).c_str());
    return kExitFailedInput;
}

}  // namespace quillo::cli
