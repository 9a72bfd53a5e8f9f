/*
 * Builds a complete PNG in memory and, for WritePng, hands it to an output file in a single write.
 * EncodePng filters the rows into one buffer, compresses that as a whole and only then assembles
 * the chunks, so memory use grows with the picture.
 */
#include "codec/PngWriter.h"

#include <zlib.h>

#include <climits>
#include <cstring>

namespace quillo {

namespace {

// Most significant byte first, as PNG stores its integers.
void Put32(std::vector<uint8_t>& out, uint32_t v) {
    const uint8_t bytes[4] = {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)};
    out.insert(out.end(), bytes, bytes + 4);
}

void Chunk(std::vector<uint8_t>& out, const char type[4], const uint8_t* data, size_t length) {
    Put32(out, static_cast<uint32_t>(length));
    // An index and not a pointer, because the inserts below may move the vector's storage.
    const size_t start = out.size();
    out.insert(out.end(), type, type + 4);
    if (length) out.insert(out.end(), data, data + length);
    // The CRC covers the type and the data, not the length.
    uLong crc = crc32(0L, Z_NULL, 0);
    crc = crc32(crc, out.data() + start, static_cast<uInt>(out.size() - start));
    Put32(out, static_cast<uint32_t>(crc));
}

}  // namespace

bool EncodePng(const uint8_t* topDownBgr, int width, int height, std::vector<uint8_t>& out) {
    out.clear();
    if (!topDownBgr || width < 1 || height < 1) return false;
    const size_t rowBytes = size_t(width) * 3;
    // Each row is its filter byte and its pixels; the Sub filter (each byte less
    // the one a pixel to its left) suits the smooth pictures of a camera.
    const size_t filteredBytes = (rowBytes + 1) * size_t(height);
    // zlib takes sizes as unsigned long, which is 32 bits wide on some platforms; half its range
    // leaves room for compressBound to add its margin.
    if (filteredBytes > ULONG_MAX / 2) return false;
    std::vector<uint8_t> filtered(filteredBytes);
    for (int y = 0; y < height; ++y) {
        const uint8_t* src = topDownBgr + rowBytes * size_t(y);
        uint8_t* dst = filtered.data() + (rowBytes + 1) * size_t(y);
        dst[0] = 1;  // Sub
        // Starts again at zero on each row, so the first pixel is stored unchanged.
        uint8_t left[3] = {0, 0, 0};
        for (int x = 0; x < width; ++x) {
            const uint8_t rgb[3] = {src[3 * x + 2], src[3 * x + 1], src[3 * x]};
            for (int c = 0; c < 3; ++c) {
                // The difference wraps modulo 256: 10 after 250 is stored as 16, and a reader gets
                // 250 + 16 = 266, which is 10 again.
                dst[1 + 3 * x + c] = static_cast<uint8_t>(rgb[c] - left[c]);
                left[c] = rgb[c];
            }
        }
    }
    uLongf packedBytes = compressBound(static_cast<uLong>(filtered.size()));
    std::vector<uint8_t> packed(packedBytes);
    // packedBytes goes in as the buffer's capacity and comes back as the compressed length, so
    // IDAT below takes it instead of packed.size().
    if (compress2(packed.data(), &packedBytes, filtered.data(), static_cast<uLong>(filtered.size()), 9) != Z_OK)
        return false;

    static const uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    out.assign(kSignature, kSignature + 8);
    std::vector<uint8_t> header;
    Put32(header, static_cast<uint32_t>(width));
    Put32(header, static_cast<uint32_t>(height));
    // 8 bits per sample, colour type 2 (RGB), deflate, adaptive filtering, no interlace.
    for (uint8_t b : {8, 2, 0, 0, 0}) header.push_back(b);
    Chunk(out, "IHDR", header.data(), header.size());
    Chunk(out, "IDAT", packed.data(), packedBytes);
    Chunk(out, "IEND", nullptr, 0);
    return true;
}

bool WritePng(const std::string& path, const uint8_t* topDownBgr, int width, int height,
              const OutputOptions& options, std::string* error) {
    std::vector<uint8_t> bytes;
    // Encoding comes first, so a picture that cannot be encoded never touches the file.
    if (!EncodePng(topDownBgr, width, height, bytes)) {
        if (error) *error = "not a picture that a PNG file can hold";
        return false;
    }
    OutputFile file;
    // Each step runs only if the one before succeeded, so Commit is never reached after a failed
    // write.
    const bool ok = file.Open(path, options) && file.Write(bytes.data(), bytes.size()) && file.Commit();
    if (!ok) {
        // The message is fetched before Abandon, while it still describes the step that failed.
        if (error) *error = file.Error();
        file.Abandon();
    }
    return ok;
}

}  // namespace quillo
