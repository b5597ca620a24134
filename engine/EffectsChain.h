#pragma once
// The effects' share of each sample of the pipeline: harmony, shimmer, the
// harmony line write, swell, chorus LFO, echo returns and reverb taps before
// the channels; then per channel chorus, echo, pre-delay, early reflections
// and the network, handing the output stage its wet sum.
#include "engine/SignalEngine.h"

namespace gnasher {

// Block step 7: the effects' per-block values.
void beginEffectBlocks(SignalEngine& e, const qor::ProcessBlock& block);

// What one sample's effects hand from before the channel loop into it.
struct EffectsFrame {
    float harmony[2] = {0.0f, 0.0f};
    float swellGain = 1.0f;
    float shimmer = 0.0f;
    float echoReturn[2] = {0.0f, 0.0f};
    ReverbTaps taps;
};

// Per-sample steps 6 to 9 on the dry mono input, the sample's level and the
// two strip outputs; `send` is the sound-change fade, which scales what the
// lines record. Always inlined, so it takes the instruction set of the loop
// that runs it.
[[gnu::always_inline]] inline EffectsFrame runEffectsFrame(SignalEngine& e, const EffectBlocks& fx, float dryMono, float level,
                                    float stripLeft, float stripRight, float send) {
    EffectsFrame f;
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
    f.echoReturn[0] = readEchoReturn(e.left.echoLine, e.left.echoFilters, fx.time, e.effects.timeEffects, 0);
    f.echoReturn[1] = readEchoReturn(e.right.echoLine, e.right.echoFilters, fx.time, e.effects.timeEffects, 1);
    f.taps = readReverbTaps(e.left.reverbLineA, e.left.reverbLineB, e.right.reverbLineA, e.right.reverbLineB,
                            e.left.reverbFilters, e.right.reverbFilters, fx.reverb);
    return f;
}

// Per-sample step 11 for channel c on its bus: the output stage's
// chorus output + wet echo + early reflections + reverb.
inline float runChannelEffects(SignalEngine& e, ChannelStrip& s, const EffectBlocks& fx, int c, float bus,
                               const EffectsFrame& f, float send) {
    const ChorusEcho ce = processChorusEcho(s.chorusLine, s.echoLine, fx.time, e.effects.timeEffects.lfoPhase, c,
                                            bus, f.echoReturn[c], f.echoReturn[1 - c], send);
    const ReverbTerms r = processReverbChannel(c, s.preDelayLine, s.reverbLineA, s.reverbLineB, s.chorusLine,
                                               fx.reverb, f.taps, ce.chorus, ce.wetEcho, f.swellGain, f.shimmer, send);
    return ce.chorus + ce.wetEcho + r.early + r.reverb;
}

}  // namespace gnasher
