// The network step with 8-lane fused multiply-adds, for x86-64 processors that
// have them. Built only for x86-64, with -mavx2 -mfma for this file alone
// (capture/CMakeLists.txt); the table offers it only where the processor
// probe finds both.
#include <immintrin.h>

#include "capture/CaptureNetworkKernel.h"

namespace gnasher {

namespace {

struct Lanes8 {
    using V = __m256;
    static constexpr int W = 8;
    // Four vectors a group, a whole 32-sample step: 12 sums, a tap's three
    // weights and one sample vector fill the 16 registers, and each weight
    // broadcast serves four sample vectors (with three, the loads held the
    // multiply-adds near 0.58 of peak; 0.62 with four). The taps' loop stays
    // a loop (0.62 -> 0.655: the unrolled layers overflowed the
    // decoded-instruction cache).
    static constexpr int kMaxVectors = 4;
    static constexpr int kStep = 32;
    static constexpr bool kRollTaps = true;
    static inline V load(const float* p) { return _mm256_loadu_ps(p); }
    static inline void store(float* p, V v) { _mm256_storeu_ps(p, v); }
    static inline V splat(float x) { return _mm256_set1_ps(x); }
    static inline V fma(V a, V b, V c) { return _mm256_fmadd_ps(a, b, c); }
    static inline V mul(V a, V b) { return _mm256_mul_ps(a, b); }
    static inline V add(V a, V b) { return _mm256_add_ps(a, b); }
    static inline V max(V a, V b) { return _mm256_max_ps(a, b); }
};

struct Lanes4 {
    using V = __m128;
    static constexpr int W = 4;
    static constexpr int kMaxVectors = 3;
    static constexpr bool kRollTaps = true;
    static inline V load(const float* p) { return _mm_loadu_ps(p); }
    static inline void store(float* p, V v) { _mm_storeu_ps(p, v); }
    static inline V splat(float x) { return _mm_set1_ps(x); }
    static inline V fma(V a, V b, V c) { return _mm_fmadd_ps(a, b, c); }
    static inline V mul(V a, V b) { return _mm_mul_ps(a, b); }
    static inline V add(V a, V b) { return _mm_add_ps(a, b); }
    static inline V max(V a, V b) { return _mm_max_ps(a, b); }
};

struct Avx2Lanes {
    using Wide = Lanes8;
    using Narrow = Lanes4;
};

}  // namespace

const CaptureNetworkVariant kCaptureNetworkAvx2 = {"avx2-fma", capture_kernel::runNetworkStep<Avx2Lanes>};

}  // namespace gnasher
