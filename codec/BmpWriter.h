#pragma once
// 24-bit uncompressed BMP files: a 14-byte file header, a 40-byte bitmap info
// header and bottom-up rows padded to four bytes. Snapshots and `quillo decode`
// write their pictures through here.
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/OutputFile.h"

namespace quillo {

constexpr size_t kBmpFileHeaderSize = 14;
constexpr size_t kBmpInfoHeaderSize = 40;
constexpr size_t kBmpHeadersSize = kBmpFileHeaderSize + kBmpInfoHeaderSize;

// Bytes of one stored row: width * 3 rounded up to a multiple of 4.
size_t BmpRowStride(int width);

// Fills both headers for a width x height picture (height positive:
// bottom-up). False for a width or height below 1 or a picture too large for
// the 32-bit size fields.
bool BuildBmpHeaders(uint8_t headers[kBmpHeadersSize], int width, int height);

// Writes bottom-up RGB 24 rows (width * 3 bytes each, no padding, blue first)
// as a BMP file, through OutputFile: the name shows the whole picture or what
// it had before. False when the file cannot be written completely; error (when
// given) then says why.
bool WriteBmp(const std::string& path, const uint8_t* bottomUpRgb, int width, int height,
              const OutputOptions& options = {}, std::string* error = nullptr);

}  // namespace quillo
