#pragma once
// One amplifier strip: low cut, compressor, bass, drive with sag, the
// two-point shaper, the voice stage, the tone peaks, the capture blend, the
// cabinet voicing, the impulse-response stage and the output equalizer.
// Both strips share one set of per-block coefficients.
#include "cabinet/CabConvolver.h"
#include "engine/BodyPaths.h"
#include "engine/Filters.h"
#include "engine/Primitives.h"
#include "engine/Reverb.h"
#include "engine/TimeEffects.h"
#include "sounds/PatchSettings.h"

#include <cmath>
#include <cstddef>

#if defined(__aarch64__)
#include <arm_neon.h>
#endif

namespace gnasher {

struct ChannelStrip {
    // Filters, in signal order.
    Biquad bass, mid, treble, upperTreble;
    Biquad cabResonance, mic, cabLowPass;
    Biquad irLowPass;
    Biquad lowMid, mid25k, shelf;

    // One-pole states.
    float lowCutState = 0.0f;
    float voiceLowPassState = 0.0f;  // 1250 Hz low-pass of the raw input (voice 0)
    float irLowCutState = 0.0f;

    float level = 0.0f;           // envelope H of the low-cut signal
    float compressorGain = 1.0f;  // this sample's compressor gain g
    float previousDriven = 0.0f;  // y' of the two-point shaper

    AcousticState acoustic;
    BodyState body;

    // The impulse-response convolution of this strip, after the states every
    // sample reads (its spectrum history is 35 kB).
    CabConvolver cabConvolver;

