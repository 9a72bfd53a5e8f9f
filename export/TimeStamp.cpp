/*
 * Draws the time into pictures by setting pixels from a bitmap font, clipped at the edges.
 * StampTime builds outlined text from repeated DrawStampText passes over a bottom-up BGR image.
 * StampTimeYuv420 converts the top band of a planar picture to RGB, runs StampTime on a copy, and
 * lets the difference between the two decide which samples are rewritten. The other samples keep
 * their exact bytes, untouched by conversion rounding.
 */
#include "export/TimeStamp.h"

#include <cstddef>
#include <cstring>
#include <vector>

#include "codec/ColourConversion.h"

#include "codec/PixelFont.h"

namespace quillo {

namespace {

// Each font pixel is drawn as a 2 x 2 square: about the height of the
// dialog font the time was always drawn in.
constexpr int kScale = 2;

}  // namespace

void DrawStampText(uint8_t* image, int width, int height, int x, int y, const char* text, uint8_t b, uint8_t g,
                   uint8_t r) {
    if (!image || !text || width <= 0 || height <= 0) return;
    for (int i = 0; text[i]; ++i) {
        const uint8_t* rows = PixelGlyphRows(text[i]);
        // Taken from the index, so a character without a glyph still leaves a gap of one advance.
        const int left = x + i * kStampGlyphAdvance;
        if (!rows) continue;
        for (int fy = 0; fy < 7 * kScale; ++fy) {
            const int py = y + fy;
            if (py < 0 || py >= height) continue;
            // Rows lie 3 * width bytes apart without padding, bottom row first: in a 24-row
            // picture, py 0 is stored row 23.
            uint8_t* line = image + static_cast<size_t>(height - 1 - py) * 3 * static_cast<size_t>(width);
            for (int fx = 0; fx < 5 * kScale; ++fx) {
                // Bit 4 is the leftmost of five columns: fx 3 falls in font column 1, tested with
                // 0x08.
                if (!(rows[fy / kScale] & (0x10 >> (fx / kScale)))) continue;
                const int px = left + fx;
                if (px < 0 || px >= width) continue;
                uint8_t* p = line + 3 * px;
                p[0] = b;
                p[1] = g;
                p[2] = r;
            }
        }
    }
}

void StampTime(uint8_t* image, int width, int height, const char* text) {
    // The four diagonal neighbours of (8, 8); the white pass must come last, since the black ones
    // overlap it.
    static constexpr int kOutline[4][2] = {{9, 9}, {7, 9}, {7, 7}, {9, 7}};
    for (const auto& at : kOutline) DrawStampText(image, width, height, at[0], at[1], text, 0, 0, 0);
    DrawStampText(image, width, height, 8, 8, text, 255, 255, 255);
}

void StampTimeYuv420(uint8_t* yuv, int width, int height, const char* text) {
    // The outline reaches row 9 + 14 - 1: the band is the first 24 rows.
    constexpr int kBandRows = 24;
    // Even sizes keep the 2 x 2 chroma squares whole, also when a picture under 24 rows is its own
    // band.
    if (!yuv || !text || width <= 0 || width % 8 || height <= 0 || height % 2) return;
    const int rows = height < kBandRows ? height : kBandRows;
    const size_t w = static_cast<size_t>(width), h = static_cast<size_t>(height);
    uint8_t* yPlane = yuv;
    uint8_t* uPlane = yuv + w * h;
    uint8_t* vPlane = uPlane + w * h / 4;
    // The band as a picture of its own, in RGB before and after the stamp.
    std::vector<uint8_t> band(w * rows * 3 / 2);
    std::memcpy(band.data(), yPlane, w * rows);
    std::memcpy(band.data() + w * rows, uPlane, w / 2 * rows / 2);
    std::memcpy(band.data() + w * rows + w / 2 * rows / 2, vPlane, w / 2 * rows / 2);
    std::vector<uint8_t> before(w * rows * 3), after;
    // Nothing has been written to yuv yet, so a failed conversion leaves the picture as it was.
    if (!ConvertArrival(band.data(), width, rows, before.data(), kPixelRgb24, true)) return;
    after = before;
    StampTime(after.data(), width, rows, text);
    auto at = [&](const std::vector<uint8_t>& rgb, int x, int y) { return &rgb[(static_cast<size_t>(rows - 1 - y) * w + x) * 3]; };
    for (int y = 0; y < rows; y += 2) {
        for (int x = 0; x < width; x += 2) {
            bool changed = false;
            int r = 0, g = 0, b = 0;
            for (int k = 0; k < 4; ++k) {
                const int px = x + (k & 1), py = y + (k >> 1);
                const uint8_t* n = at(after, px, py);
                if (std::memcmp(n, at(before, px, py), 3) == 0) continue;
                changed = true;
                // Studio-range BT.601 luma, as the arrival conversion reads it.
                const int yy = ((66 * n[2] + 129 * n[1] + 25 * n[0] + 128) >> 8) + 16;
                // White gives ((220 * 255 + 128) >> 8) + 16 = 235, black gives 16.
                yPlane[static_cast<size_t>(py) * w + px] = static_cast<uint8_t>(yy);
            }
            if (!changed) continue;
            // Chroma is shared by the square, so its colour averages all four pixels, including
            // those the stamp left alone.
            for (int k = 0; k < 4; ++k) {
                const uint8_t* n = at(after, x + (k & 1), y + (k >> 1));
                b += n[0];
                g += n[1];
                r += n[2];
            }
            r = (r + 2) / 4;
            g = (g + 2) / 4;
            b = (b + 2) / 4;
            const size_t c = static_cast<size_t>(y / 2) * (w / 2) + x / 2;
            uPlane[c] = static_cast<uint8_t>(((-38 * r - 74 * g + 112 * b + 128) >> 8) + 128);
            vPlane[c] = static_cast<uint8_t>(((112 * r - 94 * g - 18 * b + 128) >> 8) + 128);
        }
    }
}

}  // namespace quillo
