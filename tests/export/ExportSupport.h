#pragma once
// What the export tests share: ffprobe's view of a file, and recordings.
#include <cstdio>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "common/testutil.h"

namespace quillo::test {

// ffprobe's flat output for a file: keys such as "streams.stream.0.codec_name"
// with the quotes taken off. Empty when ffprobe cannot read the file.
inline std::map<std::string, std::string> Probe(const std::string& path, bool countFrames = true) {
    std::map<std::string, std::string> out;
    std::vector<std::string> args = {"ffprobe", "-v", "error"};
    if (countFrames) args.push_back("-count_frames");
    args.insert(args.end(), {"-show_streams", "-show_format", "-of", "flat", path});
    std::string text;
    if (RunTool(args, text) < 0) return out;
    std::istringstream lines(text);
    for (std::string s; std::getline(lines, s);) {
        while (!s.empty() && s.back() == '\r') s.pop_back();
        const size_t eq = s.find('=');
        if (eq == std::string::npos) continue;
        std::string value = s.substr(eq + 1);
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
        out[s.substr(0, eq)] = value;
    }
    return out;
}

inline std::string Stream(const std::map<std::string, std::string>& probe, int index, const std::string& key) {
    const auto it = probe.find("streams.stream." + std::to_string(index) + "." + key);
    return it == probe.end() ? std::string() : it->second;
}

// Runs a shell command line made of the test's own paths; its exit status.
inline int Shell(const std::string& command) { return std::system(command.c_str()); }

// A demo recording made by `quillo synth`.
inline std::string Synth(const TempDir& dir, const std::string& name, const std::vector<std::string>& options) {
    std::vector<std::string> args = {"synth", dir.File(name)};
    args.insert(args.end(), options.begin(), options.end());
    const CliResult r = RunCli(args);
    return r.exitCode == 0 ? dir.File(name) : std::string();
}

}  // namespace quillo::test
