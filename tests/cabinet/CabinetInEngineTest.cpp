// The cabinet stage inside the engine, with the factory responses in a
// plug-in folder given by QOR_PLUGIN_FOLDER (set before the folder is first
// asked for: the folder is resolved once per process).
#include "engine/SignalEngine.h"
#include "sounds/SlotText.h"
#include "tests/engine/EngineHarness.h"
#include "WavTestFiles.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdlib>
#include <filesystem>
#include <random>

namespace gnasher {
namespace {

namespace fs = std::filesystem;

class FactoryContentFolder : public ::testing::Environment {
public:
    void SetUp() override {
        fs::create_directories(folder.path / "Content" / "CabIR");
        for (const auto& entry : fs::directory_iterator(fs::path(GNASHER_SOURCE_DIR) / "content" / "CabIR"))
            fs::copy_file(entry.path(), folder.path / "Content" / "CabIR" / entry.path().filename());
        setenv("QOR_PLUGIN_FOLDER", folder.path.c_str(), 1);
    }
    testwav::TempFolder folder{"gnasher-plugin-folder"};
};

const auto* const kContent = ::testing::AddGlobalTestEnvironment(new FactoryContentFolder);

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
    std::vector<double> bands;
    for (double f : {100.0, 200.0, 400.0, 800.0, 1600.0, 2500.0, 3500.0, 5000.0, 7000.0, 10000.0}) {
        double energy = 0.0;
        for (double g = f / 1.12; g <= f * 1.12; g *= 1.02) {
            std::complex<double> acc = 0.0;
            for (size_t n = 4096; n < out.size(); ++n)
                acc += static_cast<double>(out[n]) * std::polar(1.0, -2.0 * 3.14159265358979323846 * g / kRate * n);
            energy += std::norm(acc);
        }
        bands.push_back(10.0 * std::log10(energy + 1e-30));
    }
    return bands;
}

double largestDifference(const std::vector<double>& a, const std::vector<double>& b) {
    double d = 0.0;
    for (size_t i = 0; i < a.size(); ++i) d = std::max(d, std::fabs(a[i] - b[i]));
    return d;
}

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
