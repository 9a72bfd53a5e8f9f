#pragma once
// JSON output of the tool: nlohmann/json's ordered_json keeps keys in the
// order they are set, which is the order the output formats list them in.
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace quillo::cli {

using Json = nlohmann::ordered_json;

// Compact, as one line. Bytes that are not UTF-8 (a file name can hold any)
// become U+FFFD, so the line stays valid JSON.
inline std::string JsonText(const Json& value) {
    return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

inline void PrintJsonLine(const Json& value) { std::printf("%s\n", JsonText(value).c_str()); }

// A one-line object written field by field into a buffer kept from line to
// line, for the listings that print a line per frame or picture (a million
// lines for a long recording): the same text JsonText gives for the same
// fields in the same order, without building a Json value for each line.
// Strings that need escaping go through the library as above.
class JsonLine {
public:
    JsonLine& Begin() {
        text_.assign(1, '{');
        return *this;
    }
    JsonLine& Int(const char* key, int64_t value) {
        Key(key);
        char digits[24];
        text_.append(digits, std::to_chars(digits, digits + sizeof digits, value).ptr);
        return *this;
    }
    JsonLine& UInt(const char* key, uint64_t value) {
        Key(key);
        char digits[24];
        text_.append(digits, std::to_chars(digits, digits + sizeof digits, value).ptr);
        return *this;
    }
    JsonLine& Str(const char* key, std::string_view value) {
        Key(key);
        for (const char c : value) {
            if (c < 0x20 || c > 0x7E || c == '"' || c == '\\') {
                text_ += JsonText(Json(std::string(value)));
                return *this;
            }
        }
        text_ += '"';
        text_ += value;
        text_ += '"';
        return *this;
    }
    JsonLine& Null(const char* key) {
        Key(key);
        text_ += "null";
        return *this;
    }
    // The object so far, without its closing brace.
    const std::string& Open() const { return text_; }
    // The whole line, brace and newline included.
    const std::string& Close() {
        text_ += "}\n";
        return text_;
    }

private:
    void Key(const char* key) {
        if (text_.size() > 1) text_ += ',';
        text_ += '"';
        text_ += key;
        text_ += "\":";
    }
    std::string text_;
};

}  // namespace quillo::cli
