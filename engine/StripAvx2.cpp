// The strip pair for x86-64 processors with AVX2 and FMA (built with -mavx2
// -mfma): the SSE2 lanes in VEX encoding, and in the filters the products of
// a coefficient and the float input fused into their sums. Both factors are
// floats widened to double, so such a product is exact in double and the
// fused operation rounds once where the separate multiply and add round once
// too (the multiply exactly): the same bits. The products with the
// double-precision output stay separate roundings.
#include "engine/StripLanesX86.h"

namespace gnasher {
namespace strip {
namespace {

struct Avx2Lanes : SseLanes {
    static Pair filter(Filter& f, const WideBiquadCoefficients& c, Pair x) {
        const __m128d v = _mm_cvtps_pd(x);
        const __m128d y = _mm_fmadd_pd(coefficient(c.b0), v, f.s1);
        f.s1 = _mm_sub_pd(_mm_fmadd_pd(coefficient(c.b1), v, f.s2), _mm_mul_pd(coefficient(c.a1), y));
        f.s2 = _mm_fmsub_pd(coefficient(c.b2), v, _mm_mul_pd(coefficient(c.a2), y));
        return _mm_cvtpd_ps(y);
    }
    static Pair biquad(PairedBiquadState& f, const WideBiquadCoefficients& c, Pair x) {
        Filter r = loadFilter(f);
        const Pair y = filter(r, c, x);
        storeFilter(f, r);
        return y;
    }
};

}  // namespace
}  // namespace strip

using Avx2Form = strip::Avx2Lanes;
extern const StripVariant kStripAvx2 = {
    "avx2",
    {&strip::pairKernel<Avx2Form, 0>, &strip::pairKernel<Avx2Form, 1>, &strip::pairKernel<Avx2Form, 2>},
    {&strip::runKernel<Avx2Form, 0>, &strip::runKernel<Avx2Form, 1>, &strip::runKernel<Avx2Form, 2>}};

}  // namespace gnasher
