#pragma once
// The strip pair's kernel (processStripPair), written once over a lane type
// that holds both strips' values of one step (left, right). The two strips are
// independent and run the same operations, so each lane gets exactly the
// operations, in the order, of the strip on its own. The forms
// (StripPortable.cpp, StripSse2.cpp, StripAvx2.cpp, StripNeon.cpp) each
// instantiate it for their lane type.
//
// A lane type L provides: the type L::Pair; pair(left, right), left(p),
// right(p), splat(x); add, sub, mul, div, sqrt, abs; greaterSelect(a, b, x,
// y) = a > b ? x : y lane by lane (false for NaN, as the scalar comparison);
// biquad(state, coefficients, x), processBiquad on both strips' filters with
// the block's shared coefficients and the recursion in double; for the runs,
// Filter (a filter's states held over a run: loadFilter, storeFilter),
// Coefficients (its coefficients over a run: coefficients(c)) and
// filter(states, coefficients, x); and acoustic(...) and body(...), the
// voicing paths of one strip.
#include "engine/ChannelStrip.h"

#if defined(__aarch64__)
#include <arm_neon.h>
#endif

namespace gnasher {
namespace strip {

// The voicing paths of one strip out of line, compiled for the baseline
// processor (StripPortable.cpp): the x86-64 vector forms call these, so no
// code of theirs is shared with another file's inline copies.
AcousticOutput acousticOutOfLine(AcousticState& s, const AcousticCoefficients& c, float x, float level);
float bodyOutOfLine(BodyState& s, const BodyCoefficients& c, float x, float gain);

// Two scalars.
struct ScalarLanes {
    struct Pair {
        float v[2];
    };
    static Pair pair(float l, float r) { return Pair{{l, r}}; }
    static float left(Pair p) { return p.v[0]; }
    static float right(Pair p) { return p.v[1]; }
    static Pair splat(float x) { return Pair{{x, x}}; }
    static Pair add(Pair a, Pair b) { return Pair{{a.v[0] + b.v[0], a.v[1] + b.v[1]}}; }
    static Pair sub(Pair a, Pair b) { return Pair{{a.v[0] - b.v[0], a.v[1] - b.v[1]}}; }
    static Pair mul(Pair a, Pair b) { return Pair{{a.v[0] * b.v[0], a.v[1] * b.v[1]}}; }
    static Pair div(Pair a, Pair b) { return Pair{{a.v[0] / b.v[0], a.v[1] / b.v[1]}}; }
#if defined(__arm__)
    // The VFP square root itself: std::sqrt adds a compare and a branch to the
    // library call that sets errno for a negative argument, which the shaper's
    // 1 + u^2 never is. Both round correctly.
    static float squareRoot(float x) {
        float r;
        asm("vsqrt.f32 %0, %1" : "=t"(r) : "t"(x));
        return r;
    }
#else
    static float squareRoot(float x) { return std::sqrt(x); }
#endif
    static Pair sqrt(Pair a) { return Pair{{squareRoot(a.v[0]), squareRoot(a.v[1])}}; }
    static Pair abs(Pair a) { return Pair{{std::fabs(a.v[0]), std::fabs(a.v[1])}}; }
    static Pair greaterSelect(Pair a, Pair b, Pair x, Pair y) {
        return Pair{{a.v[0] > b.v[0] ? x.v[0] : y.v[0], a.v[1] > b.v[1] ? x.v[1] : y.v[1]}};
    }
    static Pair biquad(PairedBiquadState& f, const WideBiquadCoefficients& c, Pair x) {
        Pair y;
        for (int k = 0; k < 2; ++k) {
            const double v = x.v[k];
#if defined(__aarch64__)
            // The NEON form's fused operations, so both forms give the same bits.
            const double out = std::fma(c.b0, v, f.s1[k]);
            f.s1[k] = std::fma(-c.a1, out, std::fma(c.b1, v, f.s2[k]));
            f.s2[k] = std::fma(-c.a2, out, c.b2 * v);
#elif defined(__arm__) && defined(__ARM_FEATURE_FMA)
            // VFPv4: the products of a coefficient and the float input are
            // exact in double (two floats' significands), so fusing them
            // into their sums rounds as the separate multiply and add did:
            // the same bits, three instructions fewer a lane.
            const double out = std::fma(c.b0, v, f.s1[k]);
            f.s1[k] = std::fma(c.b1, v, f.s2[k]) - c.a1 * out;
            f.s2[k] = std::fma(c.b2, v, -(c.a2 * out));
#else
            const double out = c.b0 * v + f.s1[k];
            f.s1[k] = f.s2[k] + c.b1 * v - c.a1 * out;
            f.s2[k] = c.b2 * v - c.a2 * out;
#endif
            y.v[k] = static_cast<float>(out);
        }
        return y;
    }
    // A filter's states held in registers over a run (a copy).
    using Filter = PairedBiquadState;
    // A filter's coefficients over a run: where they are (copies counted
    // more instructions on ARMv7).
    using Coefficients = const WideBiquadCoefficients&;
    static Coefficients coefficients(const WideBiquadCoefficients& c) { return c; }
    static Filter loadFilter(const PairedBiquadState& f) { return f; }
    static void storeFilter(PairedBiquadState& f, const Filter& r) { f = r; }
    static Pair filter(Filter& f, const WideBiquadCoefficients& c, Pair x) { return biquad(f, c, x); }
    static AcousticOutput acoustic(AcousticState& s, const AcousticCoefficients& c, float x, float level) {
        return processAcoustic(s, c, x, level);
    }
    static float body(BodyState& s, const BodyCoefficients& c, float x, float gain) {
        return processBody(s, c, x, gain);
    }
};

#if defined(__aarch64__)
// One two-lane NEON vector.
struct NeonLanes {
    using Pair = float32x2_t;
    static Pair pair(float l, float r) { return Pair{l, r}; }
    static float left(Pair p) { return p[0]; }
    static float right(Pair p) { return p[1]; }
    static Pair splat(float x) { return Pair{x, x}; }
    static Pair add(Pair a, Pair b) { return vadd_f32(a, b); }
    static Pair sub(Pair a, Pair b) { return vsub_f32(a, b); }
    static Pair mul(Pair a, Pair b) { return vmul_f32(a, b); }
    static Pair div(Pair a, Pair b) { return vdiv_f32(a, b); }
    static Pair sqrt(Pair a) { return vsqrt_f32(a); }
    static Pair abs(Pair a) { return vabs_f32(a); }
    static Pair greaterSelect(Pair a, Pair b, Pair x, Pair y) { return vbsl_f32(vcgt_f32(a, b), x, y); }
    // Each of s1 and s2 is one 16-byte load and store of both lanes. The
    // products are fused into their sums (one rounding where the scalar form
    // rounds twice), so these states agree with processBiquad's within the
    // double rounding, far below the float output's step.
    struct Filter {
        float64x2_t s1, s2;
    };
    static Filter loadFilter(const PairedBiquadState& f) { return {vld1q_f64(f.s1), vld1q_f64(f.s2)}; }
    static void storeFilter(PairedBiquadState& f, const Filter& r) {
        vst1q_f64(f.s1, r.s1);
        vst1q_f64(f.s2, r.s2);
    }
    // A filter's coefficients held in registers over a run (the loads of the
    // NEON form may alias any store, so they were repeated every frame).
    struct Coefficients {
        float64x2_t b01, b2a1;
        double a2;
    };
    static Coefficients coefficients(const WideBiquadCoefficients& c) {
        return {vld1q_f64(&c.b0), vld1q_f64(&c.b2), c.a2};
    }
    static Pair filter(Filter& f, const Coefficients& c, Pair x) {
        const float64x2_t v = vcvt_f64_f32(x);
        const float64x2_t y = vfmaq_laneq_f64(f.s1, v, c.b01, 0);
        f.s1 = vfmsq_laneq_f64(vfmaq_laneq_f64(f.s2, v, c.b01, 1), y, c.b2a1, 1);
        f.s2 = vfmsq_n_f64(vmulq_laneq_f64(v, c.b2a1, 0), y, c.a2);
        return vcvt_f32_f64(y);
    }
    static Pair biquad(PairedBiquadState& f, const WideBiquadCoefficients& c, Pair x) {
        Filter r = loadFilter(f);
        const Pair y = filter(r, coefficients(c), x);
        storeFilter(f, r);
        return y;
    }
    static AcousticOutput acoustic(AcousticState& s, const AcousticCoefficients& c, float x, float level) {
        return processAcoustic(s, c, x, level);
    }
    static float body(BodyState& s, const BodyCoefficients& c, float x, float gain) {
        return processBody(s, c, x, gain);
    }
};
#endif

template <class L>
inline typename L::Pair softShape(typename L::Pair u) {
    return L::div(u, L::sqrt(L::add(L::splat(1.0f), L::mul(u, u))));
}

// One-pole step s += c (x - s) on both states; returns the new states.
template <class L>
inline typename L::Pair stepOnePole(float& left, float& right, float coefficient, typename L::Pair x) {
    const typename L::Pair s = L::pair(left, right);
    const typename L::Pair next = L::add(s, L::mul(L::splat(coefficient), L::sub(x, s)));
    left = L::left(next);
    right = L::right(next);
    return next;
}

// processStripPair for lane type L. The voicing paths run strip by strip.
// Inlined into each form's exported function, which is then the whole pair.
template <class L, int Voice>
[[gnu::always_inline]] inline void pairKernel(ChannelStrip& left, ChannelStrip& right, StripPairState& states,
                                              const StripCoefficients& c, StripFrame& frame) {
    using Pair = typename L::Pair;
    const float xLeft = frame.xLeft, xRight = frame.xRight, captureOut = frame.captureOut;
    ChannelStrip* const strips[2] = {&left, &right};
    const Pair x = L::pair(xLeft, xRight);
    // 1. Low cut.
    Pair v = L::sub(x, stepOnePole<L>(left.lowCutState, right.lowCutState, c.lowCut, x));
    // 2. Level envelope: fast rise, slow fall.
    const Pair magnitude = L::abs(v);
    Pair level = L::pair(left.level, right.level);
    level = L::add(level, L::mul(L::greaterSelect(magnitude, level, L::splat(c.envelopeRise),
                                                  L::splat(c.envelopeFall)),
                                 L::sub(magnitude, level)));
    left.level = L::left(level);
    right.level = L::right(level);
    // 3. Compressor.
    const Pair over = L::sub(level, L::splat(c.compThreshold));
    const Pair excess = L::greaterSelect(over, L::splat(0.0f), over, L::splat(0.0f));
    const Pair gain = L::div(L::splat(1.0f), L::add(L::splat(1.0f), L::mul(L::splat(c.compAmount), excess)));
    left.compressorGain = L::left(gain);
    right.compressorGain = L::right(gain);
    v = L::mul(v, gain);
    // 4. Bass peak.
    v = L::biquad(states.bass, c.wide.bass, v);
    // 5. Drive with sag.
    const Pair y = L::div(L::mul(L::splat(c.drive), v), L::add(L::splat(1.0f), L::mul(L::splat(c.sag), level)));
    // 6. Two-point shaper: the sample and the point halfway since the last one.
    const Pair bias = L::splat(c.bias);
    const Pair previous = L::pair(left.previousDriven, right.previousDriven);
    v = L::sub(L::mul(L::splat(0.5f), L::add(softShape<L>(L::add(bias, y)),
                                          softShape<L>(L::add(bias, L::mul(L::add(previous, y), L::splat(0.5f)))))),
               L::splat(c.biasShape));
    left.previousDriven = L::left(y);
    right.previousDriven = L::right(y);
    // 7. Voice stage.
    if constexpr (Voice == 2) {
        v = L::add(L::mul(L::splat(0.79f), softShape<L>(L::mul(L::splat(1.64f), v))), L::mul(L::splat(0.21f), v));
    } else if constexpr (Voice == 0) {
        const Pair low = stepOnePole<L>(left.voiceLowPassState, right.voiceLowPassState, c.voiceLowPass, x);
        v = L::add(L::mul(L::splat(0.87f), v), L::mul(L::splat(c.voiceHigh), L::sub(x, low)));
    }
    // 8. Tone peaks.
    v = L::biquad(states.mid, c.wide.mid, v);
    v = L::biquad(states.treble, c.wide.treble, v);
    v = L::biquad(states.upperTreble, c.wide.upperTreble, v);
    // 9. Capture blend.
    Pair pre = L::add(v, L::mul(L::splat(c.captureBlend), L::sub(L::splat(captureOut), v)));
    // 10. Acoustic path before the cabinet voicing.
    const bool acoustic = c.acousticAmount > 0.0001f;
    AcousticOutput voiced[2] = {{0.0f, 0.0f}, {0.0f, 0.0f}};
    if (acoustic) {
        float p[2] = {L::left(pre), L::right(pre)};
        for (int k = 0; k < 2; ++k) {
            voiced[k] = L::acoustic(strips[k]->acoustic, c.acoustic, k == 0 ? xLeft : xRight, strips[k]->level);
            p[k] += c.acousticAmount * (voiced[k].preCabinet - p[k]);
        }
        pre = L::pair(p[0], p[1]);
    }
    // 11. Cabinet voicing.
    Pair post = L::biquad(states.cabResonance, c.wide.cabResonance, pre);
    post = L::biquad(states.mic, c.wide.mic, post);
    post = L::biquad(states.cabLowPass, c.wide.cabLowPass, post);
    // 12. Acoustic path after the cabinet voicing, by the same amount.
    if (acoustic) {
        float p[2] = {L::left(post), L::right(post)};
        for (int k = 0; k < 2; ++k) p[k] += c.acousticAmount * (voiced[k].postCabinet - p[k]);
        post = L::pair(p[0], p[1]);
    }
    // 13. Impulse response.
    if (c.irActive) {
        float y[2];
        convolveCabPair(left.cabConvolver, right.cabConvolver, *c.cabSlot, *c.fftTables, L::left(pre),
                        L::right(pre), y);
        const Pair conv = L::pair(y[0], y[1]);
        const Pair h = L::sub(conv, stepOnePole<L>(left.irLowCutState, right.irLowCutState, c.irLowCut, conv));
        const Pair l = L::biquad(states.irLowPass, c.wide.irLowPass, h);
        post = L::add(post, L::mul(L::splat(c.irMix), L::sub(L::mul(l, L::splat(c.irLevel)), post)));
    }
    // 14. Piezo body path.
    if (c.bodyAmount > 0.0001f) {
        float p[2] = {L::left(post), L::right(post)};
        for (int k = 0; k < 2; ++k) {
            ChannelStrip& s = *strips[k];
            p[k] += c.bodyAmount * (L::body(s.body, c.body, k == 0 ? xLeft : xRight, s.compressorGain) - p[k]);
        }
        post = L::pair(p[0], p[1]);
    }
    // 15. Output equalizer.
    post = L::biquad(states.lowMid, c.wide.lowMid, post);
    post = L::biquad(states.mid25k, c.wide.mid25k, post);
    post = L::biquad(states.shelf, c.wide.shelf, post);
    frame.outLeft = L::left(post);
    frame.outRight = L::right(post);
}

// The frames one stage of runKernel takes at a time.
constexpr int kStripRunChunk = 64;

// The signals of one chunk between the stages of runChunk.
template <class L>
struct ChunkSignals {
    typename L::Pair a[kStripRunChunk];    // the signal between stages
    typename L::Pair pre[kStripRunChunk];  // the cabinet voicing's input
    typename L::Pair env[kStripRunChunk];  // the envelopes
    typename L::Pair gains[kStripRunChunk];
};

// runChunk's stages, each over the chunk's frames, always inlined. They bind
// the signals as array references and are noexcept where they call nothing
// out of line: so GCC still tells the arrays from the strips' states and
// keeps those in registers, as in one body.

// 1.-4. Low cut, envelope, compressor, bass peak.
template <class L>
[[gnu::always_inline]] inline void dynamicsStage(ChannelStrip& left, ChannelStrip& right, StripPairState& states,
                                                 const StripCoefficients& c, const StripRun& run,
                                                 ChunkSignals<L>& w) noexcept {
    using Pair = typename L::Pair;
    using Filter = typename L::Filter;
    const float* const xLeft = run.xLeft;
    const float* const xRight = run.xRight;
    float* const level = run.level;
    const int length = run.length;
    Pair (&a)[kStripRunChunk] = w.a;
    Pair (&env)[kStripRunChunk] = w.env;
    Pair (&gains)[kStripRunChunk] = w.gains;
    Pair lowCut = L::pair(left.lowCutState, right.lowCutState);
    Pair h = L::pair(left.level, right.level);
    Pair gain = L::pair(left.compressorGain, right.compressorGain);
    Filter bass = L::loadFilter(states.bass);
    const typename L::Coefficients bassCoefficients = L::coefficients(c.wide.bass);
    const Pair k = L::splat(c.lowCut), rise = L::splat(c.envelopeRise), fall = L::splat(c.envelopeFall);
    const Pair threshold = L::splat(c.compThreshold), amount = L::splat(c.compAmount);
    for (int i = 0; i < length; ++i) {
        const Pair x = L::pair(xLeft[i], xRight[i]);
        lowCut = L::add(lowCut, L::mul(k, L::sub(x, lowCut)));
        Pair v = L::sub(x, lowCut);
        const Pair magnitude = L::abs(v);
        h = L::add(h, L::mul(L::greaterSelect(magnitude, h, rise, fall), L::sub(magnitude, h)));
        const Pair over = L::sub(h, threshold);
        const Pair excess = L::greaterSelect(over, L::splat(0.0f), over, L::splat(0.0f));
        gain = L::div(L::splat(1.0f), L::add(L::splat(1.0f), L::mul(amount, excess)));
        v = L::mul(v, gain);
        a[i] = L::filter(bass, bassCoefficients, v);
        env[i] = h;
        gains[i] = gain;
        const float hl = L::left(h), hr = L::right(h);
        level[i] = hl > hr ? hl : hr;
    }
    left.lowCutState = L::left(lowCut);
    right.lowCutState = L::right(lowCut);
    left.level = L::left(h);
    right.level = L::right(h);
    left.compressorGain = L::left(gain);
    right.compressorGain = L::right(gain);
    L::storeFilter(states.bass, bass);
}

// 5.-7. Drive with sag, the two-point shaper, the voice stage.
template <class L, int Voice>
[[gnu::always_inline]] inline void driveStage(ChannelStrip& left, ChannelStrip& right, const StripCoefficients& c,
                                              const StripRun& run, ChunkSignals<L>& w) noexcept {
    using Pair = typename L::Pair;
    [[maybe_unused]] const float* const xLeft = run.xLeft;
    [[maybe_unused]] const float* const xRight = run.xRight;
    const int length = run.length;
    Pair (&a)[kStripRunChunk] = w.a;
    Pair (&env)[kStripRunChunk] = w.env;
    Pair previous = L::pair(left.previousDriven, right.previousDriven);
    Pair voiceLow = L::pair(left.voiceLowPassState, right.voiceLowPassState);
    const Pair drive = L::splat(c.drive), sag = L::splat(c.sag), bias = L::splat(c.bias);
    for (int i = 0; i < length; ++i) {
        const Pair y = L::div(L::mul(drive, a[i]), L::add(L::splat(1.0f), L::mul(sag, env[i])));
        Pair v = L::sub(L::mul(L::splat(0.5f),
                               L::add(softShape<L>(L::add(bias, y)),
                                      softShape<L>(L::add(bias, L::mul(L::add(previous, y), L::splat(0.5f)))))),
                        L::splat(c.biasShape));
        previous = y;
        if constexpr (Voice == 2) {
            v = L::add(L::mul(L::splat(0.79f), softShape<L>(L::mul(L::splat(1.64f), v))),
                       L::mul(L::splat(0.21f), v));
        } else if constexpr (Voice == 0) {
            const Pair x = L::pair(xLeft[i], xRight[i]);
            voiceLow = L::add(voiceLow, L::mul(L::splat(c.voiceLowPass), L::sub(x, voiceLow)));
            v = L::add(L::mul(L::splat(0.87f), v), L::mul(L::splat(c.voiceHigh), L::sub(x, voiceLow)));
        }
        a[i] = v;
    }
    left.previousDriven = L::left(previous);
    right.previousDriven = L::right(previous);
    if constexpr (Voice == 0) {
        left.voiceLowPassState = L::left(voiceLow);
        right.voiceLowPassState = L::right(voiceLow);
    }
}

// 8.-9. Tone peaks, capture blend.
template <class L>
[[gnu::always_inline]] inline void toneStage(StripPairState& states, const StripCoefficients& c, const StripRun& run,
                                             ChunkSignals<L>& w) noexcept {
    using Pair = typename L::Pair;
    using Filter = typename L::Filter;
    const float* const captureOut = run.captureOut;
    const int length = run.length;
    Pair (&a)[kStripRunChunk] = w.a;
    Pair (&pre)[kStripRunChunk] = w.pre;
    Filter mid = L::loadFilter(states.mid), treble = L::loadFilter(states.treble);
    const typename L::Coefficients midCoefficients = L::coefficients(c.wide.mid);
    const typename L::Coefficients trebleCoefficients = L::coefficients(c.wide.treble);
    Filter upper = L::loadFilter(states.upperTreble);
    const typename L::Coefficients upperCoefficients = L::coefficients(c.wide.upperTreble);
    const Pair blend = L::splat(c.captureBlend);
    for (int i = 0; i < length; ++i) {
        Pair v = L::filter(mid, midCoefficients, a[i]);
        v = L::filter(treble, trebleCoefficients, v);
        v = L::filter(upper, upperCoefficients, v);
        pre[i] = L::add(v, L::mul(blend, L::sub(L::splat(captureOut != nullptr ? captureOut[i] : 0.0f), v)));
    }
    L::storeFilter(states.mid, mid);
    L::storeFilter(states.treble, treble);
    L::storeFilter(states.upperTreble, upper);
}

// 10. Acoustic path before the cabinet voicing; its output after the
// cabinet voicing waits in a[].
template <class L>
[[gnu::always_inline]] inline void acousticStage(ChannelStrip& left, ChannelStrip& right, const StripCoefficients& c,
                                                 const StripRun& run, ChunkSignals<L>& w) {
    using Pair = typename L::Pair;
    const float* const xLeft = run.xLeft;
    const float* const xRight = run.xRight;
    const int length = run.length;
    Pair (&a)[kStripRunChunk] = w.a;
    Pair (&pre)[kStripRunChunk] = w.pre;
    Pair (&env)[kStripRunChunk] = w.env;
    ChannelStrip* const strips[2] = {&left, &right};
    for (int i = 0; i < length; ++i) {
        float p[2] = {L::left(pre[i]), L::right(pre[i])};
        const float h[2] = {L::left(env[i]), L::right(env[i])};
        float postCabinet[2];
        for (int k = 0; k < 2; ++k) {
            const AcousticOutput voiced =
                L::acoustic(strips[k]->acoustic, c.acoustic, k == 0 ? xLeft[i] : xRight[i], h[k]);
            p[k] += c.acousticAmount * (voiced.preCabinet - p[k]);
            postCabinet[k] = voiced.postCabinet;
        }
        pre[i] = L::pair(p[0], p[1]);
        a[i] = L::pair(postCabinet[0], postCabinet[1]);
    }
}

// 11.-12. Cabinet voicing, and the acoustic path after it.
template <class L>
[[gnu::always_inline]] inline void cabinetStage(StripPairState& states, const StripCoefficients& c, bool acoustic,
                                                int length, ChunkSignals<L>& w) noexcept {
    using Pair = typename L::Pair;
    using Filter = typename L::Filter;
    Pair (&a)[kStripRunChunk] = w.a;
    Pair (&pre)[kStripRunChunk] = w.pre;
    Filter resonance = L::loadFilter(states.cabResonance), mic = L::loadFilter(states.mic);
    const typename L::Coefficients resonanceCoefficients = L::coefficients(c.wide.cabResonance);
    const typename L::Coefficients micCoefficients = L::coefficients(c.wide.mic);
    Filter lowPass = L::loadFilter(states.cabLowPass);
    const typename L::Coefficients lowPassCoefficients = L::coefficients(c.wide.cabLowPass);
    for (int i = 0; i < length; ++i) {
        Pair post = L::filter(resonance, resonanceCoefficients, pre[i]);
        post = L::filter(mic, micCoefficients, post);
        post = L::filter(lowPass, lowPassCoefficients, post);
        if (acoustic) {
            float p[2] = {L::left(post), L::right(post)};
            const float voiced[2] = {L::left(a[i]), L::right(a[i])};
            for (int k = 0; k < 2; ++k) p[k] += c.acousticAmount * (voiced[k] - p[k]);
            post = L::pair(p[0], p[1]);
        }
        a[i] = post;
    }
    L::storeFilter(states.cabResonance, resonance);
    L::storeFilter(states.mic, mic);
    L::storeFilter(states.cabLowPass, lowPass);
}

// 13. Impulse response.
template <class L>
[[gnu::always_inline]] inline void impulseStage(ChannelStrip& left, ChannelStrip& right, StripPairState& states,
                                                const StripCoefficients& c, int length, ChunkSignals<L>& w) {
    using Pair = typename L::Pair;
    using Filter = typename L::Filter;
    Pair (&a)[kStripRunChunk] = w.a;
    Pair (&pre)[kStripRunChunk] = w.pre;
    Pair irLowCut = L::pair(left.irLowCutState, right.irLowCutState);
    Filter lowPass = L::loadFilter(states.irLowPass);
    const typename L::Coefficients lowPassCoefficients = L::coefficients(c.wide.irLowPass);
    // The whole run through the cabinet in one call (its outputs those
    // of the calls sample by sample).
    float inLeft[kStripRunChunk], inRight[kStripRunChunk], yLeft[kStripRunChunk], yRight[kStripRunChunk];
    for (int i = 0; i < length; ++i) {
        inLeft[i] = L::left(pre[i]);
        inRight[i] = L::right(pre[i]);
    }
    // (GCC cannot tell that the run reads only the `length` inputs set.)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
    convolveCabPairRun(left.cabConvolver, right.cabConvolver, *c.cabSlot, *c.fftTables, inLeft, inRight, length,
                       yLeft, yRight);
#pragma GCC diagnostic pop
    for (int i = 0; i < length; ++i) {
        const Pair conv = L::pair(yLeft[i], yRight[i]);
        irLowCut = L::add(irLowCut, L::mul(L::splat(c.irLowCut), L::sub(conv, irLowCut)));
        const Pair l = L::filter(lowPass, lowPassCoefficients, L::sub(conv, irLowCut));
        a[i] = L::add(a[i], L::mul(L::splat(c.irMix), L::sub(L::mul(l, L::splat(c.irLevel)), a[i])));
    }
    left.irLowCutState = L::left(irLowCut);
    right.irLowCutState = L::right(irLowCut);
    L::storeFilter(states.irLowPass, lowPass);
}

// 14. Piezo body path, with each frame's compressor gain.
template <class L>
[[gnu::always_inline]] inline void bodyStage(ChannelStrip& left, ChannelStrip& right, const StripCoefficients& c,
                                             const StripRun& run, ChunkSignals<L>& w) {
    using Pair = typename L::Pair;
    const float* const xLeft = run.xLeft;
    const float* const xRight = run.xRight;
    const int length = run.length;
    Pair (&a)[kStripRunChunk] = w.a;
    Pair (&gains)[kStripRunChunk] = w.gains;
    for (int i = 0; i < length; ++i) {
        float p[2] = {L::left(a[i]), L::right(a[i])};
        p[0] += c.bodyAmount * (L::body(left.body, c.body, xLeft[i], L::left(gains[i])) - p[0]);
        p[1] += c.bodyAmount * (L::body(right.body, c.body, xRight[i], L::right(gains[i])) - p[1]);
        a[i] = L::pair(p[0], p[1]);
    }
}

// 15. Output equalizer.
template <class L>
[[gnu::always_inline]] inline void equalizerStage(StripPairState& states, const StripCoefficients& c,
                                                  const StripRun& run, ChunkSignals<L>& w) noexcept {
    using Pair = typename L::Pair;
    using Filter = typename L::Filter;
    float* const outLeft = run.outLeft;
    float* const outRight = run.outRight;
    const int length = run.length;
    Pair (&a)[kStripRunChunk] = w.a;
    Filter lowMid = L::loadFilter(states.lowMid), mid25k = L::loadFilter(states.mid25k);
    const typename L::Coefficients lowMidCoefficients = L::coefficients(c.wide.lowMid);
    const typename L::Coefficients mid25kCoefficients = L::coefficients(c.wide.mid25k);
    Filter shelf = L::loadFilter(states.shelf);
    const typename L::Coefficients shelfCoefficients = L::coefficients(c.wide.shelf);
    for (int i = 0; i < length; ++i) {
        Pair post = L::filter(lowMid, lowMidCoefficients, a[i]);
        post = L::filter(mid25k, mid25kCoefficients, post);
        post = L::filter(shelf, shelfCoefficients, post);
        outLeft[i] = L::left(post);
        outRight[i] = L::right(post);
    }
    L::storeFilter(states.lowMid, lowMid);
    L::storeFilter(states.mid25k, mid25k);
    L::storeFilter(states.shelf, shelf);
}

// processStripPair over the run's frames, stage by stage: each stage's loop
// runs over up to kStripRunChunk frames before the next stage starts. Each
// stage and each state sees the same operations in the same order as frame
// by frame, so the outputs and states are the same bits; a frame's long
// chain of dependent filters no longer bounds the time, only each filter's
// own recursion (the processor overlaps the frames of one stage). The
// filters' states stay in registers over a stage. A run without capture
// blends towards 0.
template <class L, int Voice>
void runChunk(ChannelStrip& left, ChannelStrip& right, StripPairState& states, const StripCoefficients& c,
              const StripRun& run) {
    ChunkSignals<L> w;
    dynamicsStage<L>(left, right, states, c, run, w);
    driveStage<L, Voice>(left, right, c, run, w);
    toneStage<L>(states, c, run, w);
    const bool acoustic = c.acousticAmount > 0.0001f;
    if (acoustic) acousticStage<L>(left, right, c, run, w);
    cabinetStage<L>(states, c, acoustic, run.length, w);
    if (c.irActive) impulseStage<L>(left, right, states, c, run.length, w);
    if (c.bodyAmount > 0.0001f) bodyStage<L>(left, right, c, run, w);
    equalizerStage<L>(states, c, run, w);
}

template <class L, int Voice>
void runKernel(ChannelStrip& left, ChannelStrip& right, StripPairState& states, const StripCoefficients& c,
               const StripRun& run) {
    for (int start = 0; start < run.length; start += kStripRunChunk) {
        const int n = run.length - start < kStripRunChunk ? run.length - start : kStripRunChunk;
        runChunk<L, Voice>(left, right, states, c,
                           {run.xLeft + start, run.xRight + start,
                            run.captureOut != nullptr ? run.captureOut + start : nullptr, run.outLeft + start,
                            run.outRight + start, run.level + start, n});
    }
}

}  // namespace strip
}  // namespace gnasher
