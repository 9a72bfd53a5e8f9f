#include "codec/ColourConversion.h"

#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#define QUILLO_X86 1
#include <immintrin.h>
#endif

namespace quillo {

namespace {

// One row of the arrival conversion: width pixels from one luma row and the
// chroma row it shares with its neighbour.
using ArrivalRowFn = void (*)(const uint8_t* y, const uint8_t* u, const uint8_t* v, int width, uint8_t* out,
                              int pixelFormat);

// floor(a * b / 65536), what a 16-bit multiply-high gives.
inline int MulHi(int a, int b) { return (a * b) >> 16; }

inline int Clamp255(int x) { return x < 0 ? 0 : (x > 255 ? 255 : x); }

inline void StoreWord(uint8_t* p, unsigned w) {
    p[0] = static_cast<uint8_t>(w);
    p[1] = static_cast<uint8_t>(w >> 8);
}

// r, g, b are 0..255.
inline void PackPixel(uint8_t* p, int pixelFormat, int r, int g, int b) {
    switch (pixelFormat) {
        case kPixelRgb555:
            StoreWord(p, static_cast<unsigned>(((r >> 3) << 10) | ((g >> 3) << 5) | (b >> 3)));
            break;
        case kPixelRgb565:
            StoreWord(p, static_cast<unsigned>(((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3)));
            break;
        case kPixelBgr565:
            StoreWord(p, static_cast<unsigned>(((b >> 3) << 11) | ((g >> 2) << 5) | (r >> 3)));
            break;
        case kPixelRgb24:
            p[0] = static_cast<uint8_t>(b);
            p[1] = static_cast<uint8_t>(g);
            p[2] = static_cast<uint8_t>(r);
            break;
        case kPixelRgb32:
            p[0] = static_cast<uint8_t>(b);
            p[1] = static_cast<uint8_t>(g);
            p[2] = static_cast<uint8_t>(r);
            p[3] = 0;
            break;
        default:
            break;
    }
}

void ArrivalRowScalar(const uint8_t* yRow, const uint8_t* uRow, const uint8_t* vRow, int width, uint8_t* out,
                      int pixelFormat) {
    const int bpp = BytesPerPixel(pixelFormat);
    for (int x = 0; x < width; x += 2) {
        const int u = (uRow[x >> 1] - 128) * 8;
        const int v = (vRow[x >> 1] - 128) * 8;
        const int rv = MulHi(v, 13123);
        const int gc = MulHi(u, -3218) + MulHi(v, -6686);
        const int bu = MulHi(u, 16591);
        for (int i = 0; i < 2; ++i) {
            const int yy = yRow[x + i] > 16 ? (yRow[x + i] - 16) * 8 : 0;
            const int l = MulHi(yy, 9576);
            PackPixel(out, pixelFormat, Clamp255(l + rv), Clamp255(l + gc), Clamp255(l + bu));
            out += bpp;
        }
    }
}

#ifdef QUILLO_X86

// pshufb masks that interleave 16 blue, 16 green and 16 red bytes into 48
// bytes of B G R triples: mask [3 * part + component] for output part 0..2.
struct Rgb24Masks {
    alignas(16) int8_t m[9][16];
};

constexpr Rgb24Masks MakeRgb24Masks() {
    Rgb24Masks masks{};
    for (int part = 0; part < 3; ++part) {
        for (int component = 0; component < 3; ++component) {
            for (int k = 0; k < 16; ++k) {
                const int byte = part * 16 + k;
                masks.m[part * 3 + component][k] =
                    byte % 3 == component ? static_cast<int8_t>(byte / 3) : static_cast<int8_t>(-128);
            }
        }
    }
    return masks;
}

constexpr Rgb24Masks kRgb24Masks = MakeRgb24Masks();

__attribute__((target("ssse3"))) inline __m128i Mask(int i) {
    return _mm_load_si128(reinterpret_cast<const __m128i*>(kRgb24Masks.m[i]));
}

// Sixteen pixels: 16 luma bytes, 8 U and 8 V bytes. Every intermediate value
// stays far inside the signed 16-bit range, so the vector arithmetic is the
// scalar arithmetic exactly and the final saturating pack is the clamp.
__attribute__((target("ssse3"))) inline void Arrival16(const uint8_t* yp, const uint8_t* up, const uint8_t* vp,
                                                      uint8_t* out, int pixelFormat) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i y8 = _mm_subs_epu8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(yp)), _mm_set1_epi8(16));
    const __m128i yLo = _mm_slli_epi16(_mm_unpacklo_epi8(y8, zero), 3);
    const __m128i yHi = _mm_slli_epi16(_mm_unpackhi_epi8(y8, zero), 3);
    const __m128i gain = _mm_set1_epi16(9576);
    const __m128i lLo = _mm_mulhi_epi16(yLo, gain);
    const __m128i lHi = _mm_mulhi_epi16(yHi, gain);

