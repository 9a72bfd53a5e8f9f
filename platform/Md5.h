#pragma once
// MD5 digests (RFC 1321) through the system's crypto library.
#include <cstddef>
#include <cstdint>
#include <string>

namespace quillo {

void Md5(const void* data, size_t len, uint8_t out[16]);
// Lower-case hexadecimal, 32 characters.
std::string Md5Hex(const void* data, size_t len);

// Incremental MD5 for data read in pieces.
class Md5Stream {
public:
    Md5Stream();
    ~Md5Stream();
    Md5Stream(const Md5Stream&) = delete;
    Md5Stream& operator=(const Md5Stream&) = delete;
    void Update(const void* data, size_t len);
    std::string FinishHex();

private:
    void* ctx_;
};

}  // namespace quillo
