#pragma once
// A private-profile (INI) file with the reading rules the settings rely on:
// a missing key gives the caller's default, a key whose value holds no number
// reads as 0, an empty text that is present stays empty. Writing a key keeps
// every other section, key and comment of the file where it was.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace quillo {

// ${XDG_CONFIG_HOME:-~/.config}/quillo-viewer.INI
std::string DefaultProfilePath();

class IniFile {
public:
    IniFile() = default;
    explicit IniFile(std::string path) : path_(std::move(path)) {}

    const std::string& Path() const { return path_; }

    // A profile larger than this is not one: it is not read.
    static constexpr size_t kMaxProfileBytes = 1024 * 1024;

    // Reads the file. A missing file is an empty profile and not an error;
    // returns false (reason says why, the profile is then empty) when the file
    // exists but cannot be read, is not a regular file or is larger than
    // kMaxProfileBytes.
    bool Load(std::string* reason = nullptr);
    // Writes the whole profile through a temporary file and a rename, creating
    // the folder when needed. Returns false when it cannot be written.
    bool Save() const;

    void SetText(std::string_view text);
    std::string Text() const;

    bool HasKey(std::string_view section, std::string_view key) const;
    // Leading white space, an optional sign and decimal digits; anything after
    // the digits is ignored, a value without digits is 0. Values beyond the
    // range of int are clamped to it.
    int GetInt(std::string_view section, std::string_view key, int defaultValue) const;
    // The value without surrounding white space and without one pair of
    // enclosing double quotes.
    std::string GetString(std::string_view section, std::string_view key,
                          std::string_view defaultValue) const;

    // Replaces the key's value, or adds the key at the end of its section
    // (adding the section at the end of the file when it is missing).
    void WriteString(std::string_view section, std::string_view key, std::string_view value);
    void WriteInt(std::string_view section, std::string_view key, int value);

    // Parses the integer rule above on a raw value (exposed for the tests).
    static int ParseInt(std::string_view value);

private:
    // Index of the line holding the key, or -1; sectionEnd receives the index
    // after the last line of the section (or -1 if the section is missing).
    long FindKey(std::string_view section, std::string_view key, long* sectionEnd) const;
    bool RawValue(std::string_view section, std::string_view key, std::string* value) const;

    std::string path_;
    std::vector<std::string> lines_;
};

}  // namespace quillo
