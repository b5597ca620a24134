/*
 * Turns a page and five knob values into edits of the current settings. updateSoundGrid takes one
 * step per block: a page change only re-anchors the knobs; otherwise a preset page lets slots A
 * and B choose a sound first, and the remaining slots then edit one setting each. SoundGridState
 * carries last values, anchors and caught flags between calls, and pickSound and resyncSoundGrid
 * rewrite it so that knobs left where they are count as unmoved.
 */
#include "sounds/SoundGrid.h"

#include "sounds/ApplySound.h"
#include "sounds/FactorySounds.h"
#include "sounds/SettingUnits.h"

#include <cmath>

namespace gnasher {

using namespace setting;

static_assert(kFamilyCount == 2 * kFamiliesPerPage, "the two preset pages hold the grid's families");

// The row is the page number, and isPresetPage and selectedFamily rely on the preset pages being
// rows 0 and 1. A setting such as Gate may sit on several pages; they all edit the same value.
const std::array<std::array<int8_t, kSlotCount>, kGridPageCount> kPageSlotSettings = {{
    {kPresetSelector, kPresetSelector, Drive, Gate, OutVol},  // Preset1
    {kPresetSelector, kPresetSelector, Drive, Gate, OutVol},  // Preset2
    {OutVol, DlyRev, HarmMix, ChoMix, IRMix},                 // Mix
    {Drive, Comp, FadeIn, Gate, Trim},                        // Input
    {Bass, Mid, Treble, UpTreb, AmpVoice},                    // Amp
    {HiGain, LowTight, Attack, Gate, Blend},                  // High Gain
    {Cab, MicPos, Room, LowCut, HighCut},                     // Cab
    {IR, IRMix, IRLvl, IRLo, IRHi},                           // Cab IR
    {LoMid, Freq, Mid25k, Shelf, Trim},                       // EQ
    {Key, Voice, Scale, Spread, VoxBal},                      // Harmony
    {ChoMix, Rate, Depth, Width, FadeIn},                     // Chorus
    {DlyMix, Div, Repeats, RptLow, PingPong},                 // Delay
    {RevMix, Decay, Pre, TailHi, OctMix},                     // Reverb
}};

namespace {

// A smaller move leaves slotLast untouched, so slow drift adds up until it passes this threshold.
constexpr float kMoveThreshold = 1e-5f;
constexpr float kSelectorCatch = 0.015f;
constexpr float kSettingCatch = 0.025f;

// A sound selector moved when its step changed, or, before it is caught, when
// it left its anchor far enough. Returns whether it moved.
bool moveSelector(SoundGridState& grid, int slot, float v, int steps) {
    if (std::fabs(v - grid.slotLast[slot]) < kMoveThreshold) return false;
    const float old = grid.slotLast[slot];
    grid.slotLast[slot] = v;
    // A step of slot B is about 0.09 wide, so before the catch a turn of 0.015 within the step is
    // enough to pick the sound the knob already points at.
    const bool moved = quantizeStep(v, steps) != quantizeStep(old, steps) ||
                       (!grid.slotCaught[slot] && std::fabs(v - grid.slotAnchor[slot]) >= kSelectorCatch);
    if (moved) grid.slotCaught[slot] = true;
    return moved;
}

bool selectSound(SoundGridState& grid, int page, const std::array<float, kSlotCount>& slots,
                 PatchSettings& current, bool& transitionFlag) {
    const bool aMoved = moveSelector(grid, 0, slots[0], 6);
    // Both selectors are stepped before either result is tested, because each call also records
    // its knob's last value.
    const bool bMoved = moveSelector(grid, 1, slots[1], 11);
    if (!aMoved && !bMoved) return false;
    const int s = selectedSound(page, grid.slotLast[0], grid.slotLast[1]);
    // Applying the same sound again would overwrite edits made since with slots C to E.
    if (s == grid.currentSound) return false;
    grid.currentSound = s;
    grid.presetSlot = s;
    applySound(s, current, transitionFlag);
    grid.slotCaught[2] = grid.slotCaught[3] = grid.slotCaught[4] = false;
    return true;
}

// Stepped settings whose change needs the fade: amp voice, cab type, IR slot.
bool needsTransition(int k, float from, float to) {
    if (k == AmpVoice) return steppedChoice(to, kAmpVoiceCount) != steppedChoice(from, kAmpVoiceCount);
    if (k == Cab) return steppedChoice(to, kCabTypeCount) != steppedChoice(from, kCabTypeCount);
    if (k == IR) return steppedChoice(to, kCabResponseCount) != steppedChoice(from, kCabResponseCount);
    return false;
}

bool editSetting(SoundGridState& grid, int page, int slot, float v, PatchSettings& current,
                 bool& transitionFlag) {
    if (std::fabs(v - grid.slotLast[slot]) < kMoveThreshold) return false;
    const float old = grid.slotLast[slot];
    grid.slotLast[slot] = v;
    const int k = slotSetting(page, slot);
    if (k < 0) return false;
    const float cur = current[k];
    if (!grid.slotCaught[slot]) {
        // Zero or negative when the setting lies between the old and new knob positions. With the
        // setting at 0.5, a jump from 0.3 to 0.7 gives 0.2 * -0.2 = -0.04 and catches, although
        // 0.7 is outside the 0.025 window.
        const bool crossed = (cur - old) * (cur - v) <= 0.0f;
        if (!crossed && std::fabs(cur - v) > kSettingCatch) return false;
    }
    grid.slotCaught[slot] = true;
    // Tested before the write, while the old value is still there. The flag is only ever raised
    // here, so a request from another slot in the same block survives.
    if (needsTransition(k, cur, v)) transitionFlag = true;
    current[k] = v;
    if (k == Voice || k == Scale) {
        // The chosen voicing or scale replaces a sound's fixed intervals.
        current[Shift1] = current[Shift2] = current[Degree1] = current[Degree2] = 0.0f;
    }
    return true;
}

}  // namespace

int slotSetting(int page, int slot) {
    if (page < 0 || page >= kGridPageCount || slot < 0 || slot >= kSlotCount) return kPresetSelector;
    return kPageSlotSettings[page][slot];
}

int selectedFamily(int page, float slotA) {
    // Slot A at 0.5 is step int(0.5 * 6 + 0.5) = 3: row 3 on page 0, row 10 on page 1.
    return quantizeStep(slotA, kFamiliesPerPage - 1) + (page == 1 ? kFamiliesPerPage : 0);
}

int selectedSound(int page, float slotA, float slotB) {
    return kSoundGrid[selectedFamily(page, slotA)][quantizeStep(slotB, kGridColumns - 1)];
}

std::optional<PresetSelection> presetSelectionOf(int sound) {
    for (int row = 0; row < kFamilyCount; ++row)
        for (int column = 0; column < kGridColumns; ++column) {
            if (kSoundGrid[static_cast<size_t>(row)][static_cast<size_t>(column)] != sound) continue;
            PresetSelection selection;
            selection.page = row / kFamiliesPerPage;
            // Undoes the stepping of selectedFamily: row 9 gives page 1 and 2/6, which steps back
            // to 2, plus 7.
            selection.slotA = static_cast<float>(row % kFamiliesPerPage) / static_cast<float>(kFamiliesPerPage - 1);
            selection.slotB = static_cast<float>(column) / static_cast<float>(kGridColumns - 1);
            return selection;
        }
    return std::nullopt;
}

bool updateSoundGrid(SoundGridState& grid, int page, const std::array<float, kSlotCount>& slots,
                     PatchSettings& current, bool& transitionFlag) {
    if (page != grid.gridPage) {
        grid.gridPage = page;
        grid.slotLast = slots;
        grid.slotAnchor = slots;
        grid.slotCaught.fill(false);
        // Forgetting the sound lets the first selector move on this page apply one, even the one
        // applied last.
        grid.currentSound = -1;
        return false;
    }
    bool changed = false;
    int first = 0;
    if (isPresetPage(page)) {
        changed = selectSound(grid, page, slots, current, transitionFlag);
        first = 2;
    }
    // The call stands left of the || so that it runs for each slot even after an earlier one has
    // changed something.
    for (int i = first; i < kSlotCount; ++i)
        changed = editSetting(grid, page, i, slots[i], current, transitionFlag) || changed;
    return changed;
}

bool pickSound(SoundGridState& grid, int page, const std::array<float, kSlotCount>& slots, int sound,
               PatchSettings& current, bool& transitionFlag) {
    grid.gridPage = page;
    grid.slotLast = slots;
    grid.slotAnchor = slots;
    // With A and B caught, only a change of step can pick another sound.
    grid.slotCaught = {true, true, false, false, false};
    grid.currentSound = sound;
    grid.presetSlot = sound;
    applySound(sound, current, transitionFlag);
    return true;
}

void resyncSoundGrid(SoundGridState& grid, int page, const std::array<float, kSlotCount>& slots) {
    grid.gridPage = page;
    grid.slotLast = slots;
    grid.slotAnchor = slots;
    grid.slotCaught.fill(false);
    grid.currentSound = -1;
    // A page change keeps presetSlot; only this reset clears it.
    grid.presetSlot = -1;
}

}  // namespace gnasher
