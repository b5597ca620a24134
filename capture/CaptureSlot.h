#pragma once
// One amplifier capture as the engine runs it: its weights, its streaming
// state and the conversion between the host rate and the network's 48 kHz.
#include <atomic>
#include <cstdint>
#include <string>

#include "capture/CaptureFile.h"
#include "capture/CaptureNetwork.h"
#include "engine/Primitives.h"

namespace gnasher {

struct CaptureSlot {
    CaptureWeights weights{};
    CaptureState state{};
    CaptureRunner runner{};
    Biquad antiAliasFilter{};  // low-pass on the 48 kHz output when rates differ
    float outputHistory[2] = {0.0f, 0.0f};
    double rateRatio = 1.0;  // 48000 / host rate
    double resamplePhase = 0.0;
    float previousInput = 0.0f;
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
void processCapture(CaptureSlot& slot, const float* input, float* output, int n);
void initCaptureState(CaptureSlot& slot);

inline bool captureLoaded(const CaptureSlot& slot) {
    return slot.loaded.load(std::memory_order_acquire) != 0;
}

}  // namespace gnasher
