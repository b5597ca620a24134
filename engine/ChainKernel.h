#pragma once
// The chain's effect passes, written once for every instruction-set form
// (ChainForms.h). A block runs in stretches of up to kChainStretch frames;
// each stretch runs in passes: the strips (ProcessPipeline.cpp), then each
// effect over the whole stretch on its own records, then the output stage.
// A pass holds its lines and states in registers (the effects of one fused
// sample loop did not fit and were spilled around every store into a line);
// each keeps the per-sample order of its own operations, so the bits are
// those of one sample after the other.
//
// The passes may run one after the other because nothing a later pass
// writes is read by an earlier one within the stretch: the harmony and the
// shimmer read their own lines only, the echo pass (chorus, echo, early
// reflections) only the chorus and echo lines, the network pass only the
// pre-delay and network lines.
//
// Each form instantiates the passes for a tag type of its own file, so that
// every form's code has its own symbols; what they call is always inlined
// or compiled for the baseline processor.
#include "engine/ChainForms.h"
#include "engine/EffectsChain.h"
#include "engine/SignalEngine.h"

#include <algorithm>
#include <cmath>

namespace gnasher {

namespace chain {

constexpr int kChainStretch = 64;

// One stretch's per-sample values, handed from pass to pass.
struct Stretch {
    float inLeft[kChainStretch], inRight[kChainStretch];  // after the capture alignment
    float dryMono[kChainStretch];
    float strip[2][kChainStretch];
    float level[kChainStretch];
    uint32_t clamped[kChainStretch];
    float fade[kChainStretch];  // the sound-change fade: what enters the lines from the strips
    float tail[kChainStretch];  // the tails' fade
    float harmonyInput[kChainStretch];
    float harmony[2][kChainStretch];
    float shimmer[kChainStretch];
    float swell[kChainStretch];
    // The tail levels of a sound change's fade in (filled only while one runs).
    float tailWetEcho[kChainStretch], tailReverb[kChainStretch], tailOutput[kChainStretch], across[kChainStretch];
    float chorus[2][kChainStretch], wetEcho[2][kChainStretch], early[2][kChainStretch], reverb[2][kChainStretch];
    // The output stage's flags, kept for the diagnostics frames.
    float out[2][kChainStretch], prelimit[kChainStretch];
    uint32_t limited[kChainStretch], invalid[kChainStretch];
};

// Per-sample step 6 (the harmony parts) with the harmony line's write (8).
template <class Form>
inline void harmonyPass(SignalEngine& e, const HarmonyBlock& b, int length, Stretch& s) {
    if (!b.active) {
        LineCursor line = openLine(e.harmonyLine);
        for (int i = 0; i < length; ++i) {
            s.harmony[0][i] = 0.0f;
            s.harmony[1][i] = 0.0f;
            writeDelayLine(line, s.harmonyInput[i]);
        }
        closeLine(e.harmonyLine, line);
        return;
    }
    HarmonyState& h = e.effects.harmony;
    PitchVoice voices[2] = {h.voices[0], h.voices[1]};
    float voiceGain = h.voiceGain;
    for (int i = 0; i < length; ++i) {
        const HarmonyParts p = harmonySample(h, voices, voiceGain, b, e.harmonyLine, s.dryMono[i], s.level[i]);
        s.harmony[0][i] = p.left;
        s.harmony[1][i] = p.right;
        writeDelayLine(e.harmonyLine, s.harmonyInput[i]);
    }
    h.voices[0] = voices[0];
    h.voices[1] = voices[1];
    h.voiceGain = voiceGain;
}

// Per-sample step 7: the shimmer; 9: the swell.
template <class Form>
inline void shimmerSwellPass(SignalEngine& e, const EffectBlocks& fx, int length, Stretch& s) {
    for (int i = 0; i < length; ++i)
        s.shimmer[i] = processShimmer(e.effects.shimmer, e.shimmerLine, fx.reverb, s.dryMono[i]);
    TimeEffectsState t = e.effects.timeEffects;
    for (int i = 0; i < length; ++i) s.swell[i] = stepSwell(t, fx.time, s.level[i]);
    e.effects.timeEffects.swellLevel = t.swellLevel;
}

// Per-sample steps 9 (chorus LFO, echo returns) and, per channel, 11's bus,
// chorus and echo, and the early reflection read behind the chorus write.
template <class Form, bool Spill>
inline void echoPass(SignalEngine& e, const EffectBlocks& fx, float dryBusGain, int length,
                                            Stretch& s) {
    const TimeEffectsBlock& b = fx.time;
    TimeEffectsState t = e.effects.timeEffects;
    EchoFilters filters[2] = {e.left.echoFilters, e.right.echoFilters};
    LineCursor chorus[2] = {openLine(e.left.chorusLine), openLine(e.right.chorusLine)};
    LineCursor echo[2] = {openLine(e.left.echoLine), openLine(e.right.echoLine)};
    const float* spillDelay = e.effects.spillover.echoDelay;
    for (int i = 0; i < length; ++i) {
        stepChorusLfo(t, b);
        stepEchoGlide(t, b);
        float returns[2];
        if (Spill && s.across[i] < 1.0f) {
            // The old sound's echo times fade over to the new sound's.
            for (int c = 0; c < 2; ++c) {
                const float to = readEchoTap(echo[c], b, t, c);
                const float from = readDelayLine(echo[c], spillDelay[c]);
                returns[c] = filterEchoReturn(filters[c], b, from + (to - from) * s.across[i]);
            }
        } else {
            returns[0] = readEchoReturn(echo[0], filters[0], b, t, 0);
            returns[1] = readEchoReturn(echo[1], filters[1], b, t, 1);
        }
        const float wetEchoLevel = Spill ? s.tailWetEcho[i] : b.wetEchoLevel;
        for (int c = 0; c < 2; ++c) {
            const float bus = s.swell[i] * (s.strip[c][i] * dryBusGain + s.harmony[c][i]);
            const ChorusEcho ce = processChorusEcho(chorus[c], echo[c], b, t.lfoPhase, c, bus, returns[c],
                                                    returns[1 - c], s.fade[i], wetEchoLevel);
            s.chorus[c][i] = ce.chorus;
            s.wetEcho[c][i] = ce.wetEcho;
            s.early[c][i] = fx.reverb.earlyLevel * readDelayTap(chorus[c], fx.reverb.earlyTaps[c]);
        }
    }
    closeLine(e.left.chorusLine, chorus[0]);
    closeLine(e.right.chorusLine, chorus[1]);
    closeLine(e.left.echoLine, echo[0]);
    closeLine(e.right.echoLine, echo[1]);
    e.left.echoFilters = filters[0];
    e.right.echoFilters = filters[1];
    e.effects.timeEffects.lfoPhase = t.lfoPhase;
    e.effects.timeEffects.echoGlide[0] = t.echoGlide[0];
    e.effects.timeEffects.echoGlide[1] = t.echoGlide[1];
    e.effects.timeEffects.echoGlideSample = t.echoGlideSample;
}

// Per sample step 11's reverb: the network taps, then per channel the
// pre-delay and the network writes.
template <class Form, bool Spill>
inline void reverbPass(SignalEngine& e, const ReverbBlock& b, int length, Stretch& s) {
    ReverbFilters left = e.left.reverbFilters, right = e.right.reverbFilters;
    LineCursor pre[2] = {openLine(e.left.preDelayLine), openLine(e.right.preDelayLine)};
    LineCursor lineA[2] = {openLine(e.left.reverbLineA), openLine(e.right.reverbLineA)};
    LineCursor lineB[2] = {openLine(e.left.reverbLineB), openLine(e.right.reverbLineB)};
    const float preDelayFrom = e.effects.spillover.preDelay;
    for (int i = 0; i < length; ++i) {
        const ReverbTaps taps = readReverbTaps(lineA[0], lineB[0], lineA[1], lineB[1], left, right, b);
        const float across = Spill ? s.across[i] : 1.0f;
        const float level = Spill ? s.tailReverb[i] : b.reverbLevel;
        for (int c = 0; c < 2; ++c) {
            const float out = processReverbNetwork(c, pre[c], lineA[c], lineB[c], b, taps, s.chorus[c][i],
                                                   s.wetEcho[c][i], s.swell[i], s.shimmer[i], s.fade[i],
                                                   preDelayFrom, across);
            s.reverb[c][i] = level * out;
        }
    }
    closeLine(e.left.preDelayLine, pre[0]);
    closeLine(e.right.preDelayLine, pre[1]);
    closeLine(e.left.reverbLineA, lineA[0]);
    closeLine(e.right.reverbLineA, lineA[1]);
    closeLine(e.left.reverbLineB, lineB[0]);
    closeLine(e.right.reverbLineB, lineB[1]);
    e.left.reverbFilters = left;
    e.right.reverbFilters = right;
}

struct OutputSample {
    float value = 0.0f;
    uint32_t limited = 0;
    uint32_t invalid = 0;
    float prelimit = 0.0f;  // |y| when finite
};

// Output stage after the pre-limit value y (the fades already in it):
// non-finite gives silence, else the soft knee above T.
[[gnu::always_inline]] inline OutputSample outputStage(float y, float threshold, float knee) {
    OutputSample s;
    if (!std::isfinite(y)) {
        s.invalid = 1;
        return s;
    }
    const float magnitude = std::fabs(y);
    float limited = magnitude;
    if (magnitude >= threshold) {
        const float over = magnitude - threshold;
        limited = threshold + knee * over / (knee + over);
    }
    s.value = std::copysign(limited, y);
    s.limited = magnitude > threshold ? 1u : 0u;
    s.prelimit = magnitude;
    return s;
}

// What the output stage limits: the dry terms at the sound-change fade, the
// tails at their own fade (1 but for a reset's) and their spillover level.
template <bool Spill>
[[gnu::always_inline]] inline float mixedChannel(const Stretch& s, int c, int i) {
    const float fade = s.fade[i];
    const float tail = Spill ? s.tail[i] * s.tailOutput[i] : s.tail[i];
    return fade * s.chorus[c][i] + tail * s.wetEcho[c][i] + fade * s.early[c][i] + tail * s.reverb[c][i];
}

// Per-sample step 11's output stage (the flags kept for 12, the diagnostics
// frame, while recording).
template <class Form, bool Spill>
inline void outputPass(const ChainBlock& block, int start, int length, Stretch& s) {
    const BlockValues& b = *block.values;
    const ChainIo& io = block.io;
    for (int i = 0; i < length; ++i) {
        const int n = start + i;
        const OutputSample left =
            outputStage(block.outputScale * mixedChannel<Spill>(s, 0, i), b.limiterThreshold, b.limiterKnee);
        if (io.outLeft != nullptr) io.outLeft[n] = left.value;
        const OutputSample right =
            outputStage(block.outputScale * mixedChannel<Spill>(s, 1, i), b.limiterThreshold, b.limiterKnee);
        if (io.outRight != nullptr) io.outRight[n] = right.value;
        if (block.recording) {
            s.out[0][i] = left.value;
            s.out[1][i] = right.value;
            s.limited[i] = left.limited + right.limited;
            s.invalid[i] = left.invalid + right.invalid;
            s.prelimit[i] = std::max(left.prelimit, right.prelimit);
        }
    }
}

template <class Form, bool Spill>
[[gnu::always_inline]] inline void effectPassesOf(SignalEngine& e, const ChainBlock& block, int start, int length,
                                                  Stretch& s) {
    const EffectBlocks& fx = *block.fx;
    harmonyPass<Form>(e, fx.harmony, length, s);
    shimmerSwellPass<Form>(e, fx, length, s);
    echoPass<Form, Spill>(e, fx, block.values->dryBusGain, length, s);
    reverbPass<Form, Spill>(e, fx.reverb, length, s);
    outputPass<Form, Spill>(block, start, length, s);
}

template <class Form>
void effectPasses(SignalEngine& e, const ChainBlock& block, bool spilling, int start, int length, Stretch& s) {
    if (spilling)
        effectPassesOf<Form, true>(e, block, start, length, s);
    else
        effectPassesOf<Form, false>(e, block, start, length, s);
}

}  // namespace chain
}  // namespace gnasher
