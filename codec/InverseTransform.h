#pragma once
// The codec's 8x8 integer inverse DCT: a row pass (rounding 2048, shift 12)
// and a column pass (rounding 2^18, shift 19), each output saturated to 16 bits,
// the samples clamped to 0..255. Intermediate sums wrap in 32-bit two's
// complement; every kernel computes exactly the same samples.
#include <cstddef>
#include <cstdint>

namespace quillo {

// In place: 64 coefficients in raster order (8 * vertical + horizontal
// frequency) become 64 samples 0..255 in raster order (row by row).
void InverseTransform(int16_t* block);

// The same transform written straight into a picture: coefficientsTransposed
// holds coefficient (v, h) at index 8 * h + v, the layout the decoder builds
// (it saves the SIMD kernels one transposition); dst receives 8 rows of 8
// samples, stride bytes apart. The coefficients are left all zero, ready for
// the next block (clearing them here, right after they are read, is cheaper
// than a separate pass).
void InverseTransformPut(int16_t* coefficientsTransposed, uint8_t* dst, ptrdiff_t stride);

// A block whose only non-zero coefficient is the DC: every sample is the same.
uint8_t DcOnlySample(int16_t dc);

// Kernels, chosen once at start-up by what the processor offers (AVX2, else
// SSE2, else plain C++); tests and benchmarks may run a particular one.
enum class TransformKernel { kScalar, kSse2, kAvx2 };
struct TransformKernels {
    void (*inverse)(int16_t* block);
    void (*inversePut)(int16_t* coefficientsTransposed, uint8_t* dst, ptrdiff_t stride);
};
// nullptr when this processor or build does not have the kernel.
const TransformKernels* TransformKernelsFor(TransformKernel kernel);
TransformKernel ActiveTransformKernel();
// The kernels InverseTransform and InverseTransformPut use.
const TransformKernels& ActiveTransformKernels();
const char* TransformKernelName(TransformKernel kernel);

}  // namespace quillo
