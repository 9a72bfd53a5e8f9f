/*
 * Turns 8x8 blocks of coefficients into samples with a row pass followed by a column pass, in
 * scalar, SSE2 and AVX2 forms that must agree bit for bit. Each form comes as an in-place function
 * on raster coefficients and a put function that reads transposed coefficients, zeroes them and
 * writes bytes into a picture. The processor is tested once to pick the active table, and the
 * public entry points call through it. A change to a constant, a rounding step or a saturation in
 * one form has to be made in the others too.
 */
#include "codec/InverseTransform.h"

#include <cstring>

// SSE2 is part of every x86-64 processor, so its kernel needs no target
// attribute; the AVX2 kernel carries its own and is chosen only where present.
#if defined(__x86_64__) || (defined(__i386__) && defined(__SSE2__))
#include <immintrin.h>
#define QUILLO_HAVE_SSE2_KERNEL 1
#define QUILLO_HAVE_AVX2_KERNEL 1
#endif

namespace quillo {
namespace {

// 2^14 * sqrt(2) * cos(k * pi / 16)
constexpr uint32_t kC4 = 16384, kC1 = 22725, kC2 = 21407, kC3 = 19266, kC5 = 12873, kC6 = 8867, kC7 = 4520;
// Each rounding term is half of its shift's divisor, 2048 of 4096 here, so the shift rounds to
// nearest. Both passes together scale a DC by 2^28 / 2^31 = 1/8.
constexpr uint32_t kRowRounding = 2048;
constexpr int kRowShift = 12;
// Half of 2^19, for the shift by 19 that ends the column pass.
constexpr uint32_t kColumnRounding = 1u << 18;
constexpr int kColumnShift = 19;

// Gives the same result as the signed 32 to 16 bit pack in the SIMD kernels, which is why it runs
// after both passes and not just at the end.
inline int16_t Saturate16(int32_t v) { return int16_t(v > 32767 ? 32767 : v < -32768 ? -32768 : v); }
inline uint8_t ClampSample(int v) { return uint8_t(v < 0 ? 0 : v > 255 ? 255 : v); }

// One 8-point transform. The sums are formed in unsigned arithmetic so that
// they wrap exactly like the 32-bit multiply-add of the SIMD kernels.
template <uint32_t R, int S>
inline void Transform8(const int16_t* in, ptrdiff_t inStep, int16_t* out, ptrdiff_t outStep) {
    // Sign-extend first, then go unsigned: a coefficient of -1 becomes 0xFFFFFFFF, and sums modulo
    // 2^32 still come out as the right two's complement value.
    const uint32_t x0 = uint32_t(int32_t(in[0 * inStep])), x1 = uint32_t(int32_t(in[1 * inStep]));
    const uint32_t x2 = uint32_t(int32_t(in[2 * inStep])), x3 = uint32_t(int32_t(in[3 * inStep]));
    const uint32_t x4 = uint32_t(int32_t(in[4 * inStep])), x5 = uint32_t(int32_t(in[5 * inStep]));
    const uint32_t x6 = uint32_t(int32_t(in[6 * inStep])), x7 = uint32_t(int32_t(in[7 * inStep]));
    // The a terms hold the even inputs and the b terms the odd ones. R is added only to the a
    // terms, so it enters each output exactly once, whether b is added or subtracted.
    const uint32_t a0 = kC4 * (x0 + x4) + kC2 * x2 + kC6 * x6 + R;
    const uint32_t a1 = kC4 * (x0 - x4) + kC6 * x2 - kC2 * x6 + R;
    const uint32_t a2 = kC4 * (x0 - x4) - kC6 * x2 + kC2 * x6 + R;
    const uint32_t a3 = kC4 * (x0 + x4) - kC2 * x2 - kC6 * x6 + R;
    const uint32_t b0 = kC1 * x1 + kC3 * x3 + kC5 * x5 + kC7 * x7;
    const uint32_t b1 = kC3 * x1 - kC7 * x3 - kC1 * x5 - kC5 * x7;
    const uint32_t b2 = kC5 * x1 - kC1 * x3 + kC7 * x5 + kC3 * x7;
    const uint32_t b3 = kC7 * x1 - kC5 * x3 + kC3 * x5 - kC1 * x7;
    // The cast back to signed makes the shift arithmetic, so negative sums keep their sign.
    // Outputs k and 7 - k share the same a and b and differ only in the sign of b.
    out[0 * outStep] = Saturate16(int32_t(a0 + b0) >> S);
    out[1 * outStep] = Saturate16(int32_t(a1 + b1) >> S);
    out[2 * outStep] = Saturate16(int32_t(a2 + b2) >> S);
    out[3 * outStep] = Saturate16(int32_t(a3 + b3) >> S);
    out[4 * outStep] = Saturate16(int32_t(a3 - b3) >> S);
    out[5 * outStep] = Saturate16(int32_t(a2 - b2) >> S);
    out[6 * outStep] = Saturate16(int32_t(a1 - b1) >> S);
    out[7 * outStep] = Saturate16(int32_t(a0 - b0) >> S);
}

// coefficient (v, h) at in[v * vStep + h * hStep]; samples into tmp, raster.
inline void TransformScalar(const int16_t* in, ptrdiff_t vStep, ptrdiff_t hStep, int16_t* samples) {
    // Row v lands in rows[8 * v] onwards, so the column pass reads column x from rows + x in steps
    // of 8. The two steps of the input let one routine serve both coefficient layouts.
    int16_t rows[64];
    for (int v = 0; v < 8; ++v) Transform8<kRowRounding, kRowShift>(in + v * vStep, hStep, rows + 8 * v, 1);
    for (int x = 0; x < 8; ++x) Transform8<kColumnRounding, kColumnShift>(rows + x, 8, samples + x, 8);
}

// Raster layout: the vertical frequency moves by 8 and the horizontal by 1. The samples go through
// a local array, so block can be overwritten at the end.
void InverseScalar(int16_t* block) {
    int16_t samples[64];
    TransformScalar(block, 8, 1, samples);
    for (int i = 0; i < 64; ++i) block[i] = ClampSample(samples[i]);
}

void InversePutScalar(int16_t* coefficientsTransposed, uint8_t* dst, ptrdiff_t stride) {
    int16_t samples[64];
    // The steps are swapped against InverseScalar because coefficient (v, h) sits at 8 * h + v
    // here.
    TransformScalar(coefficientsTransposed, 1, 8, samples);
    // Has to come after the transform has read the coefficients. The caller reuses the buffer and
    // counts on finding it zero for its next block.
    std::memset(coefficientsTransposed, 0, 64 * sizeof *coefficientsTransposed);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) dst[y * stride + x] = ClampSample(samples[8 * y + x]);
}

#ifdef QUILLO_HAVE_SSE2_KERNEL

// Repeats two 16-bit factors in every 32-bit lane for madd, which computes low * first + high *
// second. Going through uint16_t stops a negative low from spilling its sign bits into the high
// half: Pair(16384, -16384) gives 0xC0004000 per lane.
__attribute__((always_inline)) inline __m128i Pair(int16_t low, int16_t high) {
    return _mm_set1_epi32(int32_t((uint32_t(uint16_t(high)) << 16) | uint16_t(low)));
}

// Three rounds of interleaving, by 16, 32 and 64 bits, so that word j of o[i] is word i of r[j].
// For example, t0 starts with r0[0], r1[0], u0 extends that to r0[0]..r3[0], and o[0] completes it
// with r4[0]..r7[0].
__attribute__((always_inline)) inline void Transpose8x8(const __m128i r[8], __m128i o[8]) {
    const __m128i t0 = _mm_unpacklo_epi16(r[0], r[1]), t1 = _mm_unpackhi_epi16(r[0], r[1]);
    const __m128i t2 = _mm_unpacklo_epi16(r[2], r[3]), t3 = _mm_unpackhi_epi16(r[2], r[3]);
    const __m128i t4 = _mm_unpacklo_epi16(r[4], r[5]), t5 = _mm_unpackhi_epi16(r[4], r[5]);
    const __m128i t6 = _mm_unpacklo_epi16(r[6], r[7]), t7 = _mm_unpackhi_epi16(r[6], r[7]);
    const __m128i u0 = _mm_unpacklo_epi32(t0, t2), u1 = _mm_unpackhi_epi32(t0, t2);
    const __m128i u2 = _mm_unpacklo_epi32(t1, t3), u3 = _mm_unpackhi_epi32(t1, t3);
    const __m128i u4 = _mm_unpacklo_epi32(t4, t6), u5 = _mm_unpackhi_epi32(t4, t6);
    const __m128i u6 = _mm_unpacklo_epi32(t5, t7), u7 = _mm_unpackhi_epi32(t5, t7);
    o[0] = _mm_unpacklo_epi64(u0, u4);
    o[1] = _mm_unpackhi_epi64(u0, u4);
    o[2] = _mm_unpacklo_epi64(u1, u5);
    o[3] = _mm_unpackhi_epi64(u1, u5);
    o[4] = _mm_unpacklo_epi64(u2, u6);
    o[5] = _mm_unpackhi_epi64(u2, u6);
    o[6] = _mm_unpacklo_epi64(u3, u7);
    o[7] = _mm_unpackhi_epi64(u3, u7);
}

// Four lanes of the 8-point transform; p04 holds (x0, x4) pairs, and so on.
template <int S>
__attribute__((always_inline)) inline void HalfPass(__m128i p04, __m128i p26, __m128i p13, __m128i p57, __m128i rounding, __m128i y[8]) {
    // e and ep correspond to the x0 + x4 and x0 - x4 parts of Transform8. Rounding is added here
    // only, so a0 to a3 each carry it once.
    const __m128i e = _mm_add_epi32(_mm_madd_epi16(p04, Pair(16384, 16384)), rounding);
    const __m128i ep = _mm_add_epi32(_mm_madd_epi16(p04, Pair(16384, -16384)), rounding);
    // f and g are the x2 and x6 parts. Subtracting them instead of adding gives a3 and a2, which
    // saves two multiply-adds.
    const __m128i f = _mm_madd_epi16(p26, Pair(21407, 8867));
    const __m128i g = _mm_madd_epi16(p26, Pair(8867, -21407));
    const __m128i a0 = _mm_add_epi32(e, f), a3 = _mm_sub_epi32(e, f);
    const __m128i a1 = _mm_add_epi32(ep, g), a2 = _mm_sub_epi32(ep, g);
    // Each b is the sum of an (x1, x3) and an (x5, x7) product pair. The factor order must follow
    // the interleaving order chosen in Pass.
    const __m128i b0 = _mm_add_epi32(_mm_madd_epi16(p13, Pair(22725, 19266)), _mm_madd_epi16(p57, Pair(12873, 4520)));
    const __m128i b1 = _mm_add_epi32(_mm_madd_epi16(p13, Pair(19266, -4520)), _mm_madd_epi16(p57, Pair(-22725, -12873)));
    const __m128i b2 = _mm_add_epi32(_mm_madd_epi16(p13, Pair(12873, -22725)), _mm_madd_epi16(p57, Pair(4520, 19266)));
    const __m128i b3 = _mm_add_epi32(_mm_madd_epi16(p13, Pair(4520, -12873)), _mm_madd_epi16(p57, Pair(19266, -22725)));
    // The arithmetic shift matches the signed shift of the scalar code. Results stay 32 bits wide
    // here and are saturated later, in Pass.
    y[0] = _mm_srai_epi32(_mm_add_epi32(a0, b0), S);
    y[1] = _mm_srai_epi32(_mm_add_epi32(a1, b1), S);
    y[2] = _mm_srai_epi32(_mm_add_epi32(a2, b2), S);
    y[3] = _mm_srai_epi32(_mm_add_epi32(a3, b3), S);
    y[4] = _mm_srai_epi32(_mm_sub_epi32(a3, b3), S);
    y[5] = _mm_srai_epi32(_mm_sub_epi32(a2, b2), S);
    y[6] = _mm_srai_epi32(_mm_sub_epi32(a1, b1), S);
    y[7] = _mm_srai_epi32(_mm_sub_epi32(a0, b0), S);
}

// The 8-point transform across eight lanes: x[k] holds input k of every lane.
template <int S>
__attribute__((always_inline)) inline void Pass(const __m128i x[8], __m128i rounding, __m128i y[8]) {
    // The low unpacks feed lanes 0 to 3 and the high unpacks lanes 4 to 7, because eight 32-bit
    // sums do not fit into one 128-bit register.
    __m128i lo[8], hi[8];
    HalfPass<S>(_mm_unpacklo_epi16(x[0], x[4]), _mm_unpacklo_epi16(x[2], x[6]), _mm_unpacklo_epi16(x[1], x[3]),
                _mm_unpacklo_epi16(x[5], x[7]), rounding, lo);
    HalfPass<S>(_mm_unpackhi_epi16(x[0], x[4]), _mm_unpackhi_epi16(x[2], x[6]), _mm_unpackhi_epi16(x[1], x[3]),
                _mm_unpackhi_epi16(x[5], x[7]), rounding, hi);
    #pragma GCC unroll 8
    // Packs lo before hi to restore the lane order 0 to 7, and saturates to 16 bits as Saturate16
    // does.
    for (int k = 0; k < 8; ++k) y[k] = _mm_packs_epi32(lo[k], hi[k]);
}

// x[k] = input k of the row pass for rows 0..7; returns the sample rows.
__attribute__((always_inline)) inline void TransformSse2(const __m128i x[8], __m128i rows[8]) {
    // After the row pass y[k] holds output k of all eight rows. The transpose turns that into v[k]
    // = row k, which is input k for all eight columns, so the column pass leaves finished sample
    // rows.
    __m128i y[8], v[8];
    Pass<kRowShift>(x, _mm_set1_epi32(int32_t(kRowRounding)), y);
    Transpose8x8(y, v);
    Pass<kColumnShift>(v, _mm_set1_epi32(int32_t(kColumnRounding)), rows);
}

void InverseSse2(int16_t* block) {
    __m128i r[8], x[8], rows[8];
    #pragma GCC unroll 8
    for (int i = 0; i < 8; ++i) r[i] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block + 8 * i));
    // Loaded from raster order, r[i] is one row of coefficients, but the pass wants one horizontal
    // frequency per register for all rows. The put variant skips this step because its input is
    // already laid out that way.
    Transpose8x8(r, x);
    TransformSse2(x, rows);
    // The rows are signed 16-bit values, so a signed min and max clamp them to 0..255 while
    // keeping them 16 bits wide for the in-place result.
    const __m128i zero = _mm_setzero_si128(), max = _mm_set1_epi16(255);
    #pragma GCC unroll 8
    for (int i = 0; i < 8; ++i)
        _mm_storeu_si128(reinterpret_cast<__m128i*>(block + 8 * i), _mm_max_epi16(_mm_min_epi16(rows[i], max), zero));
}

