#pragma once
// Shared fixtures of the capture tests: random captures and a temporary
// content folder that the process finds through QOR_PLUGIN_FOLDER.
#include <cstdint>
#include <string>
#include <vector>

#include "capture/CaptureFile.h"
#include "tests/support/RandomCaptures.h"

namespace gnasher::testing_support {

// The range of these tests' random weights, a little wider than elsewhere.
constexpr float kWeightScale = 0.3f;

inline CaptureWeights randomCapture(std::uint32_t seed, float scale = kWeightScale) {
    CaptureWeights weights{};
    const auto values = testing::randomCaptureWeights(seed, scale);
    unpackCaptureWeights(weights, values.data(), values.size());
    return weights;
}

// The plug-in folder of this test program (set before first use).
const std::string& testPluginFolder();
// Writes bytes to Content/<relative> under the test plug-in folder.
void writeContentFile(const std::string& relative, const std::vector<std::uint8_t>& bytes);
void removeContentFile(const std::string& relative);

}  // namespace gnasher::testing_support
