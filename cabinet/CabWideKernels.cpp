// Compiled for AVX2 and FMA on x86-64: only the kernels of CabKernels.h (internal
// linkage) are instantiated under the wider target, never a shared inline
// function, so nothing compiled for AVX2 can be picked by portable code.
#include "cabinet/CabWideKernels.h"

#include "framework/ProcessorFeatures.h"

#include <cstdint>

#if defined(__x86_64__)

#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx2,fma"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx2,fma")
#endif
#define GNASHER_VEC_WIDE 1
#define GNASHER_VEC_FMA 1
#include "cabinet/CabKernels.h"

namespace gnasher {
namespace {

__attribute__((noinline)) void finishCabBlockWide(CabConvolver& c, const CabIrSlot& slot,
                                                  const FftTables& tables) {
    vec::finishCabBlock<vec::V8>(c, slot, tables);
}

}  // namespace

void fft128Wide(const FftTables& tables, float* data, bool inverse) {
    vec::fftInPlace<vec::V8>(tables, data, inverse);
}

float convolveCabSampleWide(CabConvolver& c, const CabIrSlot& slot, const FftTables& tables, float x) {
    return vec::convolveSample<vec::V8>(c, slot, tables, x, finishCabBlockWide);
}

}  // namespace gnasher
#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif

namespace gnasher {

bool cabWideVectors() { return qor::processorHasAvx2Fma(); }

}  // namespace gnasher

#else

#include "cabinet/CabKernels.h"

namespace gnasher {

bool cabWideVectors() { return false; }

void fft128Wide(const FftTables& tables, float* data, bool inverse) { fft128Portable(tables, data, inverse); }

float convolveCabSampleWide(CabConvolver& c, const CabIrSlot& slot, const FftTables& tables, float x) {
    return convolveCabSamplePortable(c, slot, tables, x);
}

}  // namespace gnasher

#endif
