/*
 * Converts planar 4:2:0 pictures (a Y plane, then quarter-size U and V planes, no padding) into
 * packed RGB in five pixel formats, and doubles the line count of pictures. There are two separate
 * conversions with different arithmetic. The arrival one expands luma that starts at 16 and runs
 * through a kernel chosen for the CPU, while the redraw one uses the whole luma range and is
 * scalar only. An arrival call takes the active kernel table, checks its arguments, then hands the
 * kernel two luma rows at a time with the chroma row they share. The scalar, SSSE3 and AVX2
 * kernels must give identical bytes, so a change to a constant or a rounding step in one has to be
 * made in all three. The only state kept between calls is the CPU detection and kernel choice,
 * settled on first use.
 */
#include "codec/ColourConversion.h"

#include <cstddef>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
// Guards all the vector code; without it only the scalar kernel is built. The vector functions
// carry their own target attributes, so the rest of the file can be compiled for a CPU without
// these extensions, and they may run only after the matching CPU check.
#define QUILLO_X86 1
#include <immintrin.h>
#endif

namespace quillo {

namespace {

// Two luma rows of the arrival conversion and the chroma row they share.
using ArrivalPairFn = void (*)(const uint8_t* y0, const uint8_t* y1, const uint8_t* u, const uint8_t* v, int width,
                               uint8_t* out0, uint8_t* out1, int pixelFormat);

// floor(a * b / 65536), what a 16-bit multiply-high gives.
inline int MulHi(int a, int b) { return (a * b) >> 16; }

inline int Clamp255(int x) { return x < 0 ? 0 : (x > 255 ? 255 : x); }

// Stores the low byte first whatever the host's byte order, and puts no alignment demand on p.
inline void StoreWord(uint8_t* p, unsigned w) {
    p[0] = static_cast<uint8_t>(w);
    p[1] = static_cast<uint8_t>(w >> 8);
}

// r, g, b are 0..255.
inline void PackPixel(uint8_t* p, int pixelFormat, int r, int g, int b) {
    // The right shifts drop the low bits of each component instead of rounding, and the left
    // shifts place what remains. Pure red (255, 0, 0) becomes 31 << 10 = 0x7C00 in 5-5-5 and 31 <<
    // 11 = 0xF800 in 5-6-5. PackWords must produce the same words.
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
            // The fourth byte is unused but written as 0, which the vector kernels match by
            // interleaving red with zeros.
            p[3] = 0;
            break;
        // An unknown format writes nothing. The public entry points reject it earlier, because
        // BytesPerPixel is 0 for it.
        default:
            break;
    }
}

// The reference arithmetic for the vector kernels. Pixels are handled in pairs because two
// neighbours share one chroma sample, so width must be even; an odd one would read and write a
// pixel past the row.
void ArrivalRowScalar(const uint8_t* yRow, const uint8_t* uRow, const uint8_t* vRow, int width, uint8_t* out,
                      int pixelFormat) {
    const int bpp = BytesPerPixel(pixelFormat);
    for (int x = 0; x < width; x += 2) {
        // The factor 8 adds precision before the multiply-high: a constant c scales a sample by c
        // * 8 / 65536, so 13123 stands for about 1.602 and 9576 for about 1.169. The result still
        // fits 16 bits, which the vector code relies on.
        const int u = (uRow[x >> 1] - 128) * 8;
        const int v = (vRow[x >> 1] - 128) * 8;
        const int rv = MulHi(v, 13123);
        // The two products are floored separately and must stay so. With U = 129 and V = 127 this
        // gives -1 + 0 = -1, whereas flooring their sum would give 0 and differ from the vector
        // kernels.
        const int gc = MulHi(u, -3218) + MulHi(v, -6686);
        const int bu = MulHi(u, 16591);
        for (int i = 0; i < 2; ++i) {
            // Luma at or below 16 counts as black, as the saturating subtraction does in the
            // vector code. At the other end, Y = 235 gives 219 * 8 = 1752, and 1752 * 9576 >> 16 =
            // 255.
            const int yy = yRow[x + i] > 16 ? (yRow[x + i] - 16) * 8 : 0;
            const int l = MulHi(yy, 9576);
            PackPixel(out, pixelFormat, Clamp255(l + rv), Clamp255(l + gc), Clamp255(l + bu));
            out += bpp;
        }
    }
}

// Converts the rows independently and so computes the chroma terms twice; the vector kernels
// compute them once and use them for both rows.
void ArrivalPairScalar(const uint8_t* y0, const uint8_t* y1, const uint8_t* u, const uint8_t* v, int width,
                       uint8_t* out0, uint8_t* out1, int pixelFormat) {
    ArrivalRowScalar(y0, u, v, width, out0, pixelFormat);
    ArrivalRowScalar(y1, u, v, width, out1, pixelFormat);
}

#ifdef QUILLO_X86

// Inside a 16-pixel group the vector code keeps even and odd pixels in
// separate lanes, so that each lane lines up with its chroma sample and no
// chroma value has to be duplicated. Packing [even | odd] 16-bit lanes to bytes
// puts pixel p at byte p / 2 (even) or 8 + p / 2 (odd).
constexpr int8_t SplitIndex(int pixel) { return static_cast<int8_t>(pixel % 2 ? 8 + pixel / 2 : pixel / 2); }

// pshufb masks that gather 16 blue, 16 green and 16 red bytes in split order
// into 48 bytes of B G R triples: mask [3 * part + component] for output part 0..2.
struct Rgb24Masks {
    // The alignment is required by the aligned loads in Rgb24Part and Arrival32. Each mask is 16
    // bytes, so all nine stay aligned.
    alignas(16) int8_t m[9][16];
};

// Built at compile time by walking the 48 output bytes: byte / 3 is the pixel and byte % 3 the
// component, 0 for blue, 1 for green, 2 for red. Output byte 4, for example, is the green of pixel
// 1, which sits at index 8 in split order.
constexpr Rgb24Masks MakeRgb24Masks() {
    Rgb24Masks masks{};
    for (int part = 0; part < 3; ++part) {
        for (int component = 0; component < 3; ++component) {
            for (int k = 0; k < 16; ++k) {
                const int byte = part * 16 + k;
                // An index with its top bit set makes pshufb write 0. Each output byte is
                // therefore nonzero in at most one of the three shuffled vectors, and a plain OR
                // merges them.
                masks.m[part * 3 + component][k] =
                    byte % 3 == component ? SplitIndex(byte / 3) : static_cast<int8_t>(-128);
            }
        }
    }
    return masks;
}

constexpr Rgb24Masks kRgb24Masks = MakeRgb24Masks();

// Output bytes 16 * Part .. 16 * Part + 15 of 16 RGB 24 pixels.
template <int Part>
__attribute__((target("ssse3"))) inline __m128i Rgb24Part(__m128i r, __m128i g, __m128i b) {
    // Picks the blue, green and red masks of this part, which lie next to each other in that
    // order.
    const auto* m = reinterpret_cast<const __m128i*>(kRgb24Masks.m[Part * 3]);
    return _mm_or_si128(_mm_or_si128(_mm_shuffle_epi8(b, _mm_load_si128(m)), _mm_shuffle_epi8(g, _mm_load_si128(m + 1))),
                        _mm_shuffle_epi8(r, _mm_load_si128(m + 2)));
}

// The chroma terms of 16 pixels (8 chroma samples), as 16-bit lanes.
struct Chroma {
    __m128i rv, gc, bu;
};

__attribute__((target("ssse3"))) inline Chroma ChromaTerms(const uint8_t* up, const uint8_t* vp) {
    // U and V bytes interleaved and made signed (x - 128); pmaddubsw with 8 on
    // one byte of each pair and 0 on the other gives (U - 128) * 8 or (V - 128) * 8.
    const __m128i uv = _mm_xor_si128(_mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(up)),
                                                       _mm_loadl_epi64(reinterpret_cast<const __m128i*>(vp))),
                                     _mm_set1_epi8(static_cast<char>(0x80)));
    // The operand order matters: pmaddubsw takes its first operand as unsigned and its second as
    // signed, so the signed chroma has to come second. The low byte of each pair is U, selected by
    // 0x0008, and the high byte is V, selected by 0x0800.
    const __m128i u = _mm_maddubs_epi16(_mm_set1_epi16(0x0008), uv);
    const __m128i v = _mm_maddubs_epi16(_mm_set1_epi16(0x0800), uv);
    // The signed multiply-high floors exactly as MulHi does, and the green term again adds two
    // separately floored products.
    return {_mm_mulhi_epi16(v, _mm_set1_epi16(13123)),
            _mm_add_epi16(_mm_mulhi_epi16(u, _mm_set1_epi16(-3218)), _mm_mulhi_epi16(v, _mm_set1_epi16(-6686))),
            _mm_mulhi_epi16(u, _mm_set1_epi16(16591))};
}

