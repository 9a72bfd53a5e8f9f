#pragma once
// What the export tests share: ffprobe's view of a file, and recordings.
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "common/testutil.h"

namespace quillo::test {

// ffprobe's flat output for a file: keys such as "streams.stream.0.codec_name"
// with the quotes taken off. Empty when ffprobe cannot read the file.
inline std::map<std::string, std::string> Probe(const std::string& path, bool countFrames = true) {
    std::map<std::string, std::string> out;
    const std::string command = std::string("ffprobe -v error ") + (countFrames ? "-count_frames " : "") +
                                "-show_streams -show_format -of flat '" + path + "' 2>/dev/null";
    FILE* p = ::popen(command.c_str(), "r");
    if (!p) return out;
    char line[4096];
    while (std::fgets(line, sizeof line, p)) {
        std::string s(line);
        while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
        const size_t eq = s.find('=');
        if (eq == std::string::npos) continue;
        std::string value = s.substr(eq + 1);
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
        out[s.substr(0, eq)] = value;
    }
    ::pclose(p);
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
