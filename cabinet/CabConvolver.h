#pragma once
// Zero-latency convolution of one strip with a prepared cabinet response:
// the first 64 response samples as a direct filter, the rest as a uniformly
// partitioned frequency-domain convolution whose output for a block is ready
// exactly when the direct taps stop covering it.
#include "cabinet/CabIr.h"

#include <cstdint>
#include <span>

namespace gnasher {

// What every sample touches comes first, within short offsets of the
// record's start; the spectrum history last.
struct CabConvolver {
    uint32_t ringIndex = 0;
    uint32_t blockIndex = 0;
    uint32_t historyIndex = 0;
    uint32_t historyCount = 0;
    // How many of the newest history spectra in a row are exactly Hermitian
    // (hermitianSpectrum; at most the ring's size).
    uint32_t hermitianRun = 0;
    alignas(32) float recentInputs[8] = {};  // the 8 newest inputs, newest first, stored whole
    alignas(16) float headRing[2 * kCabDirectTaps] = {};  // each input stored at i and i + 64
    alignas(16) float blockInput[kCabPartitionSize] = {};
    alignas(16) float blockOutput[kCabPartitionSize] = {};
    alignas(16) float overlapTail[kCabPartitionSize] = {};
    alignas(16) float spectrumHistory[kCabMaxPartitions][kFftFloats] = {};
};

// One output sample for one input sample, by the first of
// cabKernelVariants(); the caller resets the convolver whenever it passes
// another slot.
float convolveCabSample(CabConvolver& conv, const CabIrSlot& slot, const FftTables& tables, float x);

// Both strips' samples at once: out[0] and out[1] exactly convolveCabSample's
// for the left and the right convolver (one call, and the taps read once
// where the form can).
void convolveCabPair(CabConvolver& left, CabConvolver& right, const CabIrSlot& slot, const FftTables& tables,
                     float xLeft, float xRight, float* out);

// A run of `count` samples of both strips: outLeft[i] and outRight[i]
// exactly what convolveCabPair gives for xLeft[i] and xRight[i] called
// sample by sample, the block work after the sample that completes a block
// as there; one call instead of `count`. Any count; the run splits where a
// block of either strip completes.
void convolveCabPairRun(CabConvolver& left, CabConvolver& right, const CabIrSlot& slot, const FftTables& tables,
                        const float* xLeft, const float* xRight, int count, float* outLeft, float* outRight);

// One form of the cabinet kernels, the transform and the per-sample
// convolution, for one instruction set. Every form gives the same bits on
// one target (the transform those of the plain radix-2 transform).
struct CabKernelVariant {
    const char* name;
    void (*fft)(const FftTables& tables, float* data, bool inverse);
    float (*convolveSample)(CabConvolver& conv, const CabIrSlot& slot, const FftTables& tables, float x);
    void (*convolvePair)(CabConvolver& left, CabConvolver& right, const CabIrSlot& slot, const FftTables& tables,
                         float xLeft, float xRight, float* out);
    void (*convolvePairRun)(CabConvolver& left, CabConvolver& right, const CabIrSlot& slot, const FftTables& tables,
                            const float* xLeft, const float* xRight, int count, float* outLeft, float* outRight);
};

// Every form compiled for this target that the processor runs, best first.
std::span<const CabKernelVariant> cabKernelVariants();

// The front of cabKernelVariants(), chosen once (when the library loads).
const CabKernelVariant& cabKernels();

// As if all earlier input were silence. The spectrum history keeps its
// contents: with no valid entries none is read before it is written again.
void resetCabConvolver(CabConvolver& conv);

}  // namespace gnasher
