#pragma once
// A small JSON writer for the export manifests: pretty enough to read, exact
// enough to check (integers as integers, text escaped).
#include <cstdint>
#include <string>
#include <vector>

#include "platform/OutputFile.h"
#include "platform/RawReader.h"

namespace quillo {

std::string JsonQuote(const std::string& text);

class ManifestWriter {
public:
    void BeginObject(const char* key = nullptr);
    void EndObject();
    void BeginArray(const char* key);
    void EndArray();
    void Field(const char* key, const std::string& value);
    void Field(const char* key, const char* value) { Field(key, std::string(value)); }
    void Field(const char* key, uint64_t value);
    void Field(const char* key, double value);
    void Field(const char* key, bool value);
    // An array's element.
    void Value(const std::string& value);
    // "unreadable" (each range's first and past-the-end byte) and "unreadable_bytes";
    // nothing when every byte was read.
    void Unreadable(const std::vector<ByteRange>& ranges);
    const std::string& Text() const { return text_; }
    // Writes the text through OutputFile (a temporary renamed into place);
    // on failure *error (when given) is OutputFile's reason.
    bool WriteTo(const std::string& path, const OutputOptions& options = {}, std::string* error = nullptr) const;

private:
    void Key(const char* key);
    std::string text_;
    std::vector<bool> first_;  // per open level: nothing written in it yet
};

}  // namespace quillo
