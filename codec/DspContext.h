#pragma once
// The kernels a decoder and a colour conversion run, in one small context the
// way FFmpeg's DSP contexts hold them: chosen once for this processor, held by
// each user, and replaceable so that tests and benchmarks can run the same
// code on a particular kernel.
#include "codec/ColourConversion.h"
#include "codec/InverseTransform.h"

namespace quillo {

struct DspContext {
    const TransformKernels* transform;
    const ConvertKernels* convert;
};

// The best kernels this processor and build have.
const DspContext& DefaultDspContext();
// A context of particular kernels; false when this processor or build lacks one of them.
bool MakeDspContext(TransformKernel transform, ConvertKernel convert, DspContext& out);

}  // namespace quillo
