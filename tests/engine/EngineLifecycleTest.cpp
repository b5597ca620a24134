/*
 * Follows a SignalEngine from construction through prepare and reset, reading its public state
 * after each stage. Construction alone leaves a usable patch but empty delay lines; prepareEngine
 * sizes the lines for a rate, and resetEngine clears the audio state, takes over the host's
 * controls and publishes the settings. Restored settings travel through a pending store that takes
 * effect at the next reset. EngineHarness does prepare and reset in that order, so tests of the
 * earlier stages build a bare engine instead.
 */
#include "EngineHarness.h"

#include <gtest/gtest.h>

namespace gnasher {
namespace {

using testing::EngineHarness;

TEST(EngineLifecycle, ConstructionPublishesTheInitialPatchOnce) {
    SignalEngine e;
    // A publication moves the revision by two, as the reset test below also expects, so 2 fits a
    // single one counted from zero.
    EXPECT_EQ(e.settingsRevision.load(), 2u);
    EXPECT_EQ(readPublishedSettings(e), kInitialSettings);
    EXPECT_EQ(e.currentSettings, kInitialSettings);
    EXPECT_EQ(e.smoothedSettings, kInitialSettings);
    EXPECT_EQ(e.targetSettings, kInitialSettings);
    for (const auto& v : e.pendingSettings) EXPECT_EQ(v.load(), 0.0f);
    EXPECT_FALSE(restorePending(e));
    EXPECT_EQ(e.sampleRate, 44100.0f);
    EXPECT_EQ(e.activeCabSlot, -1);
    EXPECT_EQ(e.activeProfile, 0u);
    EXPECT_EQ(e.transitionGain, 1.0f);
    EXPECT_FALSE(e.transitionFlag);
    EXPECT_EQ(e.presetSlot, -1);
    EXPECT_TRUE(e.left.echo.echoLine.line.empty());
    EXPECT_TRUE(e.effects.harmony.harmonyLine.line.empty());
    EXPECT_EQ(e.left.bass.b0, 1.0f);
    EXPECT_EQ(e.right.shelf.a2, 0.0f);
}

TEST(EngineLifecycle, PrepareSizesTheTwelveLinesForTheRate) {
    struct Case {
        double rate;
        size_t echo, reverb, chorus, preDelay, harmony, shimmer;
    };
    // Each size is the rate times a fixed length, cut to a whole number, plus 8 samples: 4 s of
    // echo at 48000 gives 192000 + 8. The cut shows at 44100, where 0.075 s of harmony is 3307.5
    // samples and the line holds 3307 + 8 = 3315.
    const Case cases[] = {
        {44100.0, 176408, 4859, 1419, 5741, 3315, 3095},
        {48000.0, 192008, 5288, 1544, 6248, 3608, 3368},
        {8000.0, 32008, 888, 264, 1048, 608, 568},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rate);
        SignalEngine e;
        prepareEngine(e, 128, c.rate);
        EXPECT_EQ(e.sampleRate, static_cast<float>(c.rate));
        for (const ChannelStrip* s : {&e.left, &e.right}) {
            EXPECT_EQ(s->echo.echoLine.line.size(), c.echo);
            EXPECT_EQ(s->reverb.reverbLineA.line.size(), c.reverb);
            EXPECT_EQ(s->reverb.reverbLineB.line.size(), c.reverb);
            EXPECT_EQ(s->chorus.chorusLine.line.size(), c.chorus);
            EXPECT_EQ(s->reverb.preDelayLine.line.size(), c.preDelay);
        }
        EXPECT_EQ(e.effects.harmony.harmonyLine.line.size(), c.harmony);
        EXPECT_EQ(e.effects.shimmer.shimmerLine.line.size(), c.shimmer);
        EXPECT_EQ(e.irLoadedMask.load(), 0u);
    }
}

TEST(EngineLifecycle, ResetClearsAudioStateAndRepublishes) {
    EngineHarness h;
    std::vector<float> l(256, 0.3f), r(256, -0.2f);
    h.run(l, r);
    SignalEngine& e = *h.engine;
    // Without these two checks the zeros expected after the reset could be zeros that were never
    // disturbed. 256 frames are far fewer than the 3608 samples of the harmony line, so its write
    // position cannot have come round to 0 again.
    ASSERT_NE(e.left.level, 0.0f);
    ASSERT_NE(e.effects.harmony.harmonyLine.writePosition, 0);
    const uint32_t revision = e.settingsRevision.load();
    const uint32_t resets = e.resetCount;
    e.transitionFlag = true;
    e.transitionGain = 0.4f;
    e.presetSlot = 12;
    HostControls controls;
    controls.page = 7;
    controls.slots = {0.1f, 0.2f, 0.3f, 0.4f, 0.5f};

    resetEngine(e, controls);

    EXPECT_EQ(e.resetCount, resets + 1);
    EXPECT_EQ(e.settingsRevision.load(), revision + 2);
    EXPECT_EQ(e.left.level, 0.0f);
    EXPECT_EQ(e.right.lowCutState, 0.0f);
    EXPECT_EQ(e.left.previousDriven, 0.0f);
    EXPECT_EQ(e.stripStates.bass.s1[0], 0.0);
    // A b0 of 1 with the other coefficients at 0 passes the signal unchanged, the same state as
    // after construction.
    EXPECT_EQ(e.left.bass.b0, 1.0f);
    EXPECT_EQ(e.left.bass.b1, 0.0f);
    EXPECT_EQ(e.effects.harmony.harmonyLine.writePosition, 0);
    EXPECT_EQ(e.effects.shimmer.shimmerLine.writePosition, 0);
    for (float v : e.effects.harmony.harmonyLine.line) ASSERT_EQ(v, 0.0f);
    EXPECT_FALSE(e.transitionFlag);
    EXPECT_EQ(e.transitionGain, 1.0f);
    EXPECT_EQ(e.presetSlot, -1);
    EXPECT_EQ(e.hostControls.page, 7);
    EXPECT_EQ(e.hostControls.slots[4], 0.5f);
    EXPECT_EQ(e.activeCabSlot, -1);
}

TEST(EngineLifecycle, PendingSettingsPlayAtOnceAfterReset) {
    EngineHarness h;
    PatchSettings restored = kInitialSettings;
    restored[setting::Drive] = 0.9f;
    restored[setting::OutVol] = 0.3f;
    storePendingSettings(*h.engine, restored);
    EXPECT_TRUE(restorePending(*h.engine));
    EXPECT_EQ(h.engine->currentSettings[setting::Drive], kInitialSettings[setting::Drive]);  // not before reset

    resetEngine(*h.engine, h.controls);
    EXPECT_FALSE(restorePending(*h.engine));
    EXPECT_EQ(h.engine->currentSettings, restored);
    EXPECT_EQ(h.engine->smoothedSettings, restored);
    EXPECT_EQ(h.engine->targetSettings, restored);
    EXPECT_EQ(readPublishedSettings(*h.engine), restored);

    std::vector<float> l(64, 0.1f), r(64, 0.1f);
    h.run(l, r);
    // Reset set the current, target and smoothed settings to the same values, so a smoothing step
    // adds exactly zero and equality can be exact.
    EXPECT_EQ(h.engine->smoothedSettings, restored);  // nothing left to smooth
    EXPECT_EQ(h.engine->transitionGain, 1.0f);        // no fade

    // A second reset without a new restore keeps the values.
    resetEngine(*h.engine, h.controls);
    EXPECT_EQ(h.engine->currentSettings, restored);
}

}  // namespace
}  // namespace gnasher