// 16-bit words of the 5-5-5 and 5-6-5 formats from clamped 16-bit lanes.
template <int Format>
__attribute__((target("ssse3"))) inline __m128i PackWords(__m128i r, __m128i g, __m128i b) {
    // Masking before the left shift does the work of the scalar right-then-left shift: (r & 0xF8)
    // << 7 equals (r >> 3) << 10. Without the mask, the low bits would spill into the field below.
    // The last component needs no mask, since its right shift discards those bits; the lanes must
    // hold 0..255 for that.
    const __m128i top5 = _mm_set1_epi16(0xF8);
    const __m128i top6 = _mm_set1_epi16(0xFC);
    if constexpr (Format == kPixelRgb555) {
        return _mm_or_si128(
            _mm_or_si128(_mm_slli_epi16(_mm_and_si128(r, top5), 7), _mm_slli_epi16(_mm_and_si128(g, top5), 2)),
            _mm_srli_epi16(b, 3));
    } else if constexpr (Format == kPixelRgb565) {
        return _mm_or_si128(
            _mm_or_si128(_mm_slli_epi16(_mm_and_si128(r, top5), 8), _mm_slli_epi16(_mm_and_si128(g, top6), 3)),
            _mm_srli_epi16(b, 3));
    } else {
        // The remaining case is kPixelBgr565: the 5-6-5 layout with red and blue exchanged.
        return _mm_or_si128(
            _mm_or_si128(_mm_slli_epi16(_mm_and_si128(b, top5), 8), _mm_slli_epi16(_mm_and_si128(g, top6), 3)),
            _mm_srli_epi16(r, 3));
    }
}

