#include "cabinet/CabConvolver.h"

#include "cabinet/VectorMath.h"

#include <algorithm>

namespace gnasher {
namespace {

// The block work at every 64th sample: spectrum of the finished input block,
// the products with the partition spectra, one inverse transform.
__attribute__((noinline)) void finishCabBlock(CabConvolver& c, const CabIrSlot& slot,
                                              const FftTables& tables) {
    float* entry = c.spectrumHistory[c.historyIndex];
    for (int k = 0; k < kCabPartitionSize; ++k) {
        entry[2 * k] = c.blockInput[k];
        entry[2 * k + 1] = 0.0f;
    }
    std::fill(entry + 2 * kCabPartitionSize, entry + kFftFloats, 0.0f);
    vec::fft128Kernel(tables, entry, false);

    const uint32_t valid = std::min<uint32_t>(c.historyCount, kCabMaxPartitions - 1) + 1;
    const uint32_t m = std::min(slot.partitionCount, valid);
    c.historyCount = valid;

    const float* partitions[kCabMaxPartitions];
    const float* history[kCabMaxPartitions];
    for (uint32_t i = 0; i < m; ++i) {
        partitions[i] = slot.partitionSpectra[i];
        history[i] = c.spectrumHistory[(c.historyIndex + kCabMaxPartitions - i) % kCabMaxPartitions];
    }
    alignas(16) float y[kFftFloats];
    vec::complexMultiplyAccumulate(y, partitions, history, static_cast<int>(m));
    vec::fft128Kernel(tables, y, true);

    for (int k = 0; k < kCabPartitionSize; ++k) {
        c.blockOutput[k] = y[2 * k] + c.overlapTail[k];
        c.overlapTail[k] = y[2 * (kCabPartitionSize + k)];
    }
    c.historyIndex = (c.historyIndex + 1) % kCabMaxPartitions;
}

}  // namespace

float convolveCabSample(CabConvolver& c, const CabIrSlot& slot, const FftTables& tables, float x) {
    c.ringIndex = (c.ringIndex - 1) & (kCabDirectTaps - 1);
    c.headRing[c.ringIndex] = x;
    c.headRing[c.ringIndex + kCabDirectTaps] = x;
    const float direct = vec::dot64(slot.directTaps, c.headRing + c.ringIndex);
    const float tail = c.blockOutput[c.blockIndex];
    if (slot.partitionCount == 0) return direct + tail;

    c.blockInput[c.blockIndex] = x;
    if (++c.blockIndex == kCabPartitionSize) {
        c.blockIndex = 0;
        finishCabBlock(c, slot, tables);
    }
    return direct + tail;
}

void resetCabConvolver(CabConvolver& c) {
    std::fill(std::begin(c.headRing), std::end(c.headRing), 0.0f);
    std::fill(std::begin(c.blockInput), std::end(c.blockInput), 0.0f);
    std::fill(std::begin(c.blockOutput), std::end(c.blockOutput), 0.0f);
    std::fill(std::begin(c.overlapTail), std::end(c.overlapTail), 0.0f);
    c.ringIndex = 0;
    c.blockIndex = 0;
    c.historyIndex = 0;
    c.historyCount = 0;
}

}  // namespace gnasher
