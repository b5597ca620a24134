// The cabinet stage inside the engine, with the factory responses in this
// program's plug-in folder (FactoryContentFolder.h).
#include "engine/SignalEngine.h"
#include "sounds/SlotText.h"
#include "tests/engine/EngineHarness.h"
#include "CabTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <random>

namespace gnasher {
namespace {

constexpr float kRate = 48000.0f;

// Band levels (dB) of the engine's left output for a fixed noise input with
// the given cabinet slot and IR mix.
std::vector<double> outputBands(int slot, float irMix, std::vector<float>* raw = nullptr) {
    testing::EngineHarness h(kRate, 256);
    PatchSettings p = kInitialSettings;
    p[setting::IR] = static_cast<float>(slot) / 7.0f;
    p[setting::IRMix] = irMix;
    p[setting::Drive] = 0.0f;
    h.applySettings(p);
    std::mt19937 rng(5);
    std::uniform_real_distribution<float> u(-0.05f, 0.05f);
    std::vector<float> out;
    for (int b = 0; b < 64; ++b) {
        std::vector<float> l(256), r(256);
        for (size_t n = 0; n < l.size(); ++n) l[n] = r[n] = u(rng);
        h.run(l, r);
        out.insert(out.end(), l.begin(), l.end());
    }
    if (raw) *raw = out;
    return cabtest::bandLevels(out, 4096, kRate);
}

using cabtest::largestDifference;

TEST(CabinetInEngine, PrepareLoadsTheSevenFactoryResponsesAndNoUserResponse) {
    testing::EngineHarness h(kRate);
    EXPECT_EQ(h.engine->irLoadedMask.load(std::memory_order_acquire), 0x7Fu);
    for (int k = 0; k < 7; ++k) {
        EXPECT_EQ(h.engine->cabSlots[static_cast<size_t>(k)].loaded, 1) << k;
        EXPECT_EQ(h.engine->cabSlots[static_cast<size_t>(k)].partitionCount, 16u) << k;
    }
    EXPECT_EQ(h.engine->cabSlots[7].loaded, 0);

    // The "IR" display: the slot names, "No IR" for the missing "User".
    const uint32_t mask = h.engine->irLoadedMask.load(std::memory_order_acquire);
    for (int k = 0; k < kCabSlotCount; ++k) {
        PatchSettings p = kInitialSettings;
        p[setting::IR] = static_cast<float>(k) / 7.0f;
        EXPECT_EQ(settingText(setting::IR, p, mask), k == 7 ? std::string("No IR") : kCabSlotNames[static_cast<size_t>(k)]);
    }

    // Preparing again at another rate reloads every slot for that rate.
    prepareEngine(*h.engine, 128, 96000.0);
    EXPECT_EQ(h.engine->irLoadedMask.load(), 0x7Fu);
    EXPECT_EQ(h.engine->cabSlots[0].partitionCount, 32u);
}

TEST(CabinetInEngine, EachFactorySlotShapesTheOutputItsOwnWay) {
    const std::vector<double> dry = outputBands(0, 0.0f);
    std::vector<std::vector<double>> shaped;
    for (int slot = 0; slot < 7; ++slot) {
        shaped.push_back(outputBands(slot, 1.0f));
        EXPECT_GT(largestDifference(shaped.back(), dry), 3.0) << kCabSlotNames[static_cast<size_t>(slot)];
    }
    for (size_t a = 0; a < shaped.size(); ++a)
        for (size_t b = a + 1; b < shaped.size(); ++b)
            EXPECT_GT(largestDifference(shaped[a], shaped[b]), 1.0) << kCabSlotNames[a] << " / " << kCabSlotNames[b];
}

TEST(CabinetInEngine, TheMissingUserSlotLeavesTheSoundAsWithoutConvolution) {
    std::vector<float> user, off;
    outputBands(7, 1.0f, &user);
    outputBands(0, 0.0f, &off);
    EXPECT_EQ(user, off);
}

}  // namespace
}  // namespace gnasher
