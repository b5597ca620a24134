#pragma once
// What the host shows for the five slot controls: on the preset pages the
// family and the sound, elsewhere the edited setting in its own unit.
#include "sounds/PatchSettings.h"

#include <cstdint>
#include <string>

namespace gnasher {

// Text of slot `slot` (0 = A .. 4 = E) on page `page`, with `r` the slot's
// real value and `slotA` slot A's (it picks the family the sound name comes
// from). `published` are the settings as last published, `irLoadedMask` the
// loaded cabinet slots.
std::string slotText(int slot, int page, float r, float slotA, const PatchSettings& published,
                     uint32_t irLoadedMask);

// The text of setting k at the published settings (the part of slotText for
// the setting slots).
std::string settingText(int k, const PatchSettings& published, uint32_t irLoadedMask);

}  // namespace gnasher
