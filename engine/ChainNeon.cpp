// The chain's effect passes with their elementwise loops in NEON intrinsics,
// four lanes at a time (ARMv7, where GCC leaves such loops scalar;
// ChainForms.h).
#include "engine/ChainKernel.h"

namespace gnasher {
namespace {
struct Neon {
    using Lanes = chain::NeonLanes;
};
}  // namespace

extern const ChainVariant kChainNeon = {"neon", &chain::effectPasses<Neon>};

}  // namespace gnasher
