/*
 * Turns a Json value into compact one-line text by walking it recursively and writing strings
 * itself. Objects and arrays recurse through Append, strings and keys go through AppendString, and
 * other values use the library's dump. Bytes that are not valid UTF-8 are kept recognisable as
 * escapes instead of being replaced.
 */
#include "cli/Json.h"

#include <cstdio>

namespace quillo::cli {

namespace {

// Length of the valid UTF-8 sequence starting at text[i], 0 when there is none.
size_t Utf8SequenceLength(const std::string& text, size_t i) {
    const auto at = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char c = at(i);
    size_t n;
    // The narrowed ranges refuse overlong forms after E0 and F0, surrogates after ED and values
    // above U+10FFFF after F4. C0 and C1 could only start overlong forms, so they are not accepted
    // as first bytes.
    unsigned char lo = 0x80, hi = 0xBF;  // range of the second byte
    if (c >= 0xC2 && c <= 0xDF) {
        n = 2;
    } else if (c >= 0xE0 && c <= 0xEF) {
        n = 3;
        if (c == 0xE0) lo = 0xA0;
        if (c == 0xED) hi = 0x9F;  // no surrogates
    } else if (c >= 0xF0 && c <= 0xF4) {
        n = 4;
        if (c == 0xF0) lo = 0x90;
        if (c == 0xF4) hi = 0x8F;
    } else {
        return 0;
    }
    // The length test comes first, so a sequence cut off by the end of the text is refused before
    // its second byte is read.
    if (i + n > text.size() || at(i + 1) < lo || at(i + 1) > hi) return 0;
    for (size_t k = 2; k < n; ++k) {
        if ((at(i + k) & 0xC0) != 0x80) return 0;
    }
    return n;
}

// The same escapes as nlohmann's dump for everything that is valid UTF-8.
void AppendString(const std::string& text, std::string& out) {
    out += '"';
    char buf[8];
    for (size_t i = 0; i < text.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\b': out += "\\b"; break;
            case '\f': out += "\\f"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default:
                if (c < 0x20) {
                    std::snprintf(buf, sizeof buf, "\\u%04x", c);
                    out += buf;
                } else if (c < 0x80) {
                    out += static_cast<char>(c);
                } else if (const size_t n = Utf8SequenceLength(text, i)) {
                    out.append(text, i, n);
                    // The loop's own increment steps over the last byte of the sequence.
                    i += n - 1;
                } else {
                    std::snprintf(buf, sizeof buf, "\\udc%02x", c);
                    out += buf;
                }
        }
    }
    out += '"';
}

// Nesting in the value becomes recursion depth here. Members come out in the order they were set,
// because Json is the ordered variant.
void Append(const Json& value, std::string& out) {
    if (value.is_string()) {
        AppendString(value.get_ref<const std::string&>(), out);
    } else if (value.is_object()) {
        out += '{';
        bool first = true;
        for (const auto& [key, item] : value.items()) {
            if (!first) out += ',';
            first = false;
            AppendString(key, out);
            out += ':';
            Append(item, out);
        }
        out += '}';
    } else if (value.is_array()) {
        out += '[';
        bool first = true;
        for (const Json& item : value) {
            if (!first) out += ',';
            first = false;
            Append(item, out);
        }
        out += ']';
    } else {
        out += value.dump();  // numbers, true, false, null
    }
}

}  // namespace

std::string JsonText(const Json& value) {
    std::string out;
    Append(value, out);
    return out;
}

}  // namespace quillo::cli
