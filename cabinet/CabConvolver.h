#pragma once
// Zero-latency convolution of one strip with a prepared cabinet response:
// the first 64 response samples as a direct filter, the rest as a uniformly
// partitioned frequency-domain convolution whose output for a block is ready
// exactly when the direct taps stop covering it.
#include "cabinet/CabIr.h"

#include <cstdint>

namespace gnasher {

struct CabConvolver {
    alignas(16) float headRing[2 * kCabDirectTaps] = {};  // each input stored at i and i + 64
    alignas(16) float spectrumHistory[kCabMaxPartitions][kFftFloats] = {};
    alignas(16) float blockInput[kCabPartitionSize] = {};
    alignas(16) float blockOutput[kCabPartitionSize] = {};
    alignas(16) float overlapTail[kCabPartitionSize] = {};
    alignas(32) float recentInputs[8] = {};  // the 8 newest inputs, newest first, stored whole
    uint32_t ringIndex = 0;
    uint32_t blockIndex = 0;
    uint32_t historyIndex = 0;
    uint32_t historyCount = 0;
};

// One output sample for one input sample; the caller resets the convolver
// whenever it passes another slot.
float convolveCabSample(CabConvolver& conv, const CabIrSlot& slot, const FftTables& tables, float x);

// The four-lane form every supported processor runs (convolveCabSample picks
// the widest form the processor has).
float convolveCabSamplePortable(CabConvolver& conv, const CabIrSlot& slot, const FftTables& tables, float x);

// As if all earlier input were silence. The spectrum history keeps its
// contents: with no valid entries none is read before it is written again.
void resetCabConvolver(CabConvolver& conv);

}  // namespace gnasher
