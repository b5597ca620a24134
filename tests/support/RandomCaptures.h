#pragma once
// Captures made of random weights, put straight into the engine's slots (no
// files): for tests and benchmarks of the capture path.
#include "capture/CaptureSlot.h"
#include "engine/SignalEngine.h"

#include <cstdint>
#include <random>
#include <vector>

namespace gnasher::testing {

// Weights small enough that 23 layers stay in a sensible range.
inline void fillRandomCapture(CaptureSlot& slot, std::uint32_t seed, float scale = 0.25f) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> u(-scale, scale);
    std::vector<float> values(kCaptureWeightCount);
    for (float& v : values) v = u(rng);
    unpackCaptureWeights(slot.weights, values.data(), values.size());
    initCaptureState(slot);
    slot.loaded.store(1, std::memory_order_release);
}

// The slots of the given profiles (1..5) loaded; prepare then keeps them.
inline void loadRandomCaptures(SignalEngine& e, std::initializer_list<int> profiles, std::uint32_t seed = 1) {
    for (int p : profiles) fillRandomCapture(e.captures[static_cast<size_t>(p - 1)], seed + static_cast<std::uint32_t>(p));
}

}  // namespace gnasher::testing
