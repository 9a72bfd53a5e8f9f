#pragma once
// Helpers shared by the test programs: temporary folders and running `quillo`.
#include <string>
#include <vector>

#include "platform/Status.h"
#include "platform/UserMessages.h"

namespace quillo::test {

// A core object's status reports, kept the way a message sink keeps what it is shown.
inline StatusReport ReportTo(UserMessages& sink) {
    return [&sink](const Status& status) { sink.Show(status.text, status.caption); };
}

// A fresh folder under the system's temporary folder, removed with its contents.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& Path() const { return path_; }
    std::string File(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

struct CliResult {
    int exitCode = -1;
    std::string out;
    std::string err;
};

// Runs the built `quillo` with the given arguments (no shell involved).
CliResult RunCli(const std::vector<std::string>& args);

// Runs a tool of the system (found on PATH, no shell) with stdout into out and
// stderr to /dev/null; its exit status, -1 when it could not be run. A start
// the system refused for want of resources, or a run a signal ended (as the
// kernel's out-of-memory killer ends one), is tried again: on a loaded machine,
// or from a sanitized test with its large address space, that is what happens
// to a tool, not an answer about the file.
int RunTool(const std::vector<std::string>& args, std::string& out);

std::vector<unsigned char> ReadFileBytes(const std::string& path);
// The lines of a command's output, without their newlines.
std::vector<std::string> Lines(const std::string& text);
// The names in a folder, hidden ones too, sorted.
std::vector<std::string> ListDir(const std::string& dir);

}  // namespace quillo::test
