#pragma once
// The network step, written once over a lane set and instantiated by each
// instruction-set file (CaptureNetworkPortable.cpp, CaptureNetworkAvx2.cpp,
// CaptureNetworkNeon.cpp), which compiles it for its instruction set. A lane
// set L names two vector types:
//   L::Wide     used for groups of 32, 24, 16 and 8 samples
//   L::Narrow   of 4 lanes, for a last group of 4
// Each has a type V, a width W, the most vectors kMaxVectors of one group and
// load, store, splat, fma (a b + c), mul, add and max. It may add
//   kStep                samples a step runs in whole groups before the steps of 24
//   loadGang<4>, storeGang<4>
//                        four consecutive vectors in one instruction (the history copy)
//   loadStep, storeStep, splatStep
//                        loads and stores that step their pointer
//   loadPair, storePair  two vectors in one instruction, stepping the pointer
//   copy16(from, to)     sixteen floats copied, stepping both pointers
//   Taps, loadTaps, fmaLane<I>, lane<I>
//                        lane-indexed multiply-adds: Taps holds 12 floats from
//                        loadTaps(p), fmaLane<I>(taps, b, c) = taps[I] b + c
//                        and lane<I>(taps) is a splat of one
//   loadTrio, loadBiases, slopeStep, loadQuad, loadStepBy, storeStepBy,
//   kPairTapsUpTo, tapPair<NV>
//                        ARMv7's form over the runner's splat weight copies:
//                        three- and four-vector loads, loads and stores that
//                        step by a register, and a small group's channel
//                        taps in pairs
// Every output sample is computed by the same sequence of single-rounded
// operations whatever the grouping, so all forms agree to the bit with a
// plain scalar loop that uses fused multiply-adds.
//
// Everything here is a template over the lane set, whose types each file
// keeps in an unnamed namespace: no two instruction sets share a function.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "capture/CaptureNetwork.h"

