#include "platform/Md5.h"

#include <new>

#include "platform/HashPool.h"

namespace quillo {

void Md5(const void* data, size_t len, uint8_t out[16]) {
    unsigned char digest[64];
    unsigned n = 0;
    if (!Digest(HashKind::kMd5, data, len, digest, &n)) throw std::bad_alloc();
    for (int i = 0; i < 16; ++i) out[i] = digest[i];
}

std::string Md5Hex(const void* data, size_t len) {
    uint8_t d[16];
    Md5(data, len, d);
    static const char* hex = "0123456789abcdef";
    std::string s(32, '0');
    for (int i = 0; i < 16; ++i) {
        s[2 * i] = hex[d[i] >> 4];
        s[2 * i + 1] = hex[d[i] & 15];
    }
    return s;
}

}  // namespace quillo
