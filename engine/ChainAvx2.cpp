// The chain's effect passes for x86-64 processors with AVX2 and FMA (built
// with -mavx2 -mfma; contraction stays off, so the bits are the portable
// form's). Everything the kernel calls here is inlined into its passes or
// compiled elsewhere for the baseline processor, so no baseline caller can
// pick up this file's code.
#include "engine/ChainKernel.h"

namespace gnasher {
namespace {
struct Avx2 {
    using Lanes = chain::ScalarLanes;  // GCC vectorises the loops in AVX2
};
}  // namespace

extern const ChainVariant kChainAvx2 = {"avx2", &chain::effectPasses<Avx2>};

}  // namespace gnasher
