#include "export/TimeStamp.h"

#include <cstddef>

namespace quillo {

namespace {

struct Glyph {
    char c;
    uint8_t rows[7];  // five columns, the leftmost in bit 4
};

constexpr Glyph kGlyphs[] = {
    {'0', {0x0E, 0x11, 0x13, 0x15, 0x19, 0x11, 0x0E}}, {'1', {0x04, 0x0C, 0x04, 0x04, 0x04, 0x04, 0x0E}},
    {'2', {0x0E, 0x11, 0x01, 0x02, 0x04, 0x08, 0x1F}}, {'3', {0x1F, 0x02, 0x04, 0x02, 0x01, 0x11, 0x0E}},
    {'4', {0x02, 0x06, 0x0A, 0x12, 0x1F, 0x02, 0x02}}, {'5', {0x1F, 0x10, 0x1E, 0x01, 0x01, 0x11, 0x0E}},
    {'6', {0x06, 0x08, 0x10, 0x1E, 0x11, 0x11, 0x0E}}, {'7', {0x1F, 0x01, 0x02, 0x04, 0x08, 0x08, 0x08}},
    {'8', {0x0E, 0x11, 0x11, 0x0E, 0x11, 0x11, 0x0E}}, {'9', {0x0E, 0x11, 0x11, 0x0F, 0x01, 0x02, 0x0C}},
    {':', {0x00, 0x0C, 0x0C, 0x00, 0x0C, 0x0C, 0x00}}, {'-', {0x00, 0x00, 0x00, 0x1F, 0x00, 0x00, 0x00}},
    {'/', {0x01, 0x01, 0x02, 0x04, 0x08, 0x10, 0x10}}, {'.', {0x00, 0x00, 0x00, 0x00, 0x00, 0x0C, 0x0C}},
};

// Each font pixel is drawn as a 2 x 2 square: about the height of the
// dialog font the time was always drawn in.
constexpr int kScale = 2;

const uint8_t* Rows(char c) {
    for (const Glyph& g : kGlyphs) {
        if (g.c == c) return g.rows;
    }
    return nullptr;
}

}  // namespace

void DrawStampText(uint8_t* image, int width, int height, int x, int y, const char* text, uint8_t b, uint8_t g,
                   uint8_t r) {
    if (!image || !text || width <= 0 || height <= 0) return;
    for (int i = 0; text[i]; ++i) {
        const uint8_t* rows = Rows(text[i]);
        const int left = x + i * kStampGlyphAdvance;
        if (!rows) continue;
        for (int fy = 0; fy < 7 * kScale; ++fy) {
            const int py = y + fy;
            if (py < 0 || py >= height) continue;
            uint8_t* line = image + static_cast<size_t>(height - 1 - py) * 3 * static_cast<size_t>(width);
            for (int fx = 0; fx < 5 * kScale; ++fx) {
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
