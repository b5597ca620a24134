#pragma once
// The vector kernels of the cabinet stage (GCC vector extensions), written
// once for four lanes (SSE on x86-64, NEON on ARM) and eight (AVX2). Each
// FFT butterfly computes the same products and sums per value as the plain
// scalar form, so every width gives the bits of the plain transform.
//
// The kernels reach lanes only through the operations below (add, sub, mul,
// mulAdd, the shuffles, load and store). On 32-bit ARM the four-lane ones are
// NEON intrinsics: GCC turns vector-extension float arithmetic into scalar
// VFP code there (NEON flushes denormals to zero, which its default rules do
// not allow), while the intrinsics ask for NEON directly. The audio thread
// flushes denormals anyway, and NEON's add, subtract, multiply and
// unfused multiply-accumulate round as the scalar ones do.
//
// Everything here has internal linkage: the eight-lane instantiation is
// compiled for AVX2 in its own file and must never be shared with the
// portable one.
#include "cabinet/CabConvolver.h"
#include "cabinet/Fft128.h"

#include <cstdint>

#if defined(__ARM_NEON)
#include <arm_neon.h>
#if !defined(__aarch64__)
#define GNASHER_VEC_NEON32 1
#endif
#if defined(__ARM_FEATURE_FMA)
#define GNASHER_VEC_NEON_FMA 1
#endif
#endif

