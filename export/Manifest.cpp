/*
 * Builds indented JSON in memory by appending, then hands the finished text to an OutputFile in
 * one write. A stack holds one flag per open object or array, true until its first element, and
 * its depth sets the indentation. Each Begin therefore needs its matching End, in nesting order.
 */
#include "export/Manifest.h"

#include <cinttypes>
#include <cstdio>


namespace quillo {

std::string JsonQuote(const std::string& text) {
    std::string out = "\"";
    // Unsigned, so that UTF-8 bytes from 0x80 up don't turn negative and pass for control
    // characters; they are copied unchanged.
    for (unsigned char c : text) {
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default:
                if (c < 0x20) {
                    char esc[8];
                    std::snprintf(esc, sizeof esc, "\\u%04x", c);
                    out += esc;
                } else {
                    out += static_cast<char>(c);
                }
        }
    }
    return out + "\"";
}

void ManifestWriter::Key(const char* key) {
    // The outermost value has no enclosing level, so it gets no comma, line break or indent.
    if (!first_.empty()) {
        if (!first_.back()) text_ += ",";
        first_.back() = false;
        text_ += "\n" + std::string(2 * first_.size(), ' ');
    }
    // Array elements pass null and get only the separator.
    if (key) text_ += JsonQuote(key) + ": ";
}

void ManifestWriter::BeginObject(const char* key) {
    Key(key);
    text_ += "{";
    first_.push_back(true);
}

void ManifestWriter::EndObject() {
    // Popped before indenting, so the brace lines up with the line that opened it: closing the
    // second level indents by 2 spaces.
    first_.pop_back();
    text_ += "\n" + std::string(2 * first_.size(), ' ') + "}";
    if (first_.empty()) text_ += "\n";
}

void ManifestWriter::BeginArray(const char* key) {
    Key(key);
    text_ += "[";
    first_.push_back(true);
}

void ManifestWriter::EndArray() {
    first_.pop_back();
    text_ += "\n" + std::string(2 * first_.size(), ' ') + "]";
}

void ManifestWriter::Field(const char* key, const std::string& value) {
    Key(key);
    text_ += JsonQuote(value);
}

void ManifestWriter::Field(const char* key, uint64_t value) {
    Key(key);
    char n[32];
    std::snprintf(n, sizeof n, "%" PRIu64, value);
    text_ += n;
}

void ManifestWriter::Field(const char* key, double value) {
    Key(key);
    char n[32];
    std::snprintf(n, sizeof n, "%.3f", value);
    text_ += n;
}

void ManifestWriter::Value(const std::string& value) {
    Key(nullptr);
    text_ += JsonQuote(value);
}

void ManifestWriter::Field(const char* key, bool value) {
    Key(key);
    text_ += value ? "true" : "false";
}

bool ManifestWriter::WriteTo(const std::string& path, const OutputOptions& options, std::string* error) const {
    OutputFile file;
    // The first step to fail skips the rest, so Commit runs only after a complete write.
    if (file.Open(path, options) && file.Write(text_.data(), text_.size()) && file.Commit()) return true;
    if (error) *error = file.Error();
    return false;
}

void ManifestWriter::Unreadable(const std::vector<ByteRange>& ranges) {
    // With no ranges, neither key appears.
    if (ranges.empty()) return;
    BeginArray("unreadable");
    for (const ByteRange& r : ranges) {
        BeginObject();
        Field("from_byte", r.from);
        Field("to_byte", r.to);
        EndObject();
    }
    EndArray();
    Field("unreadable_bytes", RangeBytes(ranges));
}

}  // namespace quillo
