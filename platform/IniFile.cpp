/*
 * Keeps a profile as a plain list of text lines and works on those lines in place, which is how
 * comments, order and unknown keys survive a change. Load fills the list through SetText, the
 * getters and WriteString find their line through FindKey, and Save joins the list again with Text
 * and hands it to OutputFile. Nothing is indexed or cached, so each lookup scans from the top, and
 * a change reaches the disk only when Save is called.
 */
#include "platform/IniFile.h"

#include "platform/OutputFile.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quillo {

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

std::string_view Trim(std::string_view s) {
    while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
    while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
    return s;
}

char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Profile names compare without regard to ASCII case, as users editing the
// file by hand expect.
bool SameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (Lower(a[i]) != Lower(b[i])) return false;
    }
    return true;
}

// "[name]" -> name; false for any other line.
bool SectionName(std::string_view line, std::string_view* name) {
    line = Trim(line);
    if (line.size() < 2 || line.front() != '[') return false;
    // Text after the first "]" is ignored, so "[ View ] x" names the section "View", and "[]"
    // names an empty one.
    const size_t close = line.find(']');
    if (close == std::string_view::npos) return false;
    *name = Trim(line.substr(1, close - 1));
    return true;
}

bool IsComment(std::string_view line) {
    line = Trim(line);
    return !line.empty() && line.front() == ';';
}

// "key = value" -> key, value (both trimmed); false for lines without '='.
bool KeyValue(std::string_view line, std::string_view* key, std::string_view* value) {
    // The first "=" splits the line, so "a=b=c" gives key "a" and value "b=c".
    const size_t eq = line.find('=');
    if (eq == std::string_view::npos) return false;
    *key = Trim(line.substr(0, eq));
    *value = Trim(line.substr(eq + 1));
    return true;
}

// Works from the deepest folder upwards until one exists, then creates on the way back. An empty
// name counts as present, and something other than a folder in the way is a failure.
bool MakeFolders(const std::string& folder) {
    if (folder.empty()) return true;
    struct stat st {};
    if (stat(folder.c_str(), &st) == 0) return S_ISDIR(st.st_mode);
    const size_t slash = folder.find_last_of('/');
    if (slash != std::string::npos && slash > 0 && !MakeFolders(folder.substr(0, slash))) return false;
    // EEXIST is accepted because another process may make the folder between the stat and this
    // call.
    return mkdir(folder.c_str(), 0700) == 0 || errno == EEXIST;
}

}  // namespace

std::string DefaultProfilePath() {
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    std::string folder;
    // An XDG variable that is not absolute is to be ignored.
    if (xdg && xdg[0] == '/') {
        folder = xdg;
    } else {
        const char* home = std::getenv("HOME");
        folder = std::string(home && home[0] ? home : "/tmp") + "/.config";
    }
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    return folder + "/quillo-viewer.INI";
}

bool IniFile::Load(std::string* reason) {
    // Cleared before anything can fail, so a failed load leaves no lines of an earlier one behind.
    lines_.clear();
    auto fail = [&](const std::string& why) {
        if (reason) *reason = why;
        return false;
    };
    // Non-blocking, and only a regular file of a sane size: a FIFO would hold
    // the start-up, a link to /dev/zero would never end.
    const int fd = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    // A missing file ends here with true and no lines; any other error sets the reason.
    if (fd < 0) return errno == ENOENT || fail(SystemReason(errno));
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return fail("not a regular file");
    }
    if (st.st_size > static_cast<off_t>(kMaxProfileBytes)) {
        ::close(fd);
        return fail("larger than 1 MiB");
    }
    std::string text;
    char buf[4096];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            // Saved first, because close may change errno.
            const int err = errno;
            ::close(fd);
            return fail(SystemReason(err));
        }
        if (n == 0) break;
        text.append(buf, static_cast<size_t>(n));
        // It may grow while it is read.
        if (text.size() > kMaxProfileBytes) {
            ::close(fd);
            return fail("larger than 1 MiB");
        }
    }
    ::close(fd);
    SetText(text);
    return true;
}

bool IniFile::Save() const {
    if (path_.empty()) return false;
    const size_t slash = path_.find_last_of('/');
    if (slash != std::string::npos && slash > 0 && !MakeFolders(path_.substr(0, slash))) return false;
    // A half-written profile must never replace the good one; a symlink stays
    // and its target is replaced.
    OutputFile file;
    const std::string text = Text();
    // If a step fails, the OutputFile going out of scope drops its temporary and the old profile
    // stays as it was.
    if (!file.Open(path_) || !file.Write(text.data(), text.size()) || !file.Commit()) return false;
    return true;
}

// Both LF and CRLF end a line, and Text writes LF after each one: "a\r\nb" is held as "a" and "b"
// and comes back as "a\nb\n". A final line break adds no empty line.
void IniFile::SetText(std::string_view text) {
    lines_.clear();
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        lines_.emplace_back(line);
        start = end + 1;
    }
}

std::string IniFile::Text() const {
    std::string text;
    for (const std::string& line : lines_) {
        text += line;
        text += '\n';
    }
    return text;
}

