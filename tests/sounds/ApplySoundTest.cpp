// Applying factory sounds: the refinement steps and their order.
#include "sounds/ApplySound.h"
#include "sounds/FactorySounds.h"

#include <gtest/gtest.h>

namespace gnasher {
namespace {

PatchSettings applied(int s) {
    PatchSettings settings = kInitialSettings;
    bool transition = false;
    applySound(s, settings, transition);
    EXPECT_TRUE(transition);
    return settings;
}

struct Expectation {
    int sound;
    int setting;
    float value;
};

TEST(ApplySound, KnownResults) {
    using namespace setting;
    const Expectation cases[] = {
        // SilkNyl: voicing drive under the limit, the override's piezo, its body.
        {0, Drive, 0.13f}, {0, Piezo, 0.09f}, {0, Body, 0.88f}, {0, Profile, 0.0f}, {0, Family, 1.0f},
        {0, IRMix, 0.0f}, {0, OutVol, 0.5895f}, {0, AmpVoice, 0.0f},
        // LiveChor: profile 4 with drive below 0.56 keeps the record's gate.
        {50, OutVol, 0.6696f}, {50, Drive, 0.3972f}, {50, Gate, 0.37f}, {50, Profile, 0.8f},
        // Shimmr1: the octave rule keeps its own octave mix.
        {45, OctMix, 0.53f}, {46, OctMix, 0.66f},
        // BlasShriA: the big profile adjustment.
        {53, Drive, 0.715f}, {53, Gate, 0.6095f}, {53, OutVol, 0.3023f},
        // LofiLead: the grid's first-block example relies on these.
        {77, Drive, 0.546f}, {77, Gate, 0.31f}, {77, OutVol, 0.3889f},
        // Modern: voicing profile 5 gets the normal profile adjustment.
        {35, Drive, 0.475f}, {35, Profile, 1.0f},
    };
    for (const Expectation& c : cases)
        EXPECT_NEAR(applied(c.sound)[c.setting], c.value, 1e-4f)
            << "sound " << c.sound << " " << kSettingNames[c.setting];
    EXPECT_GE(applied(45)[Decay], 0.36f);
    EXPECT_GE(applied(46)[Decay], 0.36f);
}

TEST(ApplySound, AcousticFamilyRules) {
    using namespace setting;
    for (int s : kSoundGrid[0]) {
        const PatchSettings v = applied(s);
        EXPECT_EQ(v[Profile], 0.0f) << s;
        EXPECT_EQ(v[IRMix], 0.0f) << s;
        EXPECT_EQ(v[Blend], 0.0f) << s;
        EXPECT_LE(v[Drive], 0.14f) << s;
        EXPECT_LE(v[Mid25k], 0.49f) << s;
        EXPECT_LE(v[Shelf], 0.48f) << s;
        EXPECT_FLOAT_EQ(v[Body], s < 4 ? acousticBody(s) : 0.87f) << s;
    }
}

TEST(ApplySound, EverySoundStaysInRangeAndMarksItsFamily) {
    for (const auto& row : kSoundGrid)
        for (int s : row) {
            const PatchSettings v = applied(s);
            EXPECT_EQ(v[setting::Family], 1.0f) << s;
            for (int k = 0; k < kSettingCount; ++k) {
                EXPECT_GE(v[k], 0.0f) << s << " " << kSettingNames[k];
                EXPECT_LE(v[k], 1.0f) << s << " " << kSettingNames[k];
            }
            // Level headroom: a sound must not sit at either end of "Out Vol".
            EXPECT_GT(v[setting::OutVol], 0.05f) << s;
            EXPECT_LT(v[setting::OutVol], 0.95f) << s;
        }
}

// What each family is for, as the player hears it.
TEST(ApplySound, FamiliesSoundLikeTheirNames) {
    using namespace setting;
    auto family = [](int row) { return kSoundGrid[row]; };
    for (int s : family(1)) {  // Clean
        const PatchSettings v = applied(s);
        const bool capture = steppedChoice(v[Profile], 6) != 0;
        EXPECT_TRUE(steppedChoice(v[AmpVoice], 3) == 0 || capture) << s;
        EXPECT_LE(v[Drive], 0.3f) << s;
    }
    for (int s : family(2)) EXPECT_GE(applied(s)[ChoMix], 0.15f) << s;  // Chorus
    for (int s : family(3)) {                                           // Echo
        const PatchSettings v = applied(s);
        EXPECT_GE(v[DlyMix] * v[DlyRev], 0.25f) << s;
        EXPECT_GE(v[Repeats], 0.08f) << s;
    }
    for (int s : family(4)) {  // Swells
        const PatchSettings v = applied(s);
        EXPECT_TRUE(v[FadeIn] >= 0.0625f || v[OctMix] > 0.2f) << s;
    }
    for (int s : family(5)) EXPECT_GE(applied(s)[HarmMix], 0.3f) << s;  // Harmony
    for (int s : family(6)) {                                           // Synth
        const PatchSettings v = applied(s);
        EXPECT_TRUE(v[OctMix] > 0.2f || v[HarmMix] > 0.2f) << s;
        EXPECT_GE(v[ChoMix] + v[RevMix], 0.3f) << s;
    }
    for (int row : {8, 9}) {  // Brit Rock, Drive
        for (int s : family(row)) {
            const PatchSettings v = applied(s);
            EXPECT_GE(steppedChoice(v[AmpVoice], 3), 1) << s;
            EXPECT_GE(v[Drive], 0.35f) << s;
        }
    }
    for (int row : {10, 11}) {  // Heavy, Chug
        for (int s : family(row)) {
            const PatchSettings v = applied(s);
            EXPECT_EQ(steppedChoice(v[AmpVoice], 3), 2) << s;
            EXPECT_GE(v[HiGain], 0.65f) << s;
            EXPECT_GE(v[LowTight], 0.55f) << s;
            EXPECT_GE(v[Gate], 0.45f) << s;
        }
    }
    for (int row : {12, 13}) {  // Lead, Wide Lead
        for (int s : family(row)) {
            const PatchSettings v = applied(s);
            EXPECT_GE(v[Drive], 0.5f) << s;
            EXPECT_GE(v[DlyMix], 0.2f) << s;
            EXPECT_GE(v[Comp], 0.45f) << s;
            if (row == 13) {
                EXPECT_GE(v[Width], 0.9f) << s;
            }
        }
    }
}

}  // namespace
}  // namespace gnasher
