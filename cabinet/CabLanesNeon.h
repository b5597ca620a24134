#pragma once
// The lane operations of the cabinet kernels as NEON intrinsics (AArch64 and
// ARMv7), for CabKernelsNeon.cpp. On ARMv7 GCC turns vector-extension float
// arithmetic into scalar VFP code (NEON flushes denormals to zero, which its
// default rules do not allow); the intrinsics ask for NEON directly. The
// audio thread flushes denormals anyway, and NEON's add, subtract, multiply,
// unfused multiply-accumulate and fused multiply-add round as the scalar
// ones do, so this form gives the portable form's bits.
//
// Internal linkage throughout, as in CabLanes.h.
#include <arm_neon.h>

#include <cstdint>

namespace gnasher::vec {
namespace {

using V4 = float32x4_t;

#define GNASHER_VEC_INLINE inline __attribute__((always_inline))

template <typename V>
constexpr int lanes = sizeof(V) / sizeof(float);

// Whether two convolvers' spectrum products run in one pass, each partition
// spectrum loaded once, and how many vectors of each spectrum a pass covers:
// AArch64's 32 registers hold both convolvers' sums of four vectors, ARMv7's
// 16 those of two.
template <typename V>
constexpr bool pairedProducts = true;
template <typename V>
#if defined(__aarch64__)
constexpr int productChunk = 4;
#else
constexpr int productChunk = 2;
#endif

// Whether the direct taps of two convolvers run in one pass, the taps loaded
// once: with each sum finished before the next, both sets of partial sums fit
// AArch64's 32 vector registers and ARMv7's 16 (it counted fewer
// instructions on both).
template <typename V>
constexpr bool pairedTaps = true;

// The transform holds values in registers across stages (sizes 2 to 8 in the
// first pass, then two stages a pass): fewer loads and stores, same bits.
template <typename V>
constexpr bool stagesInRegisters = true;

template <typename V>
GNASHER_VEC_INLINE V load(const float* p) {
    return vld1q_f32(p);
}
template <typename V>
GNASHER_VEC_INLINE void store(float* p, V v) {
    vst1q_f32(p, v);
}
template <typename V>
GNASHER_VEC_INLINE V splat(float x) {
    return vdupq_n_f32(x);
}
GNASHER_VEC_INLINE V4 add(V4 a, V4 b) { return vaddq_f32(a, b); }
GNASHER_VEC_INLINE V4 sub(V4 a, V4 b) { return vsubq_f32(a, b); }
GNASHER_VEC_INLINE V4 mul(V4 a, V4 b) { return vmulq_f32(a, b); }

// Loads a vector at p and steps p past it. ARMv7's vector loads take no
// offset, only this step, and GCC turns runs of loads back into fixed
// offsets that each cost an add; the step form is written out there.
template <typename V>
GNASHER_VEC_INLINE V loadStep(const float*& p) {
#if defined(__aarch64__)
    const V v = vld1q_f32(p);
    p += 4;
#else
    float32x4_t v;
    asm("vld1.32 {%e0-%f0}, [%1]!" : "=w"(v), "+r"(p) : "m"(*reinterpret_cast<const float(*)[4]>(p)));
#endif
    return v;
}

// Loads a vector at p and steps p by `floats` (on ARMv7 in the load, where
// a step other than the vector's own would otherwise cost an add).
template <typename V>
GNASHER_VEC_INLINE V loadStepBy(const float*& p, int floats) {
#if defined(__aarch64__)
    const V v = vld1q_f32(p);
    p += floats;
#else
    float32x4_t v;
    if (__builtin_constant_p(floats) && floats == 4) {
        asm("vld1.32 {%e0-%f0}, [%1]!" : "=w"(v), "+r"(p) : "m"(*reinterpret_cast<const float(*)[4]>(p)));
    } else {
        asm("vld1.32 {%e0-%f0}, [%1], %2"
            : "=w"(v), "+r"(p)
            : "r"(floats * static_cast<int>(sizeof(float))), "m"(*reinterpret_cast<const float(*)[4]>(p)));
    }
#endif
    return v;
}

GNASHER_VEC_INLINE void storeStep(float*& p, V4 v) {
#if defined(__aarch64__)
    vst1q_f32(p, v);
    p += 4;
#else
    asm("vst1.32 {%e2-%f2}, [%0]!" : "+r"(p), "=m"(*reinterpret_cast<float(*)[4]>(p)) : "w"(v));
#endif
}

// (a0, b0, a1, b1) -> (b0, a0, b1, a1)
GNASHER_VEC_INLINE V4 swapPairs(V4 v) { return vrev64q_f32(v); }
// (x0, y0, x2, y2) and (x1, y1, x3, y3)
#if defined(__aarch64__)
GNASHER_VEC_INLINE V4 evens(V4 x, V4 y) { return vtrn1q_f32(x, y); }
GNASHER_VEC_INLINE V4 odds(V4 x, V4 y) { return vtrn2q_f32(x, y); }
#else
GNASHER_VEC_INLINE V4 evens(V4 x, V4 y) { return vtrnq_f32(x, y).val[0]; }
GNASHER_VEC_INLINE V4 odds(V4 x, V4 y) { return vtrnq_f32(x, y).val[1]; }
#endif
// (x0, x2, y0, y2) and (x1, x3, y1, y3): the real and the imaginary parts
#if defined(__aarch64__)
GNASHER_VEC_INLINE V4 realParts(V4 x, V4 y) { return vuzp1q_f32(x, y); }
GNASHER_VEC_INLINE V4 imaginaryParts(V4 x, V4 y) { return vuzp2q_f32(x, y); }
#else
GNASHER_VEC_INLINE V4 realParts(V4 x, V4 y) { return vuzpq_f32(x, y).val[0]; }
GNASHER_VEC_INLINE V4 imaginaryParts(V4 x, V4 y) { return vuzpq_f32(x, y).val[1]; }
#endif
// (x0, x1, y0, y1) and (x2, x3, y2, y3)
GNASHER_VEC_INLINE V4 lowHalves(V4 x, V4 y) { return vcombine_f32(vget_low_f32(x), vget_low_f32(y)); }
GNASHER_VEC_INLINE V4 highHalves(V4 x, V4 y) { return vcombine_f32(vget_high_f32(x), vget_high_f32(y)); }
// (x0, x1, x2, x3) -> (x2, x3, x0, x1): two complex values swapped
GNASHER_VEC_INLINE V4 swapHalves(V4 x) { return vextq_f32(x, x, 2); }

// acc + a * b rounded once (the convolution sums).
GNASHER_VEC_INLINE V4 mulAdd(V4 acc, V4 a, V4 b) { return vfmaq_f32(acc, a, b); }

// acc + a * b with the product rounded first (the transform's form).
template <typename V>
GNASHER_VEC_INLINE V mulThenAdd(V acc, V a, V b) {
#if defined(__aarch64__)
    return vaddq_f32(acc, vmulq_f32(a, b));  // the file is built without contraction
#else
    return vmlaq_f32(acc, a, b);
#endif
}

// (v0 + v1) + (v2 + v3)
GNASHER_VEC_INLINE float horizontalSum(V4 v) {
    const float32x2_t pairs = vpadd_f32(vget_low_f32(v), vget_high_f32(v));
    return vget_lane_f32(vpadd_f32(pairs, pairs), 0);
}

// Exact comparisons for checks: a lane mask set where a == b (so a zero
// equals a zero of either sign, and a NaN nothing), both masks, all lanes set.
using M4 = uint32x4_t;
GNASHER_VEC_INLINE M4 sameLanes(V4 a, V4 b) { return vceqq_f32(a, b); }
GNASHER_VEC_INLINE M4 bothLanes(M4 a, M4 b) { return vandq_u32(a, b); }
GNASHER_VEC_INLINE bool allLanes(M4 m) {
#if defined(__aarch64__)
    return vminvq_u32(m) != 0;
#else
    const uint32x2_t half = vpmin_u32(vget_low_u32(m), vget_high_u32(m));
    return vget_lane_u32(vpmin_u32(half, half), 0) != 0;
#endif
}

// Complex values p and q as one vector (p.re, p.im, q.re, q.im).
// Each half is an 8-byte copy, which ARMv7 loads with an offset (vldr)
// where vld1 would need the address computed first.
GNASHER_VEC_INLINE V4 complexPair(const float* p, const float* q) {
    float32x2_t lo, hi;
    __builtin_memcpy(&lo, p, sizeof lo);
    __builtin_memcpy(&hi, q, sizeof hi);
    return vcombine_f32(lo, hi);
}

// The eight newest inputs (x, recent[0..6]) as vectors, from the eight
// stored before x.
GNASHER_VEC_INLINE void shiftInEight(const float* recent, float x, V4 (&out)[2]) {
    const V4 lo = vld1q_f32(recent), hi = vld1q_f32(recent + 4);
    out[0] = vextq_f32(vdupq_n_f32(x), lo, 3);
    out[1] = vextq_f32(lo, hi, 3);
}

// Stores four complex values and steps dst past them.
template <typename V>
GNASHER_VEC_INLINE void storeFour(float*& dst, V4 lo, V4 hi) {
    storeStep(dst, lo);
    storeStep(dst, hi);
}

}  // namespace
}  // namespace gnasher::vec
