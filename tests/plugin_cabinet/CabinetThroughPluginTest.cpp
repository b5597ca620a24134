// The cabinet slots through the built plug-in file, with the factory
// responses in the plug-in folder of this program (FactoryContentFolder.h):
// the player picks a slot on the "Cab IR" page; each factory slot gives the
// output its own spectrum, the display names it, and "User" shows "No IR".
#include "CabTestSupport.h"
#include "plugin/ManyfoldGnasher.h"
#include "tests/support/PluginRig.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace gnasher {
namespace {

constexpr int kCabIrPage = 7;
constexpr float kRate = 48000.0f;

using testing::PluginRig;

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
        PluginRig p(kRate);
        p.host.setParameter(param::Page, static_cast<float>(kCabIrPage) / 12.0f);
        p.idleBlock();
        p.setSlot(param::ControlB, 1.0f);  // "IR Mix" fully on
        p.setSlot(param::ControlA, static_cast<float>(slot) / 7.0f);
        EXPECT_EQ(p.host.parameterDisplay(param::ControlA),
                  slot == 7 ? std::string("No IR") : std::string(kCabSlotNames[static_cast<size_t>(slot)]));
        p.host.suspend();  // settings in place, lines silent
        p.host.resume();
        levels.push_back(cabtest::bandLevels(p.render(input).left, 4096, kRate));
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
