#pragma once
// The recording time burned into every exported picture: white text with a
// black outline at the top left, drawn with a built-in font so that it needs
// no screen (the command line stamps exactly as the dialog does).
#include <cstdint>

namespace quillo {

// Draws text into a 24-bit picture whose rows are stored bottom row first;
// x and y count from the top left. Characters the font lacks are blank;
// parts outside the picture are clipped.
void StampTime(uint8_t* bgrBottomUp, int width, int height, const char* text);

// The same stamp on a planar YUV 4:2:0 picture (studio range, top row first)
// for the encoders that take YUV: only the band the text lies in goes through
// RGB (the arrival conversion there and back), and only the pixels the stamp
// changed (for chroma: the 2 x 2 squares holding one) are written back.
void StampTimeYuv420(uint8_t* yuv, int width, int height, const char* text);

// Draws text in one colour with its top left at (x, y).
void DrawStampText(uint8_t* bgrBottomUp, int width, int height, int x, int y, const char* text, uint8_t b,
                   uint8_t g, uint8_t r);

// Height and advance of one character, in pixels.
constexpr int kStampGlyphHeight = 14;
constexpr int kStampGlyphAdvance = 12;

}  // namespace quillo
