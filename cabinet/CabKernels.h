#pragma once
// The cabinet kernels, written once over a lane type V: the 128-point
// transform, the direct taps and the spectrum products of the convolution.
// The including file first includes the lane operations of its instruction
// set (CabLanes.h or CabLanesNeon.h: V4, the optional V8, load, store, add,
// sub, mul, mulAdd, mulThenAdd, the shuffles, the exact comparisons, and the
// pass plan its registers suit: stagesInRegisters, pairedTaps,
// pairedProducts, productChunk) and instantiates the kernels for its widths.
// The plan changes the order of independent work, never the operations a
// value goes through. Each FFT butterfly computes the same products and sums
// per value as the plain scalar form, so every form gives the bits of the
// plain transform; the convolution sums are fused and grouped the same on
// every form, so every form gives the same bits on one target. The products
// of exactly Hermitian spectra run on bins 0 to 64 (complexMultiplyAccumulate),
// which gives the whole computation's values.
#include "cabinet/CabConvolver.h"
#include "cabinet/Fft128.h"

#include <cstdint>

namespace gnasher::vec {
namespace {

// Each pass over a whole transform stays a call of its own: inlined into the
// block work, whose other passes compete for the same registers, they
// counted more instructions (about 25 a stereo frame on AArch64).
#define GNASHER_VEC_PASS __attribute__((noinline))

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


// Two stages in one pass: those of half widths `half` and 2 x half on each
// run of 4 x half values, the four values of a butterfly pair held in
// registers between them. Every butterfly takes the values and twiddle of
// the stage-by-stage order, so the bits are those of two single stages.
template <typename V>
GNASHER_VEC_PASS void fftTwoStages(const FftTables& tables, const float* imaginary, float* data, int half) {
    constexpr int step = lanes<V> / 2;  // butterflies per vector
    const int h = 2 * half;  // floats between the butterflies' values
    for (int g = 0; g < kFftSize; g += 4 * half) {
        // Every pointer steps past what it read (ARMv7's vector loads and
        // stores take no offset).
        float* p0 = data + 2 * g;
        float* p1 = p0 + h;
        float* p2 = p1 + h;
        float* p3 = p2 + h;
        const float* wr1 = tables.stageRe + 2 * half;
        const float* wi1 = imaginary + 2 * half;
        const float* wr2 = tables.stageRe + 4 * half;
        const float* wi2 = imaginary + 4 * half;
        const float* wr3 = wr2 + h;
        const float* wi3 = wi2 + h;
        for (int k = 0; k < half; k += step) {
            V x0 = load<V>(p0), x1 = load<V>(p1), x2 = load<V>(p2), x3 = load<V>(p3);
            const V wr = loadStep<V>(wr1), wi = loadStep<V>(wi1);
            butterfly(x0, x1, wr, wi);
            butterfly(x2, x3, wr, wi);
            butterfly(x0, x2, loadStep<V>(wr2), loadStep<V>(wi2));
            butterfly(x1, x3, loadStep<V>(wr3), loadStep<V>(wi3));
            storeStep(p0, x0);
            storeStep(p1, x1);
            storeStep(p2, x2);
            storeStep(p3, x3);
        }
    }
}

// Size 8 on eight values held as (y0, y1), (y2, y3), (y4, y5), (y6, y7).
GNASHER_VEC_INLINE void sizeEight(const FftTables& tables, const float* imaginary, V4& c0, V4& d0, V4& c1, V4& d1) {
    butterfly(c0, c1, load<V4>(tables.stageRe + 8), load<V4>(imaginary + 8));
    butterfly(d0, d1, load<V4>(tables.stageRe + 12), load<V4>(imaginary + 12));
}

// Sizes 2, 4 and (with stagesInRegisters) 8 on eight neighbouring values of
// the bit-reversed order, in registers. a0/b0 hold the first and second
// values of the size-2 butterflies (0, 1) and (2, 3), a1/b1 those of (4, 5)
// and (6, 7).
template <typename V>
GNASHER_VEC_INLINE void firstTwoStagesWith(const FftTables& tables, const float* imaginary, V4 wr2a, V4 wi2a, V4 wr2b,
                                           V4 wi2b, V4 a0, V4 b0, V4 a1, V4 b1, float*& dst) {
    butterfly(a0, b0, wr2a, wi2a);  // (v0, v2), (v1, v3)
    butterfly(a1, b1, wr2b, wi2b);  // (v4, v6), (v5, v7)
    const V4 wr4 = load<V4>(tables.stageRe + 4), wi4 = load<V4>(imaginary + 4);
    V4 c0 = lowHalves(a0, b0);  // (v0, v1)
    V4 d0 = highHalves(a0, b0);  // (v2, v3)
    V4 c1 = lowHalves(a1, b1);
    V4 d1 = highHalves(a1, b1);
    butterfly(c0, d0, wr4, wi4);
    butterfly(c1, d1, wr4, wi4);
    if constexpr (stagesInRegisters<V>) sizeEight(tables, imaginary, c0, d0, c1, d1);
    storeFour<V>(dst, c0, d0);
    storeFour<V>(dst, c1, d1);
}

template <typename V>
GNASHER_VEC_INLINE void firstTwoStages(const FftTables& tables, const float* imaginary, V4 a0, V4 b0, V4 a1,
                                       V4 b1, float*& dst) {
    const V4 wr2 = load<V4>(tables.stageRe), wi2 = load<V4>(imaginary);
    firstTwoStagesWith<V>(tables, imaginary, wr2, wi2, wr2, wi2, a0, b0, a1, b1, dst);
}

// In place on data already in bit-reversed order.
template <typename V>
GNASHER_VEC_INLINE void firstStagesInPlace(const FftTables& tables, const float* imaginary, float* data) {
    float* out = data;
    for (int i = 0; i < kFftFloats; i += 16) {
        const V4 x0 = load<V4>(data + i), x1 = load<V4>(data + i + 4);
        const V4 x2 = load<V4>(data + i + 8), x3 = load<V4>(data + i + 12);
        firstTwoStages<V>(tables, imaginary, lowHalves(x0, x1), highHalves(x0, x1), lowHalves(x2, x3),
                          highHalves(x2, x3), out);
    }
}

// The 7-bit reversal (the same as FftTables::bitReverse), known while
// compiling so that the unrolled gathers below read at fixed offsets.
constexpr uint32_t reverse7(uint32_t i) {
    uint32_t r = 0;
    for (int b = 0; b < 7; ++b) r |= ((i >> b) & 1u) << (6 - b);
    return r;
}

// Reading src in bit-reversed order into dst: the permutation and the first
// stages in one pass.
template <typename V>
GNASHER_VEC_PASS void firstStagesGather(const FftTables& tables, const float* imaginary, const float* src,
                                          float* dst) {
    float* out = dst;
#pragma GCC unroll 16
    for (uint32_t i = 0; i < kFftSize; i += 8) {
        const auto at = [src, i](uint32_t j) { return src + 2 * reverse7(i + j); };
        firstTwoStages<V>(tables, imaginary, complexPair(at(0), at(2)), complexPair(at(1), at(3)),
                          complexPair(at(4), at(6)), complexPair(at(5), at(7)), out);
    }
}

// The same for an exactly Hermitian spectrum of which only bins 0 to 64 are
// held: the size-2 butterflies' second values are the bins from 64 up (the
// odd positions of the bit-reversed order), and bin 128 - k is read as bin
// k conjugated. The conjugate's negated imaginary part is folded into the
// twiddle: with b = (r, -i), b * w is (r, i) * (w.re, -w.re) plus
// swap(r, i) * (-w.im, w.im) lane for lane, the same products negated where
// b's sign is, so the same roundings. Bin 64 itself is read unchanged.
template <typename V>
GNASHER_VEC_PASS void firstStagesHermitianGather(const FftTables& tables, const float* imaginary, const float* src,
                                                   float* dst) {
    const V4 wr2 = load<V4>(tables.stageRe), wi2 = load<V4>(imaginary);
    const V4 conjugateRe = {1.0f, -1.0f, 1.0f, -1.0f};
    const V4 conjugateIm = {-1.0f, 1.0f, -1.0f, 1.0f};
    const V4 wrMirror = mul(wr2, conjugateRe), wiMirror = mul(wi2, conjugateIm);
    // The first second value is bin 64, the next bin 96 read as bin 32.
    const V4 wrFirst = lowHalves(wr2, wrMirror), wiFirst = lowHalves(wi2, wiMirror);
    float* out = dst;
#pragma GCC unroll 16
    for (uint32_t i = 0; i < kFftSize; i += 8) {
        const auto at = [src, i](uint32_t j) { return src + 2 * reverse7(i + j); };
        const auto mirrored = [src, i](uint32_t j) { return src + 2 * (kFftSize - reverse7(i + j)); };
        firstTwoStagesWith<V>(tables, imaginary, i == 0 ? wrFirst : wrMirror, i == 0 ? wiFirst : wiMirror, wrMirror,
                              wiMirror, complexPair(at(0), at(2)), complexPair(mirrored(1), mirrored(3)),
                              complexPair(at(4), at(6)), complexPair(mirrored(5), mirrored(7)), out);
    }
}

// Whether the spectrum is exactly Hermitian, as hermitianSpectrum tells:
// bins k and k + 1 against 128 - k and 127 - k, two pairs a vector.
template <typename V>
GNASHER_VEC_PASS bool hermitianBins(const float* s) {
    const V4 conjugate = {1.0f, -1.0f, 1.0f, -1.0f};
    M4 same = sameLanes(conjugate, conjugate);
#pragma GCC unroll 4
    for (int k = 1; k < kFftSize / 2; k += 2) {
        const V4 low = load<V4>(s + 2 * k);                    // bins k, k + 1
        const V4 high = load<V4>(s + 2 * (kFftSize - 1 - k));  // bins 127 - k, 128 - k
        same = bothLanes(same, sameLanes(low, mul(swapHalves(high), conjugate)));
    }
    return allLanes(same);
}

// The same for 64 real values zero-padded to 128: the odd positions of the
// bit-reversed order are the padding. Their size-2 products with the twiddle
// are exactly +0 for finite twiddles, so the first stage is a + 0 and a - 0.
template <typename V>
GNASHER_VEC_PASS void firstStagesRealGather(const FftTables& tables, const float* real64, float* dst) {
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
        if constexpr (stagesInRegisters<V>) sizeEight(tables, imaginary, c0, e0, c1, e1);
        storeFour<V>(dst, c0, e0);
        storeFour<V>(dst, c1, e1);
    }
}

// The stages after the first pass (sizes 16 to 128 in two passes of two
// stages, or 8 to 128 one by one), and the 1/128 scaling of the inverse unless the caller
// scales the values it reads.
template <typename V>
GNASHER_VEC_INLINE void laterStages(const FftTables& tables, float* data, bool inverse, bool scale = true) {
    const float* imaginary = inverse ? tables.stageImInverse : tables.stageIm;
    if constexpr (stagesInRegisters<V>) {
        fftTwoStages<V>(tables, imaginary, data, 8);
        fftTwoStages<V>(tables, imaginary, data, 32);
    } else {
        for (int half = 4; half <= 64; half *= 2) fftStage<V>(tables, imaginary, data, half);
    }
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

// Sum of taps[k] * samples[k] for k < 64, for K outputs at once (the taps
// loaded once for all), where the eight newest samples are given as vectors
// (first) and the rest read from samples + 8 on. The sums are grouped the
// same on every width: four sums s0..s3 of eight lanes (tap k in sum
// (k / 8) mod 4, lane k mod 8), the first product rounded and the second
// fused, then (s0 + s1) + (s2 + s3), its two halves of four lanes added,
// and (v0 + v1) + (v2 + v3). Each sum is finished before the next starts,
// so few registers hold partial sums.
template <typename V, int K>
GNASHER_VEC_INLINE void dot64Sums(const float* taps, const float* const (&samples)[K],
                                  const V (&first)[K][8 / lanes<V>], float (&out)[K]) {
    constexpr int n = 8 / lanes<V>;  // vectors per sum
    const float* t0 = taps;  // taps 0..31, then 32..63
    const float* t1 = taps + 32;
    const float* u0[K];
    const float* u1[K];
    for (int k = 0; k < K; ++k) {
        u0[k] = samples[k] + 8;
        u1[k] = samples[k] + 32;
    }
    V pairs[K][2][n];  // s0 + s1 and s2 + s3
    for (int j = 0; j < 4; ++j) {
        V sum[K][n];
        for (int h = 0; h < n; ++h) {
            const V tap = loadStep<V>(t0);
            for (int k = 0; k < K; ++k) sum[k][h] = mul(tap, j == 0 ? first[k][h] : loadStep<V>(u0[k]));
        }
        for (int h = 0; h < n; ++h) {
            const V tap = loadStep<V>(t1);
            for (int k = 0; k < K; ++k) sum[k][h] = mulAdd(sum[k][h], tap, loadStep<V>(u1[k]));
        }
        for (int k = 0; k < K; ++k)
            for (int h = 0; h < n; ++h) pairs[k][j / 2][h] = j % 2 == 0 ? sum[k][h] : add(pairs[k][j / 2][h], sum[k][h]);
    }
    for (int k = 0; k < K; ++k) {
        V r[n];
        for (int h = 0; h < n; ++h) r[h] = add(pairs[k][0][h], pairs[k][1][h]);
        if constexpr (n == 2) {
            out[k] = horizontalSum(add(r[0], r[1]));
        } else {
            const auto v = r[0];
            out[k] = horizontalSum(add(V4{v[0], v[1], v[2], v[3]}, V4{v[4], v[5], v[6], v[7]}));
        }
    }
}

// The eight newest samples of a convolver for input x: the eight stored in
// `recent` (kept whole, newest first) with x shifted in, stored back whole.
// The ring's own copies of the newest inputs were stored one value at a
// time; a vector load over them would have to wait until those stores
// complete.
template <typename V>
GNASHER_VEC_INLINE void newestEight(float* recent, float x, V (&first)[8 / lanes<V>]) {
    shiftInEight(recent, x, first);
    for (int h = 0; h < 8 / lanes<V>; ++h) store(recent + h * lanes<V>, first[h]);
}

// The direct sums for K convolvers, each with its window, recent inputs and
// new input.
template <typename V, int K>
GNASHER_VEC_INLINE void dot64(const float* taps, const float* const (&samples)[K], float* const (&recent)[K],
                              const float (&x)[K], float (&out)[K]) {
    V first[K][8 / lanes<V>];
    for (int k = 0; k < K; ++k) newestEight<V>(recent[k], x[k], first[k]);
    dot64Sums<V, K>(taps, samples, first, out);
}

// Up to eight accumulators over J vectors of a spectrum product.
template <typename V>
struct ProductSums {
    V p[4] = {}, q[4] = {};
};

// Adds the products of `count` pairs of spectra for K histories at once: a
// runs forward through contiguous spectra (loaded once for all K), each b[k]
// backward.
template <typename V, int K, int J>
GNASHER_VEC_INLINE void accumulateRun(ProductSums<V> (&s)[K], const float* a, const float* const (&from)[K],
                                      int count) {
    constexpr int w = lanes<V>;
    const float* b[K];
    for (int k = 0; k < K; ++k) b[k] = from[k];
    // Each pointer's last load of a pass steps it to the next spectrum.
    for (int i = count; i > 0; --i) {
#pragma GCC unroll 4
        for (int j = 0; j < J; ++j) {
            const bool last = j == J - 1;
            const V x = loadStepBy<V>(a, last ? kFftFloats - (J - 1) * w : w);
            const V xSwapped = swapPairs(x);
            for (int k = 0; k < K; ++k) {
                const V y = loadStepBy<V>(b[k], last ? -(kFftFloats + (J - 1) * w) : w);
                s[k].p[j] = mulAdd(s[k].p[j], x, y);
                s[k].q[j] = mulAdd(s[k].q[j], xSwapped, y);
            }
        }
    }
}

// The products of J vectors from float v on.
template <typename V, int K, int J>
GNASHER_VEC_INLINE void productVectors(float* const (&out)[K], const float (*partitions)[kFftFloats],
                                       const float (*const (&history)[K])[kFftFloats], uint32_t newest, int first,
                                       int count, V sign, int v) {
    constexpr int w = lanes<V>;
    ProductSums<V> s[K];
    const float* fromNewest[K];
    const float* fromLast[K];
    for (int k = 0; k < K; ++k) {
        fromNewest[k] = history[k][newest] + v;
        fromLast[k] = history[k][kCabMaxPartitions - 1] + v;
    }
    accumulateRun<V, K, J>(s, partitions[0] + v, fromNewest, first);
    accumulateRun<V, K, J>(s, partitions[first] + v, fromLast, count - first);
    for (int k = 0; k < K; ++k) {
#pragma GCC unroll 4
        for (int j = 0; j < J; ++j)
            store(out[k] + v + j * w, mulThenAdd(evens(s[k].p[j], s[k].q[j]), odds(s[k].p[j], s[k].q[j]), sign));
    }
}

// out[k] = sum over i < count of partitions[i] * history[k][(newest - i) mod
// 35], bin by bin as complex products, for K histories whose newest entry
// and count agree. Two sums per bin: p = sum(a * b) lane by lane gives
// (a.re b.re, a.im b.im), q = sum(swap(a) * b) gives (a.im b.re, a.re b.im)
// (the swap done once on the spectrum loaded for all K); then re = p0 - p1
// and im = q0 + q1. With `half`, bins 0 to 64 only (and
// the few beyond in the last vector): where every spectrum taking part is
// exactly Hermitian, so is each sum of products, as values, since negation
// commutes with every rounding, and the upper bins need not be formed.
template <typename V, int K>
GNASHER_VEC_INLINE void complexMultiplyAccumulate(float* const (&out)[K], const float (*partitions)[kFftFloats],
                                                  const float (*const (&history)[K])[kFftFloats], uint32_t newest,
                                                  int count, bool half) {
    constexpr int w = lanes<V>;
    alignas(32) float signs[w];
    for (int i = 0; i < w; ++i) signs[i] = (i & 1) ? 1.0f : -1.0f;
    const V sign = load<V>(signs);
    // The history ring runs backward from the newest entry and wraps once.
    const int first = count < static_cast<int>(newest) + 1 ? count : static_cast<int>(newest) + 1;
    const int end = half ? kFftFloats / 2 : kFftFloats;
    constexpr int chunk = productChunk<V>;
    for (int v = 0; v < end; v += chunk * w)
        productVectors<V, K, chunk>(out, partitions, history, newest, first, count, sign, v);
    if (half) productVectors<V, K, 1>(out, partitions, history, newest, first, count, sign, kFftFloats / 2);
}

// The block work at every 64th sample, in three steps: the spectrum of the
// finished input block (written straight into bit-reversed order) into the
// history, returning how many partitions take part; the products with the
// partition spectra; one inverse transform and the overlap.
template <typename V>
GNASHER_VEC_INLINE int forwardBlock(CabConvolver& c, const CabIrSlot& slot, const FftTables& tables) {
    float* entry = c.spectrumHistory[c.historyIndex];
    firstStagesRealGather<V>(tables, c.blockInput, entry);
    laterStages<V>(tables, entry, false);
    c.hermitianRun = hermitianBins<V>(entry) ? (c.hermitianRun < kCabMaxPartitions ? c.hermitianRun + 1 : c.hermitianRun)
                                             : 0;

    const uint32_t valid = (c.historyCount < kCabMaxPartitions - 1 ? c.historyCount : kCabMaxPartitions - 1) + 1;
    c.historyCount = valid;
    return static_cast<int>(slot.partitionCount < valid ? slot.partitionCount : valid);
}

// Whether the products of the newest m history spectra with the first m
// partitions may run on bins 0 to 64 alone.
GNASHER_VEC_INLINE bool halfSpectrum(const CabConvolver& c, const CabIrSlot& slot, int m) {
    const uint32_t n = static_cast<uint32_t>(m);
    return c.hermitianRun >= n && slot.hermitianPartitions >= n;
}

// Of a size-128 butterfly pass on four bins (a0, a1 the first values, b0,
// b1 the second), the real parts of a + t and a - t alone, in lanes split
// into real and imaginary parts: t.re = b.re w.re + b.im w', with the
// products rounded and summed as the butterfly's first lane does. Scaled as
// the inverse would, they give four block outputs (with the overlap of the
// previous block) and four of the next overlap.
template <typename V>
GNASHER_VEC_INLINE void realOutputs(CabConvolver& c, const FftTables& tables, V4 a0, V4 a1, V4 b0, V4 b1, int k,
                                    V4 scale) {
    const V4 t = mulThenAdd(mul(realParts(b0, b1), load<V4>(tables.lastRe + k)), imaginaryParts(b0, b1),
                            load<V4>(tables.lastImInverse + k));
    const V4 a = realParts(a0, a1);
    store(c.blockOutput + k, add(mul(add(a, t), scale), load<V4>(c.overlapTail + k)));
    store(c.overlapTail + k, mul(sub(a, t), scale));
}

template <typename V>
GNASHER_VEC_INLINE void inverseBlock(CabConvolver& c, const FftTables& tables, const float* products, bool half) {
    alignas(32) float y[kFftFloats];
    const float* imaginary = tables.stageImInverse;
    if (half) {
        firstStagesHermitianGather<V>(tables, imaginary, products, y);
    } else {
        firstStagesGather<V>(tables, imaginary, products, y);
    }
    const V4 scale = splat<V4>(0.0078125f);
    if constexpr (stagesInRegisters<V>) {
        // Sizes 16 and 32 as in the transform; then the size-64 butterflies
        // whole and of the size-128 ones only the real parts, the only values
        // used: bins k and k + 32 (k < 32, four at a time) with k + 64 and k + 96.
        fftTwoStages<V>(tables, imaginary, y, 8);
        for (int k = 0; k < 32; k += 4) {
            float* p0 = y + 2 * k;
            V4 x0a = load<V4>(p0), x0b = load<V4>(p0 + 4);
            V4 x1a = load<V4>(p0 + 64), x1b = load<V4>(p0 + 68);
            V4 x2a = load<V4>(p0 + 128), x2b = load<V4>(p0 + 132);
            V4 x3a = load<V4>(p0 + 192), x3b = load<V4>(p0 + 196);
            const float* wr = tables.stageRe + 64 + 2 * k;
            const float* wi = imaginary + 64 + 2 * k;
            const V4 wra = load<V4>(wr), wrb = load<V4>(wr + 4), wia = load<V4>(wi), wib = load<V4>(wi + 4);
            butterfly(x0a, x1a, wra, wia);
            butterfly(x0b, x1b, wrb, wib);
            butterfly(x2a, x3a, wra, wia);
            butterfly(x2b, x3b, wrb, wib);
            realOutputs<V>(c, tables, x0a, x0b, x2a, x2b, k, scale);
            realOutputs<V>(c, tables, x1a, x1b, x3a, x3b, k + 32, scale);
        }
    } else {
        laterStages<V>(tables, y, true, false);
        // Only the real parts are used; each is scaled as the inverse would.
        for (int k = 0; k < kCabPartitionSize; k += 4) {
            const float* head = y + 2 * k;
            const float* tail = y + 2 * (kCabPartitionSize + k);
            store(c.blockOutput + k, add(mul(realParts(load<V4>(head), load<V4>(head + 4)), scale),
                                         load<V4>(c.overlapTail + k)));
            store(c.overlapTail + k, mul(realParts(load<V4>(tail), load<V4>(tail + 4)), scale));
        }
    }
    c.historyIndex = c.historyIndex + 1 == kCabMaxPartitions ? 0 : c.historyIndex + 1;
}

template <typename V>
GNASHER_VEC_INLINE void finishCabBlock(CabConvolver& c, const CabIrSlot& slot, const FftTables& tables) {
    const int m = forwardBlock<V>(c, slot, tables);
    const bool half = halfSpectrum(c, slot, m);
    alignas(32) float products[kFftFloats];
    complexMultiplyAccumulate<V, 1>({products}, slot.partitionSpectra, {c.spectrumHistory}, c.historyIndex, m, half);
    inverseBlock<V>(c, tables, products, half);
}

// Both strips' block work: where the registers hold both sets of sums
// (pairedProducts) and the two histories are in step, the partition spectra
// are loaded once for both products; each convolver gets finishCabBlock's
// bits either way.
template <typename V>
GNASHER_VEC_INLINE void finishCabBlockPair(CabConvolver& l, CabConvolver& r, const CabIrSlot& slot,
                                           const FftTables& tables) {
    if constexpr (pairedProducts<V>) {
        if (l.historyIndex == r.historyIndex && l.historyCount == r.historyCount) {
            const int m = forwardBlock<V>(l, slot, tables);
            forwardBlock<V>(r, slot, tables);
            const bool half = halfSpectrum(l, slot, m) && halfSpectrum(r, slot, m);
            alignas(32) float products[2][kFftFloats];
            complexMultiplyAccumulate<V, 2>({products[0], products[1]}, slot.partitionSpectra,
                                            {l.spectrumHistory, r.spectrumHistory}, l.historyIndex, m, half);
            inverseBlock<V>(l, tables, products[0], half);
            inverseBlock<V>(r, tables, products[1], half);
            return;
        }
    }
    finishCabBlock<V>(l, slot, tables);
    finishCabBlock<V>(r, slot, tables);
}

using BlockWork = void (*)(CabConvolver&, const CabIrSlot&, const FftTables&);
using PairBlockWork = void (*)(CabConvolver&, CabConvolver&, const CabIrSlot&, const FftTables&);

// The rest of one sample after its direct sum: the ring and the block input;
// returns direct + the partitions' part and tells whether the block is
// complete (the caller runs the block work).
GNASHER_VEC_INLINE float finishSample(CabConvolver& c, const CabIrSlot& slot, float x, float direct, bool& due) {
    c.headRing[c.ringIndex] = x;
    c.headRing[c.ringIndex + kCabDirectTaps] = x;
    const float tail = c.blockOutput[c.blockIndex];
    due = false;
    if (slot.partitionCount == 0) return direct + tail;

    c.blockInput[c.blockIndex] = x;
    if (++c.blockIndex == kCabPartitionSize) {
        c.blockIndex = 0;
        due = true;
    }
    return direct + tail;
}

template <typename V>
GNASHER_VEC_INLINE float convolveSample(CabConvolver& c, const CabIrSlot& slot, const FftTables& tables, float x,
                                        BlockWork blockWork) {
    c.ringIndex = (c.ringIndex - 1) & (kCabDirectTaps - 1);
    float direct[1];
    dot64<V, 1>(slot.directTaps, {c.headRing + c.ringIndex}, {c.recentInputs}, {x}, direct);
    bool due;
    const float y = finishSample(c, slot, x, direct[0], due);
    if (due) blockWork(c, slot, tables);
    return y;
}

// Two convolvers with one response, each exactly as convolveSample; where
// the registers hold both sets of sums (pairedTaps), the taps are loaded
// once for both, and blocks completing together run as one pair.
template <typename V>
GNASHER_VEC_INLINE void convolvePair(CabConvolver& l, CabConvolver& r, const CabIrSlot& slot, const FftTables& tables,
                                     float xl, float xr, float* out, BlockWork blockWork, PairBlockWork pairWork) {
    l.ringIndex = (l.ringIndex - 1) & (kCabDirectTaps - 1);
    r.ringIndex = (r.ringIndex - 1) & (kCabDirectTaps - 1);
    float direct[2];
    if constexpr (pairedTaps<V>) {
        dot64<V, 2>(slot.directTaps, {l.headRing + l.ringIndex, r.headRing + r.ringIndex},
                    {l.recentInputs, r.recentInputs}, {xl, xr}, direct);
    } else {
        float left[1], right[1];
        dot64<V, 1>(slot.directTaps, {l.headRing + l.ringIndex}, {l.recentInputs}, {xl}, left);
        dot64<V, 1>(slot.directTaps, {r.headRing + r.ringIndex}, {r.recentInputs}, {xr}, right);
        direct[0] = left[0];
        direct[1] = right[0];
    }
    bool dueLeft, dueRight;
    out[0] = finishSample(l, slot, xl, direct[0], dueLeft);
    out[1] = finishSample(r, slot, xr, direct[1], dueRight);
    if (dueLeft && dueRight) {
        pairWork(l, r, slot, tables);
    } else {
        if (dueLeft) blockWork(l, slot, tables);
        if (dueRight) blockWork(r, slot, tables);
    }
}


// One sample's ring and block bookkeeping after its direct sum, for a run in
// which no block completes before its last sample: as finishSample.
GNASHER_VEC_INLINE float finishRunSample(CabConvolver& c, const CabIrSlot& slot, float x, float direct) {
    c.headRing[c.ringIndex] = x;
    c.headRing[c.ringIndex + kCabDirectTaps] = x;
    const float tail = c.blockOutput[c.blockIndex];
    if (slot.partitionCount != 0) c.blockInput[c.blockIndex++] = x;
    return direct + tail;
}

// The direct sums of `count` samples of both convolvers, no block
// completing before the last: convolvePair's sums and bookkeeping sample by
// sample, with one call for the run. (Two samples of each convolver a pass,
// the taps loaded once for four sums, counted more instructions on AArch64
// and timed slower with AVX2: the partial sums outgrow the registers.)
template <typename V>
GNASHER_VEC_INLINE void directRun(CabConvolver& l, CabConvolver& r, const CabIrSlot& slot, const float* xl,
                                  const float* xr, int count, float* outL, float* outR) {
    for (int i = 0; i < count; ++i) {
        l.ringIndex = (l.ringIndex - 1) & (kCabDirectTaps - 1);
        r.ringIndex = (r.ringIndex - 1) & (kCabDirectTaps - 1);
        float direct[2];
        if constexpr (pairedTaps<V>) {
            dot64<V, 2>(slot.directTaps, {l.headRing + l.ringIndex, r.headRing + r.ringIndex},
                        {l.recentInputs, r.recentInputs}, {xl[i], xr[i]}, direct);
        } else {
            float left[1], right[1];
            dot64<V, 1>(slot.directTaps, {l.headRing + l.ringIndex}, {l.recentInputs}, {xl[i]}, left);
            dot64<V, 1>(slot.directTaps, {r.headRing + r.ringIndex}, {r.recentInputs}, {xr[i]}, right);
            direct[0] = left[0];
            direct[1] = right[0];
        }
        outL[i] = finishRunSample(l, slot, xl[i], direct[0]);
        outR[i] = finishRunSample(r, slot, xr[i], direct[1]);
    }
}

// `count` samples of both convolvers, each output exactly convolvePair's:
// the run splits where a block of either completes, and the block work runs
// after that block's last sample, as a pair where both complete together.
template <typename V>
GNASHER_VEC_INLINE void convolvePairRun(CabConvolver& l, CabConvolver& r, const CabIrSlot& slot,
                                        const FftTables& tables, const float* xl, const float* xr, int count,
                                        float* outL, float* outR, BlockWork blockWork, PairBlockWork pairWork) {
    const int size = kCabPartitionSize;
    for (int i = 0; i < count;) {
        int part = count - i;
        if (slot.partitionCount != 0) {
            const int leftToGo = size - static_cast<int>(l.blockIndex), rightToGo = size - static_cast<int>(r.blockIndex);
            part = part < leftToGo ? part : leftToGo;
            part = part < rightToGo ? part : rightToGo;
        }
        directRun<V>(l, r, slot, xl + i, xr + i, part, outL + i, outR + i);
        i += part;
        if (slot.partitionCount == 0) continue;
        const bool dueLeft = l.blockIndex == kCabPartitionSize, dueRight = r.blockIndex == kCabPartitionSize;
        if (dueLeft) l.blockIndex = 0;
        if (dueRight) r.blockIndex = 0;
        if (dueLeft && dueRight) {
            pairWork(l, r, slot, tables);
        } else {
            if (dueLeft) blockWork(l, slot, tables);
            if (dueRight) blockWork(r, slot, tables);
        }
    }
}

}  // namespace
}  // namespace gnasher::vec
