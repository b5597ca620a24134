#pragma once
// Block step 9, the chain after the block steps, written once for every
// instruction-set form (ChainPortable.cpp, ChainAvx2.cpp). A block runs in
// stretches of up to kChainStretch frames; each stretch runs in passes: the
// strips, then each effect over the whole stretch on its own records, then
// the output stage. A pass holds its lines and states in registers (the
// effects of one fused sample loop did not fit and were spilled around every
// store into a line); each keeps the per-sample order of its own operations,
// so the bits are those of one sample after the other.
//
// The passes may run one after the other because nothing a later pass
// writes is read by an earlier one within the stretch: the harmony and the
// shimmer read their own lines only, the echo pass (chorus, echo, early
// reflections) only the chorus and echo lines, the network pass only the
// pre-delay and network lines.
#include "engine/EffectsChain.h"
#include "engine/SignalEngine.h"

#include <algorithm>
#include <cmath>

namespace gnasher {

// The host's channels as the chain uses them: a missing array, count or
// pointer reads as silence or drops the output; one input feeds both strips.
struct ChainIo {
    const float* inLeft = nullptr;
    const float* inRight = nullptr;
    float* outLeft = nullptr;
    float* outRight = nullptr;
};

namespace chain {

constexpr int kChainStretch = 64;

inline float readInput(const float* channel, int n) {
    const float x = channel != nullptr ? channel[n] : 0.0f;
    return std::isfinite(x) ? x : 0.0f;
}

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
};

// Per-sample step 1: the next chunk of up to the capture's capacity,
// conditioned from the host inputs ahead of the strips, so the capture adds
// no delay.
[[gnu::noinline]] inline void runCaptureChunk(CaptureSlot& capture, CaptureInputStage& stage,
                                              const CaptureCoefficients& c, const ChainIo& io, int n, int frames) {
    stage.chunkStart = n;
    stage.chunkLength = std::min(frames - n, static_cast<int>(capture.chunkCapacity));
    for (int m = 0; m < stage.chunkLength; ++m) {
        const float x = (readInput(io.inLeft, n + m) + readInput(io.inRight, n + m)) * 0.5f;
        stage.input[m] = conditionCaptureInput(stage, c, x, m);
    }
    processCapture(capture, stage.input, stage.output, stage.chunkLength);
}

// Per-sample steps 1 to 5: capture chunk, inputs, capture output, dry mono
// and the strips; the larger envelope is the sample's level.
template <int Voice>
[[gnu::always_inline]] inline void stripPass(SignalEngine& e, const StripCoefficients& c, CaptureSlot* capture,
                                             const CaptureCoefficients& cc, const ChainIo& io, int start,
                                             int length, int frames, Stretch& s) {
    CaptureInputStage& stage = e.captureInput;
    for (int i = 0; i < length; ++i) {
        const int n = start + i;
        if (capture != nullptr && n == stage.chunkStart + stage.chunkLength)
            runCaptureChunk(*capture, stage, cc, io, n, frames);
        float inLeft = readInput(io.inLeft, n);
        float inRight = readInput(io.inRight, n);
        if (e.captureAlignment.length > 0) alignCaptureInputs(e.captureAlignment, inLeft, inRight);
        const float captureOut = capture != nullptr ? captureOutputSample(stage, cc, n) : 0.0f;
        s.inLeft[i] = inLeft;
        s.inRight[i] = inRight;
        s.dryMono[i] = (inLeft + inRight) * 0.5f;
        float stripLeft, stripRight;
        processStripPair<Voice>(e.left, e.right, c, inLeft, inRight, captureOut, stripLeft, stripRight);
        s.strip[0][i] = stripLeft;
        s.strip[1][i] = stripRight;
        s.level[i] = e.left.level > e.right.level ? e.left.level : e.right.level;
        s.clamped[i] = capture != nullptr ? stage.clamped[n - stage.chunkStart] : 0u;
    }
}

// Per-sample step 10, taken ahead: what enters the lines from the strips is
// faded, so a jump of the patch while silent is never replayed by a delay;
// the tails' own repeats go on unfaded. Also the harmony line's input.
inline void fadePass(float& fadeGain, float fadeDelta, float& tailGain, float tailDelta, int length, Stretch& s) {
    for (int i = 0; i < length; ++i) {
        fadeGain = std::clamp(fadeGain + fadeDelta, 0.0f, 1.0f);
        tailGain = std::clamp(tailGain + tailDelta, 0.0f, 1.0f);
        s.fade[i] = fadeGain;
        s.tail[i] = tailGain;
        s.harmonyInput[i] = fadeGain * ((s.strip[0][i] + s.strip[1][i]) * 0.5f);
    }
}

// The tail levels while a sound change fades in (it may end within the stretch).
inline void spilloverPass(SpilloverState& spill, const EffectBlocks& fx, float outputScale, float fadeStep,
                          int length, Stretch& s) {
    const TailLevels block = blockTailLevels(fx);
    for (int i = 0; i < length; ++i) {
        const TailLevels t = spill.active ? stepSpillover(spill, fx, outputScale, fadeStep) : block;
        s.tailWetEcho[i] = t.wetEcho;
        s.tailReverb[i] = t.reverb;
        s.tailOutput[i] = t.output;
        s.across[i] = t.across;
    }
}

// Per-sample step 6 (the harmony parts) with the harmony line's write (8).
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
inline void shimmerSwellPass(SignalEngine& e, const EffectBlocks& fx, int length, Stretch& s) {
    for (int i = 0; i < length; ++i)
        s.shimmer[i] = processShimmer(e.effects.shimmer, e.shimmerLine, fx.reverb, s.dryMono[i]);
    TimeEffectsState t = e.effects.timeEffects;
    for (int i = 0; i < length; ++i) s.swell[i] = stepSwell(t, fx.time, s.level[i]);
    e.effects.timeEffects.swellLevel = t.swellLevel;
}

// Per-sample steps 9 (chorus LFO, echo returns) and, per channel, 11's bus,
// chorus and echo, and the early reflection read behind the chorus write.
template <bool Spill>
[[gnu::always_inline]] inline void echoPass(SignalEngine& e, const EffectBlocks& fx, float dryBusGain, int length,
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
template <bool Spill>
[[gnu::always_inline]] inline void reverbPass(SignalEngine& e, const ReverbBlock& b, int length, Stretch& s) {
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
inline OutputSample outputStage(float y, float threshold, float knee) {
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
inline float mixedChannel(const Stretch& s, int c, int i) {
    const float fade = s.fade[i];
    const float tail = Spill ? s.tail[i] * s.tailOutput[i] : s.tail[i];
    return fade * s.chorus[c][i] + tail * s.wetEcho[c][i] + fade * s.early[c][i] + tail * s.reverb[c][i];
}

// Per-sample steps 11's output stage and 12, the diagnostics frame.
template <bool Spill>
inline void outputPass(SignalEngine& e, const ChainIo& io, const BlockValues& b, float outputScale, bool recording,
                       int start, int length, const Stretch& s) {
    for (int i = 0; i < length; ++i) {
        const int n = start + i;
        const OutputSample left =
            outputStage(outputScale * mixedChannel<Spill>(s, 0, i), b.limiterThreshold, b.limiterKnee);
        if (io.outLeft != nullptr) io.outLeft[n] = left.value;
        const OutputSample right =
            outputStage(outputScale * mixedChannel<Spill>(s, 1, i), b.limiterThreshold, b.limiterKnee);
        if (io.outRight != nullptr) io.outRight[n] = right.value;
        if (recording)
            e.diagnostics.appendDiagnosticsFrame(s.inLeft[i], s.inRight[i], left.value, right.value,
                                                 left.limited + right.limited, s.clamped[i],
                                                 left.invalid + right.invalid,
                                                 std::max(std::fabs(s.inLeft[i]), std::fabs(s.inRight[i])),
                                                 std::max(left.prelimit, right.prelimit));
    }
}

template <bool Spill>
[[gnu::always_inline]] inline void effectPasses(SignalEngine& e, const EffectBlocks& fx, const ChainIo& io,
                                                const BlockValues& b, float outputScale, bool recording, int start,
                                                int length, Stretch& s) {
    echoPass<Spill>(e, fx, b.dryBusGain, length, s);
    reverbPass<Spill>(e, fx.reverb, length, s);
    outputPass<Spill>(e, io, b, outputScale, recording, start, length, s);
}

// Block step 9 for the block's amp voice.
template <int Voice>
[[gnu::always_inline]] inline void renderChain(SignalEngine& e, const ChainIo& io, int frames, bool recording) {
    const StripCoefficients c = e.stripCoefficients;  // local copy: output stores cannot alias it
    const BlockValues b = e.block;
    const EffectBlocks fx = e.effectBlocks;
    const float outputScale = b.outputGain * 0.8f;
    const float fadeDelta = e.transitionFlag || e.resetAfterFade ? -b.fadeStep : b.fadeStep;
    float fadeGain = e.transitionGain;
    // The tails fade only for a reset, which clears their lines.
    const float tailDelta = e.resetAfterFade ? -b.fadeStep : b.fadeStep;
    float tailGain = e.tailGain;
    SpilloverState& spill = e.effects.spillover;
    CaptureSlot* const capture = e.activeProfile != 0 ? &e.captures[e.activeProfile - 1] : nullptr;
    const CaptureCoefficients captureCoefficients = e.captureCoefficients;
    e.captureInput.chunkStart = 0;
    e.captureInput.chunkLength = 0;
    Stretch s;
    for (int start = 0; start < frames; start += kChainStretch) {
        const int length = std::min(frames - start, kChainStretch);
        stripPass<Voice>(e, c, capture, captureCoefficients, io, start, length, frames, s);
        fadePass(fadeGain, fadeDelta, tailGain, tailDelta, length, s);
        const bool spilling = spill.active;
        if (spilling) spilloverPass(spill, fx, outputScale, b.fadeStep, length, s);
        harmonyPass(e, fx.harmony, length, s);
        shimmerSwellPass(e, fx, length, s);
        if (spilling)
            effectPasses<true>(e, fx, io, b, outputScale, recording, start, length, s);
        else
            effectPasses<false>(e, fx, io, b, outputScale, recording, start, length, s);
    }
    e.transitionGain = fadeGain;
    e.tailGain = tailGain;
}

}  // namespace chain
}  // namespace gnasher