// Sixteen pixels of one luma row. Every intermediate value stays far inside the
// signed 16-bit range, so the vector arithmetic is the scalar arithmetic
// exactly and the saturating pack to bytes is the clamp.
template <int Format>
__attribute__((target("ssse3"))) inline void Arrival16(const uint8_t* yp, const Chroma& c, uint8_t* out) {
    // The saturating subtraction holds luma below 16 at 0, like the comparison in
    // ArrivalRowScalar.
    const __m128i ys = _mm_subs_epu8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(yp)), _mm_set1_epi8(16));
    // (Y - 16) * 8 of the even and of the odd pixels, one pmaddubsw each.
    const __m128i gain = _mm_set1_epi16(9576);
    // Here luma is the unsigned first operand and the constant the signed second one, the reverse
    // of ChromaTerms, because ys can reach 239 and would turn negative if read as signed.
    const __m128i lEven = _mm_mulhi_epi16(_mm_maddubs_epi16(ys, _mm_set1_epi16(0x0008)), gain);
    const __m128i lOdd = _mm_mulhi_epi16(_mm_maddubs_epi16(ys, _mm_set1_epi16(0x0800)), gain);
    // Bytes in split order.
    const __m128i r = _mm_packus_epi16(_mm_adds_epi16(lEven, c.rv), _mm_adds_epi16(lOdd, c.rv));
    // Both halves add the same chroma lanes, because lane k holds pixel 2k in lEven and pixel 2k +
    // 1 in lOdd, and both belong to chroma sample k. The sums stay roughly within -260..536, so
    // the 16-bit additions do not saturate; the clamp happens in the pack.
    const __m128i g = _mm_packus_epi16(_mm_adds_epi16(lEven, c.gc), _mm_adds_epi16(lOdd, c.gc));
    const __m128i b = _mm_packus_epi16(_mm_adds_epi16(lEven, c.bu), _mm_adds_epi16(lOdd, c.bu));

    // The output pointer need not be aligned, since the stores below are unaligned ones. They
    // write exactly 16 pixels: 48, 64 or 32 bytes depending on the format.
    __m128i* o = reinterpret_cast<__m128i*>(out);
    const __m128i zero = _mm_setzero_si128();
    if constexpr (Format == kPixelRgb24) {
        _mm_storeu_si128(o + 0, Rgb24Part<0>(r, g, b));
        _mm_storeu_si128(o + 1, Rgb24Part<1>(r, g, b));
        _mm_storeu_si128(o + 2, Rgb24Part<2>(r, g, b));
    } else if constexpr (Format == kPixelRgb32) {
        // The low eight bytes of r, g and b are the even pixels and the high eight the odd ones,
        // so unpacking low and high keeps the two sets apart.
        const __m128i bgEven = _mm_unpacklo_epi8(b, g);
        const __m128i bgOdd = _mm_unpackhi_epi8(b, g);
        const __m128i r0Even = _mm_unpacklo_epi8(r, zero);
        const __m128i r0Odd = _mm_unpackhi_epi8(r, zero);
        const __m128i even0 = _mm_unpacklo_epi16(bgEven, r0Even);  // pixels 0 2 4 6
        const __m128i even1 = _mm_unpackhi_epi16(bgEven, r0Even);  // pixels 8 10 12 14
        const __m128i odd0 = _mm_unpacklo_epi16(bgOdd, r0Odd);
        const __m128i odd1 = _mm_unpackhi_epi16(bgOdd, r0Odd);
        // Interleaving whole 32-bit pixels restores picture order: even0 and odd0 give 0 1 2 3
        // here and 4 5 6 7 in the next store.
        _mm_storeu_si128(o + 0, _mm_unpacklo_epi32(even0, odd0));
        _mm_storeu_si128(o + 1, _mm_unpackhi_epi32(even0, odd0));
        _mm_storeu_si128(o + 2, _mm_unpacklo_epi32(even1, odd1));
        _mm_storeu_si128(o + 3, _mm_unpackhi_epi32(even1, odd1));
    } else {
        // Zero-extends the bytes to the 16-bit lanes PackWords needs, even pixels first.
        const __m128i wEven = PackWords<Format>(_mm_unpacklo_epi8(r, zero), _mm_unpacklo_epi8(g, zero),
                                                _mm_unpacklo_epi8(b, zero));
        const __m128i wOdd = PackWords<Format>(_mm_unpackhi_epi8(r, zero), _mm_unpackhi_epi8(g, zero),
                                               _mm_unpackhi_epi8(b, zero));
        // Interleaves the words of even and odd pixels back into order: 0..7 here, 8..15 in the
        // next store.
        _mm_storeu_si128(o + 0, _mm_unpacklo_epi16(wEven, wOdd));
        _mm_storeu_si128(o + 1, _mm_unpackhi_epi16(wEven, wOdd));
    }
}

