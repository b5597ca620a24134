#pragma once
// The effects' state outside the strips and their per-block values, as the
// signal engine holds them.
#include "engine/Harmony.h"
#include "engine/Reverb.h"
#include "engine/TimeEffects.h"

namespace gnasher {

// A sound change's tails (spillover): the echo and reverb of the old sound
// ring on through the change. At the change the old sound's tail levels,
// output gain and delays are kept; over the fade in the tails move from them
// to the new sound's, so that nothing steps.
struct SpilloverState {
    bool active = false;
    float position = 0.0f;     // 0 at the change, 1 once the fade in is done
    float wetEchoLevel = 0.0f;  // the old sound's
    float reverbLevel = 0.0f;
    float outputScale = 1.0f;  // the old sound's output gain x 0.8
    float echoDelay[2] = {0.0f, 0.0f};
    float preDelay = 1.0f;
};

// The effects' state outside the strips, one record per effect; each
// strip holds its own channel of the echo, chorus and reverb (ChannelStrip.h).
struct EffectsState {
    HarmonyState harmony;          // harmonyLine, tracker, voices, grain, interval cache, voice gain
    ShimmerState shimmer;          // shimmerLine, its reader and two one-pole states
    SwellState swell;              // the swell level
    ChorusLfoState chorusLfo;      // the chorus LFO's phase
    EchoTimeState echoTime;        // the smoothed echo time and its glide
    SpilloverState spillover;      // the tails across a sound change
};

// Each effect's values of the block.
struct EffectBlocks {
    HarmonyBlock harmony;
    ShimmerBlock shimmer;
    SwellBlock swell;
    ChorusBlock chorus;
    EchoBlock echo;
    ReverbBlock reverb;
};

}  // namespace gnasher