namespace gnasher::capture_kernel {

#define CAPTURE_INLINE inline __attribute__((always_inline))
#define CAPTURE_INLINE_LAMBDA __attribute__((always_inline))

struct LayerArgs {
    const float* u[3];     // this layer's channels at its write position
    int stride;            // from one of its channels to the next
    float* next[3];        // next layer's channels at its write position, or null
    float* skip[3];        // skip sums at the head position
    const float* x;        // the step's input samples
    const float* weights;  // this layer's [tap][in][out]
    const float* bias;
    const float* mix;
    const float* residual;  // [in][out]
    const float* residualBias;
    int dilation;
    int nextStride;  // from one of the next layer's channels to the next (where a form reads it)
    int stepsEnd;    // where a form's steps of 12 end and its groups of 8 or 4 begin (where it reads it)
};

// Calls f.template operator()<I>() for I = Begin, Begin + Step, ... < End.
template <int Begin, int End, int Step, class F>
CAPTURE_INLINE void staticFor(F&& f) {
    if constexpr (Begin < End) {
        f.template operator()<Begin>();
        staticFor<Begin + Step, End, Step>(f);
    }
}

// A vector load and a weight splat that step their pointer past what they
// read: the lane set's own forms where it has them (ARMv7, whose vector
// loads take no offset, so that GCC's fixed offsets would each cost an add),
// else the plain load or splat and a pointer step.
template <class O>
CAPTURE_INLINE typename O::V loadStep(const float*& p) {
    if constexpr (requires { O::loadStep(p); }) {
        return O::loadStep(p);
    } else {
        const typename O::V v = O::load(p);
        p += O::W;
        return v;
    }
}

template <class O>
CAPTURE_INLINE void storeStep(float*& p, typename O::V v) {
    if constexpr (requires { O::storeStep(p, v); }) {
        O::storeStep(p, v);
    } else {
        O::store(p, v);
        p += O::W;
    }
}

template <class O>
CAPTURE_INLINE typename O::V splatStep(const float*& p) {
    if constexpr (requires { O::splatStep(p); }) {
        return O::splatStep(p);
    } else {
        const typename O::V v = O::splat(*p);
        ++p;
        return v;
    }
}

// Two vectors that step their pointer: in one instruction where the lane set
// has it (AArch64's ldp and stp, which take any two registers), else two.
template <class O>
CAPTURE_INLINE void loadPairStep(const float*& p, typename O::V& a, typename O::V& b) {
    if constexpr (requires { O::loadPair(p, a, b); }) {
        O::loadPair(p, a, b);
    } else {
        a = loadStep<O>(p);
        b = loadStep<O>(p);
    }
}

template <class O>
CAPTURE_INLINE void storePairStep(float*& p, typename O::V a, typename O::V b) {
    if constexpr (requires { O::storePair(p, a, b); }) {
        O::storePair(p, a, b);
    } else {
        storeStep<O>(p, a);
        storeStep<O>(p, b);
    }
}

// NV vectors from p into v, and back: in pairs.
template <class O, int NV>
CAPTURE_INLINE void loadVectors(typename O::V (&v)[NV], const float* p) {
#pragma GCC unroll 16
    for (int k = 0; k + 1 < NV; k += 2) loadPairStep<O>(p, v[k], v[k + 1]);
    if constexpr (NV % 2 != 0) v[NV - 1] = loadStep<O>(p);
}

template <class O, int NV>
CAPTURE_INLINE void storeVectors(float* p, const typename O::V (&v)[NV]) {
#pragma GCC unroll 16
    for (int k = 0; k + 1 < NV; k += 2) storePairStep<O>(p, v[k], v[k + 1]);
    if constexpr (NV % 2 != 0) storeStep<O>(p, v[NV - 1]);
}

// One input channel's samples at a tap into the three outputs' sums: with
// the lane set's lane-indexed multiply-adds (AArch64) the tap's nine weights
// sit in three vectors loaded at once, else each weight is splat.
template <class O, int NV, int In, class W>
CAPTURE_INLINE void tapInput(typename O::V (&acc)[3][NV], const float*& samples, W& weights) {
    using V = typename O::V;
    if constexpr (requires { typename O::Taps; }) {
        const float* p = samples;
#pragma GCC unroll 16
        for (int v = 0; v < NV; v += 2) {
            V s0, s1;
            if constexpr (requires { O::loadPair(p, s0, s1); }) {
                if (v + 1 < NV)
                    O::loadPair(p, s0, s1);
                else
                    s0 = loadStep<O>(p);
            } else {
                s0 = loadStep<O>(p);
                if (v + 1 < NV) s1 = loadStep<O>(p);
            }
            acc[0][v] = O::template fmaLane<In * 3 + 0>(weights, s0, acc[0][v]);
            acc[1][v] = O::template fmaLane<In * 3 + 1>(weights, s0, acc[1][v]);
            acc[2][v] = O::template fmaLane<In * 3 + 2>(weights, s0, acc[2][v]);
            if (v + 1 < NV) {
                acc[0][v + 1] = O::template fmaLane<In * 3 + 0>(weights, s1, acc[0][v + 1]);
                acc[1][v + 1] = O::template fmaLane<In * 3 + 1>(weights, s1, acc[1][v + 1]);
                acc[2][v + 1] = O::template fmaLane<In * 3 + 2>(weights, s1, acc[2][v + 1]);
            }
        }
    } else {
        // The weights pointer walks [tap][in][out] in order across the calls.
        const float*& w = weights;
        V w0, w1, w2;
        if constexpr (requires { O::loadTrio(w); }) {
            // The layer's weights already splat (runLayer): a tap's three
            // in one load.
            const auto trio = O::loadTrio(w);
            w0 = trio.val[0];
            w1 = trio.val[1];
            w2 = trio.val[2];
            if constexpr (NV == 3) {
                const auto s = O::loadTrio(samples);
                staticFor<0, 3, 1>([&]<int v>() CAPTURE_INLINE_LAMBDA {
                    acc[0][v] = O::fma(w0, s.val[v], acc[0][v]);
                    acc[1][v] = O::fma(w1, s.val[v], acc[1][v]);
                    acc[2][v] = O::fma(w2, s.val[v], acc[2][v]);
                });
                return;
            }
        } else {
            w0 = splatStep<O>(w);
            w1 = splatStep<O>(w);
            w2 = splatStep<O>(w);
        }
#pragma GCC unroll 16
        for (int v = 0; v < NV; ++v) {
            const V sample = loadStep<O>(samples);
            acc[0][v] = O::fma(w0, sample, acc[0][v]);
            acc[1][v] = O::fma(w1, sample, acc[1][v]);
            acc[2][v] = O::fma(w2, sample, acc[2][v]);
        }
    }
}

// An output's activations: the input mix, the leaky rectifier, and the skip
// sum (the first layer's activation is stored as it is).
template <class O, int NV, bool First, int Out>
CAPTURE_INLINE void activate(const LayerArgs& a, int t, typename O::V (&acc)[3][NV], const typename O::V* x,
                             typename O::V slope, typename O::V mix) {
    using V = typename O::V;
    const float* input = a.x + t;
#pragma GCC unroll 16
    for (int v = 0; v < NV; ++v) {
        // The input samples from the registers they were loaded to, or (a
        // null x: machines with few registers) read again for each output.
        const V z = O::fma(mix, x ? x[v] : loadStep<O>(input), acc[Out][v]);
        acc[Out][v] = O::max(z, O::mul(slope, z));  // leaky rectifier
    }
    float* s = a.skip[Out] + t;
    if constexpr (First) {
        storeVectors<O, NV>(s, acc[Out]);
    } else {
        const float* from = s;
#pragma GCC unroll 16
        for (int v = 0; v + 1 < NV; v += 2) {
            V s0, s1;
            loadPairStep<O>(from, s0, s1);
            storePairStep<O>(s, O::add(s0, acc[Out][v]), O::add(s1, acc[Out][v + 1]));
        }
        if constexpr (NV % 2 != 0) storeStep<O>(s, O::add(loadStep<O>(from), acc[Out][NV - 1]));
    }
}

// Lane sets may ask for the taps' loop to stay a loop (kRollTaps): on
// x86-64 the fully unrolled layers overflow the decoded-instruction cache
// (0.62 -> 0.655 of the FMA peak rolled); on ARM the counts favour unrolling.
template <class O>
constexpr bool rollTaps() {
    if constexpr (requires { O::kRollTaps; })
        return O::kRollTaps;
    else
        return false;
}

// Lane sets may take a group's channel taps in pairs (tapPair) for groups
// of up to kPairTapsUpTo vectors (ARMv7: its small groups).
template <class O, int NV>
constexpr bool pairTaps() {
    if constexpr (requires { O::kPairTapsUpTo; })
        return NV <= O::kPairTapsUpTo;
    else
        return false;
}

template <class O, int NV, int K, bool First>
CAPTURE_INLINE void layerGroup(const LayerArgs& a, int t) {
    using V = typename O::V;
    constexpr bool kSplat = requires(const float* p) { O::loadTrio(p); };
    V acc[3][NV];
    // The layer's other weights follow its convolution weights in the
    // splat copies (prepareCaptureRunner).
    [[maybe_unused]] const float* rest = a.weights + K * 9 * 4;
    if constexpr (requires(const float* p, V v) { O::loadBiases(p, v, v, v); }) {
        // One pointer for the loads, each pass leaving it where it began.
        const float* biases = rest;
#pragma GCC unroll 16
        for (int v = 0; v < NV; ++v) O::loadBiases(biases, acc[0][v], acc[1][v], acc[2][v]);
        rest += 3 * O::W;
    } else if constexpr (kSplat) {
        const auto bias = O::loadTrio(rest);
#pragma GCC unroll 16
        for (int out = 0; out < 3; ++out)
#pragma GCC unroll 16
            for (int v = 0; v < NV; ++v) acc[out][v] = bias.val[out];
    } else {
#pragma GCC unroll 16
        for (int out = 0; out < 3; ++out)
#pragma GCC unroll 16
            for (int v = 0; v < NV; ++v) acc[out][v] = O::splat(a.bias[out]);
    }
    const float* weights = a.weights;
    [[maybe_unused]] const float* samples = nullptr;
    const auto tapStep = [&](int tap) CAPTURE_INLINE_LAMBDA {
        const int offset = t - (K - 1 - tap) * a.dilation;
        if constexpr (requires(const float* p) { O::loadTrio(p); }) {
            // One sample pointer walking the channels and the taps: each
            // three-vector load steps it by 12, the steps between are two
            // fixed amounts.
            if (tap == 0) samples = a.u[0] + offset;
            tapInput<O, NV, 0>(acc, samples, weights);
            samples += a.stride - NV * O::W;
            tapInput<O, NV, 1>(acc, samples, weights);
            samples += a.stride - NV * O::W;
            tapInput<O, NV, 2>(acc, samples, weights);
            samples += a.dilation - 2 * a.stride - NV * O::W;
        } else if constexpr (requires { typename O::Taps; }) {
            const typename O::Taps taps = O::loadTaps(a.weights + tap * 9);
            const float* s0 = a.u[0] + offset;
            const float* s1 = a.u[1] + offset;
            const float* s2 = a.u[2] + offset;
            tapInput<O, NV, 0>(acc, s0, taps);
            tapInput<O, NV, 1>(acc, s1, taps);
            tapInput<O, NV, 2>(acc, s2, taps);
        } else {
            // One running weights pointer, and the channels at a fixed
            // stride from one sample pointer: fewer pointers to keep.
            const float* s0 = a.u[0] + offset;
            const float* s1 = s0 + a.stride;
            const float* s2 = s0 + 2 * a.stride;
            tapInput<O, NV, 0>(acc, s0, weights);
            tapInput<O, NV, 1>(acc, s1, weights);
            tapInput<O, NV, 2>(acc, s2, weights);
        }
    };
    if constexpr (pairTaps<O, NV>()) {
        // The channel taps in pairs (tapPair), [tap][in] in order; an odd
        // last one as in the other groups.
        samples = a.u[0] + t - (K - 1) * a.dilation;
        const int across = a.stride * 4;                     // bytes to the next channel
        const int back = (a.dilation - 2 * a.stride) * 4;  // from the last channel to the next tap
        constexpr int kChannelTaps = K * 3;
        staticFor<0, kChannelTaps - 1, 2>([&]<int c>() CAPTURE_INLINE_LAMBDA {
            O::template tapPair<NV>(acc, weights, samples, c % 3 == 2 ? back : across,
                                    (c + 1) % 3 == 2 ? back : across);
        });
        if constexpr (kChannelTaps % 2 != 0) tapInput<O, NV, 2>(acc, samples, weights);
    } else if constexpr (rollTaps<O>()) {
#pragma GCC unroll 1
        for (int tap = 0; tap < K; ++tap) tapStep(tap);
    } else {
#pragma GCC unroll 16
        for (int tap = 0; tap < K; ++tap) tapStep(tap);
    }
    V slope;
    if constexpr (requires(const float*& p) { O::slopeStep(p); })
        slope = O::slopeStep(rest);  // from the splat copies, after the biases
    else if constexpr (requires { O::slope(); })
        slope = O::slope();
    else
        slope = O::splat(0.01f);
    if constexpr (requires { typename O::Taps; }) {
        V x[NV];
        loadVectors<O, NV>(x, a.x + t);
        // The rest's weights in lanes, all read before the first store
        // (which the compiler must otherwise assume could change them).
        const typename O::Taps mix = O::loadTaps(a.mix);
        const typename O::Taps residual = O::loadTaps(a.residual);
        const typename O::Taps residualBias = O::loadTaps(a.residualBias);
        activate<O, NV, First, 0>(a, t, acc, x, slope, O::template lane<0>(mix));
        activate<O, NV, First, 1>(a, t, acc, x, slope, O::template lane<1>(mix));
        activate<O, NV, First, 2>(a, t, acc, x, slope, O::template lane<2>(mix));
        if (!a.next[0]) return;
        staticFor<0, 3, 1>([&]<int Out>() CAPTURE_INLINE_LAMBDA {
            const V bias = O::template lane<Out>(residualBias);
            const auto sum = [&](int v, V u) CAPTURE_INLINE_LAMBDA {
                V r = bias;
                r = O::template fmaLane<0 * 3 + Out>(residual, acc[0][v], r);
                r = O::template fmaLane<1 * 3 + Out>(residual, acc[1][v], r);
                r = O::template fmaLane<2 * 3 + Out>(residual, acc[2][v], r);
                return O::add(u, r);
            };
            const float* u = a.u[Out] + t;
            float* next = a.next[Out] + t;
#pragma GCC unroll 16
            for (int v = 0; v + 1 < NV; v += 2) {
                V u0, u1;
                loadPairStep<O>(u, u0, u1);
                storePairStep<O>(next, sum(v, u0), sum(v + 1, u1));
            }
            if constexpr (NV % 2 != 0) storeStep<O>(next, sum(NV - 1, loadStep<O>(u)));
        });
    } else if constexpr (kSplat) {
        // The input mix, then per output its three residual weights and its
        // bias, each a whole vector in the copies.
        {
            // Vector by vector, each input vector read once for the three
            // outputs.
            const auto mix = O::loadTrio(rest);
            const float* input = a.x + t;
            // The skip sums' channels sit kCaptureSkipLength apart
            // (runNetworkStep): one field read, two fixed adds.
            float* s0 = a.skip[0] + t;
            float* s1 = s0 + kCaptureSkipLength;
            float* s2 = s1 + kCaptureSkipLength;
#pragma GCC unroll 16
            for (int v = 0; v < NV; ++v) {
                const V x = loadStep<O>(input);
                staticFor<0, 3, 1>([&]<int Out>() CAPTURE_INLINE_LAMBDA {
                    const V z = O::fma(mix.val[Out], x, acc[Out][v]);
                    acc[Out][v] = O::max(z, O::mul(slope, z));
                    float*& s = Out == 0 ? s0 : (Out == 1 ? s1 : s2);
                    if constexpr (First) {
                        storeStep<O>(s, acc[Out][v]);
                    } else {
                        storeStep<O>(s, O::add(O::load(s), acc[Out][v]));
                    }
                });
            }
        }
        if (!a.next[0]) return;
        // One pointer walks the three channels of this layer and one those
        // of the next, each channel's last vector stepping to the next
        // channel where the lane set can (fewer fields read a group).
        constexpr bool kWalk = requires(const float* p, float* q, V v) {
            O::loadStepBy(p, 0);
            O::storeStepBy(q, v, 0);
        };
        const float* u = a.u[0] + t;
        float* next = a.next[0] + t;
        [[maybe_unused]] const int uStep = (a.stride - (NV - 1) * O::W) * 4;
        [[maybe_unused]] const int nextStep = (a.nextStride - (NV - 1) * O::W) * 4;
#pragma GCC unroll 16
        for (int out = 0; out < 3; ++out) {
            if constexpr (!kWalk) {
                u = a.u[out] + t;
                next = a.next[out] + t;
            }
            const auto r = O::loadTrio(rest);
            const V bias = loadStep<O>(rest);
#pragma GCC unroll 16
            for (int v = 0; v < NV; ++v) {
                V sum = bias;
                sum = O::fma(r.val[0], acc[0][v], sum);
                sum = O::fma(r.val[1], acc[1][v], sum);
                sum = O::fma(r.val[2], acc[2][v], sum);
                if constexpr (kWalk) {
                    if (v + 1 < NV) {
                        storeStep<O>(next, O::add(loadStep<O>(u), sum));
                    } else {
                        const V uv = O::loadStepBy(u, uStep);
                        O::storeStepBy(next, O::add(uv, sum), nextStep);
                    }
                } else {
                    storeStep<O>(next, O::add(loadStep<O>(u), sum));
                }
            }
        }
    } else {
        activate<O, NV, First, 0>(a, t, acc, nullptr, slope, O::splat(a.mix[0]));
        activate<O, NV, First, 1>(a, t, acc, nullptr, slope, O::splat(a.mix[1]));
        activate<O, NV, First, 2>(a, t, acc, nullptr, slope, O::splat(a.mix[2]));
        if (!a.next[0]) return;
#pragma GCC unroll 16
        for (int out = 0; out < 3; ++out) {
            const float* u = a.u[out] + t;
            float* next = a.next[out] + t;
            // An output's weights once for its vectors: the stores between
            // would make the compiler read them again for each.
            const V bias = O::splat(a.residualBias[out]);
            const V r0 = O::splat(a.residual[0 * 3 + out]);
            const V r1 = O::splat(a.residual[1 * 3 + out]);
            const V r2 = O::splat(a.residual[2 * 3 + out]);
#pragma GCC unroll 16
            for (int v = 0; v < NV; ++v) {
                V r = bias;
                r = O::fma(r0, acc[0][v], r);
                r = O::fma(r1, acc[1][v], r);
                r = O::fma(r2, acc[2][v], r);
                storeStep<O>(next, O::add(loadStep<O>(u), r));
            }
        }
    }
}

// G samples at t (a multiple of the width), in groups of at most
// kMaxVectors vectors.
template <class O, int G, int K, bool First>
CAPTURE_INLINE void layerSamples(const LayerArgs& a, int t) {
    static_assert(G % O::W == 0);
    if constexpr (G / O::W <= O::kMaxVectors) {
        layerGroup<O, G / O::W, K, First>(a, t);
    } else {
        constexpr int H = O::kMaxVectors * O::W;
        layerSamples<O, H, K, First>(a, t);
        layerSamples<O, G - H, K, First>(a, t + H);
    }
}

// Lane sets with the registers for it may give kStep, samples a step runs in
// whole groups before the steps of 24.
template <class O>
constexpr int stepSamples() {
    if constexpr (requires { O::kStep; })
        return O::kStep;
    else
        return 0;
}

// ARMv7 keeps every layer out of line: inlined, a layer leaves the step's
// layer loop short of registers, and its running pointers spill.
#if defined(__arm__) && !defined(__aarch64__)
#define CAPTURE_LAYER_CALL __attribute__((noinline))
#else
#define CAPTURE_LAYER_CALL
#endif

// Whole steps of kStep samples where the lane set gives one, then of 24,
// then one group of 24, 16, 8 or 4 for the rest; n4 is n rounded up to 4. A
// step runs as groups of at most kMaxVectors vectors, whose independent sums
// hide the latency of the multiply-adds. A remainder of 20 or 12 samples
// takes the next larger group: it runs at most 7 samples past n, into the 8
// spare slots of every buffer (and of the scratch arrays), and what it writes
// there is overwritten by the next step before anything reads it.
// First: the first layer, which stores its activations as the skip sums.
template <class L, int K, bool First>
CAPTURE_LAYER_CALL void runLayer(const LayerArgs& layer, int n4) {
    using Wide = typename L::Wide;
    // Lane sets that read three splat weights in one load (loadTrio) read
    // the runner's splat copies (a.weights points to the layer's).
    static_assert(requires(const float* p) { Wide::loadTrio(p); } ==
                  requires(const float* p) { L::Narrow::loadTrio(p); });
    // A copy of the record keeps its fields in registers across the
    // groups' stores; ARMv7 makes it through the library's memcpy, so reads
    // it in place.
    using Args = std::conditional_t<requires(const float* p) { Wide::loadTrio(p); }, const LayerArgs&,
                                    const LayerArgs>;
    Args a = layer;
    int t = 0;
    if constexpr (pairTaps<Wide, 2>() && stepSamples<Wide>() == 12) {
        // Steps of 12, then the rest in groups of 8, whose channel taps go
        // in pairs: a last 4 after a step joins it as two groups of 8
        // (cheaper than 12 and a 4-sample group); only a chunk of 4 runs a
        // group of 4. Where the steps end is set once a step by
        // runNetworkStep for the forms that read splat copies, as this one.
        static_assert(requires(const float* p) { Wide::loadTrio(p); });
        const int rest = n4 - a.stepsEnd;
        for (; t < a.stepsEnd; t += 12) layerSamples<Wide, 12, K, First>(a, t);
        if (rest == 16) {
            layerSamples<Wide, 8, K, First>(a, t);
            layerSamples<Wide, 8, K, First>(a, t + 8);
        } else if (rest == 8) {
            layerSamples<Wide, 8, K, First>(a, t);
        } else if (rest == 4) {
            layerSamples<typename L::Narrow, 4, K, First>(a, t);
        }
        return;
    }
    if constexpr (constexpr int S = stepSamples<Wide>(); S > 0)
        for (; t + S <= n4; t += S) layerSamples<Wide, S, K, First>(a, t);
    for (; t + 24 <= n4; t += 24) layerSamples<Wide, 24, K, First>(a, t);
    const int left = n4 - t;
    if (left > 16)
        layerSamples<Wide, 24, K, First>(a, t);
    else if (left > 8)
        layerSamples<Wide, 16, K, First>(a, t);
    else if (left > 4)
        layerSamples<Wide, 8, K, First>(a, t);
    else if (left > 0)
        layerSamples<typename L::Narrow, 4, K, First>(a, t);
}

struct HeadArgs {
    const float* skip[3];  // at the head position
    const float* weights;  // [tap][channel]
    float bias;
    float scale;
    float* y;
};

template <class O, int NV>
CAPTURE_INLINE void headGroup(const HeadArgs& a, int t) {
    using V = typename O::V;
    V acc[NV];
#pragma GCC unroll 16
    for (int v = 0; v < NV; ++v) acc[v] = O::splat(a.bias);
#pragma GCC unroll 16
    for (int tap = 0; tap < kCaptureHeadTaps; ++tap) {
#pragma GCC unroll 16
        for (int ch = 0; ch < 3; ++ch) {
            const V w = O::splat(a.weights[tap * 3 + ch]);
            V s[NV];
            loadVectors<O, NV>(s, a.skip[ch] + t - kCaptureSkipHistory + tap);
#pragma GCC unroll 16
            for (int v = 0; v < NV; ++v) acc[v] = O::fma(w, s[v], acc[v]);
        }
    }
    const V scale = O::splat(a.scale);
#pragma GCC unroll 16
    for (int v = 0; v < NV; ++v) acc[v] = O::mul(scale, acc[v]);
    storeVectors<O, NV>(a.y + t, acc);
}

// The same with three-vector loads (loadTrio): each weight splat as it is
// read, a group's samples of one channel at a tap in trios, one pointer
// walking the taps and channels in two fixed steps.
template <class O, int NV>
CAPTURE_INLINE void headGroupInTrios(const HeadArgs& a, int t) {
    using V = typename O::V;
    V acc[NV];
#pragma GCC unroll 16
    for (int v = 0; v < NV; ++v) acc[v] = O::splat(a.bias);
    const float* weights = a.weights;
    const float* samples = a.skip[0] + t - kCaptureSkipHistory;
#pragma GCC unroll 16
    for (int tap = 0; tap < kCaptureHeadTaps; ++tap) {
#pragma GCC unroll 16
        for (int ch = 0; ch < 3; ++ch) {
            const V w = splatStep<O>(weights);
            V s[NV];
            if constexpr (requires { O::loadQuad(samples); } && NV % 4 == 0) {
                // In fours, each four's multiply-adds before the next load:
                // eight sums, a weight and four samples in the registers.
#pragma GCC unroll 16
                for (int v = 0; v < NV; v += 4) {
                    const auto quad = O::loadQuad(samples);
                    staticFor<0, 4, 1>(
                        [&]<int k>() CAPTURE_INLINE_LAMBDA { acc[v + k] = O::fma(w, quad.val[k], acc[v + k]); });
                }
            } else {
#pragma GCC unroll 16
                for (int v = 0; v + 3 <= NV; v += 3) {
                    const auto trio = O::loadTrio(samples);
                    s[v] = trio.val[0];
                    s[v + 1] = trio.val[1];
                    s[v + 2] = trio.val[2];
                }
#pragma GCC unroll 16
                for (int v = NV - NV % 3; v < NV; ++v) s[v] = loadStep<O>(samples);
#pragma GCC unroll 16
                for (int v = 0; v < NV; ++v) acc[v] = O::fma(w, s[v], acc[v]);
            }
            samples += (ch < 2 ? kCaptureSkipLength : 1 - 2 * kCaptureSkipLength) - NV * O::W;
        }
    }
    const V scale = O::splat(a.scale);
#pragma GCC unroll 16
    for (int v = 0; v < NV; ++v) acc[v] = O::mul(scale, acc[v]);
    storeVectors<O, NV>(a.y + t, acc);
}

// The head's sums are long chains, so whole 32-sample blocks run side by side
// before the groups of 16, 8 and 4; with three-vector loads, blocks of 24
// and one group for the rest.
template <class L>
void runHead(const HeadArgs& a, int n4) {
    using Wide = typename L::Wide;
    using Narrow = typename L::Narrow;
    int t = 0;
    if constexpr (requires(const float* p) { Wide::loadTrio(p); }) {
        static_assert(Wide::W == 4);
        // Blocks of 32 where the lane set loads four vectors at once (12
        // instructions for 8 multiply-adds, 10 for 6 with trios).
        if constexpr (requires(const float* p) { Wide::loadQuad(p); })
            for (; t + 32 <= n4; t += 32) headGroupInTrios<Wide, 8>(a, t);
        for (; t + 24 <= n4; t += 24) headGroupInTrios<Wide, 6>(a, t);
        switch (n4 - t) {
            case 20: headGroupInTrios<Wide, 5>(a, t); break;
            case 16: headGroupInTrios<Wide, 4>(a, t); break;
            case 12: headGroupInTrios<Wide, 3>(a, t); break;
            case 8: headGroupInTrios<Wide, 2>(a, t); break;
            case 4: headGroupInTrios<Wide, 1>(a, t); break;
            default: break;
        }
        return;
    }
    for (; t + 32 <= n4; t += 32) headGroup<Wide, 32 / Wide::W>(a, t);
    if (t + 16 <= n4) {
        headGroup<Wide, 16 / Wide::W>(a, t);
        t += 16;
    }
    if (t + 8 <= n4) {
        headGroup<Wide, 8 / Wide::W>(a, t);
        t += 8;
    }
    if (t + 4 <= n4) headGroup<Narrow, 4 / Narrow::W>(a, t);
}

// Keeps p + n + 8 within the buffer by moving the history to the front. The
// history sits more than its own length past the front by then (p > 2 h), so
// the two ranges are apart; the copy runs in whole vectors of 4 up to 3
// floats past the history, into the slots the step writes next.
template <class L>
CAPTURE_INLINE void compact(float* buffer, int length, int history, std::int32_t& position, int n) {
    using O = typename L::Narrow;
    if (position + n + 8 <= length) return;
    for (int ch = 0; ch < 3; ++ch) {
        float* to = buffer + ch * length;
        const float* from = to + position - history;
        int i = 0;
        if constexpr (requires { O::copy16(from, to); }) {
            const float* f = from;
            float* d = to;
            // Whole sixteens, up to 15 floats past the history (into slots
            // the step writes next) where that stays within the buffer.
            const int whole = (history + 15) & ~15;
            const int end = position - history + whole <= length ? whole : history & ~15;
            // Two copies a pass: the loop's own count and branch halved.
            for (; i + 32 <= end; i += 32) {
                O::copy16(f, d);
                O::copy16(f, d);
            }
            for (; i + 16 <= end; i += 16) O::copy16(f, d);
        }
        for (; i + 16 <= history; i += 16) {
            if constexpr (requires { O::template loadGang<4>(from); }) {
                O::template storeGang<4>(to + i, O::template loadGang<4>(from + i));
            } else {
#pragma GCC unroll 4
                for (int k = 0; k < 16; k += 4) O::store(to + i + k, O::load(from + i + k));
            }
        }
        for (; i < history; i += 4) O::store(to + i, O::load(from + i));
    }
    position = history;
}

template <class L>
void spreadInput(float* const u[3], const float* gains, const float* x, int n4) {
    using O = typename L::Narrow;
    for (int ch = 0; ch < 3; ++ch) {
        // Local pointers: the stores would make the compiler read u[ch]
        // again for each vector.
        const typename O::V g = O::splat(gains[ch]);
        const float* from = x;
        float* to = u[ch];
        if constexpr (requires(const float* p) { O::loadTrio(p); }) {
            // Two vectors a pass: up to 4 samples past n4, into the spare
            // slots (the input scratch has them too).
            for (int t = 0; t < n4; t += 2 * O::W) {
                const typename O::V a = loadStep<O>(from);
                const typename O::V b = loadStep<O>(from);
                storeStep<O>(to, O::mul(g, a));
                storeStep<O>(to, O::mul(g, b));
            }
        } else {
            for (int t = 0; t < n4; t += O::W) storeStep<O>(to, O::mul(g, loadStep<O>(from)));
        }
    }
}

// Each layer's buffer start, length, history and weight offset as tables:
// the step's layer loop is not unrolled, and the constexpr functions called
// with its running index would each loop over the layers before it.
struct LayerPlace {
    int bufferStart, bufferLength, history, convOffset, splatOffset;
};
inline constexpr std::array<LayerPlace, kCaptureLayers> kLayerPlaces = [] {
    std::array<LayerPlace, kCaptureLayers> places{};
    for (int l = 0; l < kCaptureLayers; ++l)
        places[static_cast<std::size_t>(l)] = {captureBufferStart(l), captureBufferLength(l), captureHistory(l),
                                               captureConvOffset(l), captureSplatOffset(l)};
    return places;
}();

// The runner's splat copies of its weights for lane sets that read them
// (loadTrio), made here if its weights were set since; else null.
template <class L>
CAPTURE_INLINE const float* splatWeights([[maybe_unused]] CaptureRunner& runner) {
#if defined(GNASHER_CAPTURE_SPLAT_WEIGHTS)
    if constexpr (requires(const float* p) { L::Wide::loadTrio(p); }) {
        if (runner.splatFor != runner.weights) prepareCaptureRunner(runner);
        return runner.splatWeights;
    }
#endif
    return nullptr;
}

template <class L>
void runNetworkStep(CaptureRunner& runner, const float* input, float* output, int n) {
    CaptureState& state = *runner.state;
    const CaptureWeights& w = *runner.weights;
    const float* const splat = splatWeights<L>(runner);
    const int n4 = (n + 3) & ~3;
    std::memcpy(runner.inputScratch, input, sizeof(float) * static_cast<std::size_t>(n));
    const float* x = runner.inputScratch;

    float* buffers = state.layerBuffer;
    compact<L>(buffers, captureBufferLength(0), captureHistory(0), state.layerPosition[0], n);
    {
        const int length = captureBufferLength(0);
        const int p = state.layerPosition[0];
        float* const u[3] = {buffers + p, buffers + length + p, buffers + 2 * length + p};
        spreadInput<L>(u, w.inputWeights, x, n4);
    }
    compact<L>(state.skipBuffer, kCaptureSkipLength, kCaptureSkipHistory, state.headPosition, n);
    const int q = state.headPosition;

    LayerArgs a{};
    a.x = x;
    if (splat) a.stepsEnd = n4 - (n4 % 12 == 4 && n4 > 12 ? 16 : n4 % 12);
    for (int ch = 0; ch < 3; ++ch) a.skip[ch] = state.skipBuffer + ch * kCaptureSkipLength + q;
    for (int layer = 0; layer < kCaptureLayers; ++layer) {
        const LayerPlace& place = kLayerPlaces[static_cast<std::size_t>(layer)];
        const int length = place.bufferLength;
        float* u = buffers + place.bufferStart;
        const int p = state.layerPosition[layer];
        if (layer + 1 < kCaptureLayers) {
            const LayerPlace& nextPlace = kLayerPlaces[static_cast<std::size_t>(layer + 1)];
            const int nextLength = nextPlace.bufferLength;
            float* next = buffers + nextPlace.bufferStart;
            compact<L>(next, nextLength, nextPlace.history, state.layerPosition[layer + 1], n);
            const int p1 = state.layerPosition[layer + 1];
            for (int ch = 0; ch < 3; ++ch) a.next[ch] = next + ch * nextLength + p1;
        } else {
            for (int ch = 0; ch < 3; ++ch) a.next[ch] = nullptr;
        }
        for (int ch = 0; ch < 3; ++ch) a.u[ch] = u + ch * length + p;
        a.stride = length;
        if (splat) {
            // The splat copies hold the layer's other weights too.
            a.weights = splat + place.splatOffset;
            a.nextStride = layer + 1 < kCaptureLayers ? kLayerPlaces[static_cast<std::size_t>(layer) + 1].bufferLength : 0;
        } else {
            a.weights = w.convWeights + place.convOffset;
            a.bias = w.convBias[layer];
            a.mix = w.inputMix[layer];
            a.residual = &w.residualWeights[layer][0][0];
            a.residualBias = w.residualBias[layer];
        }
        a.dilation = kCaptureLayerShapes[layer].dilation;
        static_assert(kCaptureLayerShapes[0].kernel == 6);
        if (layer == 0)
            runLayer<L, 6, true>(a, n4);
        else if (kCaptureLayerShapes[layer].kernel == 6)
            runLayer<L, 6, false>(a, n4);
        else
            runLayer<L, 15, false>(a, n4);
    }

    HeadArgs h{};
    for (int ch = 0; ch < 3; ++ch) h.skip[ch] = a.skip[ch];
    h.weights = &w.headWeights[0][0];
    h.bias = w.headBias;
    h.scale = w.headScale;
    h.y = runner.outputScratch;
    runHead<L>(h, n4);

    for (int layer = 0; layer < kCaptureLayers; ++layer) state.layerPosition[layer] += n;
    state.headPosition += n;
    std::memcpy(output, runner.outputScratch, sizeof(float) * static_cast<std::size_t>(n));
}

#undef CAPTURE_INLINE
#undef CAPTURE_INLINE_LAMBDA
#undef CAPTURE_LAYER_CALL

}  // namespace gnasher::capture_kernel
