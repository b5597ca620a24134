#pragma once
// The chain's shimmer and swell pass (ChainKernel.h).
#include "engine/ChainLanes.h"
#include "engine/SignalEngine.h"

namespace gnasher {

namespace chain {

// Per-sample step 9: the swell.
template <class Form>
inline void swellPass(SwellState& state, const SwellBlock& b, int length, Stretch& s) {
    SwellState t = state;
    // The swell's values in a copy of the pass's own, which the stores into
    // the stretch cannot change, so they stay in registers.
    const SwellBlock swell = b;
#pragma GCC unroll 4
    for (int i = 0; i < length; ++i) s.swell[i] = stepSwell(t, swell, s.level[i]);
    state.swellLevel = t.swellLevel;
}

// Per-sample step 7: the shimmer.
template <class Form>
inline void shimmerPass(ShimmerState& h, const ShimmerBlock& b, int length, Stretch& s) {
    if (b.shimmerActive) {
        // Runs between the grain's fits: within one the reader's targets
        // hold and its line writes may go ahead of its reads (readShiftedRun);
        // a fit's sample runs on its own.
        DelayLine& line = h.shimmerLine;
        if (h.grainTarget <= 0.0f) h.grainTarget = b.shimmerGrain;
        for (int i = 0; i < length;) {
            const int count = std::min(length - i, h.untilFit - 1);
            if (count > 0 && shiftRunFits(line, runGrainReach(h, h.grainTarget), count)) {
                h.untilFit -= count;
                float input[kChainStretch], y[kChainStretch + 3];
                float inputState = h.inputState;
#pragma GCC unroll 4
                for (int k = 0; k < count; ++k) {
                    inputState += b.shimmerInputCoefficient * (s.dryMono[i + k] - inputState);
                    input[k] = s.dryMono[i + k] - inputState;
                }
                h.inputState = inputState;
                const int start = line.writePosition;
                LineCursor cursor = openLine(line);
                writeRun(cursor, input, count);
                closeLine(line, cursor);
                readShiftedRun(h, {line, start, count, y}, 2.0f, h.grainTarget, b.shimmerCrossfadeStep);
                float outputState = h.outputState;
#pragma GCC unroll 4
                for (int k = 0; k < count; ++k) {
                    outputState += b.shimmerOutputCoefficient * (y[k] - outputState);
                    s.shimmer[i + k] = 1.42f * outputState;
                }
                h.outputState = outputState;
                i += count;
                continue;
            }
            s.shimmer[i] = processShimmer(h, b, s.dryMono[i]);
            ++i;
        }
    } else {
        // processShimmer's silence: zeros into the line, so it restarts from them.
        for (int i = 0; i < length; ++i) s.shimmer[i] = 0.0f;
        LineCursor line = openLine(h.shimmerLine);
        writeRun(line, s.shimmer, length);
        closeLine(h.shimmerLine, line);
    }
}

}  // namespace chain
}  // namespace gnasher
