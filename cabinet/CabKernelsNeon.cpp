// The four-lane NEON form (AArch64 and ARMv7 with VFPv4's fused
// multiply-add); ARM builds only.
#include "cabinet/CabKernelVariants.h"

#if defined(GNASHER_CAB_KERNELS_NEON)
#include "cabinet/CabLanesNeon.h"
#include "cabinet/CabKernels.h"

namespace gnasher {
namespace {

// Builds the same set of kernels on float32x4_t and exposes them through one table. The V4 named
// here comes from CabLanesNeon.h and is a different type from the V4 of CabLanes.h, so the two
// headers cannot be included together. The table exists only where GNASHER_CAB_KERNELS_NEON is
// defined, and code that refers to it needs the same guard.
__attribute__((noinline)) void finishCabBlockNeon(CabConvolver& c, const CabIrSlot& slot, const FftTables& tables) {
    vec::finishCabBlock<vec::V4>(c, slot, tables);
}

__attribute__((noinline)) void finishCabBlockPairNeon(CabConvolver& l, CabConvolver& r, const CabIrSlot& slot,
                                                     const FftTables& tables) {
    // productChunk differs by target: 4 vectors, or 16 floats, on AArch64, and 2 vectors, or 8
    // floats, on ARMv7.
    vec::finishCabBlockPair<vec::V4>(l, r, slot, tables);
}

void fft128Neon(const FftTables& tables, float* data, bool inverse) { vec::fftInPlace<vec::V4>(tables, data, inverse); }

float convolveCabSampleNeon(CabConvolver& c, const CabIrSlot& slot, const FftTables& tables, float x) {
    return vec::convolveSample<vec::V4>(c, slot, tables, x, finishCabBlockNeon);
}

void convolveCabPairNeon(CabConvolver& l, CabConvolver& r, const CabIrSlot& slot, const FftTables& tables, float xl,
                      float xr, float* out) {
    vec::convolvePair<vec::V4>(l, r, slot, tables, xl, xr, out, finishCabBlockNeon, finishCabBlockPairNeon);
}

void convolveCabPairRunNeon(CabConvolver& l, CabConvolver& r, const CabIrSlot& slot, const FftTables& tables,
                          const float* xl, const float* xr, int count, float* outL, float* outR) {
    // Both finishers go down, one taking a single convolver and one taking two.
    vec::convolvePairRun<vec::V4>(l, r, slot, tables, xl, xr, count, outL, outR, finishCabBlockNeon,
                               finishCabBlockPairNeon);
}

}  // namespace

const CabKernelVariant kCabKernelsNeon = {"neon", fft128Neon, convolveCabSampleNeon,
                                      convolveCabPairNeon, convolveCabPairRunNeon};

}  // namespace gnasher

#endif
