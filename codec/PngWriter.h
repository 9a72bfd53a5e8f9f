#pragma once
// PNG files (ISO/IEC 15948) of 8-bit RGB pictures: signature, IHDR, one IDAT
// of zlib-compressed rows, IEND. Thumbnails are written through here.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/OutputFile.h"

namespace quillo {

// The whole file for width x height pixels given top row first, three bytes
// per pixel in the order blue, green, red (the display's RGB 24), rows without
// padding. False for a width or height below 1 or above 2^31 - 1, or a null
// picture.
bool EncodePng(const uint8_t* topDownBgr, int width, int height, std::vector<uint8_t>& out);

// Encodes and writes through OutputFile: the name shows the whole picture or
// what it had before. False when it cannot be written; error (when given)
// then says why.
bool WritePng(const std::string& path, const uint8_t* topDownBgr, int width, int height,
              const OutputOptions& options = {}, std::string* error = nullptr);

}  // namespace quillo
