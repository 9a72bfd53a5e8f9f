#pragma once
// quillo as a child process of a test: arguments, variables, an address-space
// limit, a user, a working folder; its exit and what it wrote to stdout and
// stderr, with a time bound.
#include <sys/resource.h>
#include <sys/types.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "common/testutil.h"

namespace quillo::test {

constexpr int kTimeoutSeconds = 60;

struct Child {
    Child(std::vector<std::string> a = {}, std::vector<std::string> e = {}) : args(std::move(a)), env(std::move(e)) {}
    std::vector<std::string> args;
    std::vector<std::string> env;  // NAME=VALUE added to the test's own
    rlim_t addressSpace = 0;       // RLIMIT_AS when not 0
    uid_t user = 0;                // run as this user (and group of the same number) when not 0
    std::string cwd;               // working folder, when not the test's
    // Called with the child's pid while it runs (to send it a signal).
    std::function<void(pid_t)> whileRunning;
};

struct Outcome {
    int exitCode = -1;  // 128 + signal when killed by one
    bool timedOut = false;
    std::string out, err;
};

// Runs quillo with c's arguments; stdin is /dev/null, stdout and stderr go to
// files in io. Killed after kTimeoutSeconds.
Outcome RunChild(const Child& c, const TempDir& io);

// A whole file's bytes ("" when it cannot be read).
std::string Slurp(const std::string& path);

}  // namespace quillo::test
