// Cabinet slot changes on the audio path allocate nothing: slots are chosen,
// switched (clearing the convolvers) and switched off between and within
// runs of blocks of every size.
#include "AllocationHooks.h"
#include "cabinet/CabIr.h"
#include "engine/SignalEngine.h"
#include "tests/support/StereoBlock.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

namespace gnasher::realtime {
namespace {

TEST(CabinetRealtime, SlotChangesAllocateNothing) {
    auto engine = std::make_unique<SignalEngine>();
    HostControls controls;
    prepareEngine(*engine, 512, 48000.0);
    // The factory responses straight from the source tree, whatever folder
    // this process resolves.
    for (int k = 0; k < 7; ++k) {
        const std::string path =
            std::string(GNASHER_SOURCE_DIR) + "/content/CabIR/" + kCabSlotNames[static_cast<size_t>(k)] + ".wav";
        loadCabIrFile(engine->cabSlots[static_cast<size_t>(k)], path, engine->fftTables, 48000.0);
        ASSERT_EQ(engine->cabSlots[static_cast<size_t>(k)].loaded, 1) << path;
    }
    engine->currentSettings[setting::IRMix] = 1.0f;
    resetEngine(*engine, controls);

    std::vector<float> inL(512), inR(512), outL(512), outR(512);
    std::mt19937 rng(3);
    std::uniform_real_distribution<float> u(-0.3f, 0.3f);
    uint64_t calls = 0;
    int slotsSeen = 0;
    int lastSlot = -2;
    for (int i = 0; i < 800; ++i) {
        const int frames = 1 + static_cast<int>(rng() % 512);
        for (int n = 0; n < frames; ++n) inL[static_cast<size_t>(n)] = inR[static_cast<size_t>(n)] = u(rng);
        testing::StereoBlock s(inL.data(), inR.data(), outL.data(), outR.data(), frames, 48000.0);
        calls += countAllocations([&] {
            if (i % 7 == 0) engine->currentSettings[setting::IR] = static_cast<float>(rng() % 8) / 7.0f;
            if (i % 53 == 0) engine->currentSettings[setting::IRMix] = (i / 53) % 4 == 3 ? 0.0f : 1.0f;
            if (i % 200 == 199) resetEngine(*engine, controls);
            processEngine(*engine, s.block, controls);
        });
        if (engine->activeCabSlot != lastSlot) {
            ++slotsSeen;
            lastSlot = engine->activeCabSlot;
        }
    }
    EXPECT_EQ(calls, 0u);
    EXPECT_GT(slotsSeen, 20);
}

}  // namespace
}  // namespace gnasher::realtime
