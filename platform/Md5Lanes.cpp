#include "platform/Md5Lanes.h"

#include <algorithm>
#include <cstring>
#include <vector>

#if defined(__x86_64__)
// GCC 12's AVX-512 header starts some of its results from an undefined register and
// warns about it in every function that inlines one of them.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include <immintrin.h>
#define QUILLO_HAVE_MD5_LANES 1
#endif

namespace quillo {

#ifdef QUILLO_HAVE_MD5_LANES
namespace {

// RFC 1321: the sines, the shifts and the order in which each round takes the words.
constexpr uint32_t kSine[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391};
constexpr uint32_t kStart[4] = {0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476};


// One buffer in a lane: its whole blocks straight from the caller's bytes, then
// one or two blocks of its last bytes with the padding and the length.
struct Lane {
    const uint8_t* next = nullptr;
    size_t wholeLeft = 0;
    int tailBlocks = 0;
    int tailDone = 0;
    size_t index = 0;
    bool busy = false;
    alignas(32) uint8_t tail[128];
};

void Begin(Lane& lane, const uint8_t* data, size_t len, size_t index) {
    lane.next = data;
    lane.wholeLeft = len / 64;
    const size_t rest = len % 64;
    lane.tailBlocks = rest < 56 ? 1 : 2;
    lane.tailDone = 0;
    lane.index = index;
    lane.busy = true;
    std::memset(lane.tail, 0, sizeof lane.tail);
    if (rest) std::memcpy(lane.tail, data + (len - rest), rest);
    lane.tail[rest] = 0x80;
    const uint64_t bits = static_cast<uint64_t>(len) * 8;
    std::memcpy(lane.tail + 64 * lane.tailBlocks - 8, &bits, 8);  // little-endian, as x86 stores it
}

const uint8_t* TakeBlock(Lane& lane) {
    if (lane.wholeLeft) {
        const uint8_t* b = lane.next;
        lane.next += 64;
        --lane.wholeLeft;
        return b;
    }
    return lane.tail + 64 * lane.tailDone++;
}

bool Done(const Lane& lane) { return lane.wholeLeft == 0 && lane.tailDone == lane.tailBlocks; }

#define QUILLO_AVX2 __attribute__((target("avx2"), always_inline)) inline

QUILLO_AVX2 __m256i Add(__m256i a, __m256i b) { return _mm256_add_epi32(a, b); }
QUILLO_AVX2 __m256i Rotl(__m256i x, int s) {
    return _mm256_or_si256(_mm256_slli_epi32(x, s), _mm256_srli_epi32(x, 32 - s));
}
QUILLO_AVX2 __m256i F(__m256i b, __m256i c, __m256i d) {
    return _mm256_xor_si256(d, _mm256_and_si256(b, _mm256_xor_si256(c, d)));
}
QUILLO_AVX2 __m256i G(__m256i b, __m256i c, __m256i d) {
    return _mm256_xor_si256(c, _mm256_and_si256(d, _mm256_xor_si256(b, c)));
}
QUILLO_AVX2 __m256i H(__m256i b, __m256i c, __m256i d) { return _mm256_xor_si256(_mm256_xor_si256(b, c), d); }
QUILLO_AVX2 __m256i I(__m256i b, __m256i c, __m256i d) {
    return _mm256_xor_si256(c, _mm256_or_si256(b, _mm256_xor_si256(d, _mm256_set1_epi32(-1))));
}

// Rows r[0..7] (eight words of lane i each) become columns: r[w] = word w of every lane.
QUILLO_AVX2 void Transpose(__m256i* r) {
    const __m256i t0 = _mm256_unpacklo_epi32(r[0], r[1]), t1 = _mm256_unpackhi_epi32(r[0], r[1]);
    const __m256i t2 = _mm256_unpacklo_epi32(r[2], r[3]), t3 = _mm256_unpackhi_epi32(r[2], r[3]);
    const __m256i t4 = _mm256_unpacklo_epi32(r[4], r[5]), t5 = _mm256_unpackhi_epi32(r[4], r[5]);
    const __m256i t6 = _mm256_unpacklo_epi32(r[6], r[7]), t7 = _mm256_unpackhi_epi32(r[6], r[7]);
    const __m256i u0 = _mm256_unpacklo_epi64(t0, t2), u1 = _mm256_unpackhi_epi64(t0, t2);
    const __m256i u2 = _mm256_unpacklo_epi64(t1, t3), u3 = _mm256_unpackhi_epi64(t1, t3);
    const __m256i u4 = _mm256_unpacklo_epi64(t4, t6), u5 = _mm256_unpackhi_epi64(t4, t6);
    const __m256i u6 = _mm256_unpacklo_epi64(t5, t7), u7 = _mm256_unpackhi_epi64(t5, t7);
    r[0] = _mm256_permute2x128_si256(u0, u4, 0x20);
    r[1] = _mm256_permute2x128_si256(u1, u5, 0x20);
    r[2] = _mm256_permute2x128_si256(u2, u6, 0x20);
    r[3] = _mm256_permute2x128_si256(u3, u7, 0x20);
    r[4] = _mm256_permute2x128_si256(u0, u4, 0x31);
    r[5] = _mm256_permute2x128_si256(u1, u5, 0x31);
    r[6] = _mm256_permute2x128_si256(u2, u6, 0x31);
    r[7] = _mm256_permute2x128_si256(u3, u7, 0x31);
}

#define QUILLO_MD5_STEP(FN, a, b, c, d, w, s, i) \
    a = Add(b, Rotl(Add(Add(a, FN(b, c, d)), Add(m[w], _mm256_set1_epi32(static_cast<int>(kSine[i])))), s))
#define QUILLO_MD5_FOUR(FN, w0, w1, w2, w3, s0, s1, s2, s3, i) \
    QUILLO_MD5_STEP(FN, a, b, c, d, w0, s0, i);                 \
    QUILLO_MD5_STEP(FN, d, a, b, c, w1, s1, i + 1);             \
    QUILLO_MD5_STEP(FN, c, d, a, b, w2, s2, i + 2);             \
    QUILLO_MD5_STEP(FN, b, c, d, a, w3, s3, i + 3)

// One 64-byte block of every lane into the lanes' state.
__attribute__((target("avx2"))) void Blocks(uint32_t (*state)[8], const uint8_t* const* block) {
    __m256i m[16];
    for (int l = 0; l < 8; ++l) {
        m[l] = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(block[l]));
        m[8 + l] = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(block[l] + 32));
    }
    Transpose(m);
    Transpose(m + 8);
    const __m256i a0 = _mm256_load_si256(reinterpret_cast<const __m256i*>(state[0]));
    const __m256i b0 = _mm256_load_si256(reinterpret_cast<const __m256i*>(state[1]));
    const __m256i c0 = _mm256_load_si256(reinterpret_cast<const __m256i*>(state[2]));
    const __m256i d0 = _mm256_load_si256(reinterpret_cast<const __m256i*>(state[3]));
    __m256i a = a0, b = b0, c = c0, d = d0;
    QUILLO_MD5_FOUR(F, 0, 1, 2, 3, 7, 12, 17, 22, 0);
    QUILLO_MD5_FOUR(F, 4, 5, 6, 7, 7, 12, 17, 22, 4);
    QUILLO_MD5_FOUR(F, 8, 9, 10, 11, 7, 12, 17, 22, 8);
    QUILLO_MD5_FOUR(F, 12, 13, 14, 15, 7, 12, 17, 22, 12);
    QUILLO_MD5_FOUR(G, 1, 6, 11, 0, 5, 9, 14, 20, 16);
    QUILLO_MD5_FOUR(G, 5, 10, 15, 4, 5, 9, 14, 20, 20);
    QUILLO_MD5_FOUR(G, 9, 14, 3, 8, 5, 9, 14, 20, 24);
    QUILLO_MD5_FOUR(G, 13, 2, 7, 12, 5, 9, 14, 20, 28);
    QUILLO_MD5_FOUR(H, 5, 8, 11, 14, 4, 11, 16, 23, 32);
    QUILLO_MD5_FOUR(H, 1, 4, 7, 10, 4, 11, 16, 23, 36);
    QUILLO_MD5_FOUR(H, 13, 0, 3, 6, 4, 11, 16, 23, 40);
    QUILLO_MD5_FOUR(H, 9, 12, 15, 2, 4, 11, 16, 23, 44);
    QUILLO_MD5_FOUR(I, 0, 7, 14, 5, 6, 10, 15, 21, 48);
    QUILLO_MD5_FOUR(I, 12, 3, 10, 1, 6, 10, 15, 21, 52);
    QUILLO_MD5_FOUR(I, 8, 15, 6, 13, 6, 10, 15, 21, 56);
    QUILLO_MD5_FOUR(I, 4, 11, 2, 9, 6, 10, 15, 21, 60);
    _mm256_store_si256(reinterpret_cast<__m256i*>(state[0]), Add(a, a0));
    _mm256_store_si256(reinterpret_cast<__m256i*>(state[1]), Add(b, b0));
    _mm256_store_si256(reinterpret_cast<__m256i*>(state[2]), Add(c, c0));
    _mm256_store_si256(reinterpret_cast<__m256i*>(state[3]), Add(d, d0));
}

