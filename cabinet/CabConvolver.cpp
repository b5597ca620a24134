#include "cabinet/CabConvolver.h"

#include "cabinet/CabKernels.h"
#include "cabinet/CabWideKernels.h"

#include <algorithm>

namespace gnasher {
namespace {

__attribute__((noinline)) void finishCabBlockPortable(CabConvolver& c, const CabIrSlot& slot,
                                                      const FftTables& tables) {
    vec::finishCabBlock<vec::V4>(c, slot, tables);
}

// Decided once, before any audio runs.
const bool kWide = cabWideVectors();

}  // namespace

float convolveCabSamplePortable(CabConvolver& c, const CabIrSlot& slot, const FftTables& tables, float x) {
    return vec::convolveSample<vec::V4>(c, slot, tables, x, finishCabBlockPortable);
}

float convolveCabSample(CabConvolver& c, const CabIrSlot& slot, const FftTables& tables, float x) {
    if (kWide) return convolveCabSampleWide(c, slot, tables, x);
    return convolveCabSamplePortable(c, slot, tables, x);
}

std::vector<CabKernelForm> cabKernelForms() {
    std::vector<CabKernelForm> forms;
    if (cabWideVectors()) forms.push_back({"avx2-fma", fft128Wide, convolveCabSampleWide});
#if defined(__ARM_NEON)
    forms.push_back({"neon", fft128Portable, convolveCabSamplePortable});
#else
    forms.push_back({"portable", fft128Portable, convolveCabSamplePortable});
#endif
    return forms;
}

void resetCabConvolver(CabConvolver& c) {
    std::fill(std::begin(c.headRing), std::end(c.headRing), 0.0f);
    std::fill(std::begin(c.recentInputs), std::end(c.recentInputs), 0.0f);
    std::fill(std::begin(c.blockInput), std::end(c.blockInput), 0.0f);
    std::fill(std::begin(c.blockOutput), std::end(c.blockOutput), 0.0f);
    std::fill(std::begin(c.overlapTail), std::end(c.overlapTail), 0.0f);
    c.ringIndex = 0;
    c.blockIndex = 0;
    c.historyIndex = 0;
    c.historyCount = 0;
}

}  // namespace gnasher
