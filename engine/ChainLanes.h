#pragma once
// What every pass of the chain (ChainKernel.h) runs on: the lanes of a
// form's elementwise loops, the stretch's per-sample values handed from pass
// to pass, and runs of a stretch's samples read from and written into lines.
#include "engine/DelayTap.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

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
    // a >= b ? x : y and a <= b ? x : y against a positive finite bound b.
    static V selectGeBound(V a, V b, V x, V y) { return a >= b ? x : y; }
    static V selectLeBound(V a, V b, V x, V y) { return a <= b ? x : y; }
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
    // GCC's arm_neon.h writes the float compares as vector compares, which
    // GCC splits into scalar ones on ARMv7 (its NEON compares count as
    // IEEE only with fast math). Against a positive bound a float's bits
    // compare as signed integers in the same order (a negative float's are
    // negative; -0 is below), so these compare the bits; only a NaN `a`
    // may take the other side, and where the kernel compares, a NaN's
    // result is dropped by the finite test either way.
    static uint32x4_t geBound(V a, V b) { return vcgeq_s32(vreinterpretq_s32_f32(a), vreinterpretq_s32_f32(b)); }
    static V selectGeBound(V a, V b, V x, V y) { return vbslq_f32(geBound(a, b), x, y); }
    static V selectLeBound(V a, V b, V x, V y) {
        return vbslq_f32(vcleq_s32(vreinterpretq_s32_f32(a), vreinterpretq_s32_f32(b)), x, y);
    }
    static bool anyLane(uint32x4_t m) {
        const uint32x2_t halves = vorr_u32(vget_low_u32(m), vget_high_u32(m));
        return (vget_lane_u32(halves, 0) | vget_lane_u32(halves, 1)) != 0;
    }
    static V withSignOf(V magnitude, V y) { return vbslq_f32(vdupq_n_u32(0x80000000u), y, magnitude); }
    // x >= 1 by the bits too (a phase is never NaN).
    static V wrapAtOne(V x) {
        const V one = vdupq_n_f32(1.0f);
        return vbslq_f32(geBound(x, one), vsubq_f32(x, one), x);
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
    bool fadesHeld = false;     // both fades at 1 over the whole stretch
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

// The stretch's samples computed straight into a line, oldest first:
// body.operator()<L>(i, at) stores the lanes of samples i.. at `at`, their
// places in the line (at the end of the ring the stretch takes two spans).
template <class Lanes, class Body>
[[gnu::always_inline]] inline void writeRunOf(LineCursor& d, int length, const Body& body) {
    for (int i = 0; i < length;) {
        const int n = std::min(length - i, d.size - d.writePosition);
        float* const at = d.line + d.writePosition;
        forLanes<Lanes>(n, [&]<class L>(int k) { body.template operator()<L>(i + k, at + k); });
        i += n;
        d.writePosition += n;
        if (d.writePosition == d.size) d.writePosition = 0;
    }
}

// The same into two lines at once: body.operator()<L>(i, atA, atB).
template <class Lanes, class Body>
[[gnu::always_inline]] inline void writeRunsOf(LineCursor& a, LineCursor& b, int length, const Body& body) {
    for (int i = 0; i < length;) {
        const int n = std::min({length - i, a.size - a.writePosition, b.size - b.writePosition});
        float* const atA = a.line + a.writePosition;
        float* const atB = b.line + b.writePosition;
        forLanes<Lanes>(n, [&]<class L>(int k) { body.template operator()<L>(i + k, atA + k, atB + k); });
        i += n;
        a.writePosition += n;
        if (a.writePosition == a.size) a.writePosition = 0;
        b.writePosition += n;
        if (b.writePosition == b.size) b.writePosition = 0;
    }
}

}  // namespace chain
}  // namespace gnasher
