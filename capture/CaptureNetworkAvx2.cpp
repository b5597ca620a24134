// The network step with 8-lane fused multiply-adds, for x86-64 processors that
// have them; chosen at run time, so the rest of the build stays generic.
#include <cstring>

#include "capture/CaptureNetwork.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>

namespace gnasher {

#define CAPTURE_TARGET __attribute__((target("avx2,fma")))

namespace {

struct Lanes8 {
    using V = __m256;
    static constexpr int W = 8;
    static constexpr int kMaxVectors = 3;
    CAPTURE_TARGET static inline V load(const float* p) { return _mm256_loadu_ps(p); }
    CAPTURE_TARGET static inline void store(float* p, V v) { _mm256_storeu_ps(p, v); }
    CAPTURE_TARGET static inline V splat(float x) { return _mm256_set1_ps(x); }
    CAPTURE_TARGET static inline V fma(V a, V b, V c) { return _mm256_fmadd_ps(a, b, c); }
    CAPTURE_TARGET static inline V mul(V a, V b) { return _mm256_mul_ps(a, b); }
    CAPTURE_TARGET static inline V add(V a, V b) { return _mm256_add_ps(a, b); }
    CAPTURE_TARGET static inline V max(V a, V b) { return _mm256_max_ps(a, b); }
};

struct Lanes4 {
    using V = __m128;
    static constexpr int W = 4;
    static constexpr int kMaxVectors = 3;
    CAPTURE_TARGET static inline V load(const float* p) { return _mm_loadu_ps(p); }
    CAPTURE_TARGET static inline void store(float* p, V v) { _mm_storeu_ps(p, v); }
    CAPTURE_TARGET static inline V splat(float x) { return _mm_set1_ps(x); }
    CAPTURE_TARGET static inline V fma(V a, V b, V c) { return _mm_fmadd_ps(a, b, c); }
    CAPTURE_TARGET static inline V mul(V a, V b) { return _mm_mul_ps(a, b); }
    CAPTURE_TARGET static inline V add(V a, V b) { return _mm_add_ps(a, b); }
    CAPTURE_TARGET static inline V max(V a, V b) { return _mm_max_ps(a, b); }
};

using WideOps = Lanes8;
using NarrowOps = Lanes4;

}  // namespace

#include "capture/CaptureNetworkKernel.inc"

const CaptureNetworkStep runCaptureNetworkAvx2Fma = runNetworkStep;

}  // namespace gnasher

#else

namespace gnasher {
const CaptureNetworkStep runCaptureNetworkAvx2Fma = nullptr;
}

#endif
