#pragma once
// Finding a factory sound by the capture profile it runs, as a player reaches
// it: a preset page and the two grid slots.
#include "sounds/ApplySound.h"
#include "sounds/FactorySounds.h"
#include "sounds/SoundGrid.h"

namespace gnasher::testing {

struct GridPosition {
    int sound = -1;  // -1: no sound on the preset pages runs the profile
    int page = 0;
    float slotA = 0.0f, slotB = 0.0f;
};

// The page parameter's value for the position's page.
inline float pageParameter(const GridPosition& position) { return static_cast<float>(position.page) / 12.0f; }

// The preset-page sound of `profile` that blends in the most capture.
inline GridPosition soundWithProfile(int profile) {
    GridPosition best;
    float bestBlend = -1.0f;
    for (int page = 0; page <= 1; ++page)
        for (int a = 0; a <= 6; ++a)
            for (int b = 0; b <= 11; ++b) {
                const float slotA = static_cast<float>(a) / 6.0f, slotB = static_cast<float>(b) / 11.0f;
                const int s = selectedSound(page, slotA, slotB);
                if (s < 0 || soundName(s) == nullptr) continue;
                PatchSettings settings = kInitialSettings;
                bool fade = false;
                applySound(s, settings, fade);
                if (steppedChoice(settings[setting::Profile], 6) != profile) continue;
                if (settings[setting::Blend] > bestBlend) {
                    bestBlend = settings[setting::Blend];
                    best = {s, page, slotA, slotB};
                }
            }
    return best;
}

}  // namespace gnasher::testing
