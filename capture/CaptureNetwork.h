#pragma once
// The capture network's streaming state and its one step: up to 64 samples at
// 48 kHz in, as many out, with each layer's history kept in a flat per-channel
// buffer that is compacted instead of wrapped, so every tap reads contiguous
// samples.
#include <cstdint>
#include <vector>

#include "capture/CaptureFile.h"
#include "capture/CaptureShape.h"

namespace gnasher {

constexpr int kCaptureMaxChunk = 64;
constexpr int kCaptureSkipHistory = kCaptureHeadTaps - 1;
constexpr int kCaptureSkipLength = 2 * kCaptureSkipHistory + 72;  // 102

// Per channel: the history, one chunk and 8 spare slots.
constexpr int captureBufferLength(int layer) { return 2 * captureHistory(layer) + 72; }

// Where a layer's three channel buffers start in the layer buffers.
constexpr int captureBufferStart(int layer) {
    int start = 0;
    for (int l = 0; l < layer; ++l) start += 3 * captureBufferLength(l);
    return start;
}

constexpr int kCaptureLayerBufferFloats = captureBufferStart(kCaptureLayers);
static_assert(kCaptureLayerBufferFloats == 42954);

struct CaptureState {
    alignas(64) float layerBuffer[kCaptureLayerBufferFloats];
    float skipBuffer[3 * kCaptureSkipLength];
    std::int32_t layerPosition[kCaptureLayers];
    std::int32_t headPosition;
};

struct CaptureRunner;
using CaptureNetworkStep = void (*)(CaptureRunner& runner, const float* input, float* output, int n);

struct CaptureRunner {
    alignas(64) float inputScratch[72];
    alignas(64) float outputScratch[72];
    const CaptureWeights* weights = nullptr;
    CaptureState* state = nullptr;
    CaptureNetworkStep network = nullptr;
};

// One network step through the runner's entry; 1 <= n <= 64.
inline void runCaptureNetwork(CaptureRunner& runner, const float* input, float* output, int n) {
    runner.network(runner, input, output, n);
}

// The steady output for a constant input; leaves the history in that state.
float settleCapture(CaptureRunner& runner, float x);

// Zeroed buffers, every position just after its history.
void clearCaptureState(CaptureState& state);

// The implementations of the step this processor can run, fastest first; all
// give bit-identical results.
struct CaptureNetworkImplementation {
    const char* name;
    CaptureNetworkStep step;
};
std::vector<CaptureNetworkImplementation> captureNetworkImplementations();
CaptureNetworkStep bestCaptureNetworkStep();

// The implementations themselves (the x86 and ARM ones are null elsewhere).
void runCaptureNetworkPortable(CaptureRunner& runner, const float* input, float* output, int n);
extern const CaptureNetworkStep runCaptureNetworkAvx2Fma;
extern const CaptureNetworkStep runCaptureNetworkNeon;

}  // namespace gnasher