void InversePutSse2(int16_t* coefficientsTransposed, uint8_t* dst, ptrdiff_t stride) {
    __m128i x[8], rows[8];
    #pragma GCC unroll 8
    for (int i = 0; i < 8; ++i) x[i] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(coefficientsTransposed + 8 * i));
#pragma GCC unroll 8
    // Clearing before the transform works because x already holds all 64 coefficients.
    for (int i = 0; i < 8; ++i) _mm_storeu_si128(reinterpret_cast<__m128i*>(coefficientsTransposed + 8 * i), _mm_setzero_si128());
    TransformSse2(x, rows);
    #pragma GCC unroll 8
    for (int i = 0; i < 8; i += 2) {
        // The unsigned pack does the clamping to 0..255: -5 becomes 0 and 300 becomes 255. It puts
        // two rows into one register.
        const __m128i p = _mm_packus_epi16(rows[i], rows[i + 1]);
        // Only 8 bytes are written per row, so neighbouring blocks in the picture stay untouched.
        // The shift by 8 bytes brings the second row down to the low half.
        _mm_storel_epi64(reinterpret_cast<__m128i*>(dst + i * stride), p);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(dst + (i + 1) * stride), _mm_srli_si128(p, 8));
    }
}

#endif

#ifdef QUILLO_HAVE_AVX2_KERNEL

