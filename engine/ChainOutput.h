#pragma once
// The chain's output stage (ChainKernel.h): the mix of the terms, the
// limiter and the non-finite test.
#include "engine/ChainForms.h"
#include "engine/ChainLanes.h"
#include "engine/SignalEngine.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace gnasher {

namespace chain {

// What the output stage limits: the dry terms at the sound-change fade, the
// tails at their own fade (1 but for a reset's) and their spillover level.
template <bool Spill>
[[gnu::always_inline]] inline float mixedChannel(const Stretch& s, int c, int i) {
    const float fade = s.fade[i];
    const float tail = Spill ? s.tail[i] * s.tailOutput[i] : s.tail[i];
    return fade * s.chorus[c][i] + tail * s.wetEcho[c][i] + fade * s.early[c][i] + tail * s.reverb[c][i];
}

// Per-sample step 11's output stage, into s.out (the flags kept for 12,
// the diagnostics frame, while recording): the knee and the non-finite test
// as selects, so the loop runs in vectors.
template <class Form, bool Spill, bool Recording>
[[gnu::always_inline]] inline void outputStagePass(const ChainBlock& block, int length, Stretch& s) {
    const float threshold = block.values->limiterThreshold;
    const float knee = block.values->limiterKnee;
    for (int c = 0; c < 2; ++c) {
        for (int i = 0; i < length; ++i) {
            const float y = block.outputScale * mixedChannel<Spill>(s, c, i);
            const float magnitude = std::fabs(y);
            const bool finite = magnitude <= std::numeric_limits<float>::max();
            const float over = magnitude - threshold;
            const float kneed = threshold + knee * over / (knee + over);
            const float limited = magnitude >= threshold ? kneed : magnitude;
            s.out[c][i] = finite ? std::copysign(limited, y) : 0.0f;
            if (Recording) {
                const uint32_t overThreshold = finite && magnitude > threshold ? 1u : 0u;
                const uint32_t invalid = finite ? 0u : 1u;
                const float prelimit = finite ? magnitude : 0.0f;
                if (c == 0) {
                    s.limited[i] = overThreshold;
                    s.invalid[i] = invalid;
                    s.prelimit[i] = prelimit;
                } else {
                    s.limited[i] += overThreshold;
                    s.invalid[i] += invalid;
                    s.prelimit[i] = std::max(s.prelimit[i], prelimit);
                }
            }
        }
    }
}

// The same without the flags, in the form's lanes, straight into the host's
// outputs (s.out for a missing one). The stretch's inputs are read by then,
// so outputs in place of the inputs are fine.
template <class Form, bool Spill>
[[gnu::always_inline]] inline void outputStageLanes(const ChainBlock& block, int start, int length, Stretch& s) {
    using Lanes = typename Form::Lanes;
    // In locals: the output stores might alias the block's values.
    const float threshold = block.values->limiterThreshold;
    const float knee = block.values->limiterKnee;
    const float scale = block.outputScale;
    float* const outputs[2] = {block.io.outLeft != nullptr ? block.io.outLeft + start : s.out[0],
                               block.io.outRight != nullptr ? block.io.outRight + start : s.out[1]};
    for (int c = 0; c < 2; ++c) {
        float* const out = outputs[c];
        forLanes<Lanes>(length, [&]<class L>(int i) {
            using V = typename L::V;
            const V fade = L::load(s.fade + i);
            const V tail = Spill ? L::mul(L::load(s.tail + i), L::load(s.tailOutput + i)) : L::load(s.tail + i);
            const V mixed = L::add(L::add(L::add(L::mul(fade, L::load(s.chorus[c] + i)),
                                                 L::mul(tail, L::load(s.wetEcho[c] + i))),
                                          L::mul(fade, L::load(s.early[c] + i))),
                                   L::mul(tail, L::load(s.reverb[c] + i)));
            const V y = L::mul(L::splat(scale), mixed);
            const V magnitude = L::abs(y);
            V limited;
            const auto knees = [&] {
                const V over = L::sub(magnitude, L::splat(threshold));
                const V kneed = L::add(L::splat(threshold),
                                       L::div(L::mul(L::splat(knee), over), L::add(L::splat(knee), over)));
                return L::selectGeBound(magnitude, L::splat(threshold), kneed, magnitude);
            };
            if constexpr (L::width > 1) {
                // NEON divides lane by lane in the scalar unit: only when a
                // lane needs the knee.
                limited = L::anyLane(L::geBound(magnitude, L::splat(threshold))) ? knees() : magnitude;
            } else {
                limited = knees();
            }
            L::store(out + i, L::selectLeBound(magnitude, L::splat(std::numeric_limits<float>::max()),
                                               L::withSignOf(limited, y), L::splat(0.0f)));
        });
    }
}

template <class Form, bool Spill>
inline void outputPass(const ChainBlock& block, int start, int length, Stretch& s) {
    using Lanes = typename Form::Lanes;
    if (!block.recording) {
        outputStageLanes<Form, Spill>(block, start, length, s);
        return;
    }
    outputStagePass<Form, Spill, true>(block, length, s);
    if (block.io.outLeft != nullptr) copyRun<Lanes>(block.io.outLeft + start, s.out[0], length);
    if (block.io.outRight != nullptr) copyRun<Lanes>(block.io.outRight + start, s.out[1], length);
}

}  // namespace chain
}  // namespace gnasher
