#pragma once
// A 5 x 7 pixel font of the few characters drawn into pictures without a
// screen: the digits and separators of a time, and "CH" of a camera name.
#include <cstdint>

namespace quillo {

// Seven rows of five columns, the leftmost column in bit 4; null for a
// character the font does not have.
const uint8_t* PixelGlyphRows(char c);

}  // namespace quillo
