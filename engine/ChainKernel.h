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
#include <cstring>
#include <limits>

#if defined(__ARM_NEON)
#include <arm_neon.h>
#endif

namespace gnasher {

namespace chain {

constexpr int kChainStretch = 64;

// The lanes a form's elementwise loops run in: one float at a time (GCC
// vectorises such loops itself where the target allows it: AArch64, x86-64)
// or four in a NEON vector (ARMv7, where GCC does not). Each loop is written
// once over these operations, so every lane does the same operations in the
// same order whatever the width.
struct ScalarLanes {
    using V = float;
    static constexpr int width = 1;
    static V load(const float* p) { return *p; }
    static void store(float* p, V v) { *p = v; }
    static V splat(float x) { return x; }
    static V add(V a, V b) { return a + b; }
    static V sub(V a, V b) { return a - b; }
    static V mul(V a, V b) { return a * b; }
    static V abs(V a) { return std::fabs(a); }
    static V div(V a, V b) { return a / b; }
    static V selectGe(V a, V b, V x, V y) { return a >= b ? x : y; }
    static V selectLe(V a, V b, V x, V y) { return a <= b ? x : y; }
    static V withSignOf(V magnitude, V y) { return std::copysign(magnitude, y); }
    // x - 1 where x >= 1, as a select (for a phase, never NaN; asked as
    // x < 1, which GCC's AArch64 vectors take as one compare).
    static V wrapAtOne(V x) {
        const V wrapped = x - 1.0f;
        return x < 1.0f ? x : wrapped;
    }
};

#if defined(__ARM_NEON)
struct NeonLanes {
    using V = float32x4_t;
    static constexpr int width = 4;
    static V load(const float* p) { return vld1q_f32(p); }
    static void store(float* p, V v) { vst1q_f32(p, v); }
    static V splat(float x) { return vdupq_n_f32(x); }
    static V add(V a, V b) { return vaddq_f32(a, b); }
    static V sub(V a, V b) { return vsubq_f32(a, b); }
    static V mul(V a, V b) { return vmulq_f32(a, b); }
    static V abs(V a) { return vabsq_f32(a); }
    // NEON has no divide on ARMv7: each lane's quotient from the scalar unit.
    static V div(V a, V b) {
        float x[4], y[4];
        vst1q_f32(x, a);
        vst1q_f32(y, b);
        for (int k = 0; k < 4; ++k) x[k] /= y[k];
        return vld1q_f32(x);
    }
    static V selectGe(V a, V b, V x, V y) { return vbslq_f32(vcgeq_f32(a, b), x, y); }
    static V selectLe(V a, V b, V x, V y) { return vbslq_f32(vcleq_f32(a, b), x, y); }
    static V withSignOf(V magnitude, V y) { return vbslq_f32(vdupq_n_u32(0x80000000u), y, magnitude); }
    static V wrapAtOne(V x) {
        const V one = vdupq_n_f32(1.0f);
        return vbslq_f32(vcgeq_f32(x, one), vsubq_f32(x, one), x);
    }
};
#endif

#if defined(__aarch64__)
// Rows into columns of a 4x4 block.
[[gnu::always_inline]] inline void transpose4(float32x4_t (&m)[4]) {
    const float32x4_t t0 = vtrn1q_f32(m[0], m[1]), t1 = vtrn2q_f32(m[0], m[1]);
    const float32x4_t t2 = vtrn1q_f32(m[2], m[3]), t3 = vtrn2q_f32(m[2], m[3]);
    const auto wide = [](float32x4_t v) { return vreinterpretq_f64_f32(v); };
    m[0] = vreinterpretq_f32_f64(vtrn1q_f64(wide(t0), wide(t2)));
    m[1] = vreinterpretq_f32_f64(vtrn1q_f64(wide(t1), wide(t3)));
    m[2] = vreinterpretq_f32_f64(vtrn2q_f64(wide(t0), wide(t2)));
    m[3] = vreinterpretq_f32_f64(vtrn2q_f64(wide(t1), wide(t3)));
}
#endif

// body.operator()<Lanes>(i) for i = 0, width, 2 width ... of the stretch,
// the rest one float at a time.
template <class Lanes, class Body>
[[gnu::always_inline]] inline void forLanes(int length, const Body& body) {
    int i = 0;
    if constexpr (Lanes::width > 1)
        for (; i + Lanes::width <= length; i += Lanes::width) body.template operator()<Lanes>(i);
    for (; i < length; ++i) body.template operator()<ScalarLanes>(i);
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
    // The output stage's flags, kept for the diagnostics frames.
    float out[2][kChainStretch], prelimit[kChainStretch];
    uint32_t limited[kChainStretch], invalid[kChainStretch];
};

// Runs of a stretch's samples on a line, for taps that lie behind every
// sample the stretch writes: the reads of all its samples may then go
// ahead of its writes, and both run over contiguous spans (two at the end of
// the ring).

// readDelayTap for each sample of the stretch; `behind` samples of its own
// written before each read (0: the reads go before the sample's write, 1:
// after it). Straight from the line, in spans where neither of a tap's two
// samples wraps.
template <class Lanes>
[[gnu::always_inline]] inline void readTapRun(const LineCursor& d, DelayTap t, int behind, float* out, int length) {
    const int size = d.size;
    int newer = d.writePosition - (t.whole - behind);
    if (newer < 0) newer += size;
    for (int i = 0; i < length;) {
        const int older = newer == 0 ? size - 1 : newer - 1;
        const int span = std::min(length - i, size - std::max(newer, older));
        const float* n = d.line + newer;
        const float* o = d.line + older;
        float* y = out + i;
        forLanes<Lanes>(span, [&]<class L>(int k) {
            const typename L::V x = L::load(n + k);
            L::store(y + k, L::add(x, L::mul(L::splat(t.fraction), L::sub(L::load(o + k), x))));
        });
        i += span;
        newer += span;
        if (newer == size) newer = 0;
    }
}

// A stretch's copy as an inline loop: a libc call, with its size dispatch,
// costs more than the copy of up to 64 samples (the forms are compiled
// without the loop-to-call rewrite, see engine/CMakeLists.txt).
// In the form's lanes (ARMv7), else eight samples per step in fixed-size
// copies, which GCC expands to vector loads and stores.
template <class Lanes = ScalarLanes>
[[gnu::always_inline]] inline void copyRun(float* out, const float* in, int length) {
    if constexpr (Lanes::width > 1) {
        forLanes<Lanes>(length, [&]<class L>(int i) { L::store(out + i, L::load(in + i)); });
    } else {
        int i = 0;
        for (; i + 8 <= length; i += 8) __builtin_memcpy(out + i, in + i, 8 * sizeof(float));
        for (; i < length; ++i) out[i] = in[i];
    }
}

// The stretch's samples into a line, oldest first (at a low rate a line may
// be shorter than a stretch).
template <class Lanes = ScalarLanes>
[[gnu::always_inline]] inline void writeRun(LineCursor& d, const float* in, int length) {
    while (length > 0) {
        const int n = std::min(length, d.size - d.writePosition);
        copyRun<Lanes>(d.line + d.writePosition, in, n);
        in += n;
        length -= n;
        d.writePosition += n;
        if (d.writePosition == d.size) d.writePosition = 0;
    }
}

// Per-sample step 6 (the harmony parts) with the harmony line's write (8).
template <class Form>
inline void harmonyPass(SignalEngine& e, const HarmonyBlock& b, int length, Stretch& s) {
    if (!b.active) {
        for (int i = 0; i < length; ++i) {
            s.harmony[0][i] = 0.0f;
            s.harmony[1][i] = 0.0f;
        }
        LineCursor line = openLine(e.harmonyLine);
        writeRun(line, s.harmonyInput, length);
        closeLine(e.harmonyLine, line);
        return;
    }
    HarmonyState& h = e.effects.harmony;
    DelayLine& line = e.harmonyLine;
    PitchVoice voices[2] = {h.voices[0], h.voices[1]};
    float voiceGain = h.voiceGain;
    // Runs between the tracker's analyses (at most one a stretch): within
    // one the voices' targets hold and the line writes may go ahead of the
    // reads (readShiftedRun).
    int fed = 0;  // samples whose tracker step is done
    for (int i = 0; i < length;) {
        if (fed == i) {
            const int ahead = samplesToAnalysis(h.tracker);
            if (ahead == 1) {
                harmonyTrackerSample(h, voices, b, line, s.dryMono[i]);
                fed = i + 1;
            } else {
                fed = i + std::min(length - i, ahead - 1);
                feedPitchTracker(h.tracker, s.dryMono + i, fed - i);
            }
        }
        const bool voiced = b.fixedMode || h.tracker.detectedNote >= 0;
        for (; i < fed;) {
            const int count = fed - i;
            if (shiftRunFits(line,
                             std::max(runGrainReach(voices[0], h.grainTarget), runGrainReach(voices[1], h.grainTarget)),
                             count)) {
                float gains[kChainStretch];
                // Where GCC runs such loops in vectors, the targets first,
                // then the gain's recursion.
                constexpr bool targetsFirst = Form::Lanes::width == 1;
                if constexpr (targetsFirst)
                    for (int k = 0; k < count; ++k) gains[k] = harmonyGainTarget(voiced, s.level[i + k]);
                const float rise = b.gainRise, fall = b.gainFall;
#pragma GCC unroll 4
                for (int k = 0; k < count; ++k) {
                    const float gainTarget = targetsFirst ? gains[k] : harmonyGainTarget(voiced, s.level[i + k]);
                    voiceGain += (gainTarget > voiceGain ? rise : fall) * (gainTarget - voiceGain);
                    gains[k] = voiceGain;
                }
                const int start = line.writePosition;
                LineCursor cursor = openLine(line);
                writeRun(cursor, s.harmonyInput + i, count);
                closeLine(line, cursor);
                float y[2][kChainStretch + 3];
                for (int v = 0; v < 2; ++v)
                    readShiftedRun(voices[v], line, start, voices[v].targetRatio, h.grainTarget, b.crossfadeStep,
                                   count, y[v]);
                for (int k = 0; k < count; ++k) {
                    const HarmonyParts p = harmonyMix(b, y[0][k], y[1][k], gains[k]);
                    s.harmony[0][i + k] = p.left;
                    s.harmony[1][i + k] = p.right;
                }
                i = fed;
            } else {
                const HarmonyParts p = harmonyVoicesSample(h, voices, voiceGain, b, line, s.level[i], voiced);
                s.harmony[0][i] = p.left;
                s.harmony[1][i] = p.right;
                writeDelayLine(line, s.harmonyInput[i]);
                ++i;
            }
        }
    }
    h.voices[0] = voices[0];
    h.voices[1] = voices[1];
    h.voiceGain = voiceGain;
}

// Per-sample step 7: the shimmer; 9: the swell.
template <class Form>
inline void shimmerSwellPass(SignalEngine& e, const EffectBlocks& fx, int length, Stretch& s) {
    if (fx.reverb.shimmerActive) {
        // Runs between the grain's fits: within one the reader's targets
        // hold and its line writes may go ahead of its reads (readShiftedRun);
        // a fit's sample runs on its own.
        ShimmerState& h = e.effects.shimmer;
        DelayLine& line = e.shimmerLine;
        const ReverbBlock& b = fx.reverb;
        if (h.grainTarget <= 0.0f) h.grainTarget = b.shimmerGrain;
        for (int i = 0; i < length;) {
            const int count = std::min(length - i, h.untilFit - 1);
            if (count > 0 && shiftRunFits(line, runGrainReach(h, h.grainTarget), count)) {
                h.untilFit -= count;
                float input[kChainStretch], y[kChainStretch + 3];
                float inputState = h.inputState;
#pragma GCC unroll 4
                for (int k = 0; k < count; ++k) {
                    inputState += b.shimmerInputCoefficient * (s.dryMono[i + k] - inputState);
                    input[k] = s.dryMono[i + k] - inputState;
                }
                h.inputState = inputState;
                const int start = line.writePosition;
                LineCursor cursor = openLine(line);
                writeRun(cursor, input, count);
                closeLine(line, cursor);
                readShiftedRun(h, line, start, 2.0f, h.grainTarget, b.shimmerCrossfadeStep, count, y);
                float outputState = h.outputState;
#pragma GCC unroll 4
                for (int k = 0; k < count; ++k) {
                    outputState += b.shimmerOutputCoefficient * (y[k] - outputState);
                    s.shimmer[i + k] = 1.42f * outputState;
                }
                h.outputState = outputState;
                i += count;
                continue;
            }
            s.shimmer[i] = processShimmer(h, line, b, s.dryMono[i]);
            ++i;
        }
    } else {
        // processShimmer's silence: zeros into the line, so it restarts from them.
        for (int i = 0; i < length; ++i) s.shimmer[i] = 0.0f;
        LineCursor line = openLine(e.shimmerLine);
        writeRun(line, s.shimmer, length);
        closeLine(e.shimmerLine, line);
    }
    TimeEffectsState t = e.effects.timeEffects;
    // The swell's settings in a record of the pass's own, which the stores
    // into the stretch cannot change, so they stay in registers.
    TimeEffectsBlock swell;
    swell.swellDepth = fx.time.swellDepth;
    swell.swellRise = fx.time.swellRise;
#pragma GCC unroll 4
    for (int i = 0; i < length; ++i) s.swell[i] = stepSwell(t, swell, s.level[i]);
    e.effects.timeEffects.swellLevel = t.swellLevel;
}

// The echo pass in runs, while the echo time holds and no sound change
// spills over: the echo and early-reflection taps lie behind the stretch.
// The chorus (its delay moves) reads sample by sample, and at low rates,
// where its delay may be shorter than a stretch, also writes so.
template <class Form>
inline void echoPassInRuns(SignalEngine& e, const EffectBlocks& fx, float dryBusGain, int length, Stretch& s) {
    using Lanes = typename Form::Lanes;
    const TimeEffectsBlock& b = fx.time;
    float phase[kChainStretch];
    float lfo = e.effects.timeEffects.lfoPhase;
    for (int i = 0; i < length; ++i) {
        lfo += b.lfoStep;
        if (lfo >= 1.0f) lfo -= 1.0f;
        phase[i] = lfo;
    }
    e.effects.timeEffects.lfoPhase = lfo;
    ChannelStrip* strips[2] = {&e.left, &e.right};
    float returns[2][kChainStretch];
    for (int c = 0; c < 2; ++c)
        readTapRun<Lanes>(openLine(strips[c]->echoLine), b.echoTaps[c], 0, returns[c], length);
    {
        // Both channels' filters in one loop: two independent recursions.
        EchoFilters left = e.left.echoFilters, right = e.right.echoFilters;
        int i = 0;
#if defined(__aarch64__)
        // The channels in the two lanes of a vector, four samples at a time
        // (AArch64's vectors round and flush as its scalar unit does).
        float32x2_t dark = {left.dark, right.dark}, repeatLow = {left.repeatLow, right.repeatLow};
        const float32x2_t darkK = vdup_n_f32(b.darkCoefficient), lowK = vdup_n_f32(b.repeatLowCoefficient);
        for (; i + 4 <= length; i += 4) {
            const float32x4_t l = vld1q_f32(returns[0] + i), r = vld1q_f32(returns[1] + i);
            // Sample pairs {left, right}: 0 and 1 in the first, 2 and 3 in the second.
            const float32x4_t pairs[2] = {vzip1q_f32(l, r), vzip2q_f32(l, r)};
            float32x4_t out[2];
            for (int h = 0; h < 2; ++h) {
                float32x2_t y[2];
                const float32x2_t x[2] = {vget_low_f32(pairs[h]), vget_high_f32(pairs[h])};
                for (int k = 0; k < 2; ++k) {
                    dark += darkK * (x[k] - dark);
                    repeatLow += lowK * (dark - repeatLow);
                    y[k] = dark - repeatLow;
                }
                out[h] = vcombine_f32(y[0], y[1]);
            }
            vst1q_f32(returns[0] + i, vuzp1q_f32(out[0], out[1]));
            vst1q_f32(returns[1] + i, vuzp2q_f32(out[0], out[1]));
        }
        left.dark = dark[0];
        right.dark = dark[1];
        left.repeatLow = repeatLow[0];
        right.repeatLow = repeatLow[1];
#endif
        for (; i < length; ++i) {
            returns[0][i] = filterEchoReturn(left, b, returns[0][i]);
            returns[1][i] = filterEchoReturn(right, b, returns[1][i]);
        }
        e.left.echoFilters = left;
        e.right.echoFilters = right;
    }
    for (int c = 0; c < 2; ++c) {
        float delay[kChainStretch], bus[kChainStretch], echoInput[kChainStretch];
        const float offset = b.lfoOffset[c];
        forLanes<Lanes>(length, [&]<class L>(int i) {
            using V = typename L::V;
            const V p = L::wrapAtOne(L::add(L::load(phase + i), L::splat(offset)));
            const V w = L::sub(L::splat(1.0f), L::mul(L::splat(4.0f), L::abs(L::sub(p, L::splat(0.5f)))));
            const V shape = L::sub(L::splat(1.5f), L::mul(L::mul(L::splat(0.5f), w), w));
            L::store(delay + i, L::add(L::splat(b.chorusBase), L::mul(L::mul(L::splat(b.chorusDepth), w), shape)));
            const V dry = L::add(L::mul(L::load(s.strip[c] + i), L::splat(dryBusGain)), L::load(s.harmony[c] + i));
            L::store(bus + i, L::mul(L::load(s.swell + i), dry));
        });
        LineCursor chorus = openLine(strips[c]->chorusLine);
        readTapRun<Lanes>(chorus, fx.reverb.earlyTaps[c], 1, s.early[c], length);
        if (b.chorusBase - b.chorusDepth >= static_cast<float>(length + 2)) {
            // The chorus taps lie behind the stretch too (the sweep's shortest
            // delay is base - depth): its reads go first, then its writes.
            float taps[kChainStretch], input[kChainStretch];
            if constexpr (Lanes::width > 1) {
                // ARMv7 (GCC leaves the loop below scalar, and there its
                // selects cost more than readDelayLine's branches).
                LineCursor at = chorus;
                for (int i = 0; i < length; ++i) {
                    taps[i] = readDelayLine(at, delay[i]);
                    if (++at.writePosition == at.size) at.writePosition = 0;
                }
            } else {
                const int size = chorus.size;
                const float maxDelay = static_cast<float>(size - 2);
                const float* line = chorus.line;
                const int start = chorus.writePosition;
                // The sweep moves slowly, so the stretch's taps mostly lie in one
                // span of the ring: sample i reads line[start + i - whole] and
                // the one before, with no wrap (give or take the line's size). Whole delays are monotone in
                // the delay, so the clamped extremes bound them all. (Either
                // read gives the same bits: the extremes only pick the faster.)
                float lowest = std::numeric_limits<float>::max(), highest = -lowest;
                bool ordered = true;
#if defined(__aarch64__)
                {
                    // AArch64's min and max carry a NaN through to the extremes.
                    float32x4_t low = vdupq_n_f32(lowest), high = vdupq_n_f32(highest);
                    int i = 0;
                    for (; i + 4 <= length; i += 4) {
                        const float32x4_t x = vld1q_f32(delay + i);
                        low = vminq_f32(low, x);
                        high = vmaxq_f32(high, x);
                    }
                    for (; i < length; ++i) {
                        low = vminq_f32(low, vdupq_n_f32(delay[i]));
                        high = vmaxq_f32(high, vdupq_n_f32(delay[i]));
                    }
                    lowest = vminvq_f32(low);
                    highest = vmaxvq_f32(high);
                    ordered = lowest == lowest && highest == highest;
                }
#else
                {
                    using Four = float __attribute__((vector_size(16)));
                    using FourMask = int __attribute__((vector_size(16)));
                    Four low = {lowest, lowest, lowest, lowest}, high = {highest, highest, highest, highest};
                    FourMask unordered = {0, 0, 0, 0};
                    int i = 0;
                    for (; i + 4 <= length; i += 4) {
                        Four x;
                        __builtin_memcpy(&x, delay + i, sizeof x);
                        low = x < low ? x : low;
                        high = x > high ? x : high;
                        unordered |= x != x;
                    }
                    for (int k = 0; k < 4; ++k) {
                        lowest = low[k] < lowest ? low[k] : lowest;
                        highest = high[k] > highest ? high[k] : highest;
                        ordered = ordered && unordered[k] == 0;
                    }
                    for (; i < length; ++i) {
                        lowest = delay[i] < lowest ? delay[i] : lowest;
                        highest = delay[i] > highest ? delay[i] : highest;
                        ordered = ordered && delay[i] == delay[i];
                    }
                }
#endif
                lowest = lowest < 1.0f ? 1.0f : lowest;
                lowest = lowest > maxDelay ? maxDelay : lowest;
                highest = highest < 1.0f ? 1.0f : highest;
                highest = highest > maxDelay ? maxDelay : highest;
                // The span of indices the reads take before the wrap, and its
                // place in the ring (one line ahead or behind where the write
                // position or the delay has wrapped).
                const int first = start - static_cast<int>(highest) - 1;
                const int last = start + length - 1 - static_cast<int>(lowest);
                const int shift = first < 0 ? size : last >= size ? -size : 0;
                if (ordered && first + shift >= 0 && last + shift < size) {
                    // readDelayLine's clamp, split and interpolation, its indices
                    // without the wraps. With no NaN among the delays, the clamp
                    // may be AArch64's min and max, which give the same values.
                    int i = 0;
#if defined(__aarch64__)
                    // Four at a time, each tap's two samples in one load.
                    const float32x4_t one = vdupq_n_f32(1.0f), most = vdupq_n_f32(maxDelay);
                    const int32x4_t lanes = {0, 1, 2, 3};
                    const float* at = line + start + shift;
                    for (; i + 4 <= length; i += 4) {
                        const float32x4_t d = vminnmq_f32(vmaxnmq_f32(vld1q_f32(delay + i), one), most);
                        const int32x4_t whole = vcvtq_s32_f32(d);
                        const float32x4_t frac = vsubq_f32(d, vcvtq_f32_s32(whole));
                        const int32x4_t index = vsubq_s32(vaddq_s32(vdupq_n_s32(i), lanes), whole);
                        // {older, newer} of each tap.
                        const float32x4_t first = vcombine_f32(vld1_f32(at + vgetq_lane_s32(index, 0) - 1),
                                                               vld1_f32(at + vgetq_lane_s32(index, 1) - 1));
                        const float32x4_t second = vcombine_f32(vld1_f32(at + vgetq_lane_s32(index, 2) - 1),
                                                                vld1_f32(at + vgetq_lane_s32(index, 3) - 1));
                        const float32x4_t older = vuzp1q_f32(first, second), newer = vuzp2q_f32(first, second);
                        vst1q_f32(taps + i, vaddq_f32(newer, vmulq_f32(frac, vsubq_f32(older, newer))));
                    }
#endif
                    for (; i < length; ++i) {
                        float d = delay[i];
#if defined(__aarch64__)
                        d = __builtin_fminf(__builtin_fmaxf(d, 1.0f), maxDelay);
#else
                        d = d < 1.0f ? 1.0f : d;
                        d = d > maxDelay ? maxDelay : d;
#endif
                        const int whole = static_cast<int>(d);
                        const float frac = d - static_cast<float>(whole);
                        const int newer = start + shift + i - whole;
                        taps[i] = line[newer] + frac * (line[newer - 1] - line[newer]);
                    }
                } else {
                // readDelayLine at each sample's write position, its clamp and
                // wraps as selects, so GCC may run the index work in vectors.
                for (int i = 0; i < length; ++i) {
                    float d = delay[i];
                    d = d < 1.0f ? 1.0f : d;
                    d = d > maxDelay ? maxDelay : d;
                    const int whole = static_cast<int>(d);
                    const float frac = d - static_cast<float>(whole);
                    const int position = start + i >= size ? start + i - size : start + i;
                    const int newer = position - whole < 0 ? position - whole + size : position - whole;
                    const int older = newer == 0 ? size - 1 : newer - 1;
                    taps[i] = line[newer] + frac * (line[older] - line[newer]);
                }
                }
            }
            forLanes<Lanes>(length, [&]<class L>(int i) {
                const typename L::V x = L::load(bus + i);
                L::store(s.chorus[c] + i,
                         L::add(L::mul(x, L::splat(b.chorusDry)), L::mul(L::splat(b.chorusWet), L::load(taps + i))));
                L::store(input + i, L::mul(L::load(s.fade + i), x));
            });
            writeRun<Lanes>(chorus, input, length);
        } else {
            for (int i = 0; i < length; ++i) {
                const float tap = readDelayLine(chorus, delay[i]);
                s.chorus[c][i] = bus[i] * b.chorusDry + b.chorusWet * tap;
                writeDelayLine(chorus, s.fade[i] * bus[i]);
            }
        }
        closeLine(strips[c]->chorusLine, chorus);
        const float* own = returns[c];
        const float* other = returns[1 - c];
        forLanes<Lanes>(length, [&]<class L>(int i) {
            using V = typename L::V;
            L::store(s.early[c] + i, L::mul(L::splat(fx.reverb.earlyLevel), L::load(s.early[c] + i)));
            const V input = L::mul(L::load(s.chorus[c] + i), L::splat(b.echoInput[c]));
            const V ownReturn = L::load(own + i);
            const V repeat =
                L::add(ownReturn, L::mul(L::splat(b.pingPong), L::sub(L::load(other + i), ownReturn)));
            L::store(echoInput + i, L::add(L::mul(L::load(s.fade + i), input), L::mul(L::splat(b.feedback), repeat)));
            L::store(s.wetEcho[c] + i, L::mul(L::splat(b.wetEchoLevel), ownReturn));
        });
        LineCursor echo = openLine(strips[c]->echoLine);
        writeRun<Lanes>(echo, echoInput, length);
        closeLine(strips[c]->echoLine, echo);
    }
}

// The network pass in runs, while no sound change spills over: the network
// taps lie behind the stretch. A pre-delay shorter than the stretch (as short
// as a sample) runs sample by sample.
template <class Form>
inline void reverbPassInRuns(SignalEngine& e, const ReverbBlock& b, int length, Stretch& s) {
    using Lanes = typename Form::Lanes;
    ChannelStrip* strips[2] = {&e.left, &e.right};
    float taps[4][kChainStretch];
    for (int c = 0; c < 2; ++c) {
        readTapRun<Lanes>(openLine(strips[c]->reverbLineA), b.networkTaps[2 * c], 0, taps[2 * c], length);
        readTapRun<Lanes>(openLine(strips[c]->reverbLineB), b.networkTaps[2 * c + 1], 0, taps[2 * c + 1], length);
    }
    {
        ReverbFilters left = e.left.reverbFilters, right = e.right.reverbFilters;
        const float k = b.tailCoefficient;
#if defined(__aarch64__)
        // The four recursions in the lanes of one vector (AArch64's vectors
        // round and flush as its scalar unit does).
        using Four = float32x4_t;
        Four tail = {left.tailA, left.tailB, right.tailA, right.tailB};
        const Four coefficient = {k, k, k, k};
        int i = 0;
        // Four samples at a time: their taps turned into one vector per
        // sample (a 4x4 transpose), the four steps, and back.
        for (; i + 4 <= length; i += 4) {
            float32x4_t rows[4] = {vld1q_f32(taps[0] + i), vld1q_f32(taps[1] + i), vld1q_f32(taps[2] + i),
                                   vld1q_f32(taps[3] + i)};
            transpose4(rows);
            for (float32x4_t& x : rows) {
                tail += coefficient * (x - tail);
                x = tail;
            }
            transpose4(rows);
            for (int r = 0; r < 4; ++r) vst1q_f32(taps[r] + i, rows[r]);
        }
        for (; i < length; ++i) {
            const Four x = {taps[0][i], taps[1][i], taps[2][i], taps[3][i]};
            tail += coefficient * (x - tail);
            taps[0][i] = tail[0];
            taps[1][i] = tail[1];
            taps[2][i] = tail[2];
            taps[3][i] = tail[3];
        }
        left.tailA = tail[0];
        left.tailB = tail[1];
        right.tailA = tail[2];
        right.tailB = tail[3];
#else
        for (int i = 0; i < length; ++i) {
            left.tailA += k * (taps[0][i] - left.tailA);
            left.tailB += k * (taps[1][i] - left.tailB);
            right.tailA += k * (taps[2][i] - right.tailA);
            right.tailB += k * (taps[3][i] - right.tailB);
            taps[0][i] = left.tailA;
            taps[1][i] = left.tailB;
            taps[2][i] = right.tailA;
            taps[3][i] = right.tailB;
        }
#endif
        e.left.reverbFilters = left;
        e.right.reverbFilters = right;
    }
    const float* ta = taps[0];
    const float* tb = taps[1];
    const float* tc = taps[2];
    const float* td = taps[3];
    const float h = b.halfDecay;
    // Each channel's code of its own: a channel as a run-time value left
    // GCC both channels' mixes, one picked by selects.
    const auto channel = [&]<int c>() {
        float pd[kChainStretch], input[kChainStretch], inA[kChainStretch], inB[kChainStretch];
        forLanes<Lanes>(length, [&]<class L>(int i) {
            using V = typename L::V;
            const V send = L::load(s.fade + i);
            const V shimmer = L::mul(L::mul(L::load(s.swell + i), L::load(s.shimmer + i)), L::splat(b.octaveMix));
            const V echo = L::mul(L::splat(0.31f), L::load(s.wetEcho[c] + i));
            L::store(input + i, L::add(L::add(L::mul(send, L::load(s.chorus[c] + i)), echo), L::mul(send, shimmer)));
        });
        LineCursor pre = openLine(strips[c]->preDelayLine);
        if (b.preDelayTap.whole >= length) {
            readTapRun<Lanes>(pre, b.preDelayTap, 0, pd, length);
            writeRun<Lanes>(pre, input, length);
        } else {
            for (int i = 0; i < length; ++i) {
                pd[i] = readDelayTap(pre, b.preDelayTap);
                writeDelayLine(pre, input[i]);
            }
        }
        closeLine(strips[c]->preDelayLine, pre);
        // The Hadamard mix of the four taps into this channel's two lines.
        forLanes<Lanes>(length, [&]<class L>(int i) {
            using V = typename L::V;
            const V a = L::load(ta + i), bb = L::load(tb + i), cc = L::load(tc + i), d = L::load(td + i);
            const V p = L::load(pd + i);
            V sumA, sumB, out;
            if constexpr (c == 0) {
                sumA = L::add(L::add(L::add(a, bb), cc), d);
                sumB = L::sub(L::add(L::sub(a, bb), cc), d);
                out = L::sub(L::add(L::mul(L::splat(0.68f), a), L::mul(L::splat(0.81f), bb)),
                             L::mul(L::splat(0.37f), d));
            } else {
                sumA = L::sub(L::sub(L::add(a, bb), cc), d);
                sumB = L::add(L::sub(L::sub(a, bb), cc), d);
                out = L::sub(L::add(L::mul(L::splat(0.68f), cc), L::mul(L::splat(0.81f), d)),
                             L::mul(L::splat(0.37f), bb));
            }
            L::store(inA + i, L::add(L::mul(L::splat(h), sumA), L::mul(L::splat(0.3f), p)));
            L::store(inB + i, L::add(L::mul(L::splat(h), sumB), L::mul(L::splat(0.24f), p)));
            L::store(s.reverb[c] + i, L::mul(L::splat(b.reverbLevel), out));
        });
        LineCursor lineA = openLine(strips[c]->reverbLineA), lineB = openLine(strips[c]->reverbLineB);
        writeRun<Lanes>(lineA, inA, length);
        writeRun<Lanes>(lineB, inB, length);
        closeLine(strips[c]->reverbLineA, lineA);
        closeLine(strips[c]->reverbLineB, lineB);
    };
    channel.template operator()<0>();
    channel.template operator()<1>();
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

// What the output stage limits: the dry terms at the sound-change fade, the
// tails at their own fade (1 but for a reset's) and their spillover level.
template <bool Spill>
[[gnu::always_inline]] inline float mixedChannel(const Stretch& s, int c, int i) {
    const float fade = s.fade[i];
    const float tail = Spill ? s.tail[i] * s.tailOutput[i] : s.tail[i];
    return fade * s.chorus[c][i] + tail * s.wetEcho[c][i] + fade * s.early[c][i] + tail * s.reverb[c][i];
}

// Per-sample step 11's output stage, into s.out (the flags kept for 12,
// the diagnostics frame, while recording): the knee and the non-finite test
// as selects, so the loop runs in vectors.
template <class Form, bool Spill, bool Recording>
[[gnu::always_inline]] inline void outputStagePass(const ChainBlock& block, int length, Stretch& s) {
    const float threshold = block.values->limiterThreshold;
    const float knee = block.values->limiterKnee;
    for (int c = 0; c < 2; ++c) {
        for (int i = 0; i < length; ++i) {
            const float y = block.outputScale * mixedChannel<Spill>(s, c, i);
            const float magnitude = std::fabs(y);
            const bool finite = magnitude <= std::numeric_limits<float>::max();
            const float over = magnitude - threshold;
            const float kneed = threshold + knee * over / (knee + over);
            const float limited = magnitude >= threshold ? kneed : magnitude;
            s.out[c][i] = finite ? std::copysign(limited, y) : 0.0f;
            if (Recording) {
                const uint32_t overThreshold = finite && magnitude > threshold ? 1u : 0u;
                const uint32_t invalid = finite ? 0u : 1u;
                const float prelimit = finite ? magnitude : 0.0f;
                if (c == 0) {
                    s.limited[i] = overThreshold;
                    s.invalid[i] = invalid;
                    s.prelimit[i] = prelimit;
                } else {
                    s.limited[i] += overThreshold;
                    s.invalid[i] += invalid;
                    s.prelimit[i] = std::max(s.prelimit[i], prelimit);
                }
            }
        }
    }
}

// The same without the flags, in the form's lanes, straight into the host's
// outputs (s.out for a missing one). The stretch's inputs are read by then,
// so outputs in place of the inputs are fine.
template <class Form, bool Spill>
[[gnu::always_inline]] inline void outputStageLanes(const ChainBlock& block, int start, int length, Stretch& s) {
    const float threshold = block.values->limiterThreshold;
    const float knee = block.values->limiterKnee;
    float* const outputs[2] = {block.io.outLeft != nullptr ? block.io.outLeft + start : s.out[0],
                               block.io.outRight != nullptr ? block.io.outRight + start : s.out[1]};
    for (int c = 0; c < 2; ++c) {
        float* const out = outputs[c];
        forLanes<typename Form::Lanes>(length, [&]<class L>(int i) {
            using V = typename L::V;
            const V fade = L::load(s.fade + i);
            const V tail = Spill ? L::mul(L::load(s.tail + i), L::load(s.tailOutput + i)) : L::load(s.tail + i);
            const V mixed = L::add(L::add(L::add(L::mul(fade, L::load(s.chorus[c] + i)),
                                                 L::mul(tail, L::load(s.wetEcho[c] + i))),
                                          L::mul(fade, L::load(s.early[c] + i))),
                                   L::mul(tail, L::load(s.reverb[c] + i)));
            const V y = L::mul(L::splat(block.outputScale), mixed);
            const V magnitude = L::abs(y);
            const V over = L::sub(magnitude, L::splat(threshold));
            const V kneed = L::add(L::splat(threshold),
                                   L::div(L::mul(L::splat(knee), over), L::add(L::splat(knee), over)));
            const V limited = L::selectGe(magnitude, L::splat(threshold), kneed, magnitude);
            L::store(out + i, L::selectLe(magnitude, L::splat(std::numeric_limits<float>::max()),
                                               L::withSignOf(limited, y), L::splat(0.0f)));
        });
    }
}

template <class Form, bool Spill>
inline void outputPass(const ChainBlock& block, int start, int length, Stretch& s) {
    using Lanes = typename Form::Lanes;
    if (!block.recording) {
        outputStageLanes<Form, Spill>(block, start, length, s);
        return;
    }
    outputStagePass<Form, Spill, true>(block, length, s);
    if (block.io.outLeft != nullptr) copyRun<Lanes>(block.io.outLeft + start, s.out[0], length);
    if (block.io.outRight != nullptr) copyRun<Lanes>(block.io.outRight + start, s.out[1], length);
}

template <class Form, bool Spill>
[[gnu::always_inline]] inline void effectPassesOf(SignalEngine& e, const ChainBlock& block, int start, int length,
                                                  Stretch& s) {
    const EffectBlocks& fx = *block.fx;
    harmonyPass<Form>(e, fx.harmony, length, s);
    shimmerSwellPass<Form>(e, fx, length, s);
    const bool echoInRuns = !Spill && !fx.time.echoGliding && fx.time.echoTaps[0].whole >= length &&
                            fx.time.echoTaps[1].whole >= length && fx.reverb.earlyTaps[0].whole > length &&
                            fx.reverb.earlyTaps[1].whole > length;
    if (echoInRuns)
        echoPassInRuns<Form>(e, fx, block.values->dryBusGain, length, s);
    else
        echoPass<Form, Spill>(e, fx, block.values->dryBusGain, length, s);
    bool reverbInRuns = !Spill;
    for (const DelayTap& t : fx.reverb.networkTaps) reverbInRuns = reverbInRuns && t.whole >= length;
    if (reverbInRuns)
        reverbPassInRuns<Form>(e, fx.reverb, length, s);
    else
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
