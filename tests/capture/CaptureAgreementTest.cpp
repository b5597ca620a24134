// The committed factory captures through the plug-in's own inference agree
// with the trainer's forward pass (tools/captures/export.py wrote its output
// for a loud excerpt of the validation signal into data/), to float rounding.
#include "capture/CaptureFile.h"
#include "capture/CaptureSlot.h"
#include "tests/capture/FactoryCaptures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace gnasher {
namespace {

std::vector<float> readFloats(const std::string& path) {
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in) return {};
    const auto bytes = static_cast<std::size_t>(in.tellg());
    std::vector<float> values(bytes / sizeof(float));
    in.seekg(0);
    in.read(reinterpret_cast<char*>(values.data()), static_cast<std::streamsize>(values.size() * sizeof(float)));
    return values;
}

TEST(FactoryCaptures, PluginInferenceAgreesWithTheTrainer) {
    const std::string data = std::string(GNASHER_SOURCE_DIR) + "/tests/capture/data/";
    const std::vector<float> input = readFloats(data + "check-input.f32");
    ASSERT_GT(input.size(), 4800u);
    for (const FactoryCapture& capture : kFactoryCaptures) {
        SCOPED_TRACE(capture.name);
        const std::vector<float> expected = readFloats(data + "check-" + capture.name + ".f32");
        ASSERT_EQ(expected.size(), input.size());

        auto slot = std::make_unique<CaptureSlot>();
        std::vector<std::uint8_t> bytes;
        std::uint64_t fileSize = 0;
        ASSERT_TRUE(readCaptureBytes(factoryCapturePath(capture), bytes, fileSize));
        ASSERT_EQ(checkCaptureBytes(slot->weights, bytes, fileSize).verdict, CaptureVerdict::Valid);
        initCaptureState(*slot);
        slot->loaded.store(1);
        prepareCapture(*slot, capture.file, 48000.0);  // loaded: rate and reset only

        std::vector<float> output(input.size());
        for (std::size_t at = 0; at < input.size(); at += 64) {
            const int n = static_cast<int>(std::min<std::size_t>(64, input.size() - at));
            processCapture(*slot, input.data() + at, output.data() + at, n);
        }
        float peak = 0.0f, worst = 0.0f;
        for (std::size_t i = 0; i < input.size(); ++i) {
            peak = std::max(peak, std::fabs(expected[i]));
            worst = std::max(worst, std::fabs(output[i] - expected[i]));
        }
        EXPECT_GT(peak, 0.01f);
        // Sums in another order (fused multiply-adds here) through 23 layers.
        EXPECT_LE(worst, 1e-4f * peak) << "peak " << peak;
    }
}

}  // namespace
}  // namespace gnasher
