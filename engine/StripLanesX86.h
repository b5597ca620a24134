#pragma once
// The strip pair's lane type on x86-64: both strips' values in the low two
// lanes of one SSE register (floats) and the filters' recursion in one
// two-lane double register. Each operation is the scalar one in each lane:
// the same roundings, so the same bits as the portable form. Included by
// StripSse2.cpp and StripAvx2.cpp, each with its own instruction set: the
// lane type lives in an unnamed namespace, so the two files share no code.
// The upper two float lanes hold zeros or copies and never reach an output.
#include "engine/StripKernel.h"

#include <immintrin.h>

namespace gnasher {
namespace strip {
namespace {

struct SseLanes {
    using Pair = __m128;
    static Pair pair(float l, float r) { return _mm_unpacklo_ps(_mm_set_ss(l), _mm_set_ss(r)); }
    static float left(Pair p) { return _mm_cvtss_f32(p); }
    static float right(Pair p) { return _mm_cvtss_f32(_mm_shuffle_ps(p, p, _MM_SHUFFLE(1, 1, 1, 1))); }
    static Pair splat(float x) { return _mm_set1_ps(x); }
    static Pair add(Pair a, Pair b) { return _mm_add_ps(a, b); }
    static Pair sub(Pair a, Pair b) { return _mm_sub_ps(a, b); }
    static Pair mul(Pair a, Pair b) { return _mm_mul_ps(a, b); }
    static Pair div(Pair a, Pair b) { return _mm_div_ps(a, b); }
    static Pair sqrt(Pair a) { return _mm_sqrt_ps(a); }
    static Pair abs(Pair a) { return _mm_and_ps(a, _mm_castsi128_ps(_mm_set1_epi32(0x7fffffff))); }
    // cmpgt is the ordered comparison: false for NaN, as the scalar one.
    static Pair greaterSelect(Pair a, Pair b, Pair x, Pair y) {
        const Pair m = _mm_cmpgt_ps(a, b);
        return _mm_or_ps(_mm_and_ps(m, x), _mm_andnot_ps(m, y));
    }
    static __m128d coefficient(const double& k) { return _mm_load1_pd(&k); }
    struct Filter {
        __m128d s1, s2;
    };
    // The coefficients stay where they are: they are memory operands of the
    // arithmetic, and sixteen registers cannot hold them over a run.
    using Coefficients = const WideBiquadCoefficients&;
    static Coefficients coefficients(const WideBiquadCoefficients& c) { return c; }
    static Filter loadFilter(const PairedBiquadState& f) { return {_mm_load_pd(f.s1), _mm_load_pd(f.s2)}; }
    static void storeFilter(PairedBiquadState& f, const Filter& r) {
        _mm_store_pd(f.s1, r.s1);
        _mm_store_pd(f.s2, r.s2);
    }
    // processBiquad's operations in their order, both strips at once.
    static Pair filter(Filter& f, const WideBiquadCoefficients& c, Pair x) {
        const __m128d v = _mm_cvtps_pd(x);
        const __m128d y = _mm_add_pd(_mm_mul_pd(coefficient(c.b0), v), f.s1);
        f.s1 = _mm_sub_pd(_mm_add_pd(f.s2, _mm_mul_pd(coefficient(c.b1), v)), _mm_mul_pd(coefficient(c.a1), y));
        f.s2 = _mm_sub_pd(_mm_mul_pd(coefficient(c.b2), v), _mm_mul_pd(coefficient(c.a2), y));
        return _mm_cvtpd_ps(y);
    }
    static Pair biquad(PairedBiquadState& f, const WideBiquadCoefficients& c, Pair x) {
        Filter r = loadFilter(f);
        const Pair y = filter(r, c, x);
        storeFilter(f, r);
        return y;
    }
    static AcousticOutput acoustic(AcousticState& s, const AcousticCoefficients& c, float x, float level) {
        return acousticOutOfLine(s, c, x, level);
    }
    static float body(BodyState& s, const BodyCoefficients& c, float x, float gain) {
        return bodyOutOfLine(s, c, x, gain);
    }
};

}  // namespace
}  // namespace strip
}  // namespace gnasher
