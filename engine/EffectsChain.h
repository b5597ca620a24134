#pragma once
// The effects' per-block values and the tails' levels across a sound change;
// the passes of the chain that run them are in ChainKernel.h.
#include "engine/SignalEngine.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>

namespace gnasher {

// True when coefficients need designing for these inputs, which are then
// kept. A design is a function of its inputs alone, so the same inputs bit
// for bit give the same coefficients: while the settings hold, which is
// most of the time, a block skips the designs' powers, exponentials, sines
// and cosines.
bool takeDesignInputs(DesignInputs& k, const PatchSettings& settings, const std::array<uint32_t, 6>& values);

inline uint32_t bitsOf(float x) { return std::bit_cast<uint32_t>(x); }

// Block step 7: the effects' per-block values.
void beginEffectBlocks(SignalEngine& e, const qor::ProcessBlock& block);

// How this sample's tails play: at the block's levels, or during a sound
// change's fade in on the way from the old sound's levels and delays.
struct TailLevels {
    float wetEcho = 0.0f;
    float reverb = 0.0f;
    float output = 1.0f;  // the tails' output gain relative to the block's
    float across = 1.0f;  // 1: the block's delays alone
};

inline TailLevels blockTailLevels(const EffectBlocks& fx) {
    return {fx.echo.wetEchoLevel, fx.reverb.reverbLevel, 1.0f, 1.0f};
}

// One sample on the way from the old sound's tails to the block's;
// `outputScale` is the block's output gain x 0.8 and `step` the fade step.
inline TailLevels stepSpillover(SpilloverState& s, const EffectBlocks& fx, float outputScale, float step) {
    s.position = std::min(s.position + step, 1.0f);
    const float k = s.position;
    if (k >= 1.0f) s.active = false;  // from the next sample on, the block's own values
    TailLevels t;
    t.wetEcho = s.wetEchoLevel + (fx.echo.wetEchoLevel - s.wetEchoLevel) * k;
    t.reverb = s.reverbLevel + (fx.reverb.reverbLevel - s.reverbLevel) * k;
    const float from = s.outputScale / outputScale;
    t.output = from + (1.0f - from) * k;
    t.across = k;
    return t;
}

}  // namespace gnasher
