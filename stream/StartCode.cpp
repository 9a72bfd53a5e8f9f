#include "stream/StartCode.h"

#include <cstring>

#include "stream/StreamBlock.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define QUILLO_HAVE_X86_START_CODE 1
#endif

namespace quillo {

namespace {

size_t FindScalar(const uint8_t* b, size_t from, size_t end) {
    // memchr for the 01 before the kind byte, then look around it.
    size_t j = from - 1;
    while (j + 1 < end) {
        const void* p = std::memchr(b + j, 0x01, end - 1 - j);
        if (!p) break;
        j = static_cast<size_t>(static_cast<const uint8_t*>(p) - b);
        if (b[j - 1] == 0 && b[j - 2] == 0 && IsFrameKind(b[j + 1])) return j + 1;
        ++j;
    }
    return end;
}

#ifdef QUILLO_HAVE_X86_START_CODE
// Candidates m..m+15 at once: the bytes at m-3, m-2, m-1 and m of each come from
// four overlapping loads; most runs hold no 01 at all and are passed after one test.
size_t FindSse2(const uint8_t* b, size_t from, size_t end) {
    size_t m = from;
    const __m128i zero = _mm_setzero_si128();
    const __m128i one = _mm_set1_epi8(1);
    const __m128i first = _mm_set1_epi8(static_cast<char>(kKindUpdatePicture));
    const __m128i last = _mm_set1_epi8(static_cast<char>(kKindAudioLast));
    while (m + 16 <= end) {
        const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + m - 1));
        const __m128i ones = _mm_cmpeq_epi8(d, one);
        if (_mm_movemask_epi8(ones) == 0) {
            m += 16;
            continue;
        }
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + m - 3));
        const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + m - 2));
        const __m128i k = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + m));
        const __m128i prefix = _mm_and_si128(_mm_and_si128(_mm_cmpeq_epi8(a, zero), _mm_cmpeq_epi8(c, zero)), ones);
        // k in [F8, FD]: max(k, F8) == k and min(k, FD) == k, unsigned.
        const __m128i kind =
            _mm_and_si128(_mm_cmpeq_epi8(_mm_max_epu8(k, first), k), _mm_cmpeq_epi8(_mm_min_epu8(k, last), k));
        const int mask = _mm_movemask_epi8(_mm_and_si128(prefix, kind));
        if (mask != 0) return m + static_cast<size_t>(__builtin_ctz(static_cast<unsigned>(mask)));
        m += 16;
    }
    for (; m < end; ++m) {
        if (b[m - 1] == 1 && b[m - 2] == 0 && b[m - 3] == 0 && IsFrameKind(b[m])) return m;
    }
    return end;
}

// 64 candidates a turn without a branch on the content: in coded pictures a 01
// byte comes every few dozen bytes, so a test for "no 01 here" mispredicts half
// the time and costs more than it saves.
__attribute__((target("avx2"))) inline __m256i Candidates(const uint8_t* p) {
    const __m256i zero = _mm256_setzero_si256();
    const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p - 3));
    const __m256i c = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p - 2));
    const __m256i d = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p - 1));
    const __m256i k = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    const __m256i prefix = _mm256_and_si256(_mm256_cmpeq_epi8(_mm256_or_si256(a, c), zero),
                                            _mm256_cmpeq_epi8(d, _mm256_set1_epi8(1)));
    // k in [F8, FD]: k - F8 (wrapping) is at most 5, unsigned.
    const __m256i rel = _mm256_sub_epi8(k, _mm256_set1_epi8(static_cast<char>(kKindUpdatePicture)));
    const __m256i span = _mm256_set1_epi8(static_cast<char>(kKindAudioLast - kKindUpdatePicture));
    const __m256i kind = _mm256_cmpeq_epi8(_mm256_min_epu8(rel, span), rel);
    return _mm256_and_si256(prefix, kind);
}

__attribute__((target("avx2"))) size_t FindAvx2(const uint8_t* b, size_t from, size_t end) {
    size_t m = from;
    while (m + 64 <= end) {
        const __m256i lo = Candidates(b + m);
        const __m256i hi = Candidates(b + m + 32);
        if (!_mm256_testz_si256(_mm256_or_si256(lo, hi), _mm256_or_si256(lo, hi))) {
            const uint64_t mask = static_cast<uint32_t>(_mm256_movemask_epi8(lo)) |
                                  (uint64_t{static_cast<uint32_t>(_mm256_movemask_epi8(hi))} << 32);
            return m + static_cast<size_t>(__builtin_ctzll(mask));
        }
        m += 64;
    }
    return FindSse2(b, m, end);
}
#endif

}  // namespace

StartCodeKernel ActiveStartCodeKernel() {
#ifdef QUILLO_HAVE_X86_START_CODE
    __builtin_cpu_init();  // the first use may come from a static constructor
    if (__builtin_cpu_supports("avx2")) return StartCodeKernel::kAvx2;
    if (__builtin_cpu_supports("sse2")) return StartCodeKernel::kSse2;
#endif
    return StartCodeKernel::kScalar;
}

StartCodeFinder StartCodeFinderFor(StartCodeKernel kernel) {
    switch (kernel) {
    case StartCodeKernel::kScalar:
        return FindScalar;
    case StartCodeKernel::kSse2:
#ifdef QUILLO_HAVE_X86_START_CODE
        if (__builtin_cpu_supports("sse2")) return FindSse2;
#endif
        return nullptr;
    case StartCodeKernel::kAvx2:
#ifdef QUILLO_HAVE_X86_START_CODE
        if (__builtin_cpu_supports("avx2")) return FindAvx2;
#endif
        return nullptr;
    }
    return nullptr;
}

}  // namespace quillo
