/*
 * Chooses one form of the cabinet convolution kernels for this processor and forwards the sample,
 * pair and run calls to it. The list of usable forms is built once and its first entry wins. Three
 * function pointers copied from that entry at load carry the later calls, so the audio path
 * repeats no feature test.
 */
#include "cabinet/CabConvolver.h"

#include "cabinet/CabKernelVariants.h"
#include "framework/ProcessorFeatures.h"

#include <algorithm>
#include <array>

namespace gnasher {

std::span<const CabKernelVariant> cabKernelVariants() {
    struct Table {
        std::array<CabKernelVariant, 3> entries{};
        size_t count = 0;
        void add(const CabKernelVariant& v) { entries[count++] = v; }
    };
    // Built on the first call, so other files' static initialisers can use it too; being static,
    // it keeps the returned span valid.
    static const Table table = [] {
        Table t;
#if defined(__x86_64__)
        if (qor::processorHasAvx2Fma()) t.add(kCabKernelsAvx2);
#endif
#if defined(GNASHER_CAB_KERNELS_NEON)
        t.add(kCabKernelsNeon);
#endif
        // Added unconditionally and last: the list is never empty, so front() is valid, and this
        // form is chosen only when no earlier one was added.
        t.add(kCabKernelsPortable);
        return t;
    }();
    return {table.entries.data(), table.count};
}

const CabKernelVariant& cabKernels() {
    static const CabKernelVariant& chosen = cabKernelVariants().front();
    return chosen;
}

namespace {

// Chosen when the library loads, before any audio runs.
const auto convolveChosen = cabKernels().convolveSample;
const auto convolvePairChosen = cabKernels().convolvePair;
const auto convolvePairRunChosen = cabKernels().convolvePairRun;

}  // namespace

float convolveCabSample(CabConvolver& c, const CabIrSlot& slot, const FftTables& tables, float x) {
    return convolveChosen(c, slot, tables, x);
}

void convolveCabPair(CabConvolver& left, CabConvolver& right, const CabIrSlot& slot, const FftTables& tables,
                     float xLeft, float xRight, float* out) {
    convolvePairChosen(left, right, slot, tables, xLeft, xRight, out);
}

void convolveCabPairRun(CabConvolver& left, CabConvolver& right, const CabIrSlot& slot, const FftTables& tables,
                        const float* xLeft, const float* xRight, int count, float* outLeft, float* outRight) {
    convolvePairRunChosen(left, right, slot, tables, xLeft, xRight, count, outLeft, outRight);
}

// Clears the convolver's running state only; the response stays in its slot and needs no
// reloading.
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
    c.hermitianRun = 0;
}

}  // namespace gnasher