// Converts two rows in steps of 16 pixels. Width must be a multiple of 8, which RunArrival checks;
// the tail code below depends on it.
template <int Format>
__attribute__((target("ssse3"))) void ArrivalPairSsse3(const uint8_t* y0, const uint8_t* y1, const uint8_t* u,
                                                       const uint8_t* v, int width, uint8_t* out0, uint8_t* out1) {
    constexpr int bpp = Format == kPixelRgb24 ? 3 : (Format == kPixelRgb32 ? 4 : 2);
    int x = 0;
    for (; x + 16 <= width; x += 16) {
        // One set of chroma terms serves both luma rows, which is why kernels work on pairs of
        // rows.
        const Chroma c = ChromaTerms(u + x / 2, v + x / 2);
        Arrival16<Format>(y0 + x, c, out0 + x * bpp);
        Arrival16<Format>(y1 + x, c, out1 + x * bpp);
    }
    if (x < width) {
        // An 8-pixel rest (widths are multiples of 8): run it through the
        // 16-pixel path on padded copies so that nothing past the rows is read.
        uint8_t ya[16] = {}, yb[16] = {}, uc[8] = {}, vc[8] = {};
        // Room for 16 pixels at the largest size, 4 bytes each.
        uint8_t rgb[64];
        std::memcpy(ya, y0 + x, 8);
        std::memcpy(yb, y1 + x, 8);
        std::memcpy(uc, u + x / 2, 4);
        std::memcpy(vc, v + x / 2, 4);
        const Chroma c = ChromaTerms(uc, vc);
        Arrival16<Format>(ya, c, rgb);
        // Only the 8 real pixels are copied out, so the padded half never reaches the caller's
        // row. The buffer can then be reused for the second row.
        std::memcpy(out0 + x * bpp, rgb, 8 * bpp);
        Arrival16<Format>(yb, c, rgb);
        std::memcpy(out1 + x * bpp, rgb, 8 * bpp);
    }
}

__attribute__((target("ssse3"))) void ArrivalPairSsse3Any(const uint8_t* y0, const uint8_t* y1, const uint8_t* u,
                                                          const uint8_t* v, int width, uint8_t* out0,
                                                          uint8_t* out1, int pixelFormat) {
    // Turns the run-time format into a template argument once per row pair, which keeps format
    // tests out of the pixel loops.
    switch (pixelFormat) {
        case kPixelRgb555: return ArrivalPairSsse3<kPixelRgb555>(y0, y1, u, v, width, out0, out1);
        case kPixelRgb565: return ArrivalPairSsse3<kPixelRgb565>(y0, y1, u, v, width, out0, out1);
        case kPixelBgr565: return ArrivalPairSsse3<kPixelBgr565>(y0, y1, u, v, width, out0, out1);
        case kPixelRgb24: return ArrivalPairSsse3<kPixelRgb24>(y0, y1, u, v, width, out0, out1);
        case kPixelRgb32: return ArrivalPairSsse3<kPixelRgb32>(y0, y1, u, v, width, out0, out1);
        default: return;
    }
}

