/*
 * Pairs a transform kernel table with a colour conversion table, either the active ones, built
 * once on first use, or two requested ones.
 */
#include "codec/DspContext.h"

namespace quillo {

const DspContext& DefaultDspContext() {
    static const DspContext context{&ActiveTransformKernels(), &ActiveConvertKernels()};
    return context;
}

bool MakeDspContext(TransformKernel transform, ConvertKernel convert, DspContext& out) {
    const TransformKernels* t = TransformKernelsFor(transform);
    const ConvertKernels* c = ConvertKernelsFor(convert);
    if (!t || !c) return false;
    out = DspContext{t, c};
    return true;
}

}  // namespace quillo
