#pragma once
// Pitch-synchronous grains for the two-tap shifter. The shifter's taps sit
// half a grain apart and hand over to each other twice per sweep; the voice
// stays on pitch only when half a grain is a whole number of the input's
// periods, so that both taps read the note in the same phase. These helpers
// find such a half grain from the line the shifter reads, and move a reader
// from one grain to the next.
#include <algorithm>

#include "engine/PitchShift.h"
#include "dsp/Primitives.h"

namespace gnasher {

// The sample `delay` samples back (1 = the newest written).
inline float lineSample(const DelayLine& d, int delay) {
    int p = d.writePosition - delay;
    if (p < 0) p += d.size;
    return d.line[static_cast<size_t>(p)];
}

// Sum of squared differences between the newest `window` samples and the
// samples `lag` older, divided by the two stretches' energy: 0 for a line
// that repeats exactly after `lag`, about 1 for unrelated ones. Returns 2 when
// both stretches are silent.
float repeatMismatch(const DelayLine& d, int lag, int window);

// The lags a repeatMismatches call takes at most.
// Eight where the vector registers hold eight lags' sums (AArch64, x86-64),
// four on ARMv7.
#if defined(__aarch64__) || defined(__x86_64__)
#define GNASHER_MISMATCH_LAGS 8
#else
#define GNASHER_MISMATCH_LAGS 4
#endif
constexpr int kMismatchLags = GNASHER_MISMATCH_LAGS;

// repeatMismatch at `count` (1..kMismatchLags) lags firstLag + k x step into
// mismatch[k], to the same bits; lags whose stretches stay inside the ring
// share the loads and squares of the newer stretch.
void repeatMismatches(const DelayLine& d, int firstLag, int step, int count, int window, float* mismatch);

// The lag within +-reach of `estimate` at which the line repeats best, to a
// fraction of a sample; `estimate` when the best lag lies at the search edge.
float refineRepeatLag(const DelayLine& d, float estimate, int reach, int window);

// The lag within [shortest, longest] at which the line repeats best: a coarse
// search on every `stride`-th lag over half the window, then refined.
// Returns 0 when the window is silent.
float bestRepeatLag(const DelayLine& d, int shortest, int longest, int window, int stride);

// Half a grain of whole periods close to `baseHalf`: k x period, k >= 1.
float wholePeriods(float period, float baseHalf);

// Phase of a reader moving from grain `from` to grain `to` that keeps the
// louder tap at the same delay; the other tap then lies half the new grain
// away, which for a synchronous grain is again in phase with the note.
float carriedPhase(float phase, float from, float to);

// A new ratio or grain for a reader (see readShifted).
template <class Reader>
[[gnu::always_inline]] inline void retargetReader(Reader& r, float targetRatio, float targetGrain) {
    if (r.grain <= 0.0f) {
        r.grain = targetGrain;
        r.inverseGrain = 1.0f / targetGrain;
    }
    if (r.crossfade >= 1.0f && (targetRatio != r.ratio || targetGrain != r.grain)) {
        r.previousRatio = r.ratio;
        r.previousPhase = r.phase;
        r.previousGrain = r.grain;
        r.previousInverseGrain = r.inverseGrain;
        if (targetGrain != r.grain) {
            r.phase = carriedPhase(r.phase, r.grain, targetGrain);
            r.grain = targetGrain;
            r.inverseGrain = 1.0f / targetGrain;
        }
        r.ratio = targetRatio;
        r.crossfade = 0.0f;
    }
}

// The reader's read `y` of this sample, crossfaded from the reader as it was
// while a crossfade runs.
template <class Reader>
[[gnu::always_inline]] inline float crossfadeReader(Reader& r, const DelayLine& line, float y, float crossfadeStep) {
    if (r.crossfade < 1.0f) {
        const float yp = shiftReadScaled(line, r.previousPhase, r.previousGrain, r.previousInverseGrain, r.previousRatio);
        const float x = r.crossfade;
        y = yp + (y - yp) * x * x * (3.0f - 2.0f * x);
        r.crossfade = std::min(x + crossfadeStep, 1.0f);
    }
    return y;
}

// One shifted voice's read, for any reader record with the fields phase,
// ratio, grain, inverseGrain, crossfade (1 = none running), previousPhase,
// previousRatio, previousGrain and previousInverseGrain. A new ratio or grain
// starts a crossfade from the reader as it was; a reader without a grain yet
// takes the first one at once.
template <class Reader>
[[gnu::always_inline]] inline float readShifted(Reader& r, const DelayLine& line, float targetRatio,
                                                float targetGrain, float crossfadeStep) {
    retargetReader(r, targetRatio, targetGrain);
    return crossfadeReader(r, line, shiftReadScaled(line, r.phase, r.grain, r.inverseGrain, r.ratio), crossfadeStep);
}

// readShifted with the present and the previous read's taps in the lanes of
// one vector where the target has them (the shimmer's one reader); without a
// crossfade the present read's two taps go through the four-lane read twice
// on AArch64 and x86-64, which costs less there than two single reads.
template <class Reader>
[[gnu::always_inline]] inline float readShiftedLanes(Reader& r, const DelayLine& line, float targetRatio,
                                                     float targetGrain, float crossfadeStep) {
#if defined(GNASHER_CUBIC_LANES)
    retargetReader(r, targetRatio, targetGrain);
    const ShiftTaps t = shiftTaps(line, r.phase, r.grain, r.inverseGrain, r.ratio);
    if (r.crossfade >= 1.0f) {
#if defined(__aarch64__) || defined(__x86_64__)
        const CubicLanes y = cubicTaps(line, CubicLanes{t.first, t.second, t.first, t.second});
        return t.weight * y[0] + (1.0f - t.weight) * y[1];
#else
        return t.weight * cubicTap(line, t.first) + (1.0f - t.weight) * cubicTap(line, t.second);
#endif
    }
    const ShiftTaps tp = shiftTaps(line, r.previousPhase, r.previousGrain, r.previousInverseGrain, r.previousRatio);
    const CubicLanes y = cubicTaps(line, CubicLanes{t.first, t.second, tp.first, tp.second});
    const float present = t.weight * y[0] + (1.0f - t.weight) * y[1];
    const float yp = tp.weight * y[2] + (1.0f - tp.weight) * y[3];
    const float x = r.crossfade;
    r.crossfade = std::min(x + crossfadeStep, 1.0f);
    return yp + (present - yp) * x * x * (3.0f - 2.0f * x);
#else
    return readShifted(r, line, targetRatio, targetGrain, crossfadeStep);
#endif
}

// readShifted for the run of reads `run` on a line prepared as for shiftRun
// (shiftRunFits with the longest of the target grain and the reader's
// grains), to the same bits: the reads without a crossfade as one shift run,
// those of a crossfade as two (the reader as it is and as it was) and their
// crossfade. The run's `y` has room for count + 3 values. Always inlined:
// the chain's per-instruction-set files include it (an out-of-line copy of
// one could serve them all).
template <class Reader>
[[gnu::always_inline]] inline void readShiftedRun(Reader& r, const ShiftSpan& run, float targetRatio, float targetGrain, float crossfadeStep) {
    const DelayLine& line = run.line;
    const int start = run.start, count = run.count;
    float* const y = run.y;
    for (int k = 0; k < count;) {
        retargetReader(r, targetRatio, targetGrain);
        if (r.crossfade >= 1.0f) {
            shiftRun({line, start + k, count - k, y + k}, r.phase, r.grain, r.inverseGrain, r.ratio);
            return;
        }
        // Up to the read whose step ends the crossfade: the next one may
        // start another.
        float x[kShiftRunLongest];
        int n = 0;
        float c = r.crossfade;
        while (n < count - k) {
            x[n++] = c;
            c = std::min(c + crossfadeStep, 1.0f);
            if (c >= 1.0f) break;
        }
        r.crossfade = c;
        float present[kShiftRunLongest], previous[kShiftRunLongest];
        shiftRun({line, start + k, n, present}, r.phase, r.grain, r.inverseGrain, r.ratio);
        shiftRun({line, start + k, n, previous}, r.previousPhase, r.previousGrain, r.previousInverseGrain,
                 r.previousRatio);
        for (int j = 0; j < n; ++j)
            y[k + j] = previous[j] + (present[j] - previous[j]) * x[j] * x[j] * (3.0f - 2.0f * x[j]);
        k += n;
    }
}

// The longest grain a run of readShiftedRun may read at.
template <class Reader>
inline float runGrainReach(const Reader& r, float targetGrain) {
    return std::max({targetGrain, r.grain, r.previousGrain});
}

// The reads of a pair of readers, a's and b's.
struct ShiftedPair {
    float a = 0.0f, b = 0.0f;
};

// readShifted for two readers of one line and grain, each at its own target
// ratio (targetRatio), with the four taps of their present reads in the
// lanes of one vector where the target has them.
template <class Reader>
[[gnu::always_inline]] inline ShiftedPair readShiftedPair(Reader& a, Reader& b, const DelayLine& line,
                                                          float targetGrain, float crossfadeStep) {
    const float ratioA = a.targetRatio, ratioB = b.targetRatio;
    ShiftedPair out;
#if defined(__aarch64__) || defined(__x86_64__)
    // Both readers' phases and taps in the lanes of one vector too.
    retargetReader(a, ratioA, targetGrain);
    retargetReader(b, ratioB, targetGrain);
    const ShiftTapPair t = shiftTapPair(line, a, b);
    const CubicLanes y = cubicTaps(line, t.delays);
    out.a = crossfadeReader(a, line, t.weights[0] * y[0] + (1.0f - t.weights[0]) * y[1], crossfadeStep);
    out.b = crossfadeReader(b, line, t.weights[2] * y[2] + (1.0f - t.weights[2]) * y[3], crossfadeStep);
#elif defined(GNASHER_CUBIC_LANES)
    retargetReader(a, ratioA, targetGrain);
    retargetReader(b, ratioB, targetGrain);
    const ShiftTaps ta = shiftTaps(line, a.phase, a.grain, a.inverseGrain, a.ratio);
    const ShiftTaps tb = shiftTaps(line, b.phase, b.grain, b.inverseGrain, b.ratio);
    const CubicLanes y = cubicTaps(line, CubicLanes{ta.first, ta.second, tb.first, tb.second});
    out.a = crossfadeReader(a, line, ta.weight * y[0] + (1.0f - ta.weight) * y[1], crossfadeStep);
    out.b = crossfadeReader(b, line, tb.weight * y[2] + (1.0f - tb.weight) * y[3], crossfadeStep);
#else
    out.a = readShifted(a, line, ratioA, targetGrain, crossfadeStep);
    out.b = readShifted(b, line, ratioB, targetGrain, crossfadeStep);
#endif
    return out;
}

}  // namespace gnasher
