// The chain's effect passes for every target: plain C++, which GCC
// vectorises where the target allows it.
#include "engine/ChainKernel.h"

namespace gnasher {
namespace {
struct Portable {
    using Lanes = chain::ScalarLanes;
};
}  // namespace

extern const ChainVariant kChainPortable = {"portable", &chain::effectPasses<Portable>};

}  // namespace gnasher