    const __m128i bias = _mm_set1_epi16(128);
    const __m128i u =
        _mm_slli_epi16(_mm_sub_epi16(_mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(up)), zero),
                                     bias),
                       3);
    const __m128i v =
        _mm_slli_epi16(_mm_sub_epi16(_mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(vp)), zero),
                                     bias),
                       3);
    const __m128i rv = _mm_mulhi_epi16(v, _mm_set1_epi16(13123));
    const __m128i gc =
        _mm_add_epi16(_mm_mulhi_epi16(u, _mm_set1_epi16(-3218)), _mm_mulhi_epi16(v, _mm_set1_epi16(-6686)));
    const __m128i bu = _mm_mulhi_epi16(u, _mm_set1_epi16(16591));

    // Each chroma value covers two neighbouring pixels.
    const __m128i r = _mm_packus_epi16(_mm_adds_epi16(lLo, _mm_unpacklo_epi16(rv, rv)),
                                       _mm_adds_epi16(lHi, _mm_unpackhi_epi16(rv, rv)));
    const __m128i g = _mm_packus_epi16(_mm_adds_epi16(lLo, _mm_unpacklo_epi16(gc, gc)),
                                       _mm_adds_epi16(lHi, _mm_unpackhi_epi16(gc, gc)));
    const __m128i b = _mm_packus_epi16(_mm_adds_epi16(lLo, _mm_unpacklo_epi16(bu, bu)),
                                       _mm_adds_epi16(lHi, _mm_unpackhi_epi16(bu, bu)));

    __m128i* o = reinterpret_cast<__m128i*>(out);
    switch (pixelFormat) {
        case kPixelRgb24: {
            for (int part = 0; part < 3; ++part) {
                const __m128i bytes = _mm_or_si128(
                    _mm_or_si128(_mm_shuffle_epi8(b, Mask(part * 3)), _mm_shuffle_epi8(g, Mask(part * 3 + 1))),
                    _mm_shuffle_epi8(r, Mask(part * 3 + 2)));
                _mm_storeu_si128(o + part, bytes);
            }
            break;
        }
        case kPixelRgb32: {
            const __m128i bgLo = _mm_unpacklo_epi8(b, g);
            const __m128i bgHi = _mm_unpackhi_epi8(b, g);
            const __m128i r0Lo = _mm_unpacklo_epi8(r, zero);
            const __m128i r0Hi = _mm_unpackhi_epi8(r, zero);
            _mm_storeu_si128(o + 0, _mm_unpacklo_epi16(bgLo, r0Lo));
            _mm_storeu_si128(o + 1, _mm_unpackhi_epi16(bgLo, r0Lo));
            _mm_storeu_si128(o + 2, _mm_unpacklo_epi16(bgHi, r0Hi));
            _mm_storeu_si128(o + 3, _mm_unpackhi_epi16(bgHi, r0Hi));
            break;
        }
        default: {
            // 16-bit words from the clamped bytes.
            const __m128i top5 = _mm_set1_epi16(0xF8);
            const __m128i top6 = _mm_set1_epi16(0xFC);
            for (int half = 0; half < 2; ++half) {
                const __m128i r16 = half ? _mm_unpackhi_epi8(r, zero) : _mm_unpacklo_epi8(r, zero);
                const __m128i g16 = half ? _mm_unpackhi_epi8(g, zero) : _mm_unpacklo_epi8(g, zero);
                const __m128i b16 = half ? _mm_unpackhi_epi8(b, zero) : _mm_unpacklo_epi8(b, zero);
                __m128i w;
                if (pixelFormat == kPixelRgb555) {
                    w = _mm_or_si128(_mm_or_si128(_mm_slli_epi16(_mm_and_si128(r16, top5), 7),
                                                  _mm_slli_epi16(_mm_and_si128(g16, top5), 2)),
                                     _mm_srli_epi16(b16, 3));
                } else if (pixelFormat == kPixelRgb565) {
                    w = _mm_or_si128(_mm_or_si128(_mm_slli_epi16(_mm_and_si128(r16, top5), 8),
                                                  _mm_slli_epi16(_mm_and_si128(g16, top6), 3)),
                                     _mm_srli_epi16(b16, 3));
                } else {
                    w = _mm_or_si128(_mm_or_si128(_mm_slli_epi16(_mm_and_si128(b16, top5), 8),
                                                  _mm_slli_epi16(_mm_and_si128(g16, top6), 3)),
                                     _mm_srli_epi16(r16, 3));
                }
                _mm_storeu_si128(o + half, w);
            }
            break;
        }
    }
}

