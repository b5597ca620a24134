// A sound picked at once (an LV2 host's preset): the sound's settings as the
// selectors give them, a fade, and the knobs afterwards as after a pick with
// the selectors: nothing re-applied while they rest, a step of slot B picks
// the neighbour, slots C to E must be caught again.
#include "sounds/SoundGrid.h"

#include "sounds/ApplySound.h"
#include "sounds/FactorySounds.h"
#include "sounds/PatchSettings.h"

#include <gtest/gtest.h>

namespace gnasher {
namespace {

using Slots = std::array<float, kSlotCount>;

PatchSettings soundSettings(int s) {
    PatchSettings v{};
    bool flag = false;
    applySound(s, v, flag);
    return v;
}

struct Picked {
    SoundGridState grid;
    PatchSettings current = kInitialSettings;
    bool transition = false;
    int page = 1;
    Slots slots{3.0f / 6.0f, 6.0f / 11.0f, 0.5f, 0.5f, 0.5f};  // "Heavy", column 6 on Preset2

    Picked() {
        resyncSoundGrid(grid, 4, slots);  // was on "Amp"
        EXPECT_TRUE(pickSound(grid, page, slots, 78, current, transition));
    }
    bool block() { return updateSoundGrid(grid, page, slots, current, transition); }
};

TEST(PickSound, AppliesTheSoundAsTheSelectorsDo) {
    Picked p;
    EXPECT_TRUE(p.transition) << "the change fades";
    EXPECT_EQ(p.current, soundSettings(78));
    EXPECT_EQ(p.grid.currentSound, 78);
    EXPECT_EQ(p.grid.presetSlot, 78);
    EXPECT_EQ(p.grid.gridPage, 1);

    // The same sound through the selectors: a page change, then the knobs.
    SoundGridState grid;
    PatchSettings current = kInitialSettings;
    bool transition = false;
    Slots away{0.0f, 0.0f, 0.5f, 0.5f, 0.5f};
    resyncSoundGrid(grid, 4, away);
    EXPECT_FALSE(updateSoundGrid(grid, 1, away, current, transition));
    EXPECT_TRUE(updateSoundGrid(grid, 1, p.slots, current, transition));
    EXPECT_EQ(current, p.current);
}

TEST(PickSound, KnobsCarryOnFromThePick) {
    {
        Picked p;
        p.transition = false;
        EXPECT_FALSE(p.block()) << "resting knobs change nothing";
        EXPECT_FALSE(p.transition);
        p.slots[1] += 0.01f;  // within the column step: slot B counts as caught
        EXPECT_FALSE(p.block());
        p.slots[1] = 7.0f / 11.0f;
        EXPECT_TRUE(p.block());
        EXPECT_EQ(p.grid.currentSound, kSoundGrid[10][7]);
        EXPECT_EQ(p.current, soundSettings(kSoundGrid[10][7]));
    }
    {
        Picked p;
        const float drive = p.current[setting::Drive];
        p.slots[2] = drive > 0.5f ? 0.45f : 0.55f;  // moves away from "Drive": not caught
        p.block();
        EXPECT_EQ(p.current[setting::Drive], drive);
        p.slots[2] = drive;  // onto it: caught, and it follows from now on
        p.block();
        p.slots[2] = 0.9f;
        EXPECT_TRUE(p.block());
        EXPECT_EQ(p.current[setting::Drive], 0.9f);
    }
}

}  // namespace
}  // namespace gnasher
