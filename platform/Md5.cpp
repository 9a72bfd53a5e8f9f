#include "platform/Md5.h"

#include <new>

#include <openssl/evp.h>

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
        // The high half comes first: 0x3f gives "3f".
        s[2 * i] = hex[d[i] >> 4];
        s[2 * i + 1] = hex[d[i] & 15];
    }
    return s;
}

Md5Stream::Md5Stream() : ctx_(EVP_MD_CTX_new()) {
    if (!ctx_ || EVP_DigestInit_ex(static_cast<EVP_MD_CTX*>(ctx_), EVP_md5(), nullptr) != 1) {
        EVP_MD_CTX_free(static_cast<EVP_MD_CTX*>(ctx_));
        throw std::bad_alloc();
    }
}

Md5Stream::~Md5Stream() { EVP_MD_CTX_free(static_cast<EVP_MD_CTX*>(ctx_)); }

void Md5Stream::Update(const void* data, size_t len) {
    if (len) EVP_DigestUpdate(static_cast<EVP_MD_CTX*>(ctx_), data, len);
}

std::string Md5Stream::FinishHex() {
    uint8_t d[16];
    unsigned n = 0;
    EVP_DigestFinal_ex(static_cast<EVP_MD_CTX*>(ctx_), d, &n);
    EVP_DigestInit_ex(static_cast<EVP_MD_CTX*>(ctx_), EVP_md5(), nullptr);
    static const char* hex = "0123456789abcdef";
    std::string s(32, '0');
    for (int i = 0; i < 16; ++i) {
        s[2 * i] = hex[d[i] >> 4];
        s[2 * i + 1] = hex[d[i] & 15];
    }
    return s;
}

}  // namespace quillo