// The same with 256-bit vectors: each 128-bit lane does what the SSSE3 code
// does for 16 pixels (lane 0 pixels 0..15, lane 1 pixels 16..31), and the
// lanes' results are put in order when stored.
template <int Format>
__attribute__((target("avx2"))) inline void Arrival32(const uint8_t* yp, __m256i rv, __m256i gc, __m256i bu,
                                                     uint8_t* out) {
    // The same steps as Arrival16. The multiply, add and pack instructions work within each
    // 128-bit lane, so both lanes hold their own 16 pixels in split order.
    const __m256i ys =
        _mm256_subs_epu8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(yp)), _mm256_set1_epi8(16));
    const __m256i gain = _mm256_set1_epi16(9576);
    const __m256i lEven = _mm256_mulhi_epi16(_mm256_maddubs_epi16(ys, _mm256_set1_epi16(0x0008)), gain);
    const __m256i lOdd = _mm256_mulhi_epi16(_mm256_maddubs_epi16(ys, _mm256_set1_epi16(0x0800)), gain);
    const __m256i r = _mm256_packus_epi16(_mm256_adds_epi16(lEven, rv), _mm256_adds_epi16(lOdd, rv));
    const __m256i g = _mm256_packus_epi16(_mm256_adds_epi16(lEven, gc), _mm256_adds_epi16(lOdd, gc));
    const __m256i b = _mm256_packus_epi16(_mm256_adds_epi16(lEven, bu), _mm256_adds_epi16(lOdd, bu));

    __m256i* o = reinterpret_cast<__m256i*>(out);
    const __m256i zero = _mm256_setzero_si256();
    if constexpr (Format == kPixelRgb24) {
        const auto* m = reinterpret_cast<const __m128i*>(kRgb24Masks.m);
        __m256i part[3];
        for (int i = 0; i < 3; ++i) {
            // The shuffle also works per lane, so each 16-byte mask is copied into both. part[i]
            // then holds output bytes 16 * i .. 16 * i + 15 of pixels 0..15 in its low lane and
            // the same bytes of pixels 16..31 in its high lane.
            const __m256i mb = _mm256_broadcastsi128_si256(_mm_load_si128(m + 3 * i));
            const __m256i mg = _mm256_broadcastsi128_si256(_mm_load_si128(m + 3 * i + 1));
            const __m256i mr = _mm256_broadcastsi128_si256(_mm_load_si128(m + 3 * i + 2));
            part[i] = _mm256_or_si256(_mm256_or_si256(_mm256_shuffle_epi8(b, mb), _mm256_shuffle_epi8(g, mg)),
                                      _mm256_shuffle_epi8(r, mr));
        }
        // The 96 bytes must come out as the low lanes of parts 0, 1, 2 followed by their high
        // lanes. The first store takes low 0 and low 1.
        _mm256_storeu_si256(o + 0, _mm256_permute2x128_si256(part[0], part[1], 0x20));
        // Selector 0x30 takes the low lane of the first operand and the high lane of the second:
        // the end of pixels 0..15, then the start of pixels 16..31.
        _mm256_storeu_si256(o + 1, _mm256_permute2x128_si256(part[2], part[0], 0x30));
        _mm256_storeu_si256(o + 2, _mm256_permute2x128_si256(part[1], part[2], 0x31));
    } else if constexpr (Format == kPixelRgb32) {
        const __m256i bgEven = _mm256_unpacklo_epi8(b, g);
        const __m256i bgOdd = _mm256_unpackhi_epi8(b, g);
        const __m256i r0Even = _mm256_unpacklo_epi8(r, zero);
        const __m256i r0Odd = _mm256_unpackhi_epi8(r, zero);
        const __m256i even0 = _mm256_unpacklo_epi16(bgEven, r0Even);
        const __m256i even1 = _mm256_unpackhi_epi16(bgEven, r0Even);
        const __m256i odd0 = _mm256_unpacklo_epi16(bgOdd, r0Odd);
        const __m256i odd1 = _mm256_unpackhi_epi16(bgOdd, r0Odd);
        const __m256i q0 = _mm256_unpacklo_epi32(even0, odd0);  // pixels 0-3 | 16-19
        const __m256i q1 = _mm256_unpackhi_epi32(even0, odd0);  // 4-7 | 20-23
        const __m256i q2 = _mm256_unpacklo_epi32(even1, odd1);  // 8-11 | 24-27
        const __m256i q3 = _mm256_unpackhi_epi32(even1, odd1);  // 12-15 | 28-31
        // Selector 0x20 joins the low lanes of both operands and 0x31 the high ones. The four
        // stores therefore write pixels 0-7, 8-15, 16-23 and 24-31.
        _mm256_storeu_si256(o + 0, _mm256_permute2x128_si256(q0, q1, 0x20));
        _mm256_storeu_si256(o + 1, _mm256_permute2x128_si256(q2, q3, 0x20));
        _mm256_storeu_si256(o + 2, _mm256_permute2x128_si256(q0, q1, 0x31));
        _mm256_storeu_si256(o + 3, _mm256_permute2x128_si256(q2, q3, 0x31));
    } else {
        const __m256i top5 = _mm256_set1_epi16(0xF8);
        const __m256i top6 = _mm256_set1_epi16(0xFC);
        __m256i w[2];
        // Pass 0 handles the even pixels and pass 1 the odd ones. The shifts and masks are those
        // of PackWords and have to stay in step with it.
        for (int half = 0; half < 2; ++half) {
            const __m256i r16 = half ? _mm256_unpackhi_epi8(r, zero) : _mm256_unpacklo_epi8(r, zero);
            const __m256i g16 = half ? _mm256_unpackhi_epi8(g, zero) : _mm256_unpacklo_epi8(g, zero);
            const __m256i b16 = half ? _mm256_unpackhi_epi8(b, zero) : _mm256_unpacklo_epi8(b, zero);
            if constexpr (Format == kPixelRgb555) {
                w[half] = _mm256_or_si256(_mm256_or_si256(_mm256_slli_epi16(_mm256_and_si256(r16, top5), 7),
                                                          _mm256_slli_epi16(_mm256_and_si256(g16, top5), 2)),
                                          _mm256_srli_epi16(b16, 3));
            } else if constexpr (Format == kPixelRgb565) {
                w[half] = _mm256_or_si256(_mm256_or_si256(_mm256_slli_epi16(_mm256_and_si256(r16, top5), 8),
                                                          _mm256_slli_epi16(_mm256_and_si256(g16, top6), 3)),
                                          _mm256_srli_epi16(b16, 3));
            } else {
                w[half] = _mm256_or_si256(_mm256_or_si256(_mm256_slli_epi16(_mm256_and_si256(b16, top5), 8),
                                                          _mm256_slli_epi16(_mm256_and_si256(g16, top6), 3)),
                                          _mm256_srli_epi16(r16, 3));
            }
        }
        // Even pixels in w[0], odd in w[1]: interleave, then order the lanes.
        const __m256i p0 = _mm256_unpacklo_epi16(w[0], w[1]);  // pixels 0-7 | 16-23
        const __m256i p1 = _mm256_unpackhi_epi16(w[0], w[1]);  // 8-15 | 24-31
        // Low lanes first, giving pixels 0..15; the next store gives 16..31.
        _mm256_storeu_si256(o + 0, _mm256_permute2x128_si256(p0, p1, 0x20));
        _mm256_storeu_si256(o + 1, _mm256_permute2x128_si256(p0, p1, 0x31));
    }
}

