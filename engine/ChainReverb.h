#pragma once
// The chain's reverb network passes (ChainKernel.h): in runs while no
// sound change spills over, else sample by sample.
#include "engine/ChainLanes.h"
#include "engine/SignalEngine.h"

namespace gnasher {

namespace chain {

// The network pass in runs, while no sound change spills over: the network
// taps lie behind the stretch. A pre-delay shorter than the stretch (as short
// as a sample) runs sample by sample.
template <class Form>
inline void reverbPassInRuns(SignalEngine& e, const ReverbBlock& b, int length, Stretch& s) {
    using Lanes = typename Form::Lanes;
    ChannelStrip* strips[2] = {&e.left, &e.right};
    float taps[4][kChainStretch];
    for (int c = 0; c < 2; ++c) {
        readTapRun<Lanes>(openLine(strips[c]->reverbLineA), b.networkTaps[2 * c], 0, taps[2 * c], length);
        readTapRun<Lanes>(openLine(strips[c]->reverbLineB), b.networkTaps[2 * c + 1], 0, taps[2 * c + 1], length);
    }
    {
        ReverbFilters left = e.left.reverbFilters, right = e.right.reverbFilters;
        const float k = b.tailCoefficient;
#if defined(__aarch64__)
        // The four recursions in the lanes of one vector (AArch64's vectors
        // round and flush as its scalar unit does).
        using Four = float32x4_t;
        Four tail = {left.tailA, left.tailB, right.tailA, right.tailB};
        const Four coefficient = {k, k, k, k};
        int i = 0;
        // Four samples at a time: their taps turned into one vector per
        // sample (a 4x4 transpose), the four steps, and back.
        for (; i + 4 <= length; i += 4) {
            float32x4_t rows[4] = {vld1q_f32(taps[0] + i), vld1q_f32(taps[1] + i), vld1q_f32(taps[2] + i),
                                   vld1q_f32(taps[3] + i)};
            transpose4(rows);
            for (float32x4_t& x : rows) {
                tail += coefficient * (x - tail);
                x = tail;
            }
            transpose4(rows);
            for (int r = 0; r < 4; ++r) vst1q_f32(taps[r] + i, rows[r]);
        }
        for (; i < length; ++i) {
            const Four x = {taps[0][i], taps[1][i], taps[2][i], taps[3][i]};
            tail += coefficient * (x - tail);
            taps[0][i] = tail[0];
            taps[1][i] = tail[1];
            taps[2][i] = tail[2];
            taps[3][i] = tail[3];
        }
        left.tailA = tail[0];
        left.tailB = tail[1];
        right.tailA = tail[2];
        right.tailB = tail[3];
#else
        int i = 0;
#if defined(__ARM_NEON)
        if constexpr (Lanes::width > 1) {
            // The same in ARMv7's NEON intrinsics.
            float32x4_t tail = {left.tailA, left.tailB, right.tailA, right.tailB};
            const float32x4_t coefficient = vdupq_n_f32(k);
            for (; i + 4 <= length; i += 4) {
                const float32x4x2_t ab = vtrnq_f32(vld1q_f32(taps[0] + i), vld1q_f32(taps[1] + i));
                const float32x4x2_t cd = vtrnq_f32(vld1q_f32(taps[2] + i), vld1q_f32(taps[3] + i));
                // Sample j's four taps in rows[j].
                float32x4_t rows[4] = {vcombine_f32(vget_low_f32(ab.val[0]), vget_low_f32(cd.val[0])),
                                       vcombine_f32(vget_low_f32(ab.val[1]), vget_low_f32(cd.val[1])),
                                       vcombine_f32(vget_high_f32(ab.val[0]), vget_high_f32(cd.val[0])),
                                       vcombine_f32(vget_high_f32(ab.val[1]), vget_high_f32(cd.val[1]))};
                for (float32x4_t& x : rows) {
                    tail = vaddq_f32(tail, vmulq_f32(coefficient, vsubq_f32(x, tail)));
                    x = tail;
                }
                const float32x4x2_t r01 = vtrnq_f32(rows[0], rows[1]);
                const float32x4x2_t r23 = vtrnq_f32(rows[2], rows[3]);
                vst1q_f32(taps[0] + i, vcombine_f32(vget_low_f32(r01.val[0]), vget_low_f32(r23.val[0])));
                vst1q_f32(taps[1] + i, vcombine_f32(vget_low_f32(r01.val[1]), vget_low_f32(r23.val[1])));
                vst1q_f32(taps[2] + i, vcombine_f32(vget_high_f32(r01.val[0]), vget_high_f32(r23.val[0])));
                vst1q_f32(taps[3] + i, vcombine_f32(vget_high_f32(r01.val[1]), vget_high_f32(r23.val[1])));
            }
            left.tailA = vgetq_lane_f32(tail, 0);
            left.tailB = vgetq_lane_f32(tail, 1);
            right.tailA = vgetq_lane_f32(tail, 2);
            right.tailB = vgetq_lane_f32(tail, 3);
        }
#endif
        for (; i < length; ++i) {
            left.tailA += k * (taps[0][i] - left.tailA);
            left.tailB += k * (taps[1][i] - left.tailB);
            right.tailA += k * (taps[2][i] - right.tailA);
            right.tailB += k * (taps[3][i] - right.tailB);
            taps[0][i] = left.tailA;
            taps[1][i] = left.tailB;
            taps[2][i] = right.tailA;
            taps[3][i] = right.tailB;
        }
#endif
        e.left.reverbFilters = left;
        e.right.reverbFilters = right;
    }
    const float* ta = taps[0];
    const float* tb = taps[1];
    const float* tc = taps[2];
    const float* td = taps[3];
    const float h = b.halfDecay, octaveMix = b.octaveMix, reverbLevel = b.reverbLevel;
    // Each channel's code of its own: a channel as a run-time value left
    // GCC both channels' mixes, one picked by selects.
    const auto channel = [&]<int c>() {
        float pd[kChainStretch];
        const auto preDelayInput = [&]<class L>(int i, float* at) {
            using V = typename L::V;
            const V send = L::load(s.fade + i);
            const V shimmer = L::mul(L::mul(L::load(s.swell + i), L::load(s.shimmer + i)), L::splat(octaveMix));
            const V echo = L::mul(L::splat(0.31f), L::load(s.wetEcho[c] + i));
            L::store(at, L::add(L::add(L::mul(send, L::load(s.chorus[c] + i)), echo), L::mul(send, shimmer)));
        };
        LineCursor pre = openLine(strips[c]->preDelayLine);
        if (b.preDelayTap.whole >= length) {
            readTapRun<Lanes>(pre, b.preDelayTap, 0, pd, length);
            writeRunOf<Lanes>(pre, length, preDelayInput);
        } else {
            float input[kChainStretch];
            forLanes<Lanes>(length, [&]<class L>(int i) { preDelayInput.template operator()<L>(i, input + i); });
            for (int i = 0; i < length; ++i) {
                pd[i] = readDelayTap(pre, b.preDelayTap);
                writeDelayLine(pre, input[i]);
            }
        }
        closeLine(strips[c]->preDelayLine, pre);
        // The Hadamard mix of the four taps into this channel's two lines.
        LineCursor lineA = openLine(strips[c]->reverbLineA), lineB = openLine(strips[c]->reverbLineB);
        writeRunsOf<Lanes>(lineA, lineB, length, [&]<class L>(int i, float* atA, float* atB) {
            using V = typename L::V;
            const V a = L::load(ta + i), bb = L::load(tb + i), cc = L::load(tc + i), d = L::load(td + i);
            const V p = L::load(pd + i);
            V sumA, sumB, out;
            if constexpr (c == 0) {
                sumA = L::add(L::add(L::add(a, bb), cc), d);
                sumB = L::sub(L::add(L::sub(a, bb), cc), d);
                out = L::sub(L::add(L::mul(L::splat(0.68f), a), L::mul(L::splat(0.81f), bb)),
                             L::mul(L::splat(0.37f), d));
            } else {
                sumA = L::sub(L::sub(L::add(a, bb), cc), d);
                sumB = L::add(L::sub(L::sub(a, bb), cc), d);
                out = L::sub(L::add(L::mul(L::splat(0.68f), cc), L::mul(L::splat(0.81f), d)),
                             L::mul(L::splat(0.37f), bb));
            }
            L::store(atA, L::add(L::mul(L::splat(h), sumA), L::mul(L::splat(0.3f), p)));
            L::store(atB, L::add(L::mul(L::splat(h), sumB), L::mul(L::splat(0.24f), p)));
            L::store(s.reverb[c] + i, L::mul(L::splat(reverbLevel), out));
        });
        closeLine(strips[c]->reverbLineA, lineA);
        closeLine(strips[c]->reverbLineB, lineB);
    };
    channel.template operator()<0>();
    channel.template operator()<1>();
}

// Per sample step 11's reverb: the network taps, then per channel the
// pre-delay and the network writes.
template <class Form, bool Spill>
inline void reverbPass(SignalEngine& e, const ReverbBlock& b, int length, Stretch& s) {
    ReverbFilters left = e.left.reverbFilters, right = e.right.reverbFilters;
    LineCursor pre[2] = {openLine(e.left.preDelayLine), openLine(e.right.preDelayLine)};
    LineCursor lineA[2] = {openLine(e.left.reverbLineA), openLine(e.right.reverbLineA)};
    LineCursor lineB[2] = {openLine(e.left.reverbLineB), openLine(e.right.reverbLineB)};
    const float preDelayFrom = e.effects.spillover.preDelay;
    for (int i = 0; i < length; ++i) {
        const ReverbTaps taps = readReverbTaps(lineA[0], lineB[0], lineA[1], lineB[1], left, right, b);
        const float across = Spill ? s.across[i] : 1.0f;
        const float level = Spill ? s.tailReverb[i] : b.reverbLevel;
        for (int c = 0; c < 2; ++c) {
            const float out = processReverbNetwork(c, pre[c], lineA[c], lineB[c], b, taps, s.chorus[c][i],
                                                   s.wetEcho[c][i], s.swell[i], s.shimmer[i], s.fade[i],
                                                   preDelayFrom, across);
            s.reverb[c][i] = level * out;
        }
    }
    closeLine(e.left.preDelayLine, pre[0]);
    closeLine(e.right.preDelayLine, pre[1]);
    closeLine(e.left.reverbLineA, lineA[0]);
    closeLine(e.right.reverbLineA, lineA[1]);
    closeLine(e.left.reverbLineB, lineB[0]);
    closeLine(e.right.reverbLineB, lineB[1]);
    e.left.reverbFilters = left;
    e.right.reverbFilters = right;
}

}  // namespace chain
}  // namespace gnasher
