#pragma once
// The vector kernels of the cabinet stage, four floats at a time (GCC vector
// extensions: SSE on x86-64, NEON on ARM). Each FFT butterfly computes the
// same products and sums per value as the plain scalar form, so the results
// are bit for bit those of the plain transform.
#include "cabinet/Fft128.h"

#include <cstdint>

namespace gnasher::vec {

typedef float V4 __attribute__((vector_size(16)));
typedef int32_t I4 __attribute__((vector_size(16)));

#define GNASHER_VEC_INLINE inline __attribute__((always_inline))

GNASHER_VEC_INLINE V4 load(const float* p) {
    V4 v;
    __builtin_memcpy(&v, p, sizeof v);
    return v;
}

GNASHER_VEC_INLINE void store(float* p, V4 v) { __builtin_memcpy(p, &v, sizeof v); }

GNASHER_VEC_INLINE V4 swapPairs(V4 v) { return __builtin_shuffle(v, I4{1, 0, 3, 2}); }

// Two radix-2 butterflies with the twiddle vectors of Fft128.h: t = b * w
// as (b.re w.re - b.im w.im, b.re w.im + b.im w.re); a + t, a - t.
GNASHER_VEC_INLINE void butterfly(V4& a, V4& b, V4 wr, V4 wi) {
    const V4 t = b * wr + swapPairs(b) * wi;
    const V4 sum = a + t;
    b = a - t;
    a = sum;
}

GNASHER_VEC_INLINE void bitReversePermute(const FftTables& tables, float* data) {
    for (uint32_t i = 0; i < 128; ++i) {
        const uint32_t j = tables.bitReverse[i];
        if (i < j) {
            uint64_t a, b;
            __builtin_memcpy(&a, data + 2 * i, 8);
            __builtin_memcpy(&b, data + 2 * j, 8);
            __builtin_memcpy(data + 2 * i, &b, 8);
            __builtin_memcpy(data + 2 * j, &a, 8);
        }
    }
}

GNASHER_VEC_INLINE void fft128Kernel(const FftTables& tables, float* data, bool inverse) {
    bitReversePermute(tables, data);
    const V4 sign = inverse ? V4{-1.0f, -1.0f, -1.0f, -1.0f} : V4{1.0f, 1.0f, 1.0f, 1.0f};

    // Size 2: the two values of each butterfly are neighbours; gather the
    // first and second values of two butterflies into one vector each.
    {
        const V4 wr = load(tables.stageTwiddles[0][0]);
        const V4 wi = load(tables.stageTwiddles[0][1]) * sign;
        for (int i = 0; i < kFftFloats; i += 8) {
            const V4 x0 = load(data + i), x1 = load(data + i + 4);
            V4 a = __builtin_shuffle(x0, x1, I4{0, 1, 4, 5});
            V4 b = __builtin_shuffle(x0, x1, I4{2, 3, 6, 7});
            butterfly(a, b, wr, wi);
            store(data + i, __builtin_shuffle(a, b, I4{0, 1, 4, 5}));
            store(data + i + 4, __builtin_shuffle(a, b, I4{2, 3, 6, 7}));
        }
    }
    // Sizes 4 to 128: two neighbouring butterflies of a group at a time.
    int pair = 1;
    for (int half = 2; half <= 64; half *= 2) {
        const int size = 2 * half;
        for (int g = 0; g < kFftSize; g += size) {
            for (int k = 0; k < half; k += 2) {
                const float (*w)[4] = tables.stageTwiddles[pair + k / 2];
                const V4 wr = load(w[0]);
                const V4 wi = load(w[1]) * sign;
                float* pa = data + 2 * (g + k);
                float* pb = pa + 2 * half;
                V4 a = load(pa), b = load(pb);
                butterfly(a, b, wr, wi);
                store(pa, a);
                store(pb, b);
            }
        }
        pair += half / 2;
    }
    if (inverse) {
        const V4 scale = {0.0078125f, 0.0078125f, 0.0078125f, 0.0078125f};
        for (int i = 0; i < kFftFloats; i += 4) store(data + i, load(data + i) * scale);
    }
}

GNASHER_VEC_INLINE float horizontalSum(V4 v) { return (v[0] + v[1]) + (v[2] + v[3]); }

// Sum of taps[k] * samples[k] for k < 64.
GNASHER_VEC_INLINE float dot64(const float* taps, const float* samples) {
    V4 s0 = load(taps) * load(samples);
    V4 s1 = load(taps + 4) * load(samples + 4);
    V4 s2 = load(taps + 8) * load(samples + 8);
    V4 s3 = load(taps + 12) * load(samples + 12);
    for (int k = 16; k < 64; k += 16) {
        s0 += load(taps + k) * load(samples + k);
        s1 += load(taps + k + 4) * load(samples + k + 4);
        s2 += load(taps + k + 8) * load(samples + k + 8);
        s3 += load(taps + k + 12) * load(samples + k + 12);
    }
    return horizontalSum((s0 + s1) + (s2 + s3));
}

// out = sum over i < count of a[i] * b[i], bin by bin as complex products.
// The real parts of a are spread over both lanes of a value and multiplied
// with b, the imaginary parts likewise; the two sums meet at the end:
// re = sum(a.re b.re) - sum(a.im b.im), im = sum(a.re b.im) + sum(a.im b.re).
GNASHER_VEC_INLINE void complexMultiplyAccumulate(float* out, const float* const* a,
                                                  const float* const* b, int count) {
    const V4 sign = {-1.0f, 1.0f, -1.0f, 1.0f};
    for (int v = 0; v < kFftFloats; v += 16) {
        V4 re0 = {}, re1 = {}, re2 = {}, re3 = {};
        V4 im0 = {}, im1 = {}, im2 = {}, im3 = {};
        for (int i = 0; i < count; ++i) {
            const float* pa = a[i] + v;
            const float* pb = b[i] + v;
            const V4 a0 = load(pa), a1 = load(pa + 4), a2 = load(pa + 8), a3 = load(pa + 12);
            const V4 b0 = load(pb), b1 = load(pb + 4), b2 = load(pb + 8), b3 = load(pb + 12);
            re0 += __builtin_shuffle(a0, I4{0, 0, 2, 2}) * b0;
            im0 += __builtin_shuffle(a0, I4{1, 1, 3, 3}) * b0;
            re1 += __builtin_shuffle(a1, I4{0, 0, 2, 2}) * b1;
            im1 += __builtin_shuffle(a1, I4{1, 1, 3, 3}) * b1;
            re2 += __builtin_shuffle(a2, I4{0, 0, 2, 2}) * b2;
            im2 += __builtin_shuffle(a2, I4{1, 1, 3, 3}) * b2;
            re3 += __builtin_shuffle(a3, I4{0, 0, 2, 2}) * b3;
            im3 += __builtin_shuffle(a3, I4{1, 1, 3, 3}) * b3;
        }
        store(out + v, re0 + swapPairs(im0) * sign);
        store(out + v + 4, re1 + swapPairs(im1) * sign);
        store(out + v + 8, re2 + swapPairs(im2) * sign);
        store(out + v + 12, re3 + swapPairs(im3) * sign);
    }
}

}  // namespace gnasher::vec