// Converts two rows in steps of 32 pixels and leaves the rest to the SSSE3 kernel. A width of 56
// takes one step here, one 16-pixel step there and a final 8 pixels through the padded copies.
template <int Format>
__attribute__((target("avx2"))) void ArrivalPairAvx2(const uint8_t* y0, const uint8_t* y1, const uint8_t* u,
                                                     const uint8_t* v, int width, uint8_t* out0, uint8_t* out1) {
    constexpr int bpp = Format == kPixelRgb24 ? 3 : (Format == kPixelRgb32 ? 4 : 2);
    int x = 0;
    for (; x + 32 <= width; x += 32) {
        // Sixteen chroma samples cover 32 pixels. They are interleaved as 128-bit halves so that
        // samples 0..7 land in the low lane, beside luma pixels 0..15, and samples 8..15 in the
        // high lane.
        const __m128i u16 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(u + x / 2));
        const __m128i v16 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(v + x / 2));
        const __m256i uv = _mm256_xor_si256(
            _mm256_set_m128i(_mm_unpackhi_epi8(u16, v16), _mm_unpacklo_epi8(u16, v16)),
            _mm256_set1_epi8(static_cast<char>(0x80)));
        // From here on, the arithmetic of ChromaTerms at twice the width.
        const __m256i uu = _mm256_maddubs_epi16(_mm256_set1_epi16(0x0008), uv);
        const __m256i vv = _mm256_maddubs_epi16(_mm256_set1_epi16(0x0800), uv);
        const __m256i rv = _mm256_mulhi_epi16(vv, _mm256_set1_epi16(13123));
        const __m256i gc = _mm256_add_epi16(_mm256_mulhi_epi16(uu, _mm256_set1_epi16(-3218)),
                                            _mm256_mulhi_epi16(vv, _mm256_set1_epi16(-6686)));
        const __m256i bu = _mm256_mulhi_epi16(uu, _mm256_set1_epi16(16591));
        Arrival32<Format>(y0 + x, rv, gc, bu, out0 + x * bpp);
        Arrival32<Format>(y1 + x, rv, gc, bu, out1 + x * bpp);
    }
    // The rest is 8, 16 or 24 pixels wide, still a multiple of 8 as the SSSE3 kernel requires. A
    // CPU with AVX2 also has SSSE3.
    if (x < width) {
        ArrivalPairSsse3<Format>(y0 + x, y1 + x, u + x / 2, v + x / 2, width - x, out0 + x * bpp,
                                 out1 + x * bpp);
    }
}

__attribute__((target("avx2"))) void ArrivalPairAvx2Any(const uint8_t* y0, const uint8_t* y1, const uint8_t* u,
                                                        const uint8_t* v, int width, uint8_t* out0, uint8_t* out1,
                                                        int pixelFormat) {
    switch (pixelFormat) {
        case kPixelRgb555: return ArrivalPairAvx2<kPixelRgb555>(y0, y1, u, v, width, out0, out1);
        case kPixelRgb565: return ArrivalPairAvx2<kPixelRgb565>(y0, y1, u, v, width, out0, out1);
        case kPixelBgr565: return ArrivalPairAvx2<kPixelBgr565>(y0, y1, u, v, width, out0, out1);
        case kPixelRgb24: return ArrivalPairAvx2<kPixelRgb24>(y0, y1, u, v, width, out0, out1);
        case kPixelRgb32: return ArrivalPairAvx2<kPixelRgb32>(y0, y1, u, v, width, out0, out1);
        default: return;
    }
}

// The CPU is queried on the first call and the answer kept. The initialisation of a local static
// is thread-safe, so concurrent first calls are fine.
bool HaveAvx2() {
    static const bool have = __builtin_cpu_supports("avx2");
    return have;
}

bool HaveSsse3() {
    static const bool have = __builtin_cpu_supports("ssse3");
    return have;
}

#endif  // QUILLO_X86

