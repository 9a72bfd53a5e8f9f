/*
 * Translates between the raw bytes of a stream block and usable values: header bytes to and from
 * their fields, block times to and from wall-clock readings, disk byte order to and from stream
 * order. The groups share no changing state, so the order of calls rests with the caller: a block
 * in disk order has to be exchanged before its header is parsed. Parsing only copies the check
 * byte; comparing it with one computed over the first seven bytes is left to the caller.
 */
#include "stream/StreamBlock.h"

#include <array>
#include <cstdio>
#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace quillo {

namespace {
constexpr std::array<uint8_t, 256> MakeCrcTable() {
    std::array<uint8_t, 256> table{};
    for (int i = 0; i < 256; ++i) {
        uint8_t c = static_cast<uint8_t>(i);
        // Eight shifts, with 0x07 xored in whenever a set top bit falls out: 0x80 goes 07, 0E, 1C,
        // 38, 70, E0, C7, 89, the last value asserted below.
        for (int bit = 0; bit < 8; ++bit) c = static_cast<uint8_t>((c & 0x80) ? (c << 1) ^ 0x07 : (c << 1));
        table[i] = c;
    }
    return table;
}
constexpr std::array<uint8_t, 256> kCrcTable = MakeCrcTable();
static_assert(kCrcTable[1] == 0x07 && kCrcTable[2] == 0x0E && kCrcTable[0x80] == 0x89);

// Days since 1970-01-01 to civil date (proleptic Gregorian), after H. Hinnant.
void CivilFromDays(int64_t z, int& y, unsigned& m, unsigned& d) {
    // Day 0 becomes 0000-03-01: with years starting in March the leap day comes last, and each era
    // of 400 years has exactly 146097 days.
    z += 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t yy = static_cast<int64_t>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    // Months counted from March. Day 306 of such a year gives mp 10 and d 1, which is January 1,
    // so y has to go up by one below.
    const unsigned mp = (5 * doy + 2) / 153;
    d = doy - (153 * mp + 2) / 5 + 1;
    m = mp < 10 ? mp + 3 : mp - 9;
    y = static_cast<int>(yy + (m <= 2));
}

int64_t DaysFromCivil(int y, unsigned m, unsigned d) {
    // January and February count as the end of the year before, matching CivilFromDays.
    y -= m <= 2;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<int64_t>(doe) - 719468;
}
}  // namespace

bool IsValidTime(const SystemTime& t) {
    // The day is not checked against the month, so February 31 passes; year 0, meaning no time,
    // does not.
    return t.year >= 1900 && t.month >= 1 && t.month <= 12 && t.day >= 1 && t.day <= 31 && t.hour <= 23 &&
           t.minute <= 59 && t.second <= 59;
}

bool BlockTimeToSystemTime(uint32_t blockTime, SystemTime& out) {
    if (blockTime >= 0x80000000u) return false;
    // Cannot be negative, so plain division and remainder split it correctly. Block time 0 reads
    // 1970-01-01 08:00:00.
    const int64_t local = static_cast<int64_t>(blockTime) + kWallClockOffsetSeconds;
    const int64_t days = local / 86400;
    const int64_t secs = local % 86400;
    int y;
    unsigned m, d;
    CivilFromDays(days, y, m, d);
    out = SystemTime{};
    out.year = static_cast<uint16_t>(y);
    out.month = static_cast<uint16_t>(m);
    out.day = static_cast<uint16_t>(d);
    out.hour = static_cast<uint16_t>(secs / 3600);
    out.minute = static_cast<uint16_t>(secs / 60 % 60);
    out.second = static_cast<uint16_t>(secs % 60);
    return true;
}

uint32_t SystemTimeToBlockTime(const SystemTime& t) {
    const int64_t days = DaysFromCivil(t.year, t.month, t.day);
    const int64_t local = days * 86400 + t.hour * 3600 + t.minute * 60 + t.second;
    // Readings before 1970-01-01 08:00:00 wrap: one second earlier gives 0xFFFFFFFF, which
    // BlockTimeToSystemTime refuses.
    return static_cast<uint32_t>(local - kWallClockOffsetSeconds);
}

std::string FormatTime(const SystemTime& t) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%04u-%02u-%02u %02u:%02u:%02u", t.year, t.month, t.day, t.hour, t.minute,
                  t.second);
    return buf;
}

