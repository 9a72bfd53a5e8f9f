/*
 * Runs the tool in a forked child and collects how it ended. The argument and environment arrays
 * are built before the fork; the child then redirects its streams, applies the requested settings
 * and executes the tool, while the parent polls for its end and reads both output files back.
 */
#include "child_process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <thread>

extern char** environ;

namespace quillo::test {

std::string Slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

Outcome RunChild(const Child& c, const TempDir& io) {
    const std::string outPath = io.File("stdout"), errPath = io.File("stderr");
    std::vector<std::string> all = {QUILLO_CLI_PATH};
    all.insert(all.end(), c.args.begin(), c.args.end());
    std::vector<char*> argv;
    // These pointers refer into the strings of all, which must stay unchanged until the child has
    // called execve.
    for (std::string& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    // The variables given replace the test's own of the same name.
    std::vector<std::string> envText;
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        // The name keeps its '=', so "A=1" gives "A=", which matches "A=2" but not "AB=2".
        const std::string name = entry.substr(0, entry.find('=') + 1);
        bool replaced = false;
        for (const std::string& mine : c.env) replaced = replaced || mine.compare(0, name.size(), name) == 0;
        if (!replaced) envText.push_back(entry);
    }
    envText.insert(envText.end(), c.env.begin(), c.env.end());
    std::vector<char*> envp;
    for (std::string& e : envText) envp.push_back(e.data());
    envp.push_back(nullptr);

    Outcome o;
    const pid_t pid = ::fork();
    if (pid < 0) return o;
    if (pid == 0) {
        const int in = ::open("/dev/null", O_RDONLY);
        const int out = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2(in, 0);
        ::dup2(out, 1);
        ::dup2(err, 2);
        if (!c.cwd.empty() && ::chdir(c.cwd.c_str()) != 0) ::_exit(127);
        // The group goes first: once setuid has given up root, setgid would be refused.
        if (c.user != 0 && (::setgid(c.user) != 0 || ::setuid(c.user) != 0)) ::_exit(126);
        if (c.addressSpace) {
            const rlimit limit{c.addressSpace, c.addressSpace};
            ::setrlimit(RLIMIT_AS, &limit);
        }
        ::execve(QUILLO_CLI_PATH, argv.data(), envp.data());
        ::_exit(127);
    }
    // The callback returns before the deadline is set, so its time is not counted. The child is
    // not yet reaped, so its pid stays valid even if it has already ended.
    if (c.whileRunning) c.whileRunning(pid);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(kTimeoutSeconds);
    int status = 0;
    while (::waitpid(pid, &status, WNOHANG) != pid) {
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            o.timedOut = true;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // A child killed at the deadline gives 128 + 9 = 137.
    o.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    o.out = Slurp(outPath);
    o.err = Slurp(errPath);
    return o;
}

}  // namespace quillo::test
