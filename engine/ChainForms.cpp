/*
 * Gathers the usable variants once, in order of preference, and hands out the first as the kernel
 * to run.
 */
#include "engine/ChainForms.h"

#include "framework/ProcessorFeatures.h"

#include <vector>

namespace gnasher {

extern const ChainVariant kChainPortable;
#if defined(__x86_64__)
extern const ChainVariant kChainAvx2;
#endif
#if defined(__ARM_NEON) && !defined(__aarch64__)
extern const ChainVariant kChainNeon;
#endif

std::span<const ChainVariant> chainVariants() {
    static const std::vector<ChainVariant> variants = [] {
        std::vector<ChainVariant> v;
#if defined(__x86_64__)
        // An x86-64 build may run on a processor without these instructions, where calling this
        // form would fault.
        if (qor::processorHasAvx2Fma()) v.push_back(kChainAvx2);
#endif
#if defined(__ARM_NEON) && !defined(__aarch64__)
        v.push_back(kChainNeon);
#endif
        // Added unconditionally and last, so the list is never empty and front() is valid.
        v.push_back(kChainPortable);
        return v;
    }();
    return variants;
}

const ChainVariant& chainKernels() {
    // Refers into the static vector, which must stay unmodified.
    static const ChainVariant& best = chainVariants().front();
    return best;
}

}  // namespace gnasher
