#pragma once
// The chain's chorus and echo passes (ChainKernel.h): in runs while the
// echo time holds, else sample by sample.
#include "engine/ChainLanes.h"
#include "engine/SignalEngine.h"

#include <limits>

namespace gnasher {

namespace chain {

// The records the chorus and echo passes run on: the chorus LFO, the echo
// time's glide and both channels' chorus and echo.
struct ChorusEchoRecords {
    ChorusLfoState& lfo;
    EchoTimeState& echoTime;
    ChorusChannel* chorus[2];
    EchoChannel* echo[2];
};

// What they read from the block besides the chorus's and the echo's own
// values: the reverb's early reflections (read from the chorus lines behind
// their writes), the dry bus gain and a sound change's old echo delays (while its
// tails spill over).
struct ChorusEchoBlock {
    const DelayTap (&earlyTaps)[2];
    float earlyLevel;
    float dryBusGain;
    const float (&spillEchoDelay)[2];
};

// The passes' steps below take the stretch's arrays as array references,
// not pointers, and are noexcept: so, inlined, GCC still tells the arrays
// from the lines and runs their loops in vectors as it did in one body.
// The passes take `length` among their first four arguments, which ARMv7
// passes in registers: its loops read it throughout.

// The chorus LFO's phase at each sample of the stretch. A recursion, one
// sample after the other: unrolled, and the wrap as a select, so the loop is
// little more than its adds.
[[gnu::always_inline]] inline void lfoPhaseRun(ChorusLfoState& state, float lfoStep, float (&phase)[kChainStretch],
                                               int length) noexcept {
    float lfo = state.lfoPhase;
#pragma GCC unroll 4
    for (int i = 0; i < length; ++i) {
        lfo += lfoStep;
        const float wrapped = lfo - 1.0f;
        lfo = lfo >= 1.0f ? wrapped : lfo;
        phase[i] = lfo;
    }
    state.lfoPhase = lfo;
}

// Both channels' echo returns of the stretch through "Dark", less their
// "Rpt Low" parts, in place: two independent recursions in one loop.
template <class Lanes>
[[gnu::always_inline]] inline void filterEchoReturnsRun(EchoFilters& leftState, EchoFilters& rightState,
                                                        const EchoBlock& b, float (&returns)[2][kChainStretch],
                                                        int length) noexcept {
    EchoFilters left = leftState, right = rightState;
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
#elif defined(__ARM_NEON)
    if constexpr (Lanes::width > 1) {
        // The same in ARMv7's NEON intrinsics (GCC splits vector
        // operators on floats there; with the audio thread's flush to
        // zero, NEON's arithmetic is the scalar unit's).
        float32x2_t dark = {left.dark, right.dark}, repeatLow = {left.repeatLow, right.repeatLow};
        const float32x2_t darkK = vdup_n_f32(b.darkCoefficient), lowK = vdup_n_f32(b.repeatLowCoefficient);
        for (; i + 4 <= length; i += 4) {
            const float32x4x2_t pairs = vzipq_f32(vld1q_f32(returns[0] + i), vld1q_f32(returns[1] + i));
            float32x4_t out[2];
            for (int h = 0; h < 2; ++h) {
                float32x2_t y[2];
                const float32x2_t x[2] = {vget_low_f32(pairs.val[h]), vget_high_f32(pairs.val[h])};
                for (int k = 0; k < 2; ++k) {
                    dark = vadd_f32(dark, vmul_f32(darkK, vsub_f32(x[k], dark)));
                    repeatLow = vadd_f32(repeatLow, vmul_f32(lowK, vsub_f32(dark, repeatLow)));
                    y[k] = vsub_f32(dark, repeatLow);
                }
                out[h] = vcombine_f32(y[0], y[1]);
            }
            const float32x4x2_t channels = vuzpq_f32(out[0], out[1]);
            vst1q_f32(returns[0] + i, channels.val[0]);
            vst1q_f32(returns[1] + i, channels.val[1]);
        }
        left.dark = vget_lane_f32(dark, 0);
        right.dark = vget_lane_f32(dark, 1);
        left.repeatLow = vget_lane_f32(repeatLow, 0);
        right.repeatLow = vget_lane_f32(repeatLow, 1);
    }
#endif
    for (; i < length; ++i) {
        returns[0][i] = filterEchoReturn(left, b, returns[0][i]);
        returns[1][i] = filterEchoReturn(right, b, returns[1][i]);
    }
    leftState = left;
    rightState = right;
}

// The extremes of a stretch's chorus delays; `ordered`: none is NaN.
struct DelayExtremes {
    float lowest = 0.0f, highest = 0.0f;
    bool ordered = true;
};

template <class Lanes>
[[gnu::always_inline]] inline DelayExtremes delayExtremes(const float (&delay)[kChainStretch], int length) noexcept {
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
#if defined(__ARM_NEON)
    if constexpr (Lanes::width > 1) {
        // ARMv7's NEON min and max give the default NaN for a NaN.
        float32x4_t low = vdupq_n_f32(lowest), high = vdupq_n_f32(highest);
        int i = 0;
        for (; i + 4 <= length; i += 4) {
            const float32x4_t x = vld1q_f32(delay + i);
            low = vminq_f32(low, x);
            high = vmaxq_f32(high, x);
        }
        float32x2_t low2 = vpmin_f32(vget_low_f32(low), vget_high_f32(low));
        float32x2_t high2 = vpmax_f32(vget_low_f32(high), vget_high_f32(high));
        for (; i < length; ++i) {
            low2 = vmin_f32(low2, vdup_n_f32(delay[i]));
            high2 = vmax_f32(high2, vdup_n_f32(delay[i]));
        }
        lowest = vget_lane_f32(vpmin_f32(low2, low2), 0);
        highest = vget_lane_f32(vpmax_f32(high2, high2), 0);
        ordered = lowest == lowest && highest == highest;
    } else
#endif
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
    return {lowest, highest, ordered};
}

// A stretch's chorus reads, ahead of its writes: each sample's delay, the
// taps they give, and the line with the write position at the stretch's
// first sample.
struct ChorusTapRun {
    const float (&delay)[kChainStretch];
    float (&taps)[kChainStretch];
    int length;
    const float* line;
    int size;
    int start;
    float maxDelay;  // readDelayLine's clamp
};

// The taps where every read lies in one span of the ring, `shift` samples
// from the write position's (one line ahead or behind where the write
// position or the delay has wrapped): readDelayLine's clamp, split and
// interpolation, its indices without the wraps. With no NaN among the
// delays, the clamp may be AArch64's min and max, which give the same
// values.
template <class Lanes>
[[gnu::always_inline]] inline void chorusTapsInSpan(const ChorusTapRun& r, bool inRange, float lowest, float highest,
                                                    int shift) noexcept {
    const float(&delay)[kChainStretch] = r.delay;
    float(&taps)[kChainStretch] = r.taps;
    const int length = r.length;
    const float* line = r.line;
    const int start = r.start;
    const float maxDelay = r.maxDelay;
    const int stretchWhole = static_cast<int>(lowest);
    if (inRange && stretchWhole == static_cast<int>(highest)) {
        // The stretch's delays share their whole samples (the
        // sweep moves by one in hundreds of samples): its taps
        // lie side by side.
        const float* newer = line + start + shift - stretchWhole;
        const float wholeDelay = static_cast<float>(stretchWhole);
        forLanes<Lanes>(length, [&]<class L>(int i) {
            using V = typename L::V;
            const V n = L::load(newer + i);
            const V frac = L::sub(L::load(delay + i), L::splat(wholeDelay));
            L::store(taps + i, L::add(n, L::mul(frac, L::sub(L::load(newer + i - 1), n))));
        });
    } else {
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
#elif defined(__ARM_NEON)
        if constexpr (Lanes::width > 1) {
            // The same in ARMv7's NEON (its min and max are IEEE's
            // but for NaNs, and there are none here).
            const float32x4_t one = vdupq_n_f32(1.0f), most = vdupq_n_f32(maxDelay);
            const int32x4_t lanes = {0, 1, 2, 3};
            const float* at = line + start + shift - 1;
            for (; i + 4 <= length; i += 4) {
                const float32x4_t d = vminq_f32(vmaxq_f32(vld1q_f32(delay + i), one), most);
                const int32x4_t whole = vcvtq_s32_f32(d);
                const float32x4_t frac = vsubq_f32(d, vcvtq_f32_s32(whole));
                const int32x4_t index = vsubq_s32(vaddq_s32(vdupq_n_s32(i), lanes), whole);
                const float32x4_t first = vcombine_f32(vld1_f32(at + vgetq_lane_s32(index, 0)),
                                                       vld1_f32(at + vgetq_lane_s32(index, 1)));
                const float32x4_t second = vcombine_f32(vld1_f32(at + vgetq_lane_s32(index, 2)),
                                                        vld1_f32(at + vgetq_lane_s32(index, 3)));
                const float32x4x2_t pairs = vuzpq_f32(first, second);  // {older}, {newer}
                vst1q_f32(taps + i,
                          vaddq_f32(pairs.val[1], vmulq_f32(frac, vsubq_f32(pairs.val[0], pairs.val[1]))));
            }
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
    }
}

// The taps where the reads may wrap.
template <class Lanes>
[[gnu::always_inline]] inline void chorusTapsWrapping(const ChorusTapRun& r, const LineCursor& chorus) noexcept {
    const float(&delay)[kChainStretch] = r.delay;
    float(&taps)[kChainStretch] = r.taps;
    const int length = r.length;
    const float* line = r.line;
    const int size = r.size;
    const int start = r.start;
    const float maxDelay = r.maxDelay;
    if constexpr (Lanes::width > 1) {
        // ARMv7 (GCC leaves the loop below scalar, and there its
        // selects cost more than readDelayLine's branches).
        LineCursor at = chorus;
        for (int i = 0; i < length; ++i) {
            taps[i] = readDelayLine(at, delay[i]);
            if (++at.writePosition == at.size) at.writePosition = 0;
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

// The chorus taps of a stretch that lie behind it (the sweep's shortest
// delay is base - depth): the reads of all its samples, before its writes.
template <class Lanes>
[[gnu::always_inline]] inline void chorusTapsAhead(const LineCursor& chorus, const float (&delay)[kChainStretch],
                                                   float (&taps)[kChainStretch], int length) noexcept {
    const int size = chorus.size;
    const float maxDelay = static_cast<float>(size - 2);
    const int start = chorus.writePosition;
    const ChorusTapRun r = {delay, taps, length, chorus.line, size, start, maxDelay};
    // The sweep moves slowly, so the stretch's taps mostly lie in one
    // span of the ring: sample i reads line[start + i - whole] and
    // the one before, with no wrap (give or take the line's size). Whole delays are monotone in
    // the delay, so the clamped extremes bound them all. (Either
    // read gives the same bits: the extremes only pick the faster.)
    const DelayExtremes x = delayExtremes<Lanes>(delay, length);
    float lowest = x.lowest, highest = x.highest;
    const bool ordered = x.ordered;
    const bool inRange = lowest >= 1.0f && highest <= maxDelay;  // no delay clamped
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
    if (ordered && first + shift >= 0 && last + shift < size)
        chorusTapsInSpan<Lanes>(r, inRange, lowest, highest, shift);
    else
        chorusTapsWrapping<Lanes>(r, chorus);
}

// The echo pass in runs, while the echo time holds and no sound change
// spills over: the echo and early-reflection taps lie behind the stretch.
// The chorus (its delay moves) reads sample by sample, and at low rates,
// where its delay may be shorter than a stretch, also writes so.
template <class Form>
inline void echoPassInRuns(const ChorusEchoRecords& r, const ChorusBlock& chorusBlock, const EchoBlock& echoBlock,
                           int length, const ChorusEchoBlock& v, Stretch& s) {
    using Lanes = typename Form::Lanes;
    const float dryBusGain = v.dryBusGain;
    float phase[kChainStretch];
    lfoPhaseRun(r.lfo, chorusBlock.lfoStep, phase, length);
    float returns[2][kChainStretch];
    for (int c = 0; c < 2; ++c)
        readTapRun<Lanes>(openLine(r.echo[c]->echoLine), echoBlock.echoTaps[c], 0, returns[c], length);
    filterEchoReturnsRun<Lanes>(r.echo[0]->filters, r.echo[1]->filters, echoBlock, returns, length);
    for (int c = 0; c < 2; ++c) {
        float delay[kChainStretch], bus[kChainStretch];
        const float offset = chorusBlock.lfoOffset[c];
        forLanes<Lanes>(length, [&]<class L>(int i) {
            using V = typename L::V;
            const V p = L::wrapAtOne(L::add(L::load(phase + i), L::splat(offset)));
            const V w = L::sub(L::splat(1.0f), L::mul(L::splat(4.0f), L::abs(L::sub(p, L::splat(0.5f)))));
            const V shape = L::sub(L::splat(1.5f), L::mul(L::mul(L::splat(0.5f), w), w));
            const V depth = L::mul(L::mul(L::splat(chorusBlock.chorusDepth), w), shape);
            L::store(delay + i, L::add(L::splat(chorusBlock.chorusBase), depth));
            const V dry = L::add(L::mul(L::load(s.strip[c] + i), L::splat(dryBusGain)), L::load(s.harmony[c] + i));
            L::store(bus + i, L::mul(L::load(s.swell + i), dry));
        });
        LineCursor chorus = openLine(r.chorus[c]->chorusLine);
        readTapRun<Lanes>(chorus, v.earlyTaps[c], 1, s.early[c], length);
        if (chorusBlock.chorusBase - chorusBlock.chorusDepth >= static_cast<float>(length + 2)) {
            // The chorus taps lie behind the stretch too: its reads go
            // first, then its writes.
            float taps[kChainStretch];
            chorusTapsAhead<Lanes>(chorus, delay, taps, length);
            const float dryShare = chorusBlock.chorusDry, wetShare = chorusBlock.chorusWet;
            writeRunOf<Lanes>(chorus, length, [&]<class L>(int i, float* at) {
                const typename L::V x = L::load(bus + i);
                L::store(s.chorus[c] + i,
                         L::add(L::mul(x, L::splat(dryShare)), L::mul(L::splat(wetShare), L::load(taps + i))));
                L::store(at, L::mul(L::load(s.fade + i), x));
            });
        } else {
            for (int i = 0; i < length; ++i) {
                const float tap = readDelayLine(chorus, delay[i]);
                s.chorus[c][i] = bus[i] * chorusBlock.chorusDry + chorusBlock.chorusWet * tap;
                writeDelayLine(chorus, s.fade[i] * bus[i]);
            }
        }
        closeLine(r.chorus[c]->chorusLine, chorus);
        const float* own = returns[c];
        const float* other = returns[1 - c];
        // The block's values in locals: the stores might alias them.
        const float earlyLevel = v.earlyLevel, inputShare = echoBlock.echoInput[c];
        const float pingPong = echoBlock.pingPong;
        const float feedback = echoBlock.feedback, wetEchoLevel = echoBlock.wetEchoLevel;
        LineCursor echo = openLine(r.echo[c]->echoLine);
        writeRunOf<Lanes>(echo, length, [&]<class L>(int i, float* at) {
            using V = typename L::V;
            L::store(s.early[c] + i, L::mul(L::splat(earlyLevel), L::load(s.early[c] + i)));
            const V input = L::mul(L::load(s.chorus[c] + i), L::splat(inputShare));
            const V ownReturn = L::load(own + i);
            const V repeat = L::add(ownReturn, L::mul(L::splat(pingPong), L::sub(L::load(other + i), ownReturn)));
            L::store(at, L::add(L::mul(L::load(s.fade + i), input), L::mul(L::splat(feedback), repeat)));
            L::store(s.wetEcho[c] + i, L::mul(L::splat(wetEchoLevel), ownReturn));
        });
        closeLine(r.echo[c]->echoLine, echo);
    }
}

// Per-sample steps 9 (chorus LFO, echo returns) and, per channel, 11's bus,
// chorus and echo, and the early reflection read behind the chorus write.
template <class Form, bool Spill>
inline void echoPass(const ChorusEchoRecords& r, const ChorusBlock& chorusBlock, const EchoBlock& echoBlock,
                     int length, const ChorusEchoBlock& v, Stretch& s) {
    const float dryBusGain = v.dryBusGain;
    ChorusLfoState lfo = r.lfo;
    EchoTimeState t = r.echoTime;
    EchoFilters filters[2] = {r.echo[0]->filters, r.echo[1]->filters};
    LineCursor chorus[2] = {openLine(r.chorus[0]->chorusLine), openLine(r.chorus[1]->chorusLine)};
    LineCursor echo[2] = {openLine(r.echo[0]->echoLine), openLine(r.echo[1]->echoLine)};
    const float* spillDelay = v.spillEchoDelay;
    for (int i = 0; i < length; ++i) {
        stepChorusLfo(lfo, chorusBlock);
        stepEchoGlide(t, echoBlock);
        float returns[2];
        if (Spill && s.across[i] < 1.0f) {
            // The old sound's echo times fade over to the new sound's.
            for (int c = 0; c < 2; ++c) {
                const float to = readEchoTap(echo[c], echoBlock, t, c);
                const float from = readDelayLine(echo[c], spillDelay[c]);
                returns[c] = filterEchoReturn(filters[c], echoBlock, from + (to - from) * s.across[i]);
            }
        } else {
            returns[0] = readEchoReturn(echo[0], filters[0], echoBlock, t, 0);
            returns[1] = readEchoReturn(echo[1], filters[1], echoBlock, t, 1);
        }
        const float wetEchoLevel = Spill ? s.tailWetEcho[i] : echoBlock.wetEchoLevel;
        for (int c = 0; c < 2; ++c) {
            const float bus = s.swell[i] * (s.strip[c][i] * dryBusGain + s.harmony[c][i]);
            const ChorusEcho ce =
                processChorusEcho(chorus[c], echo[c], chorusBlock, echoBlock,
                                  {bus, returns[c], returns[1 - c], s.fade[i], wetEchoLevel, lfo.lfoPhase, c});
            s.chorus[c][i] = ce.chorus;
            s.wetEcho[c][i] = ce.wetEcho;
            s.early[c][i] = v.earlyLevel * readDelayTap(chorus[c], v.earlyTaps[c]);
        }
    }
    for (int c = 0; c < 2; ++c) {
        closeLine(r.chorus[c]->chorusLine, chorus[c]);
        closeLine(r.echo[c]->echoLine, echo[c]);
        r.echo[c]->filters = filters[c];
    }
    r.lfo.lfoPhase = lfo.lfoPhase;
    r.echoTime.echoGlide[0] = t.echoGlide[0];
    r.echoTime.echoGlide[1] = t.echoGlide[1];
    r.echoTime.echoGlideSample = t.echoGlideSample;
}

}  // namespace chain
}  // namespace gnasher
