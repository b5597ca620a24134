// The grid as the engine runs it: at the start of each block, published for
// other threads, re-synced by reset.
#include "engine/SignalEngine.h"
#include "sounds/ApplySound.h"
#include "tests/support/StereoBlock.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace gnasher {
namespace {

// Runs a real engine in blocks of 64 frames and watches how the knobs reach its settings. The
// constructor prepares the engine but does not reset it, so each test decides whether the first
// block sees fresh knobs or ones that a reset has already anchored. Block size and rate must match
// between prepareEngine and block().
struct Rig {
    std::unique_ptr<SignalEngine> engine = std::make_unique<SignalEngine>();
    HostControls controls{0, {0.5f, 0.5f, 0.5f, 0.5f, 0.5f}};
    std::vector<float> left = std::vector<float>(64), right = std::vector<float>(64);

    Rig() { prepareEngine(*engine, 64, 48000.0); }
    void block() {
        const testing::StereoBlock s(left.data(), right.data(), left.data(), right.data(), 64, 48000.0);
        processEngine(*engine, s.block, controls);
    }
};

TEST(GridInEngine, FirstBlockWithoutResetAppliesTheKnobsSound) {
    Rig r;
    // The revision is read before the block, since only its change is checked: 2 for a block that
    // applies a sound, 0 for one where nothing moved.
    const uint32_t revision = r.engine->settingsRevision.load();
    r.block();
    EXPECT_EQ(r.engine->presetSlot, 77);
    EXPECT_EQ(r.engine->settingsRevision.load(), revision + 2);
    const PatchSettings published = readPublishedSettings(*r.engine);
    EXPECT_NEAR(published[setting::Drive], 0.546f, 1e-6f);
    // The sound alone would give Gate 0.31 and OutVol 0.3889; without a reset the knobs' 0.5 wins
    // for these two.
    EXPECT_FLOAT_EQ(published[setting::Gate], 0.5f);
    EXPECT_FLOAT_EQ(published[setting::OutVol], 0.5f);
    EXPECT_EQ(published, r.engine->currentSettings);
}

TEST(GridInEngine, ResetReanchorsAndASoundChangeFadesThrough) {
    Rig r;
    resetEngine(*r.engine, r.controls);
    const uint32_t revision = r.engine->settingsRevision.load();
    r.block();
    EXPECT_EQ(r.engine->presetSlot, -1);  // nothing moved since the reset
    EXPECT_EQ(r.engine->currentSettings, kInitialSettings);
    EXPECT_EQ(r.engine->settingsRevision.load(), revision);

    r.controls.slots[1] = 0.0f;  // "Echo", column 0
    r.block();
    EXPECT_EQ(r.engine->presetSlot, 66);
    // Starting from zeros, not from kInitialSettings, also shows that the sound leaves no earlier
    // setting behind.
    PatchSettings expected{};
    bool flag = false;
    applySound(66, expected, flag);
    EXPECT_EQ(r.engine->currentSettings, expected);
    EXPECT_EQ(r.engine->targetSettings, kInitialSettings);  // frozen while fading out
    // The limit of 20 blocks is 1280 frames, about 27 ms, and keeps a fade that never ends from
    // hanging the test.
    for (int i = 0; i < 20 && r.engine->transitionFlag; ++i) r.block();
    EXPECT_FALSE(r.engine->transitionFlag);
    EXPECT_EQ(r.engine->targetSettings, expected);

    resetEngine(*r.engine, r.controls);
    EXPECT_EQ(r.engine->presetSlot, -1);
    EXPECT_EQ(r.engine->grid.currentSound, -1);
    EXPECT_EQ(r.engine->currentSettings, expected);  // a reset keeps the sound
}

}  // namespace
}  // namespace gnasher
