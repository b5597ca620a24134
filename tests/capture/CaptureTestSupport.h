#pragma once
// Shared fixtures of the capture tests: random captures and a temporary
// content folder that the process finds through QOR_PLUGIN_FOLDER.
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "capture/CaptureFile.h"

namespace gnasher::testing_support {

// Weights in file order, small enough that 23 layers stay in range.
inline std::vector<float> randomFileWeights(std::uint32_t seed, float scale = 0.3f) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> uniform(-scale, scale);
    std::vector<float> values(kCaptureWeightCount);
    for (float& v : values) v = uniform(rng);
    return values;
}

inline CaptureWeights randomCapture(std::uint32_t seed, float scale = 0.3f) {
    CaptureWeights weights{};
    const auto values = randomFileWeights(seed, scale);
    unpackCaptureWeights(weights, values.data(), values.size());
    return weights;
}

// The plug-in folder of this test program (set before first use).
const std::string& testPluginFolder();
// Writes bytes to Content/<relative> under the test plug-in folder.
void writeContentFile(const std::string& relative, const std::vector<std::uint8_t>& bytes);
void removeContentFile(const std::string& relative);

}  // namespace gnasher::testing_support
