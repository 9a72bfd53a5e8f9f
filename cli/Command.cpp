#include "cli/Command.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>

namespace quillo::cli {

std::vector<Command>& Commands() {
    static std::vector<Command> commands;
    return commands;
}

const Command* FindCommand(const std::string& name) {
    for (const Command& c : Commands()) {
        if (name == c.name) return &c;
    }
    return nullptr;
}

bool Args::Parse(int argc, char** argv, const std::vector<std::string>& valueOptions,
                 const std::vector<std::string>& flagOptions) {
    auto contains = [](const std::vector<std::string>& v, const std::string& s) {
        return std::find(v.begin(), v.end(), s) != v.end();
    };
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            help_ = true;
            continue;
        }
        if (arg.size() > 2 && arg.rfind("--", 0) == 0) {
            std::string name = arg.substr(2);
            std::string value;
            bool inlineValue = false;
            if (const auto eq = name.find('='); eq != std::string::npos) {
                value = name.substr(eq + 1);
                name = name.substr(0, eq);
                inlineValue = true;
            }
            if (contains(valueOptions, name)) {
                if (!inlineValue) {
                    if (i + 1 >= argc) {
                        std::fprintf(stderr, "quillo %s: option --%s needs a value\n", argv[0], name.c_str());
                        return false;
                    }
                    value = argv[++i];
                }
                values_[name] = value;
            } else if (contains(flagOptions, name) && !inlineValue) {
                values_[name] = "1";
            } else {
                std::fprintf(stderr, "quillo %s: unknown option --%s\n", argv[0], name.c_str());
                return false;
            }
            continue;
        }
        positional_.push_back(arg);
    }
    return true;
}

std::string Args::Get(const std::string& name, const std::string& fallback) const {
    const auto it = values_.find(name);
    return it == values_.end() ? fallback : it->second;
}

bool Args::GetInt(const std::string& name, int64_t& out, int64_t fallback) const {
    const auto it = values_.find(name);
    if (it == values_.end()) {
        out = fallback;
        return true;
    }
    const std::string& s = it->second;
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

bool CheckInputFile(const std::string& path, bool allowDevice) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        FailInput(path, errno == EACCES ? "permission denied" : "no such file");
        return false;
    }
    if (S_ISDIR(st.st_mode)) {
        FailInput(path, "is a directory");
        return false;
    }
    const bool device = S_ISBLK(st.st_mode);
    if (!S_ISREG(st.st_mode) && !(allowDevice && device)) {
        FailInput(path, "not a regular file");
        return false;
    }
    if (::access(path.c_str(), R_OK) != 0) {
        FailInput(path, "permission denied");
        return false;
    }
    if (!device && st.st_size == 0) {
        FailInput(path, "empty file");
        return false;
    }
    return true;
}

std::string JsonEscape(const std::string& text) {
    std::string out;
    out.reserve(text.size() + 2);
    for (const unsigned char c : text) {
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default:
                if (c < 0x20) {
                    char buf[8];
                    std::snprintf(buf, sizeof buf, "\\u%04x", c);
                    out += buf;
                } else {
                    out += static_cast<char>(c);
                }
        }
    }
    return out;
}

}  // namespace quillo::cli