// The same transform with both halves of each pass in one 256-bit register:
// lanes 0-3 in the low half, 4-7 in the high half.
#define QUILLO_AVX2 __attribute__((target("avx2"), always_inline)) inline

// The 256-bit counterpart of Pair, with the same guard against sign bits of low reaching the high
// half.
QUILLO_AVX2 __m256i Pair256(int16_t low, int16_t high) {
    return _mm256_set1_epi32(int32_t((uint32_t(uint16_t(high)) << 16) | uint16_t(low)));
}

// The low unpack goes to the low half and the high unpack to the high half, so the 32-bit lanes
// run 0 to 7 in order. Pass256 relies on that when it puts its outputs together.
QUILLO_AVX2 __m256i Interleave(__m128i a, __m128i b) {
    return _mm256_set_m128i(_mm_unpackhi_epi16(a, b), _mm_unpacklo_epi16(a, b));
}

template <int S>
QUILLO_AVX2 void Pass256(const __m128i x[8], __m256i rounding, __m128i y[8]) {
    // The arithmetic from here on mirrors HalfPass step by step, but handles eight lanes at once
    // instead of two calls with four each.
    const __m256i p04 = Interleave(x[0], x[4]), p26 = Interleave(x[2], x[6]);
    const __m256i p13 = Interleave(x[1], x[3]), p57 = Interleave(x[5], x[7]);
    const __m256i e = _mm256_add_epi32(_mm256_madd_epi16(p04, Pair256(16384, 16384)), rounding);
    const __m256i ep = _mm256_add_epi32(_mm256_madd_epi16(p04, Pair256(16384, -16384)), rounding);
    const __m256i f = _mm256_madd_epi16(p26, Pair256(21407, 8867));
    const __m256i g = _mm256_madd_epi16(p26, Pair256(8867, -21407));
    const __m256i a0 = _mm256_add_epi32(e, f), a3 = _mm256_sub_epi32(e, f);
    const __m256i a1 = _mm256_add_epi32(ep, g), a2 = _mm256_sub_epi32(ep, g);
    const __m256i b0 =
        _mm256_add_epi32(_mm256_madd_epi16(p13, Pair256(22725, 19266)), _mm256_madd_epi16(p57, Pair256(12873, 4520)));
    const __m256i b1 = _mm256_add_epi32(_mm256_madd_epi16(p13, Pair256(19266, -4520)),
                                        _mm256_madd_epi16(p57, Pair256(-22725, -12873)));
    const __m256i b2 = _mm256_add_epi32(_mm256_madd_epi16(p13, Pair256(12873, -22725)),
                                        _mm256_madd_epi16(p57, Pair256(4520, 19266)));
    const __m256i b3 = _mm256_add_epi32(_mm256_madd_epi16(p13, Pair256(4520, -12873)),
                                        _mm256_madd_epi16(p57, Pair256(19266, -22725)));
    const __m256i out[8] = {
        _mm256_srai_epi32(_mm256_add_epi32(a0, b0), S), _mm256_srai_epi32(_mm256_add_epi32(a1, b1), S),
        _mm256_srai_epi32(_mm256_add_epi32(a2, b2), S), _mm256_srai_epi32(_mm256_add_epi32(a3, b3), S),
        _mm256_srai_epi32(_mm256_sub_epi32(a3, b3), S), _mm256_srai_epi32(_mm256_sub_epi32(a2, b2), S),
        _mm256_srai_epi32(_mm256_sub_epi32(a1, b1), S), _mm256_srai_epi32(_mm256_sub_epi32(a0, b0), S),
    };
    #pragma GCC unroll 8
    // Handles two outputs per turn, since one 256-bit pack holds both. The selector 0xD8 picks the
    // 64-bit quarters in the order 0, 2, 1, 3.
    for (int k = 0; k < 8; k += 2) {
        // packs works within each half: [k 0-3, k+1 0-3 | k 4-7, k+1 4-7]; put k's halves together.
        const __m256i t = _mm256_permute4x64_epi64(_mm256_packs_epi32(out[k], out[k + 1]), 0xD8);
        // The low 128 bits now hold all eight lanes of output k and the high 128 bits those of
        // output k + 1.
        y[k] = _mm256_castsi256_si128(t);
        y[k + 1] = _mm256_extracti128_si256(t, 1);
    }
}