// The tables have static storage, so pointers handed out by ConvertKernelsFor stay valid for the
// life of the program.
const ConvertKernels kScalarKernels{ArrivalPairScalar};
#ifdef QUILLO_X86
// These exist in every x86 build, even when the running CPU lacks the instructions;
// ConvertKernelsFor makes that check before giving them out.
const ConvertKernels kSsse3Kernels{ArrivalPairSsse3Any};
const ConvertKernels kAvx2Kernels{ArrivalPairAvx2Any};
#endif

// The argument check shared by both conversions. Height must be even because two luma rows share a
// chroma row, and a nonzero BytesPerPixel proves the format known. Buffer sizes are the caller's
// duty: width * height * 3 / 2 bytes of input and width * height * bytes per pixel of output.
bool ValidPicture(const uint8_t* picture, int width, int height, const uint8_t* out, int pixelFormat,
                  int widthMultiple) {
    return picture && out && BytesPerPixel(pixelFormat) != 0 && width > 0 && width % widthMultiple == 0 &&
           height > 0 && height % 2 == 0;
}

bool RunArrival(ArrivalPairFn pair, const uint8_t* picture, int width, int height, uint8_t* out, int pixelFormat,
                bool bottomUp) {
    // The multiple of 8 is what the vector kernels' tail handling needs; it applies to the scalar
    // kernel too, so acceptance does not depend on the CPU.
    if (!pair || !ValidPicture(picture, width, height, out, pixelFormat, 8)) return false;
    // Offsets are computed in size_t so that large pictures do not overflow int.
    const size_t w = static_cast<size_t>(width);
    const size_t stride = w * static_cast<size_t>(BytesPerPixel(pixelFormat));
    const uint8_t* const uPlane = picture + w * static_cast<size_t>(height);
    const uint8_t* const vPlane = uPlane + (w / 2) * static_cast<size_t>(height / 2);
    for (int r = 0; r < height; r += 2) {
        const size_t chromaOffset = (w / 2) * static_cast<size_t>(r / 2);
        const uint8_t* y0 = picture + w * static_cast<size_t>(r);
        // For bottom-up output the rows are placed from the end of the buffer backwards. With
        // height 4, the pair r = 0 goes to output rows 3 and 2, and the pair r = 2 to rows 1 and
        // 0.
        uint8_t* out0 = out + stride * static_cast<size_t>(bottomUp ? height - 1 - r : r);
        uint8_t* out1 = bottomUp ? out0 - stride : out0 + stride;
        pair(y0, y0 + w, uPlane + chromaOffset, vPlane + chromaOffset, width, out0, out1, pixelFormat);
    }
    return true;
}

// A negative result becomes 1, not 0: the redraw path has always done so.
inline int ClampRedraw(int x) { return x > 255 ? 255 : (x < 0 ? 1 : x); }

}  // namespace

// Returns 0 for an unknown format, which ValidPicture uses as its test for a supported one.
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

// Returns nullptr when the build or the running CPU cannot use the kernel. The scalar one is
// available everywhere, so callers can fall back on it.
const ConvertKernels* ConvertKernelsFor(ConvertKernel kernel) {
    switch (kernel) {
        case ConvertKernel::kScalar:
            return &kScalarKernels;
        case ConvertKernel::kSsse3:
#ifdef QUILLO_X86
            return HaveSsse3() ? &kSsse3Kernels : nullptr;
#else
            return nullptr;
#endif
        case ConvertKernel::kAvx2:
#ifdef QUILLO_X86
            return HaveAvx2() ? &kAvx2Kernels : nullptr;
#else
            return nullptr;
#endif
    }
    // Reached only for a value outside the enumerators.
    return nullptr;
}

bool ConvertKernelAvailable(ConvertKernel kernel) { return ConvertKernelsFor(kernel) != nullptr; }

ConvertKernel ActiveConvertKernel() {
    // Tries the widest vectors first and ends at the scalar kernel, so there is always a result.
    // The choice is made once and kept.
    static const ConvertKernel active = ConvertKernelAvailable(ConvertKernel::kAvx2)    ? ConvertKernel::kAvx2
                                        : ConvertKernelAvailable(ConvertKernel::kSsse3) ? ConvertKernel::kSsse3
                                                                                        : ConvertKernel::kScalar;
    return active;
}

const ConvertKernels& ActiveConvertKernels() {
    // The dereference cannot meet nullptr, because ActiveConvertKernel returns only a kernel that
    // passed the availability check or the scalar one.
    static const ConvertKernels& active = *ConvertKernelsFor(ActiveConvertKernel());
    return active;
}

// Runs the given table without checking the CPU, so the table should come from ConvertKernelsFor
// or ActiveConvertKernels.
bool ConvertArrivalWith(const ConvertKernels& kernels, const uint8_t* picture, int width, int height, uint8_t* out,
                        int pixelFormat, bool bottomUp) {
    return RunArrival(kernels.arrivalPair, picture, width, height, out, pixelFormat, bottomUp);
}

