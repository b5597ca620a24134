// The eight-lane form for x86-64 processors with AVX2 and FMA; this file
// alone is compiled with -mavx2 -mfma (cabinet/CMakeLists.txt).
#include "cabinet/CabKernelVariants.h"
#include "cabinet/CabLanes.h"
#include "cabinet/CabKernels.h"

namespace gnasher {
namespace {

// Binds the shared convolution templates to eight-lane vectors and publishes the results as one
// table of function pointers. The sample, pair and pair-run entries hand the block finishers down
// as arguments, and noinline keeps those finishers as calls of their own. A processor without AVX2
// and FMA can stop on an illegal instruction here, so both must be confirmed before anything is
// called through the table.
__attribute__((noinline)) void finishCabBlockAvx2(CabConvolver& c, const CabIrSlot& slot, const FftTables& tables) {
    vec::finishCabBlock<vec::V8>(c, slot, tables);
}

__attribute__((noinline)) void finishCabBlockPairAvx2(CabConvolver& l, CabConvolver& r, const CabIrSlot& slot,
                                                     const FftTables& tables) {
    // For V8, pairedProducts is true and productChunk is 2, so one pass covers 2 x 8 = 16 floats
    // of each spectrum.
    vec::finishCabBlockPair<vec::V8>(l, r, slot, tables);
}

void fft128Avx2(const FftTables& tables, float* data, bool inverse) { vec::fftInPlace<vec::V8>(tables, data, inverse); }

float convolveCabSampleAvx2(CabConvolver& c, const CabIrSlot& slot, const FftTables& tables, float x) {
    return vec::convolveSample<vec::V8>(c, slot, tables, x, finishCabBlockAvx2);
}

void convolveCabPairAvx2(CabConvolver& l, CabConvolver& r, const CabIrSlot& slot, const FftTables& tables, float xl,
                      float xr, float* out) {
    vec::convolvePair<vec::V8>(l, r, slot, tables, xl, xr, out, finishCabBlockAvx2, finishCabBlockPairAvx2);
}

void convolveCabPairRunAvx2(CabConvolver& l, CabConvolver& r, const CabIrSlot& slot, const FftTables& tables,
                          const float* xl, const float* xr, int count, float* outL, float* outR) {
    vec::convolvePairRun<vec::V8>(l, r, slot, tables, xl, xr, count, outL, outR, finishCabBlockAvx2,
                               finishCabBlockPairAvx2);
}

}  // namespace

const CabKernelVariant kCabKernelsAvx2 = {"avx2-fma", fft128Avx2, convolveCabSampleAvx2,
                                      convolveCabPairAvx2, convolveCabPairRunAvx2};

}  // namespace gnasher
