#pragma once
// Captures made of random weights, put straight into the engine's slots or
// written as capture files: for tests and benchmarks of the capture path.
#include "capture/CaptureFile.h"
#include "capture/CaptureSlot.h"
#include "engine/SignalEngine.h"

#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

namespace gnasher::testing {

// Weights in file order, small enough that 23 layers stay in a sensible range.
inline std::vector<float> randomCaptureWeights(std::uint32_t seed, float scale = 0.25f) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> u(-scale, scale);
    std::vector<float> values(kCaptureWeightCount);
    for (float& v : values) v = u(rng);
    return values;
}

// A whole capture file of random weights at `path`; false when it cannot be
// written.
inline bool writeRandomCaptureFile(const std::string& path, std::uint32_t seed) {
    const std::vector<float> values = randomCaptureWeights(seed);
    const auto bytes = buildCaptureFile(values.data());
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) return false;
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
    return true;
}

inline void fillRandomCapture(CaptureSlot& slot, std::uint32_t seed, float scale = 0.25f) {
    const std::vector<float> values = randomCaptureWeights(seed, scale);
    unpackCaptureWeights(slot.weights, values.data(), values.size());
    initCaptureState(slot);
    slot.loaded.store(1, std::memory_order_release);
}

// The slots of the given profiles (1..5) loaded; prepare then keeps them.
inline void loadRandomCaptures(SignalEngine& e, std::initializer_list<int> profiles, std::uint32_t seed = 1) {
    for (int p : profiles) fillRandomCapture(e.captures[static_cast<size_t>(p - 1)], seed + static_cast<std::uint32_t>(p));
}

}  // namespace gnasher::testing
