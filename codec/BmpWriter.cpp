/*
 * Turns a picture of packed RGB rows into a BMP stream on an output file. The headers are built in
 * memory first, so unacceptable dimensions are refused before the file is opened. After them the
 * rows go out in the order given, with their padding, and the commit comes last; a failed step
 * skips the later ones and the file is abandoned.
 */
#include "codec/BmpWriter.h"

#include <cstdio>

namespace quillo {

namespace {

void Put16(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}

void Put32(uint8_t* p, uint32_t v) {
    Put16(p, v & 0xFFFF);
    Put16(p + 2, v >> 16);
}

}  // namespace

// Adding 3 and clearing the low two bits rounds up: width 5 gives 15, then 18, then 16.
size_t BmpRowStride(int width) { return (static_cast<size_t>(width) * 3 + 3) & ~size_t{3}; }

bool BuildBmpHeaders(uint8_t headers[kBmpHeadersSize], int width, int height) {
    if (width < 1 || height < 1) return false;
    const uint64_t imageSize = static_cast<uint64_t>(BmpRowStride(width)) * static_cast<uint64_t>(height);
    // The sum is taken in 64 bits, so an oversized picture is seen here instead of wrapping in the
    // 32-bit casts below.
    if (imageSize + kBmpHeadersSize > 0xFFFFFFFFull) return false;

    uint8_t* f = headers;
    f[0] = 'B';
    f[1] = 'M';
    Put32(f + 2, static_cast<uint32_t>(imageSize + kBmpHeadersSize));  // file size
    Put32(f + 6, 0);                                                   // two reserved words
    Put32(f + 10, kBmpHeadersSize);                                    // pixel data offset

    uint8_t* d = headers + kBmpFileHeaderSize;
    Put32(d + 0, kBmpInfoHeaderSize);
    Put32(d + 4, static_cast<uint32_t>(width));
    Put32(d + 8, static_cast<uint32_t>(height));
    Put16(d + 12, 1);   // planes
    Put16(d + 14, 24);  // bits per pixel
    Put32(d + 16, 0);   // no compression
    Put32(d + 20, static_cast<uint32_t>(imageSize));
    Put32(d + 24, 0);  // pixels per metre, x and y
    Put32(d + 28, 0);
    Put32(d + 32, 0);  // colours used, important
    Put32(d + 36, 0);
    return true;
}

bool WriteBmp(const std::string& path, const uint8_t* bottomUpRgb, int width, int height,
              const OutputOptions& options, std::string* error) {
    uint8_t headers[kBmpHeadersSize];
    if (!bottomUpRgb || !BuildBmpHeaders(headers, width, height)) {
        if (error) *error = "not a picture that a BMP file can hold";
        return false;
    }
    OutputFile file;
    const size_t rowBytes = static_cast<size_t>(width) * 3;
    // Between 0 and 3 bytes, which is why three zeros are enough.
    const size_t padding = BmpRowStride(width) - rowBytes;
    static const uint8_t kZeros[3] = {0, 0, 0};
    bool ok = file.Open(path, options) && file.Write(headers, sizeof headers);
    for (int r = 0; ok && r < height; ++r) {
        ok = file.Write(bottomUpRgb + rowBytes * static_cast<size_t>(r), rowBytes) &&
             (padding == 0 || file.Write(kZeros, padding));
    }
    ok = ok && file.Commit();
    if (!ok) {
        // The error text is fetched before Abandon is called on the same object.
        if (error) *error = file.Error();
        file.Abandon();
    }
    return ok;
}

}  // namespace quillo
