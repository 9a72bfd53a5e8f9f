#pragma once
// Planar YUV 4:2:0 pictures to packed RGB in the display's pixel formats, and
// the line doubler of AVI export.
//
// Two conversions exist on purpose: the arrival conversion (studio-range luma,
// used when a picture is first shown and for export) and the redraw conversion
// (luma taken as full range, used when the display repaints what it keeps).
// A repainted picture therefore looks a little different; that is how the
// recorder's software has always shown them.
#include <cstddef>
#include <cstdint>

namespace quillo {

// Pixel-format codes shared with the display's surface formats.
enum PixelFormat : int {
    kPixelRgb555 = 1,  // 16-bit word: red 14-10, green 9-5, blue 4-0
    kPixelRgb565 = 2,  // 16-bit word: red 15-11, green 10-5, blue 4-0
    kPixelBgr565 = 3,  // 16-bit word: blue 15-11, green 10-5, red 4-0
    kPixelRgb24 = 4,   // bytes blue, green, red
    kPixelRgb32 = 5,   // bytes blue, green, red, 0
};

// 2, 3 or 4; 0 for an unknown code.
int BytesPerPixel(int pixelFormat);

// Both conversions read a picture laid out as Y (width x height), then U and V
// (width/2 x height/2 each), rows without padding, and write width x height
// pixels with no row padding, top row first or, with bottomUp, bottom row first.
// They return false and write nothing for a null buffer, an unknown pixel
// format, a height that is not a positive even number, or a width that is not
// a positive multiple of 8 (arrival) or 2 (redraw).
bool ConvertArrival(const uint8_t* picture, int width, int height, uint8_t* out, int pixelFormat, bool bottomUp);
bool ConvertRedraw(const uint8_t* picture, int width, int height, uint8_t* out, int pixelFormat, bool bottomUp);

// RGB 24 rows of width x height into width x 2*height: odd rows (but the last)
// are the byte-wise average of their neighbours, the others copies. False
// (nothing written) unless dstWidth == width and dstHeight == 2 * height.
bool DoubleLines(const uint8_t* src, int width, int height, uint8_t* dst, int dstWidth, int dstHeight);
// The same doubling on a planar YUV 4:2:0 picture (Y, then U and V at half
// width and height, no padding, top row first): width x height into width x
// 2*height, each plane's rows doubled by the rule above counted from the
// bottom row, as the bottom-first RGB rows are, so that converting after
// doubling gives the rows that doubling after converting gives. False
// (nothing written) for a null buffer or a width or height that is not a
// positive even number.
bool DoubleLinesYuv420(const uint8_t* src, int width, int height, uint8_t* dst);

// The arrival conversion has a plain version and SSSE3 and AVX2 ones with
// identical results, in a table of kernels as the inverse transform has
// (InverseTransform.h); ConvertArrival uses the best one the processor has,
// chosen once. Tests and benchmarks may run a particular one.
enum class ConvertKernel { kScalar, kSsse3, kAvx2 };
struct ConvertKernels {
    // Two rows of a picture (and the chroma row they share) into two output rows.
    void (*arrivalPair)(const uint8_t* y0, const uint8_t* y1, const uint8_t* u, const uint8_t* v, int width,
                        uint8_t* out0, uint8_t* out1, int pixelFormat);
};
// nullptr when this processor or build does not have the kernel.
const ConvertKernels* ConvertKernelsFor(ConvertKernel kernel);
bool ConvertKernelAvailable(ConvertKernel kernel);
ConvertKernel ActiveConvertKernel();
// The kernels ConvertArrival uses.
const ConvertKernels& ActiveConvertKernels();
// As ConvertArrival, through the given kernels; also false when the kernel is not available here.
bool ConvertArrivalWith(const ConvertKernels& kernels, const uint8_t* picture, int width, int height, uint8_t* out,
                        int pixelFormat, bool bottomUp);
bool ConvertArrivalWith(ConvertKernel kernel, const uint8_t* picture, int width, int height, uint8_t* out,
                        int pixelFormat, bool bottomUp);

}  // namespace quillo
