#pragma once
// One amplifier capture as the engine runs it: its weights, its streaming
// state and the conversion between the host rate and the network's 48 kHz.
#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "capture/CaptureFile.h"
#include "capture/CaptureNetwork.h"
#include "capture/CaptureResampler.h"

namespace gnasher {

struct CaptureSlot {
    CaptureWeights weights{};
    CaptureState state{};
    CaptureRunner runner{};
    double rateRatio = 1.0;  // 48000 / host rate
    double resamplePhase = 0.0;  // 48 kHz samples since the newest one, after the last host sample
    // When the rates differ (sized at prepare): the kernels, and the newest
    // host inputs and network outputs they read, history first.
    ResampleKernel upKernel, downKernel;
    std::vector<float> inputHistory, outputHistory;
    int inputHistoryLength = 0, outputHistoryLength = 0;
    double downDelay = 0.0;  // 48 kHz samples the output reads behind the newest network sample
    std::int32_t latency = 0;  // host samples the conversion delays the output
    float dcOffset = 0.0f;  // the network's output for silence
    std::int32_t chunkCapacity = kCaptureMaxChunk;
    // Set once, after the weights and the state are complete; prepare writes
    // it and the audio thread reads it.
    std::atomic<std::uint8_t> loaded{0};
};

// At every prepare: rate fields, filter, the file on first success, reset.
void prepareCapture(CaptureSlot& slot, const std::string& relativePath, double hostRate);
// Restarts streaming; settles the network at silence when loaded.
void resetCapture(CaptureSlot& slot);
// n host-rate samples in and out, 1 <= n <= chunkCapacity; loaded slots only.
// At 48 kHz the network runs on the host samples; at other rates the output
// is the input's response `latency` host samples late.
void processCapture(CaptureSlot& slot, const float* input, float* output, int n);
void initCaptureState(CaptureSlot& slot);

inline bool captureLoaded(const CaptureSlot& slot) {
    return slot.loaded.load(std::memory_order_acquire) != 0;
}

}  // namespace gnasher
