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
    static Pair biquad(PairedBiquadState& f, const WideBiquadCoefficients& c, Pair x) {
        const __m128d v = _mm_cvtps_pd(x);
        const __m128d y = _mm_fmadd_pd(coefficient(c.b0), v, _mm_load_pd(f.s1));
        const __m128d n1 = _mm_sub_pd(_mm_fmadd_pd(coefficient(c.b1), v, _mm_load_pd(f.s2)),
                                      _mm_mul_pd(coefficient(c.a1), y));
        const __m128d n2 = _mm_fmsub_pd(coefficient(c.b2), v, _mm_mul_pd(coefficient(c.a2), y));
        _mm_store_pd(f.s1, n1);
        _mm_store_pd(f.s2, n2);
        return _mm_cvtpd_ps(y);
    }
};

}  // namespace
}  // namespace strip

extern const StripVariant kStripAvx2 = {
    "avx2",
    {&strip::pairKernel<strip::Avx2Lanes, 0>, &strip::pairKernel<strip::Avx2Lanes, 1>,
     &strip::pairKernel<strip::Avx2Lanes, 2>}};

}  // namespace gnasher
