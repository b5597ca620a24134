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
// the block's shared coefficients and the recursion in double; and
// acoustic(...) and body(...), the voicing paths of one strip.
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
#else
            const double out = c.b0 * v + f.s1[k];
            f.s1[k] = f.s2[k] + c.b1 * v - c.a1 * out;
            f.s2[k] = c.b2 * v - c.a2 * out;
#endif
            y.v[k] = static_cast<float>(out);
        }
        return y;
    }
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
    static Pair biquad(PairedBiquadState& f, const WideBiquadCoefficients& c, Pair x) {
        const float64x2_t b01 = vld1q_f64(&c.b0), b2a1 = vld1q_f64(&c.b2);
        const float64x2_t v = vcvt_f64_f32(x);
        const float64x2_t y = vfmaq_laneq_f64(vld1q_f64(f.s1), v, b01, 0);
        const float64x2_t n1 = vfmsq_laneq_f64(vfmaq_laneq_f64(vld1q_f64(f.s2), v, b01, 1), y, b2a1, 1);
        const float64x2_t n2 = vfmsq_n_f64(vmulq_laneq_f64(v, b2a1, 0), y, c.a2);
        vst1q_f64(f.s1, n1);
        vst1q_f64(f.s2, n2);
        return vcvt_f32_f64(y);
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
[[gnu::always_inline]] inline void pairKernel(ChannelStrip& left, ChannelStrip& right, StripPairState& states, const StripCoefficients& c,
                float xLeft, float xRight, float captureOut, float& outLeft, float& outRight) {
    using Pair = typename L::Pair;
    ChannelStrip* const strips[2] = {&left, &right};
    const Pair x = L::pair(xLeft, xRight);
    // 1. Low cut.
    Pair v = L::sub(x, stepOnePole<L>(left.lowCutState, right.lowCutState, c.lowCut, x));
    // 2. Level envelope: fast rise, slow fall.
    const Pair magnitude = L::abs(v);
    Pair level = L::pair(left.level, right.level);
    level = L::add(level, L::mul(L::greaterSelect(magnitude, level, L::splat(c.envelopeRise), L::splat(c.envelopeFall)),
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
    outLeft = L::left(post);
    outRight = L::right(post);
}

}  // namespace strip
}  // namespace gnasher