// The rows stay in 128-bit registers between the passes, so the SSE2 transpose is reused
// unchanged.
QUILLO_AVX2 void TransformAvx2(const __m128i x[8], __m128i rows[8]) {
    __m128i y[8], v[8];
    Pass256<kRowShift>(x, _mm256_set1_epi32(int32_t(kRowRounding)), y);
    Transpose8x8(y, v);
    Pass256<kColumnShift>(v, _mm256_set1_epi32(int32_t(kColumnRounding)), rows);
}

// Must run only on a processor with AVX2. TransformKernelsFor ensures that by handing out this
// table only after testing for it.
__attribute__((target("avx2"))) void InverseAvx2(int16_t* block) {
    __m128i r[8], x[8], rows[8];
    #pragma GCC unroll 8
    for (int i = 0; i < 8; ++i) r[i] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block + 8 * i));
    Transpose8x8(r, x);
    TransformAvx2(x, rows);
    const __m128i zero = _mm_setzero_si128(), max = _mm_set1_epi16(255);
    #pragma GCC unroll 8
    for (int i = 0; i < 8; ++i)
        _mm_storeu_si128(reinterpret_cast<__m128i*>(block + 8 * i), _mm_max_epi16(_mm_min_epi16(rows[i], max), zero));
}

__attribute__((target("avx2"))) void InversePutAvx2(int16_t* coefficientsTransposed, uint8_t* dst,
                                                     ptrdiff_t stride) {
    __m128i x[8], rows[8];
    #pragma GCC unroll 8
    for (int i = 0; i < 8; ++i) x[i] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(coefficientsTransposed + 8 * i));