__attribute__((target("ssse3"))) void ArrivalRowSsse3(const uint8_t* yRow, const uint8_t* uRow,
                                                      const uint8_t* vRow, int width, uint8_t* out,
                                                      int pixelFormat) {
    const int bpp = BytesPerPixel(pixelFormat);
    int x = 0;
    for (; x + 16 <= width; x += 16) {
        Arrival16(yRow + x, uRow + x / 2, vRow + x / 2, out + x * bpp, pixelFormat);
    }
    if (x < width) {
        // An 8-pixel rest (widths are multiples of 8): run it through the
        // 16-pixel path on padded copies so that nothing past the row is read.
        alignas(16) uint8_t y[16] = {};
        uint8_t u[8] = {};
        uint8_t v[8] = {};
        alignas(16) uint8_t rgb[64];
        std::memcpy(y, yRow + x, 8);
        std::memcpy(u, uRow + x / 2, 4);
        std::memcpy(v, vRow + x / 2, 4);
        Arrival16(y, u, v, rgb, pixelFormat);
        std::memcpy(out + x * bpp, rgb, static_cast<size_t>(8 * bpp));
    }
}

bool HaveSsse3() {
    static const bool have = __builtin_cpu_supports("ssse3");
    return have;
}

#endif  // QUILLO_X86

ArrivalRowFn KernelRow(ConvertKernel kernel) {
    switch (kernel) {
        case ConvertKernel::kScalar:
            return ArrivalRowScalar;
        case ConvertKernel::kSsse3:
#ifdef QUILLO_X86
            return HaveSsse3() ? ArrivalRowSsse3 : nullptr;
#else
            return nullptr;
#endif
    }
    return nullptr;
}

bool ValidPicture(const uint8_t* picture, int width, int height, const uint8_t* out, int pixelFormat,
                  int widthMultiple) {
    return picture && out && BytesPerPixel(pixelFormat) != 0 && width > 0 && width % widthMultiple == 0 &&
           height > 0 && height % 2 == 0;
}

bool RunArrival(ArrivalRowFn row, const uint8_t* picture, int width, int height, uint8_t* out, int pixelFormat,
                bool bottomUp) {
    if (!row || !ValidPicture(picture, width, height, out, pixelFormat, 8)) return false;
    const size_t w = static_cast<size_t>(width);
    const size_t stride = w * static_cast<size_t>(BytesPerPixel(pixelFormat));
    const uint8_t* const uPlane = picture + w * static_cast<size_t>(height);
    const uint8_t* const vPlane = uPlane + (w / 2) * static_cast<size_t>(height / 2);
    for (int r = 0; r < height; ++r) {
        const size_t chromaOffset = (w / 2) * static_cast<size_t>(r / 2);
        const int outRow = bottomUp ? height - 1 - r : r;
        row(picture + w * static_cast<size_t>(r), uPlane + chromaOffset, vPlane + chromaOffset, width,
            out + stride * static_cast<size_t>(outRow), pixelFormat);
    }
    return true;
}

