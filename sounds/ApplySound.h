#pragma once
// Applying one factory sound to the engine's current settings.
#include "sounds/PatchSettings.h"

namespace gnasher {

// Replaces `settings` with the refined values of sound s (a grid sound) and
// sets `transitionFlag` so the chain fades the change in. Publishes nothing.
void applySound(int s, PatchSettings& settings, bool& transitionFlag);

}  // namespace gnasher
