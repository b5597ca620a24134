#pragma once
// The page and slot controls: on the two preset pages slots A and B pick a
// factory sound, on the other pages each slot edits one setting. A knob only
// takes over once it has been caught, so nothing jumps.
#include "sounds/PatchSettings.h"

#include <array>
#include <cstdint>
#include <optional>

namespace gnasher {

constexpr int kSlotCount = 5;
constexpr int kGridPageCount = 13;
// Slot A's families on each preset page: page 0 holds the first seven
// families of the grid, page 1 the next seven.
constexpr int kFamiliesPerPage = 7;
constexpr int kPresetSelector = -1;  // page-map entry of the sound selectors

// Setting edited by each slot of each page; kPresetSelector for slots A and B
// of the preset pages.
extern const std::array<std::array<int8_t, kSlotCount>, kGridPageCount> kPageSlotSettings;

inline bool isPresetPage(int page) { return page == 0 || page == 1; }

// Setting edited by a slot on a page; kPresetSelector for a sound selector
// and for a page out of range.
int slotSetting(int page, int slot);

// The family row slot A names on a preset page.
int selectedFamily(int page, float slotA);

// The sound the preset selectors name: family row from slot A (plus 7 on
// page 1), column from slot B.
int selectedSound(int page, float slotA, float slotB);

// Where the page and the two selectors stand for a factory sound (the centre
// of its steps): selectedSound of these is the sound. None for a sound that
// is not on the grid.
struct PresetSelection {
    int page = 0;
    float slotA = 0.0f;
    float slotB = 0.0f;
};
std::optional<PresetSelection> presetSelectionOf(int sound);

struct SoundGridState {
    int32_t gridPage = 0;                     // page seen at the last block
    std::array<float, kSlotCount> slotLast{};    // knob values at the last block
    std::array<float, kSlotCount> slotAnchor{};  // knob values when the page was entered
    std::array<bool, kSlotCount> slotCaught{};
    int32_t currentSound = -1;  // sound last applied, -1 none
    int32_t presetSlot = -1;    // copy for the diagnostics record
};

// One block's step. `page` is the rounded page value, `slots` the knobs' real
// values. Writes `current` and `transitionFlag`; returns true when something
// changed, and the caller then publishes `current`.
bool updateSoundGrid(SoundGridState& grid, int page, const std::array<float, kSlotCount>& slots,
                     PatchSettings& current, bool& transitionFlag);

// A sound picked at once (a host's preset), with the page and knobs already
// on its cell: they count as seen, slots A and B as caught, and the sound is
// applied as the selectors apply it (slots C to E must be caught again).
// Returns true: the caller publishes `current`.
bool pickSound(SoundGridState& grid, int page, const std::array<float, kSlotCount>& slots, int sound,
               PatchSettings& current, bool& transitionFlag);

// After a reset: knobs re-anchored where they stand, none caught, no sound.
void resyncSoundGrid(SoundGridState& grid, int page, const std::array<float, kSlotCount>& slots);

}  // namespace gnasher