#pragma GCC unroll 8
    for (int i = 0; i < 8; ++i) _mm_storeu_si128(reinterpret_cast<__m128i*>(coefficientsTransposed + 8 * i), _mm_setzero_si128());
    // x holds copies of the coefficients, so the zeros just stored do not affect the result.
    TransformAvx2(x, rows);
    #pragma GCC unroll 8
    for (int i = 0; i < 8; i += 2) {
        const __m128i p = _mm_packus_epi16(rows[i], rows[i + 1]);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(dst + i * stride), p);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(dst + (i + 1) * stride), _mm_srli_si128(p, 8));
    }
}

#undef QUILLO_AVX2
#endif

// The initialisers are positional: the in-place function comes first and the put function second,
// as in TransformKernels.
constexpr TransformKernels kScalarKernels = {InverseScalar, InversePutScalar};
#ifdef QUILLO_HAVE_SSE2_KERNEL
constexpr TransformKernels kSse2Kernels = {InverseSse2, InversePutSse2};
#endif
#ifdef QUILLO_HAVE_AVX2_KERNEL
constexpr TransformKernels kAvx2Kernels = {InverseAvx2, InversePutAvx2};
#endif

// Tries the widest kernel first. Whatever it returns must also be accepted by TransformKernelsFor,
// since ActiveTransformKernels dereferences that result without a check.
TransformKernel ChooseKernel() {
#ifdef QUILLO_HAVE_SSE2_KERNEL
    __builtin_cpu_init();  // in case the first use comes from a static constructor
#endif
#ifdef QUILLO_HAVE_AVX2_KERNEL
    if (__builtin_cpu_supports("avx2")) return TransformKernel::kAvx2;
#endif
#ifdef QUILLO_HAVE_SSE2_KERNEL
    if (__builtin_cpu_supports("sse2")) return TransformKernel::kSse2;
#endif
    return TransformKernel::kScalar;
}

}  // namespace

