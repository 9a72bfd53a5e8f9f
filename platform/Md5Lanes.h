#pragma once
// MD5 of many independent buffers at once, side by side in the lanes of a vector
// register. One digest is a chain of dependent steps that no processor runs
// faster than the crypto library already does; eight chains in eight lanes take
// little longer than one, which is what a listing of small frames needs.
#include <cstddef>
#include <cstdint>

namespace quillo {

// Eight lanes with AVX2, sixteen with AVX-512; the best the processor has by default.
enum class Md5Kernel { kBest, kAvx2, kAvx512 };

// True when the processor has the instructions the kernel needs.
bool Md5LanesAvailable(Md5Kernel kernel = Md5Kernel::kBest);

// out[16 i, 16 i + 16) receives the MD5 of data[i][0, len[i]), for i < count. Only
// where Md5LanesAvailable(kernel) is true.
void Md5Lanes(const uint8_t* const* data, const size_t* len, size_t count, uint8_t* out,
              Md5Kernel kernel = Md5Kernel::kBest);

}  // namespace quillo