bool ConvertArrivalWith(ConvertKernel kernel, const uint8_t* picture, int width, int height, uint8_t* out,
                        int pixelFormat, bool bottomUp) {
    const ConvertKernels* kernels = ConvertKernelsFor(kernel);
    // An unavailable kernel gives false and leaves the output untouched; there is no silent
    // fallback to another.
    return kernels && ConvertArrivalWith(*kernels, picture, width, height, out, pixelFormat, bottomUp);
}

bool ConvertArrival(const uint8_t* picture, int width, int height, uint8_t* out, int pixelFormat, bool bottomUp) {
    return ConvertArrivalWith(ActiveConvertKernels(), picture, width, height, out, pixelFormat, bottomUp);
}

// Unlike the arrival path this needs only an even width, as it has no vector tail to handle. Its
// results differ too: neutral grey with Y = 16 stays 16 here, while ConvertArrival makes it 0.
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
            // Coefficients scaled by 1024, with the chroma offset of 128 folded into the constant:
            // 1436 * 128 = 183808, (352 + 731) * 128 = 138624 and 1815 * 128 = 232320. Changing a
            // factor means changing its constant as well.
            const int rc = 1436 * v - 183808;
            const int gc = -352 * u - 731 * v + 138624;
            const int bc = 1815 * u - 232320;
            for (int i = 0; i < 2; ++i) {
                const int y = 1024 * yRow[x + i];
                // The shift floors, so Y = 0 with V = 0 gives red -180, which ClampRedraw turns
                // into 1. That shows only in the 24 and 32-bit formats; the 16-bit ones shift it
                // down to 0.
                PackPixel(o, pixelFormat, ClampRedraw((y + rc) >> 10), ClampRedraw((y + gc) >> 10),
                          ClampRedraw((y + bc) >> 10));
                o += bpp;
            }
        }
    }
    return true;
}

namespace {

// rows of rowBytes (stride apart, negative for bottom-up rows) into 2 * rows:
// odd rows (but the last) the byte-wise average of their neighbours, the others copies.
void DoublePlane(const uint8_t* src, ptrdiff_t stride, size_t rowBytes, int rows, uint8_t* dst) {
    // Two source rows A, B become A, average, B, B: the last output row has no following neighbour
    // and repeats the one before it. Source and destination must not overlap.
    const int dstRows = 2 * rows;
    for (int i = 0; i < dstRows; ++i) {
        const uint8_t* a = src + stride * (i / 2);
        uint8_t* d = dst + stride * i;
        if (i % 2 == 1 && i != dstRows - 1) {
            // Within the source, because the last output row is excluded above: i / 2 is at most
            // rows - 2 here.
            const uint8_t* b = a + stride;
            // The average rounds down, so 10 and 13 give 11. The sum is formed in int and cannot
            // overflow a byte.
            for (size_t k = 0; k < rowBytes; ++k) d[k] = static_cast<uint8_t>((a[k] + b[k]) >> 1);
        } else {
            std::memcpy(d, a, rowBytes);
        }
    }
}

// A top-first plane doubled as DoubleLines doubles the bottom-first rows of
// the exported RGB pictures, so that both paths put the same rows in the same places.
void DoubleTopFirstPlane(const uint8_t* src, size_t width, int rows, uint8_t* dst) {
    const ptrdiff_t stride = static_cast<ptrdiff_t>(width);
    // Starts at the last row of both planes and walks upwards with a negative stride, so the
    // repeated row ends up at the top. Top-first rows A, B become A, A, average, B.
    DoublePlane(src + stride * (rows - 1), -stride, width, rows, dst + stride * (2 * rows - 1));
}

}  // namespace

bool DoubleLines(const uint8_t* src, int width, int height, uint8_t* dst, int dstWidth, int dstHeight) {
    // The destination size is passed only to be checked: same width, exactly twice the height.
    if (!src || !dst || width <= 0 || height <= 0 || dstWidth != width || dstHeight != 2 * height) return false;
    // Rows are 3 bytes per pixel without padding, so a stride rounded up to four bytes, as in a
    // BMP file, does not fit here.
    const size_t stride = static_cast<size_t>(width) * 3;
    DoublePlane(src, static_cast<ptrdiff_t>(stride), stride, height, dst);
    return true;
}

bool DoubleLinesYuv420(const uint8_t* src, int width, int height, uint8_t* dst) {
    // Both dimensions must be even so that the chroma planes have whole rows and columns.
    if (!src || !dst || width <= 0 || height <= 0 || width % 2 || height % 2) return false;
    const size_t w = static_cast<size_t>(width), h = static_cast<size_t>(height);
    DoubleTopFirstPlane(src, w, height, dst);
    const uint8_t* u = src + w * h;
    // Each destination plane has twice the rows, so the offsets double. For 352 x 240, U moves
    // from 84480 to 168960 and V from 105600 to 211200.
    uint8_t* du = dst + 2 * w * h;
    DoubleTopFirstPlane(u, w / 2, height / 2, du);
    DoubleTopFirstPlane(u + w * h / 4, w / 2, height / 2, du + w * h / 2);
    return true;
}

}  // namespace quillo
