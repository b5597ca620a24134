#pragma once
// The effects' share of each sample of the pipeline: harmony, shimmer, the
// harmony line write, swell, chorus LFO, echo returns and reverb taps before
// the channels; then per channel chorus, echo, pre-delay, early reflections
// and the network, handing the output stage its wet sum.
#include "engine/SignalEngine.h"

#include <algorithm>

namespace gnasher {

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
    return {fx.time.wetEchoLevel, fx.reverb.reverbLevel, 1.0f, 1.0f};
}

// One sample on the way from the old sound's tails to the block's;
// `outputScale` is the block's output gain x 0.8 and `step` the fade step.
inline TailLevels stepSpillover(SpilloverState& s, const EffectBlocks& fx, float outputScale, float step) {
    s.position = std::min(s.position + step, 1.0f);
    const float k = s.position;
    if (k >= 1.0f) s.active = false;  // from the next sample on, the block's own values
    TailLevels t;
    t.wetEcho = s.wetEchoLevel + (fx.time.wetEchoLevel - s.wetEchoLevel) * k;
    t.reverb = s.reverbLevel + (fx.reverb.reverbLevel - s.reverbLevel) * k;
    const float from = s.outputScale / outputScale;
    t.output = from + (1.0f - from) * k;
    t.across = k;
    return t;
}

// What one sample's effects hand from before the channel loop into it.
struct EffectsFrame {
    float harmony[2] = {0.0f, 0.0f};
    float swellGain = 1.0f;
    float shimmer = 0.0f;
    float echoReturn[2] = {0.0f, 0.0f};
    ReverbTaps taps;
    TailLevels tails;
};

// Per-sample steps 6 to 9 on the dry mono input, the sample's level and the
// two strip outputs; `send` is the sound-change fade, which scales what
// enters the lines from the strips. Always inlined, so it takes the
// instruction set of the loop that runs it.
[[gnu::always_inline]] inline EffectsFrame runEffectsFrame(SignalEngine& e, const EffectBlocks& fx, float dryMono, float level,
                                    float stripLeft, float stripRight, float send, const TailLevels& tails) {
    EffectsFrame f;
    f.tails = tails;
    if (fx.harmony.active) {
        const HarmonyParts h =
            e.wideVectors ? processHarmonyWide(e.effects.harmony, fx.harmony, e.harmonyLine, dryMono, level)
                          : processHarmony(e.effects.harmony, fx.harmony, e.harmonyLine, dryMono, level);
        f.harmony[0] = h.left;
        f.harmony[1] = h.right;
    }
    f.shimmer = processShimmer(e.effects.shimmer, e.shimmerLine, fx.reverb, dryMono);
    writeDelayLine(e.harmonyLine, send * ((stripLeft + stripRight) * 0.5f));
    f.swellGain = stepSwell(e.effects.timeEffects, fx.time, level);
    stepChorusLfo(e.effects.timeEffects, fx.time);
    stepEchoGlide(e.effects.timeEffects, fx.time);
    if (tails.across < 1.0f) {
        // The old sound's echo times fade over to the new sound's.
        const SpilloverState& spill = e.effects.spillover;
        const DelayLine* lines[2] = {&e.left.echoLine, &e.right.echoLine};
        EchoFilters* filters[2] = {&e.left.echoFilters, &e.right.echoFilters};
        for (int c = 0; c < 2; ++c) {
            const float to = readEchoTap(*lines[c], fx.time, e.effects.timeEffects, c);
            const float from = readDelayLine(*lines[c], spill.echoDelay[c]);
            f.echoReturn[c] = filterEchoReturn(*filters[c], fx.time, from + (to - from) * tails.across);
        }
    } else {
        f.echoReturn[0] = readEchoReturn(e.left.echoLine, e.left.echoFilters, fx.time, e.effects.timeEffects, 0);
        f.echoReturn[1] = readEchoReturn(e.right.echoLine, e.right.echoFilters, fx.time, e.effects.timeEffects, 1);
    }
    f.taps = readReverbTaps(e.left.reverbLineA, e.left.reverbLineB, e.right.reverbLineA, e.right.reverbLineB,
                            e.left.reverbFilters, e.right.reverbFilters, fx.reverb);
    return f;
}

// The output stage's four terms of one channel.
struct ChannelTerms {
    float chorus = 0.0f;  // the dry bus through the chorus
    float wetEcho = 0.0f;
    float early = 0.0f;
    float reverb = 0.0f;
};

// Per-sample step 11 for channel c on its bus: chorus, echo, pre-delay,
// early reflections and the network.
inline ChannelTerms runChannelEffects(SignalEngine& e, ChannelStrip& s, const EffectBlocks& fx, int c, float bus,
                                      const EffectsFrame& f, float send) {
    const ChorusEcho ce = processChorusEcho(s.chorusLine, s.echoLine, fx.time, e.effects.timeEffects.lfoPhase, c,
                                            bus, f.echoReturn[c], f.echoReturn[1 - c], send, f.tails.wetEcho);
    const ReverbTerms r =
        processReverbChannel(c, s.preDelayLine, s.reverbLineA, s.reverbLineB, s.chorusLine, fx.reverb, f.taps,
                             ce.chorus, ce.wetEcho, f.swellGain, f.shimmer, send, f.tails.reverb,
                             e.effects.spillover.preDelay, f.tails.across);
    return {ce.chorus, ce.wetEcho, r.early, r.reverb};
}

// What the output stage limits: the dry terms at the sound-change fade, the
// tails at `tailGain` (1 but for a reset's fade) and their spillover level.
inline float mixChannelTerms(const ChannelTerms& t, float fadeGain, float tailGain) {
    return fadeGain * t.chorus + tailGain * t.wetEcho + fadeGain * t.early + tailGain * t.reverb;
}

}  // namespace gnasher