uint8_t HeaderCheck(const uint8_t* bytes, size_t len) {
    uint8_t c = 0xFF;
    for (size_t i = 0; i < len; ++i) c = c ^ kCrcTable[static_cast<uint8_t>(c ^ bytes[i])];
    return static_cast<uint8_t>(~c);
}

BlockHeader ParseBlockHeader(const uint8_t* block, bool wordBigEndian) {
    BlockHeader h;
    h.time = (uint32_t{block[0]} << 24) | (uint32_t{block[1]} << 16) | (uint32_t{block[2]} << 8) | block[3];
    h.word = wordBigEndian ? static_cast<uint16_t>((block[4] << 8) | block[5])
                           : static_cast<uint16_t>((block[5] << 8) | block[4]);
    // Bit 7 is dropped here, while BuildBlockHeader writes spacing as given.
    h.spacing = block[6] & 0x7F;
    h.check = block[7];
    return h;
}

void BuildBlockHeader(uint8_t* block, uint32_t time, uint16_t word, uint8_t spacing, bool wordBigEndian) {
    block[0] = static_cast<uint8_t>(time >> 24);
    block[1] = static_cast<uint8_t>(time >> 16);
    block[2] = static_cast<uint8_t>(time >> 8);
    block[3] = static_cast<uint8_t>(time);
    if (wordBigEndian) {
        block[4] = static_cast<uint8_t>(word >> 8);
        block[5] = static_cast<uint8_t>(word);
    } else {
        block[4] = static_cast<uint8_t>(word);
        block[5] = static_cast<uint8_t>(word >> 8);
    }
    block[6] = spacing;
    // Has to come last, since it covers the seven bytes stored above.
    block[7] = HeaderCheck(block, 7);
}

namespace {
// The tail the vector loops leave, and the whole exchange where they do not exist.
void SwapBytePairsScalar(uint8_t* data, size_t len) {
    size_t i = 0;
    for (; i + 8 <= len; i += 8) {
        uint64_t x;
        std::memcpy(&x, data + i, 8);
        // Works in either host byte order, because both halves of each pair move at once.
        x = ((x & 0x00FF00FF00FF00FFull) << 8) | ((x >> 8) & 0x00FF00FF00FF00FFull);
        std::memcpy(data + i, &x, 8);
    }
    // With an odd len the last byte has no partner and stays where it is.
    for (; i + 1 < len; i += 2) {
        const uint8_t t = data[i];
        data[i] = data[i + 1];
        data[i + 1] = t;
    }
}

#if defined(__x86_64__)
// Each 16-bit lane rotated by eight bits.
size_t SwapBytePairsSse2(uint8_t* data, size_t len) {
    size_t i = 0;
    for (; i + 16 <= len; i += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(data + i), _mm_or_si128(_mm_slli_epi16(v, 8), _mm_srli_epi16(v, 8)));
    }
    return i;
}

// Call only after HaveAvx2() said yes. Returns the bytes done, a multiple of 64, so the next loop
// starts on a pair boundary.
__attribute__((target("avx2"))) size_t SwapBytePairsAvx2(uint8_t* data, size_t len) {
    size_t i = 0;
    for (; i + 64 <= len; i += 64) {
        __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data + i));
        __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data + i + 32));
        a = _mm256_or_si256(_mm256_slli_epi16(a, 8), _mm256_srli_epi16(a, 8));
        b = _mm256_or_si256(_mm256_slli_epi16(b, 8), _mm256_srli_epi16(b, 8));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(data + i), a);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(data + i + 32), b);
    }
    return i;
}

bool HaveAvx2() {
    static const bool have = [] {
        __builtin_cpu_init();  // the first use may come from a static constructor
        return __builtin_cpu_supports("avx2") != 0;
    }();
    return have;
}
#endif
}  // namespace

void SwapBytePairs(uint8_t* data, size_t len) {
    // Every disk read goes through here, at the speed of the disk: whole vectors first.
    size_t done = 0;
#if defined(__x86_64__)
    // Each stage takes up where the last stopped: of 100 bytes AVX2 does 64, SSE2 32 and the
    // scalar loop 4.
    done = HaveAvx2() ? SwapBytePairsAvx2(data, len) : 0;
    done += SwapBytePairsSse2(data + done, len - done);
#endif
    SwapBytePairsScalar(data + done, len - done);
}

}  // namespace quillo