    // Time-effect lines of this channel, sized in prepare, and the echo's
    // and the network's filter states.
    DelayLine echoLine, reverbLineA, reverbLineB, chorusLine, preDelayLine;
    EchoFilters echoFilters;
    ReverbFilters reverbFilters;
};

// One biquad's states of both strips, as lanes (left, right): s1 of both, then
// s2 of both, so the pair loads and stores each as one two-lane vector.
struct alignas(16) PairedBiquadState {
    double s1[2] = {0.0, 0.0};
    double s2[2] = {0.0, 0.0};
};

// The filter states of the two strips, held together for processStripPair
// (the strips' own Biquads carry the block's coefficients only).
struct StripPairState {
    PairedBiquadState bass, mid, treble, upperTreble;
    PairedBiquadState cabResonance, mic, cabLowPass;
    PairedBiquadState irLowPass;
    PairedBiquadState lowMid, mid25k, shelf;
};

// A biquad's coefficients widened to double once per block, for the pair's
// recursion (the values of (double)b0 and so on, so the products are those of
// processBiquad); b0 and b1, then b2 and a1, fill one two-lane vector each.
struct alignas(16) WideBiquadCoefficients {
    double b0 = 1.0, b1 = 0.0, b2 = 0.0, a1 = 0.0, a2 = 0.0;
};
static_assert(offsetof(WideBiquadCoefficients, b1) == sizeof(double) &&
              offsetof(WideBiquadCoefficients, a1) == 3 * sizeof(double));

inline WideBiquadCoefficients widen(const BiquadCoefficients& c) {
    return {c.b0, c.b1, c.b2, c.a1, c.a2};
}

// Per-block values of both strips, from the smoothed settings.
struct StripCoefficients {
    float lowCut = 0.0f;  // one-pole coefficient of the low cut
    float envelopeRise = 0.0f, envelopeFall = 0.0f;
    float compAmount = 0.0f;     // 8 x "Comp"
    float compThreshold = 0.0f;  // 0.23 - 0.18 x "Comp"
    float drive = 1.0f, sag = 0.0f, bias = 0.0f;
    float biasShape = 0.0f;  // S(bias), the shaper's resting output
    float voiceHigh = 0.0f;     // 0.49 x "Piezo" (voice 0)
    float voiceLowPass = 0.0f;  // 1250 Hz one-pole coefficient (voice 0)
    BiquadCoefficients bass, mid, treble, upperTreble;
    BiquadCoefficients cabResonance, mic, cabLowPass;
    BiquadCoefficients irLowPass;
    BiquadCoefficients lowMid, mid25k, shelf;
    float captureBlend = 0.0f;  // b: "Blend" while a capture runs, else 0
    bool irActive = false;      // activeCabSlot >= 0
    float irLowCut = 0.0f;      // one-pole coefficient of the impulse-response low cut
    float irLevel = 1.0f;       // 10^(("IR Lvl" - 0.5) x 18 / 20)
    float irMix = 0.0f;         // m of the cabinet-slot choice
    const CabIrSlot* cabSlot = nullptr;     // the active response while irActive
    const FftTables* fftTables = nullptr;   // the engine's transform tables
    // The voicings: each runs only while its amount is above 0.0001.
    float acousticAmount = 0.0f;  // lambda
    float bodyAmount = 0.0f;      // "Body"
    AcousticCoefficients acoustic;
    BodyCoefficients body;
    // The filters above, widened (computeStripCoefficients fills them).
    struct Wide {
        WideBiquadCoefficients bass, mid, treble, upperTreble;
        WideBiquadCoefficients cabResonance, mic, cabLowPass;
        WideBiquadCoefficients irLowPass;
        WideBiquadCoefficients lowMid, mid25k, shelf;
    } wide;
};

// The block's strip coefficients. `voice` and `cabType` are the stepped
// choices 0..2 taken from the target settings; irMix and captureBlend are
// decided by the pipeline (slot and profile choice).
void computeStripCoefficients(StripCoefficients& c, const PatchSettings& smoothed, int voice, int cabType,
                              float rate, bool irActive, float irMix, float captureBlend);

// Copies the block's coefficients into a strip's filters (states untouched).
// The impulse-response low-pass only follows while a slot is active.
void loadStripCoefficients(ChannelStrip& s, const StripCoefficients& c);

// Back to silence: filters identity, states 0, lines zero.
void resetChannelStrip(ChannelStrip& s);

// Back to silence: every filter state of both strips 0.
inline void resetStripPairState(StripPairState& s) { s = StripPairState{}; }

inline float softShape(float u) { return u / std::sqrt(1.0f + u * u); }

// Both strips' values of one step as one lane pair (left, right). The two
// strips are independent and run the same operations, so each lane gets
// exactly the operations, in the order, of the strip on its own. AArch64 runs
// the pair as one two-lane NEON vector; elsewhere it is two scalars, which
// counted cheaper (32-bit NEON has no division or square root, and the lane
// moves around them cost more than the vector saves; x86-64 timed slower with
// two-lane vectors too).
namespace lanes {
#if defined(__aarch64__)
using Pair = float32x2_t;
inline Pair add(Pair a, Pair b) { return vadd_f32(a, b); }
inline Pair sub(Pair a, Pair b) { return vsub_f32(a, b); }
inline Pair mul(Pair a, Pair b) { return vmul_f32(a, b); }
inline Pair div(Pair a, Pair b) { return vdiv_f32(a, b); }
inline Pair sqrt(Pair a) { return vsqrt_f32(a); }
inline Pair abs(Pair a) { return vabs_f32(a); }
// a > b ? x : y, lane by lane (false for NaN, as the scalar comparison).
inline Pair greaterSelect(Pair a, Pair b, Pair x, Pair y) { return vbsl_f32(vcgt_f32(a, b), x, y); }
#else
struct Pair {
    float v[2];
    float operator[](int i) const { return v[i]; }
};
inline Pair add(Pair a, Pair b) { return Pair{a.v[0] + b.v[0], a.v[1] + b.v[1]}; }
inline Pair sub(Pair a, Pair b) { return Pair{a.v[0] - b.v[0], a.v[1] - b.v[1]}; }
inline Pair mul(Pair a, Pair b) { return Pair{a.v[0] * b.v[0], a.v[1] * b.v[1]}; }
inline Pair div(Pair a, Pair b) { return Pair{a.v[0] / b.v[0], a.v[1] / b.v[1]}; }
#if defined(__arm__)
// The VFP square root itself: std::sqrt adds a compare and a branch to the
// library call that sets errno for a negative argument, which the shaper's
// 1 + u^2 never is. Both round correctly.
inline float squareRoot(float x) {
    float r;
    asm("vsqrt.f32 %0, %1" : "=t"(r) : "t"(x));
    return r;
}
#else
inline float squareRoot(float x) { return std::sqrt(x); }
#endif
inline Pair sqrt(Pair a) { return Pair{squareRoot(a.v[0]), squareRoot(a.v[1])}; }
inline Pair abs(Pair a) { return Pair{std::fabs(a.v[0]), std::fabs(a.v[1])}; }
inline Pair greaterSelect(Pair a, Pair b, Pair x, Pair y) {
    return Pair{a.v[0] > b.v[0] ? x.v[0] : y.v[0], a.v[1] > b.v[1] ? x.v[1] : y.v[1]};
}
#endif
inline Pair splat(float x) { return Pair{x, x}; }

inline Pair softShape(Pair u) { return div(u, sqrt(add(splat(1.0f), mul(u, u)))); }

// One-pole step s += c (x - s) on both states; returns the new states.
inline Pair stepOnePole(float& left, float& right, float coefficient, Pair x) {
    const Pair s = Pair{left, right};
    const Pair next = add(s, mul(splat(coefficient), sub(x, s)));
    left = next[0];
    right = next[1];
    return next;
}

// processBiquad on both strips' filters with the block's shared coefficients
// (the recursion in double, as processBiquad's). The coefficients come
// widened, so the per-sample work is the recursion alone.
#if defined(__aarch64__)
// Each of s1 and s2 is one 16-byte load and store of both lanes. The
// products are fused into their sums (one rounding where the scalar form
// rounds twice), so these states agree with processBiquad's within the
// double rounding, far below the float output's step.
inline Pair processBiquad(PairedBiquadState& f, const WideBiquadCoefficients& c, Pair x) {
    const float64x2_t b01 = vld1q_f64(&c.b0), b2a1 = vld1q_f64(&c.b2);
    const float64x2_t v = vcvt_f64_f32(x);
    const float64x2_t y = vfmaq_laneq_f64(vld1q_f64(f.s1), v, b01, 0);
    const float64x2_t n1 = vfmsq_laneq_f64(vfmaq_laneq_f64(vld1q_f64(f.s2), v, b01, 1), y, b2a1, 1);
    const float64x2_t n2 = vfmsq_n_f64(vmulq_laneq_f64(v, b2a1, 0), y, c.a2);
    vst1q_f64(f.s1, n1);
    vst1q_f64(f.s2, n2);
    return vcvt_f32_f64(y);
}
#else
inline Pair processBiquad(PairedBiquadState& f, const WideBiquadCoefficients& c, Pair x) {
    Pair y;
    for (int k = 0; k < 2; ++k) {
        const double v = x.v[k];
        const double out = c.b0 * v + f.s1[k];
        f.s1[k] = f.s2[k] + c.b1 * v - c.a1 * out;
        f.s2[k] = c.b2 * v - c.a2 * out;
        y.v[k] = static_cast<float>(out);
    }
    return y;
}
#endif
}  // namespace lanes

// One sample of both strips: the left strip on xLeft, the right on xRight
// (already finite). captureOut is the capture path's output for this frame (0
// when none runs). The two strips run as the lanes of one pair (above); the
// filters take the block's coefficients from `c`, which
// loadStripCoefficients gave both strips, and their states from `states`.
// The voicing paths run strip by strip. The amp voice is a template
// argument: the pipeline picks the instance once per block. Out of line: inlined into the per-sample loop, its
// values competed with the effects' for registers (on aarch64 that cost 74
// instructions a frame).
// GCC 12's basic-block vectorizer changed the x86-64 pair's outputs in the
// last bits once both lanes' states sat side by side (the unvectorized and the
// unoptimized builds agree with the strips' own sums); there the pair's body
// stays unvectorized.
#if defined(__x86_64__) && !defined(__clang__)
#define GNASHER_STRIP_PAIR_NO_SLP [[gnu::optimize("no-tree-slp-vectorize")]]
#else
#define GNASHER_STRIP_PAIR_NO_SLP
#endif
template <int Voice>
[[gnu::noinline]] GNASHER_STRIP_PAIR_NO_SLP inline void processStripPair(ChannelStrip& left, ChannelStrip& right, StripPairState& states,
                                               const StripCoefficients& c, float xLeft, float xRight,
                                               float captureOut, float& outLeft, float& outRight) {
    using namespace lanes;
    ChannelStrip* const strips[2] = {&left, &right};
    const Pair x = Pair{xLeft, xRight};
    // 1. Low cut.
    Pair v = sub(x, lanes::stepOnePole(left.lowCutState, right.lowCutState, c.lowCut, x));
    // 2. Level envelope: fast rise, slow fall.
    const Pair magnitude = lanes::abs(v);
    Pair level = Pair{left.level, right.level};
    level = add(level, mul(greaterSelect(magnitude, level, splat(c.envelopeRise), splat(c.envelopeFall)),
                           sub(magnitude, level)));
    left.level = level[0];
    right.level = level[1];
    // 3. Compressor.
    const Pair over = sub(level, splat(c.compThreshold));
    const Pair excess = greaterSelect(over, splat(0.0f), over, splat(0.0f));
    const Pair gain = div(splat(1.0f), add(splat(1.0f), mul(splat(c.compAmount), excess)));
    left.compressorGain = gain[0];
    right.compressorGain = gain[1];
    v = mul(v, gain);
    // 4. Bass peak.
    v = lanes::processBiquad(states.bass, c.wide.bass, v);
    // 5. Drive with sag.
    const Pair y = div(mul(splat(c.drive), v), add(splat(1.0f), mul(splat(c.sag), level)));
    // 6. Two-point shaper: the sample and the point halfway since the last one.
    const Pair bias = splat(c.bias);
    const Pair previous = Pair{left.previousDriven, right.previousDriven};
    v = sub(mul(splat(0.5f), add(lanes::softShape(add(bias, y)),
                                 lanes::softShape(add(bias, mul(add(previous, y), splat(0.5f)))))),
            splat(c.biasShape));
    left.previousDriven = y[0];
    right.previousDriven = y[1];
    // 7. Voice stage.
    if constexpr (Voice == 2) {
        v = add(mul(splat(0.79f), lanes::softShape(mul(splat(1.64f), v))), mul(splat(0.21f), v));
    } else if constexpr (Voice == 0) {
        const Pair low = lanes::stepOnePole(left.voiceLowPassState, right.voiceLowPassState, c.voiceLowPass, x);
        v = add(mul(splat(0.87f), v), mul(splat(c.voiceHigh), sub(x, low)));
    }
    // 8. Tone peaks.
    v = lanes::processBiquad(states.mid, c.wide.mid, v);
    v = lanes::processBiquad(states.treble, c.wide.treble, v);
    v = lanes::processBiquad(states.upperTreble, c.wide.upperTreble, v);
    // 9. Capture blend.
    Pair pre = add(v, mul(splat(c.captureBlend), sub(splat(captureOut), v)));
    // 10. Acoustic path before the cabinet voicing.
    const bool acoustic = c.acousticAmount > 0.0001f;
    AcousticOutput voiced[2] = {{0.0f, 0.0f}, {0.0f, 0.0f}};
    if (acoustic) {
        float p[2] = {pre[0], pre[1]};
        for (int k = 0; k < 2; ++k) {
            voiced[k] = processAcoustic(strips[k]->acoustic, c.acoustic, k == 0 ? xLeft : xRight, strips[k]->level);
            p[k] += c.acousticAmount * (voiced[k].preCabinet - p[k]);
        }
        pre = Pair{p[0], p[1]};
    }
    // 11. Cabinet voicing.
    Pair post = lanes::processBiquad(states.cabResonance, c.wide.cabResonance, pre);
    post = lanes::processBiquad(states.mic, c.wide.mic, post);
    post = lanes::processBiquad(states.cabLowPass, c.wide.cabLowPass, post);
    // 12. Acoustic path after the cabinet voicing, by the same amount.
    if (acoustic) {
        float p[2] = {post[0], post[1]};
        for (int k = 0; k < 2; ++k) p[k] += c.acousticAmount * (voiced[k].postCabinet - p[k]);
        post = Pair{p[0], p[1]};
    }
    // 13. Impulse response.
    if (c.irActive) {
        float y[2];
        convolveCabPair(left.cabConvolver, right.cabConvolver, *c.cabSlot, *c.fftTables, pre[0], pre[1], y);
        const Pair conv = Pair{y[0], y[1]};
        const Pair h = sub(conv, lanes::stepOnePole(left.irLowCutState, right.irLowCutState, c.irLowCut, conv));
        const Pair l = lanes::processBiquad(states.irLowPass, c.wide.irLowPass, h);
        post = add(post, mul(splat(c.irMix), sub(mul(l, splat(c.irLevel)), post)));
    }
    // 14. Piezo body path.
    if (c.bodyAmount > 0.0001f) {
        float p[2] = {post[0], post[1]};
        for (int k = 0; k < 2; ++k) {
            ChannelStrip& s = *strips[k];
            p[k] += c.bodyAmount * (processBody(s.body, c.body, k == 0 ? xLeft : xRight, s.compressorGain) - p[k]);
        }
        post = Pair{p[0], p[1]};
    }
    // 15. Output equalizer.
    post = lanes::processBiquad(states.lowMid, c.wide.lowMid, post);
    post = lanes::processBiquad(states.mid25k, c.wide.mid25k, post);
    post = lanes::processBiquad(states.shelf, c.wide.shelf, post);
    outLeft = post[0];
    outRight = post[1];
}

}  // namespace gnasher
