// The four-lane form every target compiles (GCC vector extensions); on ARM
// it is the reference the NEON form is checked against.
#include "cabinet/CabKernelVariants.h"
#include "cabinet/CabLanes.h"
#include "cabinet/CabKernels.h"

namespace gnasher {
namespace {

// Instantiates the kernels on four-lane compiler vectors, with no need for AVX2, FMA or NEON
// intrinsics. Control enters through the table at the end, passes through a thin wrapper into a
// template, and can come back to the block finishers given as arguments. The wrappers keep no
// state: whatever lasts between calls lives in the objects passed in.
__attribute__((noinline)) void finishCabBlockPortable(CabConvolver& c, const CabIrSlot& slot, const FftTables& tables) {
    vec::finishCabBlock<vec::V4>(c, slot, tables);
}

__attribute__((noinline)) void finishCabBlockPairPortable(CabConvolver& l, CabConvolver& r, const CabIrSlot& slot,
                                                     const FftTables& tables) {
    // pairedProducts is false for the V4 of CabLanes.h, so the two convolvers' spectrum products
    // are not merged into one pass.
    vec::finishCabBlockPair<vec::V4>(l, r, slot, tables);
}

void fft128Portable(const FftTables& tables, float* data, bool inverse) { vec::fftInPlace<vec::V4>(tables, data, inverse); }

float convolveCabSamplePortable(CabConvolver& c, const CabIrSlot& slot, const FftTables& tables, float x) {
    return vec::convolveSample<vec::V4>(c, slot, tables, x, finishCabBlockPortable);
}

void convolveCabPairPortable(CabConvolver& l, CabConvolver& r, const CabIrSlot& slot, const FftTables& tables, float xl,
                      float xr, float* out) {
    vec::convolvePair<vec::V4>(l, r, slot, tables, xl, xr, out, finishCabBlockPortable, finishCabBlockPairPortable);
}

void convolveCabPairRunPortable(CabConvolver& l, CabConvolver& r, const CabIrSlot& slot, const FftTables& tables,
                          const float* xl, const float* xr, int count, float* outL, float* outR) {
    vec::convolvePairRun<vec::V4>(l, r, slot, tables, xl, xr, count, outL, outR, finishCabBlockPortable,
                               finishCabBlockPairPortable);
}

}  // namespace

// The order is name, transform, single sample, pair, run; the four functions differ in signature.
const CabKernelVariant kCabKernelsPortable = {"portable", fft128Portable, convolveCabSamplePortable,
                                      convolveCabPairPortable, convolveCabPairRunPortable};

}  // namespace gnasher
