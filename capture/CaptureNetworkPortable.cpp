// The network step for every other processor: NEON fused multiply-adds where
// the build has them (ARMv7 with VFPv4, AArch64), else exact scalar fused
// multiply-adds lane by lane (slower, same results).
#include <cmath>
#include <cstring>

#include "capture/CaptureNetwork.h"

#if defined(__ARM_NEON) && defined(__ARM_FEATURE_FMA)
#include <arm_neon.h>
#define CAPTURE_NEON 1
#endif

namespace gnasher {

#define CAPTURE_TARGET

namespace {

#if CAPTURE_NEON
struct Lanes4 {
    using V = float32x4_t;
    static constexpr int W = 4;
    // Fewer sums than the registers would hold: with more, GCC spills the
    // unrolled sums and reloads the weights (instructions a sample under
    // qemu: aarch64 1421 with 6 vectors, 1231 with 4, 1177 with 3, 1413 with
    // 2; ARMv7, with the stepping loads below, 1767 with 3 and 1783 with 2).
    static constexpr int kMaxVectors = 3;
#if !defined(__aarch64__)
    // Loads that step their pointer (ARMv7's vector loads take no offset).
    static inline V loadStep(const float*& p) {
        V v;
        asm("vld1.32 {%e0-%f0}, [%1]!" : "=w"(v), "+r"(p) : "m"(*reinterpret_cast<const float(*)[4]>(p)));
        return v;
    }
    static inline void storeStep(float*& p, V v) {
        asm("vst1.32 {%e2-%f2}, [%0]!" : "+r"(p), "=m"(*reinterpret_cast<float(*)[4]>(p)) : "w"(v));
    }
    static inline V splatStep(const float*& p) {
        V v;
        asm("vld1.32 {%e0[], %f0[]}, [%1]!" : "=w"(v), "+r"(p) : "m"(*p));
        return v;
    }
#endif
    static inline V load(const float* p) { return vld1q_f32(p); }
    static inline void store(float* p, V v) { vst1q_f32(p, v); }
    static inline V splat(float x) { return vdupq_n_f32(x); }
    static inline V fma(V a, V b, V c) { return vfmaq_f32(c, a, b); }
    static inline V mul(V a, V b) { return vmulq_f32(a, b); }
    static inline V add(V a, V b) { return vaddq_f32(a, b); }
    static inline V max(V a, V b) { return vmaxq_f32(a, b); }
};
#else
struct Lanes4 {
    struct V {
        float f[4];
    };
    static constexpr int W = 4;
    static constexpr int kMaxVectors = 6;
    static inline V load(const float* p) {
        V v;
        std::memcpy(v.f, p, sizeof v.f);
        return v;
    }
    static inline void store(float* p, V v) { std::memcpy(p, v.f, sizeof v.f); }
    static inline V splat(float x) { return V{{x, x, x, x}}; }
    static inline V fma(V a, V b, V c) {
        for (int i = 0; i < 4; ++i) c.f[i] = std::fma(a.f[i], b.f[i], c.f[i]);
        return c;
    }
    static inline V mul(V a, V b) {
        for (int i = 0; i < 4; ++i) a.f[i] *= b.f[i];
        return a;
    }
    static inline V add(V a, V b) {
        for (int i = 0; i < 4; ++i) a.f[i] += b.f[i];
        return a;
    }
    static inline V max(V a, V b) {
        for (int i = 0; i < 4; ++i) a.f[i] = a.f[i] < b.f[i] ? b.f[i] : a.f[i];
        return a;
    }
};
#endif

using WideOps = Lanes4;
using NarrowOps = Lanes4;

}  // namespace

#include "capture/CaptureNetworkKernel.inc"

void runCaptureNetworkPortable(CaptureRunner& runner, const float* input, float* output, int n) {
    runNetworkStep(runner, input, output, n);
}

}  // namespace gnasher
