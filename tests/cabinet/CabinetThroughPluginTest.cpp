// The cabinet slots through the built plug-in file, with the factory
// responses in the plug-in folder of this program (FactoryContentFolder.h):
// the player picks a slot on the "Cab IR" page; each factory slot gives the
// output its own spectrum, the display names it, and "User" shows "No IR".
#include "CabTestSupport.h"
#include "host/VstHost.h"
#include "plugin/ManyfoldGnasher.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace gnasher {
namespace {

constexpr int kCabIrPage = 7;
constexpr float kRate = 48000.0f;

struct Plugin {
    VstHost host;
    std::vector<float> silence = std::vector<float>(32, 0.0f), scratchL = std::vector<float>(32),
                       scratchR = std::vector<float>(32);

    Plugin() {
        if (!host.open(GNASHER_PLUGIN_PATH)) ADD_FAILURE() << host.lastError();
        host.setSampleRate(kRate);
        host.setBlockSize(256);
        host.resume();
    }

    void idleBlock() {
        float* inputs[2] = {silence.data(), silence.data()};
        float* outputs[2] = {scratchL.data(), scratchR.data()};
        host.process(inputs, outputs, 32);
    }

    // The knob swept across its range (it catches) and turned to the value.
    void setSlot(int32_t slot, float value) {
        for (float v : {0.0f, 1.0f, value}) {
            host.setParameter(slot, v);
            idleBlock();
        }
    }

    std::vector<float> render(const std::vector<float>& mono) {
        std::vector<float> left(mono.size()), right(mono.size());
        for (size_t at = 0; at < mono.size(); at += 256) {
            const int32_t frames = static_cast<int32_t>(std::min<size_t>(256, mono.size() - at));
            float* inputs[2] = {const_cast<float*>(mono.data() + at), const_cast<float*>(mono.data() + at)};
            float* outputs[2] = {left.data() + at, right.data() + at};
            host.process(inputs, outputs, frames);
        }
        return left;
    }
};

std::vector<float> noise(size_t n) {
    std::mt19937 rng(11);
    std::uniform_real_distribution<float> u(-0.05f, 0.05f);
    std::vector<float> x(n);
    for (float& v : x) v = u(rng);
    return x;
}

TEST(CabinetThroughPlugin, EachFactorySlotShapesTheSpectrumAndTheDisplayNamesIt) {
    const std::vector<float> input = noise(16384);
    std::vector<std::vector<double>> levels;
    for (int slot = 0; slot < kCabSlotCount; ++slot) {
        SCOPED_TRACE(kCabSlotNames[static_cast<size_t>(slot)]);
        Plugin p;
        p.host.setParameter(param::Page, static_cast<float>(kCabIrPage) / 12.0f);
        p.idleBlock();
        p.setSlot(param::ControlB, 1.0f);  // "IR Mix" fully on
        p.setSlot(param::ControlA, static_cast<float>(slot) / 7.0f);
        EXPECT_EQ(p.host.parameterDisplay(param::ControlA),
                  slot == 7 ? std::string("No IR") : std::string(kCabSlotNames[static_cast<size_t>(slot)]));
        p.host.suspend();  // settings in place, lines silent
        p.host.resume();
        levels.push_back(cabtest::bandLevels(p.render(input), 4096, kRate));
    }
    const std::vector<double>& user = levels[7];  // not loaded: no convolution
    for (int a = 0; a < 7; ++a) {
        EXPECT_GT(cabtest::largestDifference(levels[static_cast<size_t>(a)], user), 3.0) << kCabSlotNames[static_cast<size_t>(a)];
        for (int b = a + 1; b < 7; ++b)
            EXPECT_GT(cabtest::largestDifference(levels[static_cast<size_t>(a)], levels[static_cast<size_t>(b)]), 1.0)
                << kCabSlotNames[static_cast<size_t>(a)] << " / " << kCabSlotNames[static_cast<size_t>(b)];
    }
}

}  // namespace
}  // namespace gnasher
