// The network step with NEON fused multiply-adds, on AArch64 and on ARMv7
// with VFPv4 (the 32-bit build's floor). Built only for ARM
// (capture/CMakeLists.txt).
#include <arm_neon.h>

#include <array>

#include "capture/CaptureNetworkKernel.h"

#if !defined(__ARM_NEON) || !defined(__ARM_FEATURE_FMA)
#error "the NEON capture network needs NEON with fused multiply-adds"
#endif

namespace gnasher {

namespace {

struct Lanes4 {
    using V = float32x4_t;
    static constexpr int W = 4;
#if defined(__aarch64__)
    // Weights sit in lanes (AArch64's multiply-adds take a lane of a
    // register), so a tap costs one load of its nine weights, not nine splats.
    struct Taps {
        float32x4x3_t v;
    };
    static inline Taps loadTaps(const float* p) { return {vld1q_f32_x3(p)}; }
    template <int I>
    static inline V fmaLane(const Taps& w, V b, V c) {
        return vfmaq_laneq_f32(c, b, w.v.val[I / 4], I % 4);
    }
    template <int I>
    static inline V lane(const Taps& w) {
        return vdupq_laneq_f32(w.v.val[I / 4], I % 4);
    }
    // Two consecutive vectors in one load that steps its pointer (ldp with
    // post-index: any two registers, unlike ld1's register lists, whose
    // consecutive registers cost moves).
    static inline void loadPair(const float*& p, V& a, V& b) {
        asm("ldp %q0, %q1, [%2], #32" : "=w"(a), "=w"(b), "+r"(p) : "m"(*reinterpret_cast<const float(*)[8]>(p)));
    }
    static inline void storePair(float*& p, V a, V b) {
        asm("stp %q2, %q3, [%0], #32" : "+r"(p), "=m"(*reinterpret_cast<float(*)[8]>(p)) : "w"(a), "w"(b));
    }
    // Four consecutive vectors in one load or store, for the history copy
    // (ld1 and st1 with a register list).
    static constexpr int kGang = 4;
    template <int N>
    static inline std::array<V, N> loadGang(const float* p) {
        static_assert(N == 4);
        const float32x4x4_t g = vld1q_f32_x4(p);
        return {g.val[0], g.val[1], g.val[2], g.val[3]};
    }
    template <int N>
    static inline void storeGang(float* p, const std::array<V, N>& v) {
        static_assert(N == 4);
        vst1q_f32_x4(p, float32x4x4_t{{v[0], v[1], v[2], v[3]}});
    }
    // Eight vectors a group, a whole 32-sample step: 24 sums, a tap's three
    // weight vectors and a pair of samples fill 29 of the 32 registers.
    // GCC's scheduling ahead of register allocation is off for this file
    // (see capture/CMakeLists.txt); with it GCC spills the sums.
    static constexpr int kMaxVectors = 8;
    static constexpr int kStep = 32;
#else
    // Three vectors a group, a whole 12-sample step. ARMv7's fused
    // multiply-add takes no lane, so the weights are read from the runner's
    // splat copies (prepareCaptureRunner) and a tap of one channel loads its three splat weights
    // and its three sample vectors in one vldm each: 9 sums and 6 operands
    // in the 16 registers, 11 instructions for 9 multiply-adds (with 4
    // vectors and a splat per weight, 19 for 12). GCC's early scheduling is
    // off as on AArch64.
    static constexpr int kMaxVectors = 3;
    static constexpr int kStep = 12;
    // Three consecutive vectors in one load that steps its pointer (vldm):
    // a group's samples of one channel at a tap, or a tap's three splat
    // weights.
    using Trio = float32x4x3_t;
    static inline Trio loadTrio(const float*& p) {
        Trio t;
        asm("vldmia %1!, %h0" : "=w"(t), "+r"(p) : "m"(*reinterpret_cast<const float(*)[12]>(p)));
        return t;
    }
    // A group's biases, loaded for each of its vectors straight into the
    // sums' registers (from one trio in registers GCC holds the trio through
    // the loop and copies it, a move a sum and three registers fewer for the
    // taps): three loads, the last stepping the pointer back to the start.
    // Volatile, so that GCC does not hoist them out of the groups' loop.
    static inline void loadBiases(const float*& p, V& a, V& b, V& c) {
        asm volatile(
            "vld1.32 {%e0-%f0}, [%3]!\n\t"
            "vld1.32 {%e1-%f1}, [%3]!\n\t"
            "vld1.32 {%e2-%f2}, [%3], %4"
            : "=&w"(a), "=&w"(b), "=&w"(c), "+r"(p)
            : "r"(-32), "m"(*reinterpret_cast<const float(*)[12]>(p)));
    }
    // The rectifier's slope, read from the splat copies after each group's
    // taps (volatile, so not held in a register through them: the taps need
    // 15 of the 16), stepping the pointer past it.
    static inline V slopeStep(const float*& p) {
        V v;
        asm volatile("vld1.32 {%e0-%f0}, [%1]!" : "=w"(v), "+r"(p) : "m"(*reinterpret_cast<const float(*)[4]>(p)));
        return v;
    }
    // Four consecutive vectors in one load that steps its pointer (vldm):
    // the head's groups of eight vectors, a channel's samples at a tap in
    // two.
    using Quad = float32x4x4_t;
    static inline Quad loadQuad(const float*& p) {
        Quad q;
        asm("vldmia %1!, %h0" : "=w"(q), "+r"(p) : "m"(*reinterpret_cast<const float(*)[16]>(p)));
        return q;
    }
    // Loads that step their pointer (ARMv7's vector loads take no offset).
    static inline V loadStep(const float*& p) {
        V v;
        asm("vld1.32 {%e0-%f0}, [%1]!" : "=w"(v), "+r"(p) : "m"(*reinterpret_cast<const float(*)[4]>(p)));
        return v;
    }
    // The same, stepping the pointer by a register's bytes: from one
    // channel's last vector to the next channel.
    static inline V loadStepBy(const float*& p, int bytes) {
        V v;
        asm("vld1.32 {%e0-%f0}, [%1], %2" : "=w"(v), "+r"(p) : "r"(bytes), "m"(*reinterpret_cast<const float(*)[4]>(p)));
        return v;
    }
    static inline void storeStepBy(float*& p, V v, int bytes) {
        asm("vst1.32 {%e2-%f2}, [%0], %3"
            : "+r"(p), "=m"(*reinterpret_cast<float(*)[4]>(p))
            : "w"(v), "r"(bytes));
    }
    static inline void storeStep(float*& p, V v) {
        asm("vst1.32 {%e2-%f2}, [%0]!" : "+r"(p), "=m"(*reinterpret_cast<float(*)[4]>(p)) : "w"(v));
    }
    // Sixteen floats of the history copy in one load and one store (vldm and
    // vstm over eight fixed registers), stepping both pointers.
    static inline void copy16(const float*& from, float*& to) {
        asm volatile("vldmia %0!, {d16-d23}\n\tvstmia %1!, {d16-d23}"
                     : "+r"(from), "+r"(to)
                     :
                     : "d16", "d17", "d18", "d19", "d20", "d21", "d22", "d23", "memory");
    }
    // Groups of one or two vectors (a step's last 8 or 4 samples) take their
    // channel taps in pairs: the pair's six splat weights in one vldm, each
    // channel's samples in one load that steps the pointer by a register
    // (first, then second: to the next channel, or to the next tap's first
    // one), so no pointer adds; 15 instructions for 12 multiply-adds (with
    // three-vector groups' loads, 10 for 6). Each sum takes its terms in the
    // same order as in the other groups.
    static constexpr int kPairTapsUpTo = 2;
    template <int NV>
    static inline void tapPair(V (&acc)[3][NV], const float*& w, const float*& p, int first, int second) {
        if constexpr (NV == 2) {
            asm("vldmia %[w]!, {d16-d27}\n\t"
                "vld1.32 {d28-d31}, [%[p]], %[first]\n\t"
                "vfma.f32 %q[a0], q14, q8\n\t"
                "vfma.f32 %q[a1], q14, q9\n\t"
                "vfma.f32 %q[a2], q14, q10\n\t"
                "vfma.f32 %q[b0], q15, q8\n\t"
                "vfma.f32 %q[b1], q15, q9\n\t"
                "vfma.f32 %q[b2], q15, q10\n\t"
                "vld1.32 {d28-d31}, [%[p]], %[second]\n\t"
                "vfma.f32 %q[a0], q14, q11\n\t"
                "vfma.f32 %q[a1], q14, q12\n\t"
                "vfma.f32 %q[a2], q14, q13\n\t"
                "vfma.f32 %q[b0], q15, q11\n\t"
                "vfma.f32 %q[b1], q15, q12\n\t"
                "vfma.f32 %q[b2], q15, q13"
                : [a0] "+w"(acc[0][0]), [a1] "+w"(acc[1][0]), [a2] "+w"(acc[2][0]), [b0] "+w"(acc[0][1]),
                  [b1] "+w"(acc[1][1]), [b2] "+w"(acc[2][1]), [w] "+r"(w), [p] "+r"(p)
                : [first] "r"(first), [second] "r"(second), "m"(*reinterpret_cast<const float(*)[24]>(w)),
                  "m"(*reinterpret_cast<const float(*)[8]>(p))
                : "d16", "d17", "d18", "d19", "d20", "d21", "d22", "d23", "d24", "d25", "d26", "d27", "d28",
                  "d29", "d30", "d31");
        } else {
            static_assert(NV == 1);
            asm("vldmia %[w]!, {d16-d27}\n\t"
                "vld1.32 {d28-d29}, [%[p]], %[first]\n\t"
                "vfma.f32 %q[a0], q14, q8\n\t"
                "vfma.f32 %q[a1], q14, q9\n\t"
                "vfma.f32 %q[a2], q14, q10\n\t"
                "vld1.32 {d30-d31}, [%[p]], %[second]\n\t"
                "vfma.f32 %q[a0], q15, q11\n\t"
                "vfma.f32 %q[a1], q15, q12\n\t"
                "vfma.f32 %q[a2], q15, q13"
                : [a0] "+w"(acc[0][0]), [a1] "+w"(acc[1][0]), [a2] "+w"(acc[2][0]), [w] "+r"(w), [p] "+r"(p)
                : [first] "r"(first), [second] "r"(second), "m"(*reinterpret_cast<const float(*)[24]>(w)),
                  "m"(*reinterpret_cast<const float(*)[4]>(p))
                : "d16", "d17", "d18", "d19", "d20", "d21", "d22", "d23", "d24", "d25", "d26", "d27", "d28",
                  "d29", "d30", "d31");
        }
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

struct NeonLanes {
    using Wide = Lanes4;
    using Narrow = Lanes4;
};

}  // namespace

const CaptureNetworkVariant kCaptureNetworkNeon = {"neon", capture_kernel::runNetworkStep<NeonLanes>};

}  // namespace gnasher