// When the key is found, its line index is returned and sectionEnd is -1. When only the section is
// found, sectionEnd is the place to insert a new line: just below the last line that is not blank,
// so the gap before the next section stays. With the lines "[A]", "x=1", "", "[B]", looking for y
// in A gives 2.
long IniFile::FindKey(std::string_view section, std::string_view key, long* sectionEnd) const {
    bool inSection = false;
    bool seen = false;
    long lastContent = -1;
    for (size_t i = 0; i < lines_.size(); ++i) {
        std::string_view name;
        if (SectionName(lines_[i], &name)) {
            // Only the first section of a name counts, as for any reader.
            if (inSection) break;
            inSection = !seen && SameName(name, section);
            if (inSection) {
                seen = true;
                lastContent = static_cast<long>(i);
            }
            continue;
        }
        if (!inSection) continue;
        // Comments count as content here, before they are skipped as keys, so a new key goes below
        // a comment that closes the section.
        if (!Trim(lines_[i]).empty()) lastContent = static_cast<long>(i);
        if (IsComment(lines_[i])) continue;
        std::string_view k, v;
        if (KeyValue(lines_[i], &k, &v) && SameName(k, key)) {
            if (sectionEnd) *sectionEnd = -1;
            return static_cast<long>(i);
        }
    }
    if (sectionEnd) *sectionEnd = seen ? lastContent + 1 : -1;
    return -1;
}

bool IniFile::RawValue(std::string_view section, std::string_view key, std::string* value) const {
    const long line = FindKey(section, key, nullptr);
    if (line < 0) return false;
    std::string_view k, v;
    KeyValue(lines_[static_cast<size_t>(line)], &k, &v);
    // The size test keeps a value that is a single quote mark from being taken for a pair.
    if (v.size() >= 2 && v.front() == '"' && v.back() == '"') v = v.substr(1, v.size() - 2);
    // k and v point into lines_, so the value is copied out before a later write can change the
    // line.
    value->assign(v);
    return true;
}

bool IniFile::HasKey(std::string_view section, std::string_view key) const {
    return FindKey(section, key, nullptr) >= 0;
}

int IniFile::ParseInt(std::string_view value) {
    value = Trim(value);
    size_t i = 0;
    bool negative = false;
    if (i < value.size() && (value[i] == '-' || value[i] == '+')) {
        negative = value[i] == '-';
        ++i;
    }
    long long n = 0;
    for (; i < value.size() && value[i] >= '0' && value[i] <= '9'; ++i) {
        // Once n is above 2147483648 further digits are read but not added, so n stays at or below
        // 21474836489 and cannot overflow. The limit is one above INT_MAX so that "-2147483648"
        // still comes out exact.
        if (n <= static_cast<long long>(INT_MAX) + 1) n = n * 10 + (value[i] - '0');
    }
    if (negative) n = -n;
    if (n > INT_MAX) return INT_MAX;
    if (n < INT_MIN) return INT_MIN;
    return static_cast<int>(n);
}

int IniFile::GetInt(std::string_view section, std::string_view key, int defaultValue) const {
    std::string value;
    if (!RawValue(section, key, &value)) return defaultValue;
    return ParseInt(value);
}

std::string IniFile::GetString(std::string_view section, std::string_view key,
                               std::string_view defaultValue) const {
    std::string value;
    if (!RawValue(section, key, &value)) return std::string(defaultValue);
    return value;
}

void IniFile::WriteString(std::string_view section, std::string_view key, std::string_view value) {
    // A line break in a value would start a new line of the file (and could
    // plant a key there), so it becomes a space.
    std::string v(value);
    for (char& c : v) {
        if (c == '\r' || c == '\n') c = ' ';
    }
    // Quotes keep white space at the ends, and a value already in quotes,
    // through the next read.
    if (!v.empty() && (IsBlank(v.front()) || IsBlank(v.back()) || (v.size() >= 2 && v.front() == '"' && v.back() == '"'))) {
        // RawValue takes off just one pair, so a value that has quotes of its own, stored as
        // ""x"", reads back as "x" with them.
        v = "\"" + v + "\"";
    }
    std::string line(key);
    line += '=';
    line += v;

    long sectionEnd = -1;
    const long at = FindKey(section, key, &sectionEnd);
    if (at >= 0) {
        // The whole line is replaced, so the key takes the caller's spelling and spaces around the
        // old "=" go.
        lines_[static_cast<size_t>(at)] = line;
        return;
    }
    if (sectionEnd >= 0) {
        lines_.insert(lines_.begin() + sectionEnd, line);
        return;
    }
    // A blank line sets the new section apart, unless the file is empty or already ends with one.
    if (!lines_.empty() && !Trim(lines_.back()).empty()) lines_.emplace_back();
    lines_.push_back("[" + std::string(section) + "]");
    lines_.push_back(line);
}

void IniFile::WriteInt(std::string_view section, std::string_view key, int value) {
    WriteString(section, key, std::to_string(value));
}

}  // namespace quillo
