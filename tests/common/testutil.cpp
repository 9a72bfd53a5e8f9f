/*
 * Support code for tests that need scratch directories, child processes and file contents. RunCli
 * and RunTool both start a child with its output sent to files in a TempDir, wait for it, and read
 * the files back before the directory is removed. RunCli runs the program under test once and
 * keeps both output streams, while RunTool looks a helper up on PATH, drops its error output and
 * retries passing failures.
 */
#include "common/testutil.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>

extern char** environ;

namespace quillo::test {

TempDir::TempDir() {
    std::string templ = (std::filesystem::temp_directory_path() / "quillo-test-XXXXXX").string();
    // mkdtemp replaces the X's in place, so it needs a writable buffer, and path_ must be taken
    // from it afterwards.
    if (!::mkdtemp(templ.data())) throw std::runtime_error("mkdtemp failed");
    path_ = templ;
}

TempDir::~TempDir() {
    std::error_code ec;
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::filesystem::remove_all(path_, ec);
}

namespace {
// A file that can't be opened gives an empty string, the same as an empty file.
std::string Slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}
}  // namespace

CliResult RunCli(const std::vector<std::string>& args) {
    TempDir dir;
    const std::string outPath = dir.File("out");
    const std::string errPath = dir.File("err");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Output goes to files, not pipes, so a child that prints a lot can't block while the parent
    // sits in waitpid.
    posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    std::vector<std::string> all;
    all.push_back(QUILLO_CLI_PATH);
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    // The pointers refer to the strings in `all`, which must not change from here until the spawn.
    for (std::string& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    CliResult result;
    if (posix_spawn(&pid, QUILLO_CLI_PATH, &actions, nullptr, argv.data(), environ) == 0) {
        int status = 0;
        waitpid(pid, &status, 0);
        // Death by a signal is reported as shells do it: signal 9 gives 137.
        result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    posix_spawn_file_actions_destroy(&actions);
    result.out = Slurp(outPath);
    result.err = Slurp(errPath);
    return result;
}

// Needs at least the tool's name in args. A start that fails for lack of resources, or a run ended
// by a signal, is tried again up to five times in all, so the tool must tolerate being rerun. On
// -1 `out` is left as it was.
int RunTool(const std::vector<std::string>& args, std::string& out) {
    for (int attempt = 0; attempt < 5; ++attempt) {
        // Waits 0.2, 0.4, 0.6 and 0.8 seconds before the retries, two seconds in total.
        if (attempt > 0) ::usleep(200000 * attempt);
        TempDir dir;
        const std::string outPath = dir.File("out");
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        std::vector<std::string> all = args;
        std::vector<char*> argv;
        for (std::string& a : all) argv.push_back(a.data());
        argv.push_back(nullptr);
        pid_t pid = 0;
        const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        // posix_spawnp returns the error number itself and does not report it through errno.
        if (spawned == EAGAIN || spawned == ENOMEM) continue;
        if (spawned != 0) return -1;
        int status = 0;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        if (WIFSIGNALED(status)) continue;
        out = Slurp(outPath);
        return WEXITSTATUS(status);
    }
    return -1;
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    // A final newline adds no empty entry, but blank lines inside the text are kept.
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

std::vector<std::string> ListDir(const std::string& dir) {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir)) names.push_back(e.path().filename().string());
    // Directory iteration has no set order, so sorting makes the result comparable.
    std::sort(names.begin(), names.end());
    return names;
}

std::vector<unsigned char> ReadFileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace quillo::test
