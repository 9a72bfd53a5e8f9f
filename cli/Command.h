#pragma once
// Each `quillo` command lives in its own file and registers itself with
// QUILLO_COMMAND; main() finds it by name, CLI11 parses the options the command
// declared, and the command runs on the parsed Args. A command file:
//
//     const char kUsage[] = "usage: quillo scan FILE [--disk] [--max N]\n...";  // --help prints it
//     void Declare(Args& args) {
//         args.Flag("disk");   // --disk
//         args.Value("max");   // --max N or --max=N; given twice, the last counts
//     }
//     int Run(const Args& args) {  // only after a clean parse; FILE and the rest in Positional()
//         if (args.Positional().size() != 1) return UsageError(args.Self(), "expected one FILE");
//         int64_t max;
//         if (!args.GetInt("max", max, -1)) return kExitUsage;
//         ...
//     }
//     QUILLO_COMMAND("scan", "one line for quillo --help", kUsage, Declare, Run);
//
// Cli() is the command's CLI::App, for what Value and Flag do not cover.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace CLI {
class App;
class Option;
}  // namespace CLI

namespace quillo::cli {

enum ExitCode { kExitOk = 0, kExitFailedInput = 1, kExitUsage = 2 };

class Args;

struct Command {
    const char* name;
    const char* summary;  // one line for `quillo --help`
    const char* usage;    // full text for `quillo NAME --help`
    void (*declare)(Args& args);      // nullptr: no options, positionals only
    int (*run)(const Args& args);
};

std::vector<Command>& Commands();

struct Registrar {
    explicit Registrar(const Command& c) { Commands().push_back(c); }
};

#define QUILLO_CONCAT_INNER(a, b) a##b
#define QUILLO_CONCAT(a, b) QUILLO_CONCAT_INNER(a, b)
#define QUILLO_COMMAND(name, summary, usage, declare, run) \
    static ::quillo::cli::Registrar QUILLO_CONCAT(quillo_command_, __LINE__)({name, summary, usage, declare, run})

// A command's options (--name VALUE, --name=VALUE, --name) and positional
// arguments; `--` ends the options.
class Args {
public:
    explicit Args(const Command& command);
    ~Args();
    Args(const Args&) = delete;
    Args& operator=(const Args&) = delete;

    // Declaring.
    Args& Value(const std::string& name);
    Args& Flag(const std::string& name);
    CLI::App& Cli() { return *app_; }

    // Parses the arguments after the command name. False (with a message on
    // stderr) on an unknown option or a missing value.
    bool Parse(int argc, const char* const* argv);

    const Command& Self() const { return command_; }
    bool Has(const std::string& name) const;
    // The value given last, or fallback.
    std::string Get(const std::string& name, const std::string& fallback = "") const;
    // Parses an integer option (decimal, or hexadecimal after 0x); false (with a
    // message) when present but not a number.
    bool GetInt(const std::string& name, int64_t& out, int64_t fallback) const;
    const std::vector<std::string>& Positional() const { return positional_; }
    // The options the command declared, in order, with whether each takes a value.
    struct Declared {
        std::string name;
        bool takesValue;
    };
    const std::vector<Declared>& DeclaredOptions() const { return declared_; }

private:
    const Command& command_;
    std::unique_ptr<CLI::App> app_;
    std::map<std::string, CLI::Option*> options_;
    std::vector<std::string> positional_;
    std::vector<Declared> declared_;
};

// Prints "quillo NAME: MESSAGE" and the usage; returns kExitUsage.
int UsageError(const Command& command, const std::string& message);
const Command* FindCommand(const std::string& name);

// Checks that path names a readable, non-empty regular file (or a block device
// when allowDevice). On failure prints "quillo: PATH: REASON" and returns false.
bool CheckInputFile(const std::string& path, bool allowDevice);
void FailInput(const std::string& path, const std::string& reason);

// Flushes standard output; on failure prints the system's reason and returns
// kExitFailedInput, else kExitOk.
int FinishStandardOutput();

}  // namespace quillo::cli