#undef QUILLO_MD5_FOUR
#undef QUILLO_MD5_STEP
#undef QUILLO_AVX2

// With AVX-512 a round function is one instruction (a truth table of three inputs)
// and so is the rotation, which shortens the chain of each step, and a register
// holds sixteen lanes.
#define QUILLO_AVX512 __attribute__((target("avx512f"), always_inline)) inline

// Rows r[0..15] (the sixteen words of lane i each) become columns: r[w] = word w of every lane.
QUILLO_AVX512 void Transpose16(__m512i* r) {
    __m512i t[16], u[16];
    for (int k = 0; k < 8; ++k) {
        t[2 * k] = _mm512_unpacklo_epi32(r[2 * k], r[2 * k + 1]);
        t[2 * k + 1] = _mm512_unpackhi_epi32(r[2 * k], r[2 * k + 1]);
    }
    // u[4k + q], 128-bit part j: word 4j + q of rows 4k..4k+3.
    for (int k = 0; k < 4; ++k) {
        u[4 * k] = _mm512_unpacklo_epi64(t[4 * k], t[4 * k + 2]);
        u[4 * k + 1] = _mm512_unpackhi_epi64(t[4 * k], t[4 * k + 2]);
        u[4 * k + 2] = _mm512_unpacklo_epi64(t[4 * k + 1], t[4 * k + 3]);
        u[4 * k + 3] = _mm512_unpackhi_epi64(t[4 * k + 1], t[4 * k + 3]);
    }
    // Word 4j + q of all rows: part j of u[q], u[4 + q], u[8 + q], u[12 + q], in that order.
    for (int q = 0; q < 4; ++q) {
        const __m512i v0 = _mm512_shuffle_i32x4(u[q], u[4 + q], 0x44);
        const __m512i v1 = _mm512_shuffle_i32x4(u[q], u[4 + q], 0xEE);
        const __m512i v2 = _mm512_shuffle_i32x4(u[8 + q], u[12 + q], 0x44);
        const __m512i v3 = _mm512_shuffle_i32x4(u[8 + q], u[12 + q], 0xEE);
        r[q] = _mm512_shuffle_i32x4(v0, v2, 0x88);
        r[4 + q] = _mm512_shuffle_i32x4(v0, v2, 0xDD);
        r[8 + q] = _mm512_shuffle_i32x4(v1, v3, 0x88);
        r[12 + q] = _mm512_shuffle_i32x4(v1, v3, 0xDD);
    }
}

