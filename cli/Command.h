#pragma once
// Each `quillo` command lives in its own file and registers itself with
// QUILLO_COMMAND; main() dispatches by name and prints the help.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace quillo::cli {

enum ExitCode { kExitOk = 0, kExitFailedInput = 1, kExitUsage = 2 };

struct Command {
    const char* name;
    const char* summary;  // one line for `quillo --help`
    const char* usage;    // full text for `quillo NAME --help`
    int (*run)(int argc, char** argv);  // argv[0] is the command name
};

std::vector<Command>& Commands();

struct Registrar {
    explicit Registrar(const Command& c) { Commands().push_back(c); }
};

#define QUILLO_CONCAT_INNER(a, b) a##b
#define QUILLO_CONCAT(a, b) QUILLO_CONCAT_INNER(a, b)
#define QUILLO_COMMAND(name, summary, usage, fn) \
    static ::quillo::cli::Registrar QUILLO_CONCAT(quillo_command_, __LINE__)({name, summary, usage, fn})

// Options of the form --name VALUE or --name, and positional arguments.
class Args {
public:
    // valueOptions take a value, flagOptions do not. Returns false (with a
    // message on stderr) on an unknown option or a missing value.
    bool Parse(int argc, char** argv, const std::vector<std::string>& valueOptions,
               const std::vector<std::string>& flagOptions);
    bool Has(const std::string& name) const { return values_.count(name) != 0; }
    std::string Get(const std::string& name, const std::string& fallback = "") const;
    // Parses an integer option; false (with a message) when present but not a number.
    bool GetInt(const std::string& name, int64_t& out, int64_t fallback) const;
    const std::vector<std::string>& Positional() const { return positional_; }
    bool HelpRequested() const { return help_; }

private:
    std::map<std::string, std::string> values_;
    std::vector<std::string> positional_;
    bool help_ = false;
};

// Prints "quillo NAME: usage error: MESSAGE" and the usage; returns kExitUsage.
int UsageError(const Command& command, const std::string& message);
const Command* FindCommand(const std::string& name);

// Checks that path names a readable, non-empty regular file (or a block device
// when allowDevice). On failure prints "quillo: PATH: REASON" and returns false.
bool CheckInputFile(const std::string& path, bool allowDevice);
void FailInput(const std::string& path, const std::string& reason);

std::string JsonEscape(const std::string& text);

}  // namespace quillo::cli
