#pragma once
// The lane operations of the cabinet kernels as GCC vector extensions: four
// lanes everywhere, eight where the including file compiles for AVX2
// (CabKernelsAvx2.cpp). The portable form and the AVX2 form include this
// before CabKernels.h; the NEON form includes CabLanesNeon.h instead.
//
// Everything here has internal linkage: each form's file instantiates the
// kernels for its own instruction set, and no compiled copy may be shared
// between files built with different target options.
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace gnasher::vec {
namespace {

typedef float V4 __attribute__((vector_size(16)));
typedef int32_t I4 __attribute__((vector_size(16)));
#if defined(__AVX2__)
typedef float V8 __attribute__((vector_size(32)));
typedef int32_t I8 __attribute__((vector_size(32)));
#endif

#define GNASHER_VEC_INLINE inline __attribute__((always_inline))
// Lane shuffles with constant lane lists (clang spells them differently; the
// fuzz build uses clang).
#if defined(__clang__)
#define GNASHER_SHUFFLE1(I, v, ...) __builtin_shufflevector(v, v, __VA_ARGS__)
#define GNASHER_SHUFFLE2(I, x, y, ...) __builtin_shufflevector(x, y, __VA_ARGS__)
#else
#define GNASHER_SHUFFLE1(I, v, ...) __builtin_shuffle(v, I{__VA_ARGS__})
#define GNASHER_SHUFFLE2(I, x, y, ...) __builtin_shuffle(x, y, I{__VA_ARGS__})
#endif

template <typename V>
constexpr int lanes = sizeof(V) / sizeof(float);

// Whether two convolvers' spectrum products run in one pass, each partition
// spectrum loaded once, and how many vectors of each spectrum a pass covers
// (its sums held in registers through the partitions): AVX2's sixteen
// registers hold both convolvers' sums of two vectors; the four-lane form
// here is the fallback and reference form, kept plain.
template <typename V>
constexpr bool pairedProducts = lanes<V> == 8;
template <typename V>
constexpr int productChunk = lanes<V> == 8 ? 2 : 4;

// Whether the direct taps of two convolvers run in one pass, the taps loaded
// once: the eight-lane form does; the four-lane one here is the fallback and
// reference form, kept plain.
template <typename V>
constexpr bool pairedTaps = lanes<V> == 8;

// Whether the transform holds values in registers across stages (sizes 2 to
// 8 in the first pass, then two stages a pass) or runs the later stages one
// by one. Both give the same bits; in registers counted fewer instructions
// with four lanes, while the eight-lane form timed faster stage by stage.
template <typename V>
constexpr bool stagesInRegisters = lanes<V> == 4;

template <typename V>
GNASHER_VEC_INLINE V load(const float* p) {
    V v;
    __builtin_memcpy(&v, p, sizeof v);
    return v;
}

template <typename V>
GNASHER_VEC_INLINE void store(float* p, V v) {
    __builtin_memcpy(p, &v, sizeof v);
}

template <typename V>
GNASHER_VEC_INLINE V splat(float x) {
    V v;
    for (int i = 0; i < lanes<V>; ++i) v[i] = x;
    return v;
}

template <typename V>
GNASHER_VEC_INLINE V add(V a, V b) {
    return a + b;
}
template <typename V>
GNASHER_VEC_INLINE V sub(V a, V b) {
    return a - b;
}
template <typename V>
GNASHER_VEC_INLINE V mul(V a, V b) {
    return a * b;
}

// Loads a vector at p and steps p past it.
template <typename V>
GNASHER_VEC_INLINE V loadStep(const float*& p) {
    const V v = load<V>(p);
    p += lanes<V>;
    return v;
}

// Loads a vector at p and steps p by `floats`.
template <typename V>
GNASHER_VEC_INLINE V loadStepBy(const float*& p, int floats) {
    const V v = load<V>(p);
    p += floats;
    return v;
}

template <typename V>
GNASHER_VEC_INLINE void storeStep(float*& p, V v) {
    store(p, v);
    p += lanes<V>;
}

// (a0, b0, a1, b1, ...) -> (b0, a0, b1, a1, ...)
GNASHER_VEC_INLINE V4 swapPairs(V4 v) { return GNASHER_SHUFFLE1(I4, v, 1, 0, 3, 2); }
// (x0, x1, ...), (y0, y1, ...) -> (x0, y0, x2, y2, ...) and (x1, y1, x3, y3, ...)
GNASHER_VEC_INLINE V4 evens(V4 x, V4 y) { return GNASHER_SHUFFLE2(I4, x, y, 0, 4, 2, 6); }
GNASHER_VEC_INLINE V4 odds(V4 x, V4 y) { return GNASHER_SHUFFLE2(I4, x, y, 1, 5, 3, 7); }
// (x0, x1, x2, x3), (y0, y1, y2, y3) -> (x0, x1, y0, y1) and (x2, x3, y2, y3)
GNASHER_VEC_INLINE V4 lowHalves(V4 x, V4 y) { return GNASHER_SHUFFLE2(I4, x, y, 0, 1, 4, 5); }
GNASHER_VEC_INLINE V4 highHalves(V4 x, V4 y) { return GNASHER_SHUFFLE2(I4, x, y, 2, 3, 6, 7); }
// (x0, x1, x2, x3) -> (x2, x3, x0, x1): two complex values swapped
GNASHER_VEC_INLINE V4 swapHalves(V4 x) { return GNASHER_SHUFFLE1(I4, x, 2, 3, 0, 1); }
// (x0, x1, x2, x3), (y0, y1, y2, y3) -> (x0, x2, y0, y2): the real parts
GNASHER_VEC_INLINE V4 realParts(V4 x, V4 y) { return GNASHER_SHUFFLE2(I4, x, y, 0, 2, 4, 6); }
// (x1, x3, y1, y3): the imaginary parts
GNASHER_VEC_INLINE V4 imaginaryParts(V4 x, V4 y) { return GNASHER_SHUFFLE2(I4, x, y, 1, 3, 5, 7); }
#if defined(__AVX2__)
GNASHER_VEC_INLINE V8 swapPairs(V8 v) { return GNASHER_SHUFFLE1(I8, v, 1, 0, 3, 2, 5, 4, 7, 6); }
GNASHER_VEC_INLINE V8 evens(V8 x, V8 y) { return GNASHER_SHUFFLE2(I8, x, y, 0, 8, 2, 10, 4, 12, 6, 14); }
GNASHER_VEC_INLINE V8 odds(V8 x, V8 y) { return GNASHER_SHUFFLE2(I8, x, y, 1, 9, 3, 11, 5, 13, 7, 15); }
#endif

#if defined(__SSE2__) && !defined(__FMA__)
// a * b + c rounded once to float, for two lanes, on x86-64 processors
// without a fused multiply-add: the product of two floats is exact in double
// and the double sum s is off by an exactly known e (two-sum). Rounding s to
// float is then the correct rounding of a * b + c except where s falls
// exactly halfway between two floats while e is not zero; there s moves one
// double step towards e first. (Results below the float normal range, which
// the audio thread flushes to zero, are not given this care.)
GNASHER_VEC_INLINE __m128 fusedInDouble(__m128d a, __m128d b, __m128d c) {
    const __m128d p = _mm_mul_pd(a, b);
    const __m128d sum = _mm_add_pd(p, c);
    const __m128d cPart = _mm_sub_pd(sum, p);
    const __m128d pPart = _mm_sub_pd(sum, cPart);
    const __m128d error = _mm_add_pd(_mm_sub_pd(p, pPart), _mm_sub_pd(c, cPart));
    const __m128i bits = _mm_castpd_si128(sum);
    // The 29 bits below float precision are exactly one half: both 32-bit
    // halves of (bits & 0x1fffffff) match those of 0x10000000.
    const __m128i half = _mm_cmpeq_epi32(_mm_and_si128(bits, _mm_set1_epi64x(0x1fffffff)), _mm_set1_epi64x(0x10000000));
    const __m128i tie = _mm_and_si128(half, _mm_shuffle_epi32(half, _MM_SHUFFLE(2, 3, 0, 1)));
    const __m128i inexact = _mm_castpd_si128(_mm_cmpneq_pd(error, _mm_setzero_pd()));
    // +1 (away from zero) when e has the sign of s, else -1 (all ones).
    const __m128i signsDiffer =
        _mm_shuffle_epi32(_mm_srai_epi32(_mm_xor_si128(bits, _mm_castpd_si128(error)), 31), _MM_SHUFFLE(3, 3, 1, 1));
    const __m128i step = _mm_or_si128(signsDiffer, _mm_set1_epi64x(1));
    const __m128i moved = _mm_add_epi64(bits, _mm_and_si128(step, _mm_and_si128(tie, inexact)));
    return _mm_cvtpd_ps(_mm_castsi128_pd(moved));
}
#endif

// acc + a * b rounded once, as the convolution sums take it on every form.
GNASHER_VEC_INLINE V4 mulAdd(V4 acc, V4 a, V4 b) {
#if defined(__FMA__)
    return __builtin_ia32_vfmaddps(a, b, acc);
#elif defined(__SSE2__)
    const __m128 x = (__m128)a, y = (__m128)b, z = (__m128)acc;
    const __m128 low = fusedInDouble(_mm_cvtps_pd(x), _mm_cvtps_pd(y), _mm_cvtps_pd(z));
    const __m128 high = fusedInDouble(_mm_cvtps_pd(_mm_movehl_ps(x, x)), _mm_cvtps_pd(_mm_movehl_ps(y, y)),
                                      _mm_cvtps_pd(_mm_movehl_ps(z, z)));
    return (V4)_mm_movelh_ps(low, high);
#else
    // ARM: one fused instruction per lane.
    V4 r;
    for (int i = 0; i < 4; ++i) r[i] = __builtin_fmaf(a[i], b[i], acc[i]);
    return r;
#endif
}
#if defined(__AVX2__)
GNASHER_VEC_INLINE V8 mulAdd(V8 acc, V8 a, V8 b) { return __builtin_ia32_vfmaddps256(a, b, acc); }
#endif

// acc + a * b with the product rounded first (the transform's form).
template <typename V>
GNASHER_VEC_INLINE V mulThenAdd(V acc, V a, V b) {
    return acc + a * b;
}

// (v0 + v1) + (v2 + v3)
GNASHER_VEC_INLINE float horizontalSum(V4 v) { return (v[0] + v[1]) + (v[2] + v[3]); }

// Exact comparisons for checks: a lane mask set where a == b (so a zero
// equals a zero of either sign, and a NaN nothing), both masks, all lanes set.
using M4 = I4;
GNASHER_VEC_INLINE M4 sameLanes(V4 a, V4 b) { return a == b; }
GNASHER_VEC_INLINE M4 bothLanes(M4 a, M4 b) { return a & b; }
GNASHER_VEC_INLINE bool allLanes(M4 m) { return (m[0] & m[1] & m[2] & m[3]) != 0; }

// Complex values p and q as one vector (p.re, p.im, q.re, q.im).
GNASHER_VEC_INLINE V4 complexPair(const float* p, const float* q) {
    typedef double D2 __attribute__((vector_size(16)));
    double lo, hi;
    __builtin_memcpy(&lo, p, 8);
    __builtin_memcpy(&hi, q, 8);
    return (V4)(D2{lo, hi});
}

// The eight newest inputs (x, recent[0..6]) as vectors, from the eight
// stored before x.
GNASHER_VEC_INLINE void shiftInEight(const float* recent, float x, V4 (&out)[2]) {
    const V4 lo = load<V4>(recent), hi = load<V4>(recent + 4);
    out[0] = GNASHER_SHUFFLE2(I4, lo, splat<V4>(x), 4, 0, 1, 2);
    out[1] = GNASHER_SHUFFLE2(I4, lo, hi, 3, 4, 5, 6);
}
#if defined(__AVX2__)
GNASHER_VEC_INLINE void shiftInEight(const float* recent, float x, V8 (&out)[1]) {
    out[0] = GNASHER_SHUFFLE2(I8, load<V8>(recent), splat<V8>(x), 8, 0, 1, 2, 3, 4, 5, 6);
}
#endif

// Stores four complex values, as four-lane or eight-lane stores, so that
// the next stage's loads of the same width find them whole, and steps dst
// past them.
template <typename V>
GNASHER_VEC_INLINE void storeFour(float*& dst, V4 lo, V4 hi) {
    if constexpr (lanes<V> == 4) {
        store(dst, lo);
        store(dst + 4, hi);
    } else {
        store(dst, V{lo[0], lo[1], lo[2], lo[3], hi[0], hi[1], hi[2], hi[3]});
    }
    dst += 8;
}

}  // namespace
}  // namespace gnasher::vec
