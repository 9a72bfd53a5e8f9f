#pragma once
// JSON output of the tool: nlohmann/json's ordered_json keeps keys in the
// order they are set, which is the order the output formats list them in.
#include <cstdio>
#include <string>

#include <nlohmann/json.hpp>

namespace quillo::cli {

using Json = nlohmann::ordered_json;

// Compact, as one line. Bytes that are not UTF-8 (a file name can hold any)
// become U+FFFD, so the line stays valid JSON.
inline std::string JsonText(const Json& value) {
    return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

inline void PrintJsonLine(const Json& value) { std::printf("%s\n", JsonText(value).c_str()); }

}  // namespace quillo::cli