namespace gnasher::vec {
namespace {

typedef float V4 __attribute__((vector_size(16)));
typedef int32_t I4 __attribute__((vector_size(16)));
// The eight-lane types exist only where the including file compiles for AVX2
// (it defines GNASHER_VEC_WIDE).
#ifdef GNASHER_VEC_WIDE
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

#ifdef GNASHER_VEC_NEON32
GNASHER_VEC_INLINE float32x4_t neon(V4 v) { return (float32x4_t)v; }
template <>
GNASHER_VEC_INLINE V4 load<V4>(const float* p) {
    return (V4)vld1q_f32(p);
}
template <>
GNASHER_VEC_INLINE void store<V4>(float* p, V4 v) {
    vst1q_f32(p, neon(v));
}
template <>
GNASHER_VEC_INLINE V4 splat<V4>(float x) {
    return (V4)vdupq_n_f32(x);
}
template <>
GNASHER_VEC_INLINE V4 add<V4>(V4 a, V4 b) {
    return (V4)vaddq_f32(neon(a), neon(b));
}
template <>
GNASHER_VEC_INLINE V4 sub<V4>(V4 a, V4 b) {
    return (V4)vsubq_f32(neon(a), neon(b));
}
template <>
GNASHER_VEC_INLINE V4 mul<V4>(V4 a, V4 b) {
    return (V4)vmulq_f32(neon(a), neon(b));
}
#endif

// Loads a vector at p and steps p past it. ARMv7's vector loads take no
// offset, only this step, and GCC turns runs of loads back into fixed
// offsets that each cost an add; the step form is written out there.
template <typename V>
GNASHER_VEC_INLINE V loadStep(const float*& p) {
#ifdef GNASHER_VEC_NEON32
    if constexpr (lanes<V> == 4) {
        float32x4_t v;
        asm("vld1.32 {%e0-%f0}, [%1]!" : "=w"(v), "+r"(p) : "m"(*reinterpret_cast<const float(*)[4]>(p)));
        return (V)v;
    }
#endif
    const V v = load<V>(p);
    p += lanes<V>;
    return v;
}

template <typename V>
GNASHER_VEC_INLINE void storeStep(float*& p, V v) {
#ifdef GNASHER_VEC_NEON32
    if constexpr (lanes<V> == 4) {
        asm("vst1.32 {%e2-%f2}, [%0]!" : "+r"(p), "=m"(*reinterpret_cast<float(*)[4]>(p)) : "w"(neon(v)));
        return;
    }
#endif
    store(p, v);
    p += lanes<V>;
}

// (a0, b0, a1, b1, ...) -> (b0, a0, b1, a1, ...)
#ifdef GNASHER_VEC_NEON32
GNASHER_VEC_INLINE V4 swapPairs(V4 v) { return (V4)vrev64q_f32(neon(v)); }
#else
GNASHER_VEC_INLINE V4 swapPairs(V4 v) { return GNASHER_SHUFFLE1(I4, v, 1, 0, 3, 2); }
#endif
#ifdef GNASHER_VEC_WIDE
GNASHER_VEC_INLINE V8 swapPairs(V8 v) { return GNASHER_SHUFFLE1(I8, v, 1, 0, 3, 2, 5, 4, 7, 6); }
#endif

// (x0, x1, ...), (y0, y1, ...) -> (x0, y0, x2, y2, ...) and (x1, y1, x3, y3, ...)
#ifdef GNASHER_VEC_NEON32
GNASHER_VEC_INLINE V4 evens(V4 x, V4 y) { return (V4)vtrnq_f32(neon(x), neon(y)).val[0]; }
GNASHER_VEC_INLINE V4 odds(V4 x, V4 y) { return (V4)vtrnq_f32(neon(x), neon(y)).val[1]; }
#else
GNASHER_VEC_INLINE V4 evens(V4 x, V4 y) { return GNASHER_SHUFFLE2(I4, x, y, 0, 4, 2, 6); }
GNASHER_VEC_INLINE V4 odds(V4 x, V4 y) { return GNASHER_SHUFFLE2(I4, x, y, 1, 5, 3, 7); }
#endif
// (x0, x1, x2, x3), (y0, y1, y2, y3) -> (x0, x1, y0, y1) and (x2, x3, y2, y3)
#ifdef GNASHER_VEC_NEON32
GNASHER_VEC_INLINE V4 lowHalves(V4 x, V4 y) { return (V4)vcombine_f32(vget_low_f32(neon(x)), vget_low_f32(neon(y))); }
GNASHER_VEC_INLINE V4 highHalves(V4 x, V4 y) {
    return (V4)vcombine_f32(vget_high_f32(neon(x)), vget_high_f32(neon(y)));
}
#else
GNASHER_VEC_INLINE V4 lowHalves(V4 x, V4 y) { return GNASHER_SHUFFLE2(I4, x, y, 0, 1, 4, 5); }
GNASHER_VEC_INLINE V4 highHalves(V4 x, V4 y) { return GNASHER_SHUFFLE2(I4, x, y, 2, 3, 6, 7); }
#endif
#ifdef GNASHER_VEC_WIDE
GNASHER_VEC_INLINE V8 evens(V8 x, V8 y) { return GNASHER_SHUFFLE2(I8, x, y, 0, 8, 2, 10, 4, 12, 6, 14); }
GNASHER_VEC_INLINE V8 odds(V8 x, V8 y) { return GNASHER_SHUFFLE2(I8, x, y, 1, 9, 3, 11, 5, 13, 7, 15); }
#endif

// acc + a * b of the convolution sums, fused where one instruction does it:
// the AVX2 file's eight lanes and NEON with fused multiply-adds (AArch64,
// ARMv7 with VFPv4). The transform never uses it, so its bits stay those of
// the plain form.
template <typename V>
GNASHER_VEC_INLINE V mulAdd(V acc, V a, V b) {
#ifdef GNASHER_VEC_FMA
    if constexpr (lanes<V> == 8) return (V)__builtin_ia32_vfmaddps256((V)a, (V)b, (V)acc);
#endif
#if defined(GNASHER_VEC_NEON_FMA)
    return (V)vfmaq_f32((float32x4_t)acc, (float32x4_t)a, (float32x4_t)b);
#elif defined(GNASHER_VEC_NEON32)
    return (V)vmlaq_f32(neon(acc), neon(a), neon(b));
#else
    return acc + a * b;
#endif
}

// acc + a * b with the product rounded first, on every width (the
// transform's form).
template <typename V>
GNASHER_VEC_INLINE V mulThenAdd(V acc, V a, V b) {
#ifdef GNASHER_VEC_NEON32
    return (V)vmlaq_f32(neon(acc), neon(a), neon(b));
#else
    return acc + a * b;
#endif
}

#ifdef GNASHER_VEC_NEON32
GNASHER_VEC_INLINE float horizontalSum(V4 v) {
    const float32x2_t pairs = vpadd_f32(vget_low_f32(neon(v)), vget_high_f32(neon(v)));
    return vget_lane_f32(vpadd_f32(pairs, pairs), 0);
}
#else
GNASHER_VEC_INLINE float horizontalSum(V4 v) { return (v[0] + v[1]) + (v[2] + v[3]); }
#endif
#ifdef GNASHER_VEC_WIDE
GNASHER_VEC_INLINE float horizontalSum(V8 v) {
    return horizontalSum(V4{v[0], v[1], v[2], v[3]} + V4{v[4], v[5], v[6], v[7]});
}
#endif

// Butterflies with the twiddle vectors of FftTables: t = b * w as
// (b.re w.re - b.im w.im, b.re w.im + b.im w.re); a + t, a - t.
template <typename V>
GNASHER_VEC_INLINE void butterfly(V& a, V& b, V wr, V wi) {
    const V t = mulThenAdd(mul(b, wr), swapPairs(b), wi);
    const V sum = add(a, t);
    b = sub(a, t);
    a = sum;
}

GNASHER_VEC_INLINE void bitReversePermute(const FftTables& tables, float* data) {
    for (const auto& s : tables.swaps) {
        uint64_t a, b;
        __builtin_memcpy(&a, data + 2 * s[0], 8);
        __builtin_memcpy(&b, data + 2 * s[1], 8);
        __builtin_memcpy(data + 2 * s[0], &b, 8);
        __builtin_memcpy(data + 2 * s[1], &a, 8);
    }
}

// One stage of butterflies whose groups are at least as wide as a vector.
template <typename V>
GNASHER_VEC_INLINE void fftStage(const FftTables& tables, const float* imaginary, float* data, int half) {
    constexpr int step = lanes<V> / 2;  // butterflies per vector
    const float* re = tables.stageRe + 2 * half;
    const float* im = imaginary + 2 * half;
    for (int g = 0; g < kFftSize; g += 2 * half) {
        float* pa = data + 2 * g;
        float* pb = pa + 2 * half;
        const float* wr = re;
        const float* wi = im;
        for (int k = 0; k < half; k += step) {
            V a = load<V>(pa), b = load<V>(pb);
            butterfly(a, b, loadStep<V>(wr), loadStep<V>(wi));
            storeStep(pa, a);
            storeStep(pb, b);
        }
    }
}

// Stores four complex values, as four-lane or eight-lane stores, so that
// the next stage's loads of the same width find them whole.
template <typename V>
GNASHER_VEC_INLINE void storeFour(float* dst, V4 lo, V4 hi) {
    if constexpr (lanes<V> == 4) {
        store(dst, lo);
        store(dst + 4, hi);
    } else {
        store(dst, V{lo[0], lo[1], lo[2], lo[3], hi[0], hi[1], hi[2], hi[3]});
    }
}

// Sizes 2 and 4 on eight neighbouring values of the bit-reversed order, in
// registers. a0/b0 hold the first and second values of the size-2
// butterflies (0, 1) and (2, 3), a1/b1 those of (4, 5) and (6, 7).
template <typename V>
GNASHER_VEC_INLINE void firstTwoStages(const FftTables& tables, const float* imaginary, V4 a0, V4 b0, V4 a1,
                                       V4 b1, float* dst) {
    const V4 wr2 = load<V4>(tables.stageRe), wi2 = load<V4>(imaginary);
    butterfly(a0, b0, wr2, wi2);  // (v0, v2), (v1, v3)
    butterfly(a1, b1, wr2, wi2);  // (v4, v6), (v5, v7)
    const V4 wr4 = load<V4>(tables.stageRe + 4), wi4 = load<V4>(imaginary + 4);
    V4 c0 = lowHalves(a0, b0);  // (v0, v1)
    V4 d0 = highHalves(a0, b0);  // (v2, v3)
    V4 c1 = lowHalves(a1, b1);
    V4 d1 = highHalves(a1, b1);
    butterfly(c0, d0, wr4, wi4);
    butterfly(c1, d1, wr4, wi4);
    storeFour<V>(dst, c0, d0);
    storeFour<V>(dst + 8, c1, d1);
}

// In place on data already in bit-reversed order.
template <typename V>
GNASHER_VEC_INLINE void firstStagesInPlace(const FftTables& tables, const float* imaginary, float* data) {
    for (int i = 0; i < kFftFloats; i += 16) {
        const V4 x0 = load<V4>(data + i), x1 = load<V4>(data + i + 4);
        const V4 x2 = load<V4>(data + i + 8), x3 = load<V4>(data + i + 12);
        firstTwoStages<V>(tables, imaginary, lowHalves(x0, x1),
                          highHalves(x0, x1), lowHalves(x2, x3),
                          highHalves(x2, x3), data + i);
    }
}

// The 7-bit reversal (the same as FftTables::bitReverse), known while
// compiling so that the unrolled gathers below read at fixed offsets.
constexpr uint32_t reverse7(uint32_t i) {
    uint32_t r = 0;
    for (int b = 0; b < 7; ++b) r |= ((i >> b) & 1u) << (6 - b);
    return r;
}

// Complex values p and q as one vector (p.re, p.im, q.re, q.im).
GNASHER_VEC_INLINE V4 complexPair(const float* p, const float* q) {
#ifdef GNASHER_VEC_NEON32
    return (V4)vcombine_f32(vld1_f32(p), vld1_f32(q));
#endif
    typedef double D2 __attribute__((vector_size(16)));
    double lo, hi;
    __builtin_memcpy(&lo, p, 8);
    __builtin_memcpy(&hi, q, 8);
    return (V4)(D2{lo, hi});
}

// Reading src in bit-reversed order into dst: the permutation and the first
// two stages in one pass.
template <typename V>
GNASHER_VEC_INLINE void firstStagesGather(const FftTables& tables, const float* imaginary, const float* src,
                                          float* dst) {
#pragma GCC unroll 16
    for (uint32_t i = 0; i < kFftSize; i += 8) {
        const auto at = [src, i](uint32_t j) { return src + 2 * reverse7(i + j); };
        firstTwoStages<V>(tables, imaginary, complexPair(at(0), at(2)), complexPair(at(1), at(3)),
                          complexPair(at(4), at(6)), complexPair(at(5), at(7)), dst + 2 * i);
    }
}

// The same for 64 real values zero-padded to 128: the odd positions of the
// bit-reversed order are the padding. Their size-2 products with the twiddle
// are exactly +0 for finite twiddles, so the first stage is a + 0 and a - 0.
template <typename V>
GNASHER_VEC_INLINE void firstStagesRealGather(const FftTables& tables, const float* real64, float* dst) {
    const float* imaginary = tables.stageIm;
    const V4 wr4 = load<V4>(tables.stageRe + 4), wi4 = load<V4>(imaginary + 4);
    const V4 zero = {};
#pragma GCC unroll 16
    for (uint32_t i = 0; i < kFftSize; i += 8) {
        const V4 a0 = {real64[reverse7(i)], 0.0f, real64[reverse7(i + 2)], 0.0f};
        const V4 a1 = {real64[reverse7(i + 4)], 0.0f, real64[reverse7(i + 6)], 0.0f};
        const V4 s0 = add(a0, zero), d0 = sub(a0, zero), s1 = add(a1, zero), d1 = sub(a1, zero);
        V4 c0 = lowHalves(s0, d0);
        V4 e0 = highHalves(s0, d0);
        V4 c1 = lowHalves(s1, d1);
        V4 e1 = highHalves(s1, d1);
        butterfly(c0, e0, wr4, wi4);
        butterfly(c1, e1, wr4, wi4);
        storeFour<V>(dst + 2 * i, c0, e0);
        storeFour<V>(dst + 2 * i + 8, c1, e1);
    }
}

// Sizes 8 to 128, and the 1/128 scaling of the inverse unless the caller
// scales the values it reads.
template <typename V>
GNASHER_VEC_INLINE void laterStages(const FftTables& tables, float* data, bool inverse, bool scale = true) {
    const float* imaginary = inverse ? tables.stageImInverse : tables.stageIm;
    for (int half = 4; half <= 64; half *= 2) fftStage<V>(tables, imaginary, data, half);
    if (inverse && scale) {
        const V scale = splat<V>(0.0078125f);
        for (int i = 0; i < kFftFloats; i += lanes<V>) store(data + i, mul(load<V>(data + i), scale));
    }
}

// The whole transform in place.
template <typename V>
GNASHER_VEC_INLINE void fftInPlace(const FftTables& tables, float* data, bool inverse) {
    bitReversePermute(tables, data);
    firstStagesInPlace<V>(tables, inverse ? tables.stageImInverse : tables.stageIm, data);
    laterStages<V>(tables, data, inverse);
}

// Sum of taps[k] * samples[k] for k < 64, where the first vector of samples
// comes from `recent` (the newest inputs, kept whole as one vector) with the
// new input shifted in. The ring's own copies of the newest inputs were
// stored one value at a time; a vector load over them would have to wait
// until those stores complete.
#ifdef GNASHER_VEC_NEON32
GNASHER_VEC_INLINE V4 shiftIn(V4 recent, float x) { return (V4)vextq_f32(vdupq_n_f32(x), neon(recent), 3); }
#else
GNASHER_VEC_INLINE V4 shiftIn(V4 recent, float x) { return GNASHER_SHUFFLE2(I4, recent, splat<V4>(x), 4, 0, 1, 2); }
#endif
#ifdef GNASHER_VEC_WIDE
GNASHER_VEC_INLINE V8 shiftIn(V8 recent, float x) {
    return GNASHER_SHUFFLE2(I8, recent, splat<V8>(x), 8, 0, 1, 2, 3, 4, 5, 6);
}
#endif

template <typename V>
GNASHER_VEC_INLINE float dot64(const float* taps, const float* samples, float* recent, float x) {
    constexpr int w = lanes<V>;
    const V first = shiftIn(load<V>(recent), x);
    store(recent, first);
    const float* t = taps;
    const float* u = samples + w;
    V s0 = mul(loadStep<V>(t), first);
    V s1 = mul(loadStep<V>(t), loadStep<V>(u));
    V s2 = mul(loadStep<V>(t), loadStep<V>(u));
    V s3 = mul(loadStep<V>(t), loadStep<V>(u));
    for (int k = 4 * w; k < 64; k += 4 * w) {
        s0 = mulAdd(s0, loadStep<V>(t), loadStep<V>(u));
        s1 = mulAdd(s1, loadStep<V>(t), loadStep<V>(u));
        s2 = mulAdd(s2, loadStep<V>(t), loadStep<V>(u));
        s3 = mulAdd(s3, loadStep<V>(t), loadStep<V>(u));
    }
    return horizontalSum(add(add(s0, s1), add(s2, s3)));
}

// Eight accumulators over 32 floats (16 bins) of a spectrum product.
template <typename V>
struct ProductSums {
    V p[4] = {}, q[4] = {};
};

// Adds the products of `count` pairs of spectra: a runs forward through
// contiguous spectra, b backward.
template <typename V>
GNASHER_VEC_INLINE void accumulateRun(ProductSums<V>& s, const float* a, const float* b, int count) {
    constexpr int w = lanes<V>;
    for (int i = 0; i < count; ++i, a += kFftFloats - 4 * w, b -= kFftFloats + 4 * w) {
#pragma GCC unroll 4
        for (int j = 0; j < 4; ++j) {
            const V x = loadStep<V>(a), y = loadStep<V>(b);
            s.p[j] = mulAdd(s.p[j], x, y);
            s.q[j] = mulAdd(s.q[j], x, swapPairs(y));
        }
    }
}

// out = sum over i < count of partitions[i] * history[(newest - i) mod 35],
// bin by bin as complex products. Two sums per bin: p = sum(a * b) lane by
// lane gives (a.re b.re, a.im b.im), q = sum(a * swap(b)) gives (a.re b.im,
// a.im b.re); then re = p0 - p1 and im = q0 + q1.
template <typename V>
GNASHER_VEC_INLINE void complexMultiplyAccumulate(float* out, const float (*partitions)[kFftFloats],
                                                  const float (*history)[kFftFloats], uint32_t newest, int count) {
    constexpr int w = lanes<V>;
    alignas(32) float signs[w];
    for (int i = 0; i < w; ++i) signs[i] = (i & 1) ? 1.0f : -1.0f;
    const V sign = load<V>(signs);
    // The history ring runs backward from the newest entry and wraps once.
    const int first = count < static_cast<int>(newest) + 1 ? count : static_cast<int>(newest) + 1;
    for (int v = 0; v < kFftFloats; v += 4 * w) {
        ProductSums<V> s;
        accumulateRun(s, partitions[0] + v, history[newest] + v, first);
        accumulateRun(s, partitions[first] + v, history[kCabMaxPartitions - 1] + v, count - first);
#pragma GCC unroll 4
        for (int j = 0; j < 4; ++j) store(out + v + j * w, mulThenAdd(evens(s.p[j], s.q[j]), odds(s.p[j], s.q[j]), sign));
    }
}

// The block work at every 64th sample: spectrum of the finished input block
// (written straight into bit-reversed order), the products with the partition
// spectra, one inverse transform, and the overlap.
template <typename V>
GNASHER_VEC_INLINE void finishCabBlock(CabConvolver& c, const CabIrSlot& slot, const FftTables& tables) {
    float* entry = c.spectrumHistory[c.historyIndex];
    firstStagesRealGather<V>(tables, c.blockInput, entry);
    laterStages<V>(tables, entry, false);

    const uint32_t valid = (c.historyCount < kCabMaxPartitions - 1 ? c.historyCount : kCabMaxPartitions - 1) + 1;
    const uint32_t m = slot.partitionCount < valid ? slot.partitionCount : valid;
    c.historyCount = valid;

    alignas(32) float products[kFftFloats];
    alignas(32) float y[kFftFloats];
    complexMultiplyAccumulate<V>(products, slot.partitionSpectra, c.spectrumHistory, c.historyIndex,
                                 static_cast<int>(m));
    firstStagesGather<V>(tables, tables.stageImInverse, products, y);
    laterStages<V>(tables, y, true, false);

    // Only the real parts are used; each is scaled as the inverse would.
    for (int k = 0; k < kCabPartitionSize; ++k) {
        c.blockOutput[k] = y[2 * k] * 0.0078125f + c.overlapTail[k];
        c.overlapTail[k] = y[2 * (kCabPartitionSize + k)] * 0.0078125f;
    }
    c.historyIndex = c.historyIndex + 1 == kCabMaxPartitions ? 0 : c.historyIndex + 1;
}

template <typename V>
GNASHER_VEC_INLINE float convolveSample(CabConvolver& c, const CabIrSlot& slot, const FftTables& tables, float x,
                                        void (*blockWork)(CabConvolver&, const CabIrSlot&, const FftTables&)) {
    c.ringIndex = (c.ringIndex - 1) & (kCabDirectTaps - 1);
    const float direct = dot64<V>(slot.directTaps, c.headRing + c.ringIndex, c.recentInputs, x);
    c.headRing[c.ringIndex] = x;
    c.headRing[c.ringIndex + kCabDirectTaps] = x;
    const float tail = c.blockOutput[c.blockIndex];
    if (slot.partitionCount == 0) return direct + tail;

    c.blockInput[c.blockIndex] = x;
    if (++c.blockIndex == kCabPartitionSize) {
        c.blockIndex = 0;
        blockWork(c, slot, tables);
    }
    return direct + tail;
}

}  // namespace
}  // namespace gnasher::vec
