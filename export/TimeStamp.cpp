/*
 * Draws text from a pixel font straight into a picture held in memory. StampTime makes the outline
 * from four black passes, each one pixel off diagonally, and draws the white text last so that it
 * lies on top.
 */
#include "export/TimeStamp.h"

#include <cstddef>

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
        const int left = x + i * kStampGlyphAdvance;
        // The position comes from the index, so a character without a glyph still takes up its
        // width.
        if (!rows) continue;
        for (int fy = 0; fy < 7 * kScale; ++fy) {
            const int py = y + fy;
            if (py < 0 || py >= height) continue;
            // Rows are stored bottom first: with height 224, y = 0 is stored row 223.
            uint8_t* line = image + static_cast<size_t>(height - 1 - py) * 3 * static_cast<size_t>(width);
            for (int fx = 0; fx < 5 * kScale; ++fx) {
                // Bit 0x10 is the leftmost of five columns; fx 0 and 1 test it, fx 8 and 9 test
                // 0x01.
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
    static constexpr int kOutline[4][2] = {{9, 9}, {7, 9}, {7, 7}, {9, 7}};
    for (const auto& at : kOutline) DrawStampText(image, width, height, at[0], at[1], text, 0, 0, 0);
    DrawStampText(image, width, height, 8, 8, text, 255, 255, 255);
}

}  // namespace quillo