// A negative result becomes 1, not 0: the redraw path has always done so.
inline int ClampRedraw(int x) { return x > 255 ? 255 : (x < 0 ? 1 : x); }

}  // namespace

int BytesPerPixel(int pixelFormat) {
    switch (pixelFormat) {
        case kPixelRgb555:
        case kPixelRgb565:
        case kPixelBgr565:
            return 2;
        case kPixelRgb24:
            return 3;
        case kPixelRgb32:
            return 4;
        default:
            return 0;
    }
}

bool ConvertKernelAvailable(ConvertKernel kernel) { return KernelRow(kernel) != nullptr; }

ConvertKernel ActiveConvertKernel() {
    static const ConvertKernel active =
        ConvertKernelAvailable(ConvertKernel::kSsse3) ? ConvertKernel::kSsse3 : ConvertKernel::kScalar;
    return active;
}

bool ConvertArrivalWith(ConvertKernel kernel, const uint8_t* picture, int width, int height, uint8_t* out,
                        int pixelFormat, bool bottomUp) {
    return RunArrival(KernelRow(kernel), picture, width, height, out, pixelFormat, bottomUp);
}

bool ConvertArrival(const uint8_t* picture, int width, int height, uint8_t* out, int pixelFormat, bool bottomUp) {
    static const ArrivalRowFn row = KernelRow(ActiveConvertKernel());
    return RunArrival(row, picture, width, height, out, pixelFormat, bottomUp);
}

bool ConvertRedraw(const uint8_t* picture, int width, int height, uint8_t* out, int pixelFormat, bool bottomUp) {
    if (!ValidPicture(picture, width, height, out, pixelFormat, 2)) return false;
    const size_t w = static_cast<size_t>(width);
    const int bpp = BytesPerPixel(pixelFormat);
    const size_t stride = w * static_cast<size_t>(bpp);
    const uint8_t* const uPlane = picture + w * static_cast<size_t>(height);
    const uint8_t* const vPlane = uPlane + (w / 2) * static_cast<size_t>(height / 2);
    for (int r = 0; r < height; ++r) {
        const uint8_t* yRow = picture + w * static_cast<size_t>(r);
        const uint8_t* uRow = uPlane + (w / 2) * static_cast<size_t>(r / 2);
        const uint8_t* vRow = vPlane + (w / 2) * static_cast<size_t>(r / 2);
        uint8_t* o = out + stride * static_cast<size_t>(bottomUp ? height - 1 - r : r);
        for (int x = 0; x < width; x += 2) {
            const int u = uRow[x >> 1];
            const int v = vRow[x >> 1];
            const int rc = 1436 * v - 183808;
            const int gc = -352 * u - 731 * v + 138624;
            const int bc = 1815 * u - 232320;
            for (int i = 0; i < 2; ++i) {
                const int y = 1024 * yRow[x + i];
                PackPixel(o, pixelFormat, ClampRedraw((y + rc) >> 10), ClampRedraw((y + gc) >> 10),
                          ClampRedraw((y + bc) >> 10));
                o += bpp;
            }
        }
    }
    return true;
}

int DoubleLines(const uint8_t* src, int width, int height, uint8_t* dst, int dstWidth, int dstHeight) {
    if (!src || !dst || width <= 0 || height <= 0 || dstWidth != width || dstHeight != 2 * height) return 0;
    const size_t stride = static_cast<size_t>(width) * 3;
    for (int i = 0; i < dstHeight; ++i) {
        const uint8_t* a = src + stride * static_cast<size_t>(i / 2);
        uint8_t* d = dst + stride * static_cast<size_t>(i);
        if (i % 2 == 1 && i != dstHeight - 1) {
            const uint8_t* b = a + stride;
            for (size_t k = 0; k < stride; ++k) d[k] = static_cast<uint8_t>((a[k] + b[k]) >> 1);
        } else {
            std::memcpy(d, a, stride);
        }
    }
    return 1;
}

}  // namespace quillo