// Truth tables over (b, c, d): F = b ? c : d, G = d ? b : c, H = b ^ c ^ d, I = c ^ (b | ~d).
#define QUILLO_MD5_STEP(T, a, b, c, d, w, s, i)                                                                  \
    a = _mm512_add_epi32(                                                                                        \
        b, _mm512_rol_epi32(_mm512_add_epi32(_mm512_add_epi32(a, _mm512_add_epi32(m[w], _mm512_set1_epi32(          \
                                                                                         static_cast<int>(kSine[i])))), \
                                             _mm512_ternarylogic_epi32(b, c, d, T)),                             \
                            s))
#define QUILLO_MD5_FOUR(T, w0, w1, w2, w3, s0, s1, s2, s3, i) \
    QUILLO_MD5_STEP(T, a, b, c, d, w0, s0, i);                 \
    QUILLO_MD5_STEP(T, d, a, b, c, w1, s1, i + 1);             \
    QUILLO_MD5_STEP(T, c, d, a, b, w2, s2, i + 2);             \
    QUILLO_MD5_STEP(T, b, c, d, a, w3, s3, i + 3)

__attribute__((target("avx512f"))) void Blocks16(uint32_t (*state)[16], const uint8_t* const* block) {
    __m512i m[16];
    for (int l = 0; l < 16; ++l) m[l] = _mm512_loadu_si512(block[l]);
    Transpose16(m);
    const __m512i a0 = _mm512_load_si512(state[0]);
    const __m512i b0 = _mm512_load_si512(state[1]);
    const __m512i c0 = _mm512_load_si512(state[2]);
    const __m512i d0 = _mm512_load_si512(state[3]);
    __m512i a = a0, b = b0, c = c0, d = d0;
    QUILLO_MD5_FOUR(0xCA, 0, 1, 2, 3, 7, 12, 17, 22, 0);
    QUILLO_MD5_FOUR(0xCA, 4, 5, 6, 7, 7, 12, 17, 22, 4);
    QUILLO_MD5_FOUR(0xCA, 8, 9, 10, 11, 7, 12, 17, 22, 8);
    QUILLO_MD5_FOUR(0xCA, 12, 13, 14, 15, 7, 12, 17, 22, 12);
    QUILLO_MD5_FOUR(0xE4, 1, 6, 11, 0, 5, 9, 14, 20, 16);
    QUILLO_MD5_FOUR(0xE4, 5, 10, 15, 4, 5, 9, 14, 20, 20);
    QUILLO_MD5_FOUR(0xE4, 9, 14, 3, 8, 5, 9, 14, 20, 24);
    QUILLO_MD5_FOUR(0xE4, 13, 2, 7, 12, 5, 9, 14, 20, 28);
    QUILLO_MD5_FOUR(0x96, 5, 8, 11, 14, 4, 11, 16, 23, 32);
    QUILLO_MD5_FOUR(0x96, 1, 4, 7, 10, 4, 11, 16, 23, 36);
    QUILLO_MD5_FOUR(0x96, 13, 0, 3, 6, 4, 11, 16, 23, 40);
    QUILLO_MD5_FOUR(0x96, 9, 12, 15, 2, 4, 11, 16, 23, 44);
    QUILLO_MD5_FOUR(0x39, 0, 7, 14, 5, 6, 10, 15, 21, 48);
    QUILLO_MD5_FOUR(0x39, 12, 3, 10, 1, 6, 10, 15, 21, 52);
    QUILLO_MD5_FOUR(0x39, 8, 15, 6, 13, 6, 10, 15, 21, 56);
    QUILLO_MD5_FOUR(0x39, 4, 11, 2, 9, 6, 10, 15, 21, 60);
    _mm512_store_si512(state[0], _mm512_add_epi32(a, a0));
    _mm512_store_si512(state[1], _mm512_add_epi32(b, b0));
    _mm512_store_si512(state[2], _mm512_add_epi32(c, c0));
    _mm512_store_si512(state[3], _mm512_add_epi32(d, d0));
}

