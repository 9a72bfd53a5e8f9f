/*
 * Keeps the list of the tool's commands and reads their options, wrapping CLI11 so that its errors
 * appear in the tool's own words. An Args object lets its command declare options through Value
 * and Flag; Parse must then run before Has, Get and GetInt give answers. The remaining functions
 * print errors to standard error in one form and supply exit codes, so that a command can report
 * and return in one step.
 */
#include "cli/Command.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>

#include <CLI/CLI.hpp>

#include "platform/OutputFile.h"
#include "stream/InputCheck.h"

namespace quillo::cli {

std::vector<Command>& Commands() {
    // Built on the first call, so the list exists for whichever caller comes first, even before
    // main.
    static std::vector<Command> commands;
    return commands;
}

// The result points into the list, so adding commands afterwards may invalidate it.
const Command* FindCommand(const std::string& name) {
    for (const Command& c : Commands()) {
        if (name == c.name) return &c;
    }
    return nullptr;
}

Args::Args(const Command& command) : command_(command), app_(std::make_unique<CLI::App>("", command.name)) {
    // Help is the command's own usage text (main prints it); unknown options
    // are reported here, in the tool's words.
    app_->set_help_flag();
    // Unknown options are collected instead of thrown, for Parse to name.
    app_->allow_extras();
    app_->add_option("arguments", positional_);
    if (command.declare) command.declare(*this);
}

Args::~Args() = default;

Args& Args::Value(const std::string& name) {
    // A repeated option is no error; the last value wins.
    options_[name] = app_->add_option("--" + name)->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
    declared_.push_back({name, true});
    return *this;
}

Args& Args::Flag(const std::string& name) {
    // Makes "--raw=1" an error, which Parse reports as an unknown option.
    options_[name] = app_->add_flag("--" + name)->disable_flag_override();
    declared_.push_back({name, false});
    return *this;
}

bool Args::Parse(int argc, const char* const* argv) {
    // CLI11 takes argv[0] for the program's name: here the command's.
    std::vector<const char*> all{command_.name};
    all.insert(all.end(), argv, argv + argc);
    auto fail = [&](const std::string& what) {
        std::fprintf(stderr, "quillo %s: %s\n", command_.name, what.c_str());
        return false;
    };
    try {
        app_->parse(int(all.size()), all.data());
    } catch (const CLI::ParseError& e) {
        // CLI11 names the option first: "--max: 1 required ... missing", "raw was given a disallowed flag override".
        const std::string message = e.what();
        // Cuts at the first colon or space: "--max: 1 required" gives "--max", and "raw was given"
        // gives "raw", which then gets its dashes.
        std::string name = message.substr(0, message.find_first_of(": "));
        if (name.rfind("--", 0) != 0) name = "--" + name;
        if (message.find("missing") != std::string::npos) return fail("option " + name + " needs a value");
        if (message.find("flag override") != std::string::npos) return fail("unknown option " + name);
        return fail(message);
    }
    for (const std::string& extra : app_->remaining()) {
        if (extra == "--") continue;
        // For "--foo=3" only "--foo" is named.
        return fail("unknown option " + extra.substr(0, extra.find('=')));
    }
    return true;
}

bool Args::Has(const std::string& name) const {
    const auto it = options_.find(name);
    return it != options_.end() && it->second->count() > 0;
}

std::string Args::Get(const std::string& name, const std::string& fallback) const {
    if (!Has(name)) return fallback;
    const std::vector<std::string>& given = options_.at(name)->results();
    return given.empty() ? fallback : given.back();
}

// An absent option yields the fallback and true. "010" reads as 10 and "0x1F" as 31; trailing
// characters, a bare "0x" and values beyond 64 bits are refused. After false, out must not be
// used.
bool Args::GetInt(const std::string& name, int64_t& out, int64_t fallback) const {
    if (!Has(name)) {
        out = fallback;
        return true;
    }
    // Not CLI11's own conversion: it reads a leading 0 as octal.
    const std::string s = Get(name);
    int base = 10;
    const char* begin = s.data();
    const char* end = s.data() + s.size();
    if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
        base = 16;
        begin += 2;
    }
    const auto [ptr, ec] = std::from_chars(begin, end, out, base);
    if (ec != std::errc() || ptr != end || begin == end) {
        std::fprintf(stderr, "quillo: option --%s: '%s' is not a number\n", name.c_str(), s.c_str());
        return false;
    }
    return true;
}

int UsageError(const Command& command, const std::string& message) {
    std::fprintf(stderr, "quillo %s: %s\n\n%s", command.name, message.c_str(), command.usage);
    return kExitUsage;
}

void FailInput(const std::string& path, const std::string& reason) {
    std::fprintf(stderr, "quillo: %s: %s\n", path.c_str(), reason.c_str());
}

// On false the reason has already been printed.
bool CheckInputFile(const std::string& path, bool allowDevice) {
    const std::string problem = InputProblem(path, allowDevice);
    if (problem.empty()) return true;
    FailInput(path, problem);
    return false;
}

int FinishStandardOutput() {
    // Output is buffered, so a full disk may show only at the flush; ferror also catches a write
    // that failed earlier.
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        std::fprintf(stderr, "quillo: standard output: write failed: %s\n", SystemReason(errno).c_str());
        return kExitFailedInput;
    }
    return kExitOk;
}

}  // namespace quillo::cli
