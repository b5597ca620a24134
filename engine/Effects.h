#pragma once
// The effects' state outside the strips and their per-block values, as the
// signal engine holds them.
#include "engine/Harmony.h"
#include "engine/Reverb.h"
#include "engine/TimeEffects.h"

namespace gnasher {

struct EffectsState {
    HarmonyState harmony;          // tracker, voices, grain, interval cache, voice gain
    ShimmerState shimmer;          // phase and its two one-pole states
    TimeEffectsState timeEffects;  // swell level, chorus LFO, smoothed echo time
};

struct EffectBlocks {
    HarmonyBlock harmony;
    TimeEffectsBlock time;
    ReverbBlock reverb;
};

}  // namespace gnasher