#undef QUILLO_MD5_FOUR
#undef QUILLO_MD5_STEP
#undef QUILLO_AVX512

// The buffers go to the lanes longest first, so that lanes run out of work at about
// the same block and few of them hash zeros at the end of a batch.
template <int kLanes, void (*kBlocks)(uint32_t (*)[kLanes], const uint8_t* const*)>
void Run(const uint8_t* const* data, const size_t* len, size_t count, uint8_t* out) {
    alignas(64) uint32_t state[4][kLanes];
    alignas(64) static const uint8_t idle[64] = {};
    std::vector<uint32_t> order(count);
    for (size_t i = 0; i < count; ++i) order[i] = static_cast<uint32_t>(i);
    std::stable_sort(order.begin(), order.end(), [len](uint32_t x, uint32_t y) { return len[x] > len[y]; });
    Lane lanes[kLanes];
    size_t next = 0;
    int busy = 0;
    auto start = [&](int l) {
        if (next >= count) {
            lanes[l].busy = false;
            return false;
        }
        const size_t i = order[next++];
        Begin(lanes[l], data[i], len[i], i);
        for (int k = 0; k < 4; ++k) state[k][l] = kStart[k];
        return true;
    };
    for (int l = 0; l < kLanes; ++l) busy += start(l) ? 1 : 0;
    // Lanes run in step, each on its own buffer; a lane whose buffer is done takes the
    // next one, and one with nothing left hashes zeros that nobody reads.
    const uint8_t* block[kLanes];
    while (busy > 0) {
        for (int l = 0; l < kLanes; ++l) block[l] = lanes[l].busy ? TakeBlock(lanes[l]) : idle;
        kBlocks(state, block);
        for (int l = 0; l < kLanes; ++l) {
            if (!lanes[l].busy || !Done(lanes[l])) continue;
            uint8_t* digest = out + 16 * lanes[l].index;
            for (int k = 0; k < 4; ++k) std::memcpy(digest + 4 * k, &state[k][l], 4);
            if (!start(l)) --busy;
        }
    }
}

}  // namespace

bool Md5LanesAvailable(Md5Kernel kernel) {
    __builtin_cpu_init();
    static const bool avx2 = __builtin_cpu_supports("avx2");
    static const bool avx512 = __builtin_cpu_supports("avx512f");
    switch (kernel) {
    case Md5Kernel::kBest:
        return avx2 || avx512;
    case Md5Kernel::kAvx2:
        return avx2;
    case Md5Kernel::kAvx512:
        return avx512;
    }
    return false;
}

void Md5Lanes(const uint8_t* const* data, const size_t* len, size_t count, uint8_t* out, Md5Kernel kernel) {
    if (kernel == Md5Kernel::kBest) kernel = Md5LanesAvailable(Md5Kernel::kAvx512) ? Md5Kernel::kAvx512 : Md5Kernel::kAvx2;
    if (kernel == Md5Kernel::kAvx512) {
        Run<16, Blocks16>(data, len, count, out);
    } else {
        Run<8, Blocks>(data, len, count, out);
    }
}

#else

bool Md5LanesAvailable(Md5Kernel) { return false; }
void Md5Lanes(const uint8_t* const*, const size_t*, size_t, uint8_t*, Md5Kernel) {}

#endif

}  // namespace quillo

#ifdef QUILLO_HAVE_MD5_LANES
#pragma GCC diagnostic pop
#endif