const TransformKernels& ActiveTransformKernels() {
    // Initialised once on the first call, and C++ makes that safe when several threads arrive
    // together. Later calls just read the pointer.
    static const TransformKernels* const active = TransformKernelsFor(ChooseKernel());
    return *active;
}

// Tests the processor again even for an explicit request, so a caller gets null instead of a table
// that would hit illegal instructions.
const TransformKernels* TransformKernelsFor(TransformKernel kernel) {
    switch (kernel) {
    case TransformKernel::kScalar:
        return &kScalarKernels;
    case TransformKernel::kSse2:
#ifdef QUILLO_HAVE_SSE2_KERNEL
        if (__builtin_cpu_supports("sse2")) return &kSse2Kernels;
#endif
        return nullptr;
    case TransformKernel::kAvx2:
#ifdef QUILLO_HAVE_AVX2_KERNEL
        if (__builtin_cpu_supports("avx2")) return &kAvx2Kernels;
#endif
        return nullptr;
    }
    // Reached only when a number outside the enumerators was cast to the enum.
    return nullptr;
}

// Runs the processor tests again instead of reading the stored table. The answer agrees with the
// active table because the processor's features do not change.
TransformKernel ActiveTransformKernel() { return ChooseKernel(); }

const char* TransformKernelName(TransformKernel kernel) {
    switch (kernel) {
    case TransformKernel::kSse2:
        return "sse2";
    case TransformKernel::kAvx2:
        return "avx2";
    // Covers kScalar and also values outside the enum.
    default:
        return "scalar";
    }
}

void InverseTransform(int16_t* block) { ActiveTransformKernels().inverse(block); }

void InverseTransformPut(int16_t* coefficientsTransposed, uint8_t* dst, ptrdiff_t stride) {
    ActiveTransformKernels().inversePut(coefficientsTransposed, dst, stride);
}

// Follows the DC through both passes with the other inputs at zero, so it equals a full transform.
// For dc = 800 the row pass gives (13107200 + 2048) >> 12 = 3200 and the column pass (52428800 +
// 262144) >> 19 = 100.
uint8_t DcOnlySample(int16_t dc) {
    const int16_t t = Saturate16(int32_t(kC4 * uint32_t(int32_t(dc)) + kRowRounding) >> kRowShift);
    return ClampSample(Saturate16(int32_t(kC4 * uint32_t(int32_t(t)) + kColumnRounding) >> kColumnShift));
}

}  // namespace quillo
