// The page and slot controls: catching rules, sound selection, side effects.
#include "sounds/SoundGrid.h"

#include "sounds/ApplySound.h"
#include "sounds/FactorySounds.h"

#include <gtest/gtest.h>

#include <vector>

namespace gnasher {
namespace {

using Slots = std::array<float, kSlotCount>;

// A grid with its settings, driven block by block like the audio thread does.
struct GridFixture {
    SoundGridState grid;
    PatchSettings current = kInitialSettings;
    bool transition = false;
    int page = 0;
    Slots slots{0.5f, 0.5f, 0.5f, 0.5f, 0.5f};

    void resync() { resyncSoundGrid(grid, page, slots); }
    bool block() { return updateSoundGrid(grid, page, slots, current, transition); }
    bool turn(int slot, float v) {
        slots[slot] = v;
        return block();
    }
};

PatchSettings soundSettings(int s) {
    PatchSettings v{};
    bool flag = false;
    applySound(s, v, flag);
    return v;
}

TEST(SoundGrid, PresetSelectorsNameTheGrid) {
    EXPECT_EQ(selectedSound(0, 0.5f, 0.5f), 77);  // "Echo", column 6
    EXPECT_EQ(selectedSound(1, 0.5f, 0.5f), 78);  // "Heavy", column 6
    EXPECT_EQ(selectedSound(0, 0.0f, 0.0f), 3);
    EXPECT_EQ(selectedSound(1, 1.0f, 1.0f), 120);
    EXPECT_EQ(selectedSound(1, 1.7f, -0.2f), 40);  // out-of-range knobs clamp
}

// Slot A on "Amp" edits "Bass" (0.43): entered at 0.9, then two paths.
TEST(SoundGrid, SettingKnobCatchesByCrossingOrComingClose) {
    struct Case {
        std::vector<float> moves;
        float bass;
        bool caught;
    };
    const Case cases[] = {
        {{0.8f}, 0.43f, false},                // neither crosses 0.43 nor comes within 0.025
        {{0.8f, 0.40f}, 0.40f, true},          // passes over 0.43
        {{0.8f, 0.45f}, 0.45f, true},          // ends 0.02 from it
        {{0.8f, 0.45f, 0.7f}, 0.7f, true},     // then follows the knob
        {{0.43f}, 0.43f, true},                // lands on it
        {{0.8f, 0.8f + 5e-6f}, 0.43f, false},  // below the movement threshold
    };
    for (const Case& c : cases) {
        GridFixture f;
        f.page = 4;
        f.slots[0] = 0.9f;
        f.resync();
        for (float v : c.moves) f.turn(0, v);
        EXPECT_FLOAT_EQ(f.current[setting::Bass], c.bass) << c.moves.size();
        EXPECT_EQ(f.grid.slotCaught[0], c.caught) << c.moves.size();
        EXPECT_FALSE(f.transition);
    }
}

TEST(SoundGrid, SoundSelectorCatchesAtTheAnchorDistance) {
    GridFixture f;
    f.resync();
    EXPECT_FALSE(f.turn(0, 0.51f));  // family step 3 unchanged, 0.01 from the anchor
    EXPECT_EQ(f.grid.currentSound, -1);
    EXPECT_TRUE(f.turn(0, 0.52f));  // 0.02 from the anchor
    EXPECT_EQ(f.grid.currentSound, 77);
    EXPECT_EQ(f.grid.presetSlot, 77);
    EXPECT_TRUE(f.transition);
    EXPECT_EQ(f.current, soundSettings(77));
    // Caught: only a change of step counts now.
    f.transition = false;
    EXPECT_FALSE(f.turn(1, 0.53f));  // column 6 still (int(5.83 + 0.5))
    EXPECT_EQ(f.grid.currentSound, 77);
    EXPECT_FALSE(f.transition);
    EXPECT_TRUE(f.turn(1, 0.6f));  // column 7
    EXPECT_EQ(f.grid.currentSound, kSoundGrid[3][7]);
}

TEST(SoundGrid, PresetTwoSelectsTheLowerRows) {
    GridFixture f;
    f.page = 1;
    f.resync();
    EXPECT_TRUE(f.turn(1, 0.55f));  // column step 6, caught by distance
    EXPECT_EQ(f.grid.currentSound, 78);
    EXPECT_EQ(f.current, soundSettings(78));
}

// No reset before the first block: the knobs are compared with zeros.
TEST(SoundGrid, FirstBlockWithoutResume) {
    GridFixture f;
    EXPECT_TRUE(f.block());
    EXPECT_EQ(f.grid.currentSound, 77);
    EXPECT_TRUE(f.transition);
    EXPECT_NEAR(f.current[setting::Drive], 0.546f, 1e-6f);  // slot C not caught
    EXPECT_FLOAT_EQ(f.current[setting::Gate], 0.5f);        // 0.31 lies between 0 and 0.5
    EXPECT_FLOAT_EQ(f.current[setting::OutVol], 0.5f);      // so does 0.3889
    EXPECT_FALSE(f.grid.slotCaught[2]);
    EXPECT_TRUE(f.grid.slotCaught[3]);
    EXPECT_TRUE(f.grid.slotCaught[4]);
}

TEST(SoundGrid, NewSoundUncatchesTheSettingSlots) {
    GridFixture f;
    f.resync();
    f.turn(2, 0.2f);  // passes the initial "Drive" 0.24 and catches it
    ASSERT_TRUE(f.grid.slotCaught[2]);
    f.turn(2, 0.6f);
    f.turn(0, 0.52f);
    ASSERT_EQ(f.grid.currentSound, 77);
    EXPECT_FALSE(f.grid.slotCaught[2]);
    f.turn(2, 0.7f);  // moves away from 0.546: not caught
    EXPECT_NEAR(f.current[setting::Drive], 0.546f, 1e-6f);
    f.turn(2, 0.56f);  // within 0.025
    EXPECT_FLOAT_EQ(f.current[setting::Drive], 0.56f);
}

TEST(SoundGrid, PageChangeReanchorsAndEditsNothing) {
    GridFixture f;
    f.resync();
    f.turn(0, 0.52f);
    ASSERT_EQ(f.grid.currentSound, 77);
    const PatchSettings before = f.current;
    f.page = 4;
    f.slots = {0.43f, 0.1f, 0.1f, 0.1f, 0.1f};  // moved with the page: edits nothing
    EXPECT_FALSE(f.block());
    EXPECT_EQ(f.current, before);
    EXPECT_EQ(f.grid.currentSound, -1);
    EXPECT_EQ(f.grid.slotAnchor, f.slots);
    // Back on the preset page the same knob positions re-apply nothing until moved.
    f.page = 0;
    f.slots = {0.52f, 0.5f, 0.5f, 0.5f, 0.5f};
    EXPECT_FALSE(f.block());
    EXPECT_FALSE(f.block());
    EXPECT_EQ(f.grid.currentSound, -1);
}

TEST(SoundGrid, ResyncForgetsTheSound) {
    GridFixture f;
    f.block();
    ASSERT_EQ(f.grid.currentSound, 77);
    f.slots = {0.2f, 0.3f, 0.4f, 0.6f, 0.7f};
    f.page = 9;
    f.resync();
    EXPECT_EQ(f.grid.gridPage, 9);
    EXPECT_EQ(f.grid.currentSound, -1);
    EXPECT_EQ(f.grid.presetSlot, -1);
    EXPECT_EQ(f.grid.slotLast, f.slots);
    EXPECT_EQ(f.grid.slotAnchor, f.slots);
    for (bool c : f.grid.slotCaught) EXPECT_FALSE(c);
    EXPECT_FALSE(f.block());
}

TEST(SoundGrid, VoiceAndScaleReplaceFixedIntervals) {
    for (int slot : {1, 2}) {  // "Voice", "Scale" on "Harmony"
        GridFixture f;
        f.page = 9;
        f.slots[slot] = 0.0f;
        f.current[setting::Shift1] = 0.7551f;
        f.current[setting::Shift2] = 0.3f;
        f.current[setting::Degree1] = 0.6f;
        f.current[setting::Degree2] = 0.4f;
        f.resync();
        EXPECT_TRUE(f.turn(slot, 0.01f));  // caught: within 0.025 of 0
        for (int k : {setting::Shift1, setting::Shift2, setting::Degree1, setting::Degree2})
            EXPECT_EQ(f.current[k], 0.0f) << slot << " " << kSettingNames[k];
    }
    GridFixture spread;  // other slots of the page leave the intervals alone
    spread.page = 9;
    spread.slots[3] = 0.68f;
    spread.current[setting::Shift1] = 0.7551f;
    spread.resync();
    spread.turn(3, 0.7f);
    EXPECT_FLOAT_EQ(spread.current[setting::Shift1], 0.7551f);
}

TEST(SoundGrid, SteppedSettingsFadeOnAStepChange) {
    struct Case {
        int page, slot, setting;
        float from, to;
        bool fades;
    };
    const Case cases[] = {
        {7, 0, setting::IR, 2.0f / 7, 3.0f / 7, true},      // "IR" step 2 to 3
        {7, 0, setting::IR, 2.0f / 7, 2.0f / 7 + 0.05f, false},
        {4, 4, setting::AmpVoice, 0.5f, 0.76f, true},       // "Glass" to "Lead"
        {4, 4, setting::AmpVoice, 0.5f, 0.7f, false},
        {6, 0, setting::Cab, 0.5f, 0.2f, true},             // "Open" to "Studio"
        {6, 1, setting::MicPos, 0.47f, 0.9f, false},
    };
    for (const Case& c : cases) {
        GridFixture f;
        f.page = c.page;
        f.current[c.setting] = c.from;
        f.slots[c.slot] = c.from;
        f.resync();
        EXPECT_TRUE(f.turn(c.slot, c.from + 0.001f));  // catch on the value
        f.transition = false;
        EXPECT_TRUE(f.turn(c.slot, c.to));
        EXPECT_EQ(f.transition, c.fades) << kSettingNames[c.setting] << " " << c.to;
        EXPECT_FLOAT_EQ(f.current[c.setting], c.to);
    }
}

TEST(SoundGrid, PageMapOfEverySlot) {
    EXPECT_EQ(slotSetting(0, 0), kPresetSelector);
    EXPECT_EQ(slotSetting(1, 1), kPresetSelector);
    EXPECT_EQ(slotSetting(1, 4), setting::OutVol);
    EXPECT_EQ(slotSetting(2, 4), setting::IRMix);
    EXPECT_EQ(slotSetting(3, 2), setting::FadeIn);
    EXPECT_EQ(slotSetting(5, 3), setting::Gate);
    EXPECT_EQ(slotSetting(8, 4), setting::Trim);
    EXPECT_EQ(slotSetting(11, 1), setting::Div);
    EXPECT_EQ(slotSetting(12, 4), setting::OctMix);
    EXPECT_EQ(slotSetting(13, 0), kPresetSelector);
    // Every named setting but "Piezo", "Early" and "Dark" has a slot.
    std::array<bool, kSettingCount> reached{};
    for (int p = 0; p < kGridPageCount; ++p)
        for (int i = 0; i < kSlotCount; ++i)
            if (slotSetting(p, i) >= 0) reached[slotSetting(p, i)] = true;
    for (int k = 0; k < kNamedSettingCount; ++k)
        EXPECT_EQ(reached[k], k != setting::Piezo && k != setting::Early && k != setting::Dark) << k;
}

}  // namespace
}  // namespace gnasher
