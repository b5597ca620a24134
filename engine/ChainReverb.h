#pragma once
// The chain's reverb network passes (ChainKernel.h): in runs while no
// sound change spills over, else sample by sample.
#include "engine/ChainLanes.h"
#include "engine/SignalEngine.h"

namespace gnasher {

namespace chain {

// The four network taps of a stretch through their "Tail Hi" low-passes, in
// place (taps 0 and 1 the left channel's lines, 2 and 3 the right's), at
// coefficient k.
template <class Lanes>
[[gnu::always_inline]] inline void tailFiltersRun(ReverbFilters& leftState, ReverbFilters& rightState, float k,
                                                  float (&taps)[4][kChainStretch], int length) {
    ReverbFilters left = leftState, right = rightState;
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
    leftState = left;
    rightState = right;
}

// Channel c's pre-delay and its lines' share of the network's Hadamard mix
// of the four (filtered) taps, over the stretch. Each channel's code of its
// own: a channel as a run-time value left GCC both channels' mixes, one
// picked by selects.
template <class Lanes, int c>
[[gnu::always_inline]] inline void reverbChannelRun(ReverbChannel& channel, const ReverbBlock& b,
                                                    const float (&taps)[4][kChainStretch], int length, Stretch& s) {
    const float* ta = taps[0];
    const float* tb = taps[1];
    const float* tc = taps[2];
    const float* td = taps[3];
    const float h = b.halfDecay, octaveMix = b.octaveMix, reverbLevel = b.reverbLevel;
    float pd[kChainStretch];
    const auto preDelayInput = [&]<class L>(int i, float* at) {
        using V = typename L::V;
        const V send = L::load(s.fade + i);
        const V shimmer = L::mul(L::mul(L::load(s.swell + i), L::load(s.shimmer + i)), L::splat(octaveMix));
        const V echo = L::mul(L::splat(0.31f), L::load(s.wetEcho[c] + i));
        L::store(at, L::add(L::add(L::mul(send, L::load(s.chorus[c] + i)), echo), L::mul(send, shimmer)));
    };
    LineCursor pre = openLine(channel.preDelayLine);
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
    closeLine(channel.preDelayLine, pre);
    // The Hadamard mix of the four taps into this channel's two lines.
    LineCursor lineA = openLine(channel.reverbLineA), lineB = openLine(channel.reverbLineB);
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
    closeLine(channel.reverbLineA, lineA);
    closeLine(channel.reverbLineB, lineB);
}

// The network pass in runs, while no sound change spills over: the network
// taps lie behind the stretch. A pre-delay shorter than the stretch (as short
// as a sample) runs sample by sample.
template <class Form>
inline void reverbPassInRuns(ReverbChannel& left, ReverbChannel& right, const ReverbBlock& b, int length,
                             Stretch& s) {
    using Lanes = typename Form::Lanes;
    ReverbChannel* channels[2] = {&left, &right};
    float taps[4][kChainStretch];
    for (int c = 0; c < 2; ++c) {
        readTapRun<Lanes>(openLine(channels[c]->reverbLineA), b.networkTaps[2 * c], 0, taps[2 * c], length);
        readTapRun<Lanes>(openLine(channels[c]->reverbLineB), b.networkTaps[2 * c + 1], 0, taps[2 * c + 1], length);
    }
    tailFiltersRun<Lanes>(left.filters, right.filters, b.tailCoefficient, taps, length);
    reverbChannelRun<Lanes, 0>(left, b, taps, length, s);
    reverbChannelRun<Lanes, 1>(right, b, taps, length, s);
}

// Per sample step 11's reverb: the network taps, then per channel the
// pre-delay and the network writes; `preDelayFrom` is a sound change's old
// pre-delay (while its tails spill over).
template <class Form, bool Spill>
inline void reverbPass(ReverbChannel& left, ReverbChannel& right, const ReverbBlock& b, float preDelayFrom,
                       int length, Stretch& s) {
    ReverbCursors channels[2] = {openReverb(left), openReverb(right)};
    for (int i = 0; i < length; ++i) {
        const ReverbTaps taps = readReverbTaps(channels[0], channels[1], b);
        const float across = Spill ? s.across[i] : 1.0f;
        const float level = Spill ? s.tailReverb[i] : b.reverbLevel;
        for (int c = 0; c < 2; ++c) {
            const float out = processReverbNetwork(c, channels[c], b, taps,
                                                   {s.chorus[c][i], s.wetEcho[c][i], s.swell[i], s.shimmer[i],
                                                    s.fade[i], preDelayFrom, across});
            s.reverb[c][i] = level * out;
        }
    }
    closeReverb(left, channels[0]);
    closeReverb(right, channels[1]);
}

}  // namespace chain
}  // namespace gnasher
