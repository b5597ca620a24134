/*
 * Holds the fast forms of the repeat search and the shifted reads to the exact bits of their plain
 * forms. The searches are compared with reference loops that call repeatMismatch for one lag at a
 * time. The shifted runs are compared with a second ring on which reads and writes alternate
 * sample by sample. Both sides start from identical rings made by toneLine, and the readers' final
 * state is compared too, since the next run continues from it.
 */
#include "engine/GrainSync.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>

namespace gnasher {
namespace {

// A ring of `size` samples holding a noisy 220 Hz-like tone, written up to
// `writePosition`.
DelayLine toneLine(int size, int writePosition, uint32_t seed) {
    DelayLine d;
    d.size = size;
    d.line.resize(static_cast<size_t>(size));
    d.writePosition = writePosition;
    uint32_t state = seed;
    for (int i = 0; i < size; ++i) {
        // A linear congruential step that relies on unsigned arithmetic wrapping at 2^32, so a
        // seed gives the same ring on each run. The top 24 bits divided by 2^24 fit a float
        // exactly and give -0.5 up to just below 0.5, which the factor 0.2 turns into noise of
        // about a tenth of the tone's peak.
        state = state * 1664525u + 1013904223u;
        const float noise = static_cast<float>(state >> 8) / 16777216.0f - 0.5f;
        d.line[static_cast<size_t>(i)] = std::sin(0.0288f * static_cast<float>(i)) + 0.2f * noise;
    }
    return d;
}

// Stricter than ==, which takes 0.0f and -0.0f as equal, and it also lets two NaNs with the same
// bits match.
bool sameBits(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// The lag searches one lag at a time, as they were before the lags were
// taken in groups: the grouped ones must pick to the same bits.
float refineOneByOne(const DelayLine& d, float estimate, int reach, int window) {
    const int centre = static_cast<int>(std::lround(estimate));
    // The range is cut to lags from 2 up to size - window - 2. With fewer than three lags left
    // there is no inner one with a neighbour on both sides, so the estimate is handed back.
    const int lowest = std::max(centre - reach, 2);
    const int highest = std::min(centre + reach, d.size - window - 2);
    if (highest - lowest < 2) return estimate;
    int best = lowest;
    float bestValue = 3.0f;
    for (int lag = lowest; lag <= highest; ++lag) {
        const float m = repeatMismatch(d, lag, window);
        // Strictly less, so among equal mismatches the shortest lag wins; a grouped search has to
        // settle ties the same way to match.
        if (m < bestValue) {
            bestValue = m;
            best = lag;
        }
    }
    // A minimum at either end of the range may belong to a dip outside it, and a value of 2 is
    // what silence gives, so neither is taken as an improvement on the estimate.
    if (best == lowest || best == highest || bestValue >= 2.0f) return estimate;
    const float before = repeatMismatch(d, best - 1, window), after = repeatMismatch(d, best + 1, window);
    // The lowest point of a parabola through the best lag and its neighbours gives the fraction of
    // a sample. With mismatches 0.5, 0.2 and 0.3 the curve is 0.4 and the offset 0.5 x 0.2 / 0.4 =
    // 0.25, towards the smaller neighbour.
    const float curve = before + after - 2.0f * bestValue;
    // Written as a negated comparison so that a NaN curve, like a flat one, also ends at the whole
    // lag instead of reaching the division.
    if (!(curve > 1e-12f)) return static_cast<float>(best);
    return static_cast<float>(best) + std::clamp(0.5f * (before - after) / curve, -0.5f, 0.5f);
}

float bestOneByOne(const DelayLine& d, int shortest, int longest, int window, int stride) {
    longest = std::min(longest, d.size - window - stride - 2);
    if (longest <= shortest) return 0.0f;
    int best = 0;
    // Starting at 2 with a strict comparison means silence never sets a best lag; best stays 0,
    // which is returned as no lag found.
    float bestValue = 2.0f;
    for (int lag = shortest; lag <= longest; lag += stride) {
        const float m = repeatMismatch(d, lag, window / 2);
        if (m < bestValue) {
            bestValue = m;
            best = lag;
        }
    }
    if (best == 0) return 0.0f;
    // The coarse pass compares half the window at each stride; this pass takes the full window
    // over the lags skipped between. A reach of stride + 1 keeps the neighbouring coarse lags off
    // the ends of the range: with stride 6 and a best of 720 it covers 713 to 727, so 714 and 726
    // can still win.
    return refineOneByOne(d, static_cast<float>(best), stride + 1, window);
}

// Ring sizes and windows of the shimmer and the harmony at 44.1 and 48 kHz
// (windows that are not whole vectors), and write positions that put the
// compared stretches across the ring's end or not.
struct Case {
    int size, window;
};
constexpr Case kCases[] = {{3368, 720}, {3095, 661}, {3608, 720}, {3315, 661}, {200, 37}};

TEST(GrainSync, GroupedMismatchesHaveTheBitsOfSingleOnes) {
    for (const Case& c : kCases) {
        for (int write = 0; write < c.size; write += c.size / 23 + 1) {
            const DelayLine d = toneLine(c.size, write, static_cast<uint32_t>(write + 1));
            for (int step : {1, 6}) {
                // Each group size up to the full one is tried, so partly filled groups are checked
                // as well.
                for (int count = 1; count <= kMismatchLags; ++count) {
                    for (int lag = 2; lag + (count - 1) * step < c.size - c.window; lag += 97) {
                        float grouped[kMismatchLags];
                        repeatMismatches(d, lag, step, count, c.window, grouped);
                        for (int k = 0; k < count; ++k)
                            ASSERT_TRUE(sameBits(grouped[k], repeatMismatch(d, lag + k * step, c.window)))
                                << "size " << c.size << " write " << write << " lag " << lag + k * step;
                    }
                }
            }
        }
    }
}

TEST(GrainSync, GroupedSearchesPickTheLagsOfOneByOneSearches) {
    for (const Case& c : kCases) {
        for (int write = 0; write < c.size; write += c.size / 11 + 1) {
            const DelayLine d = toneLine(c.size, write, static_cast<uint32_t>(3 * write + 7));
            const int shortest = c.window, longest = std::min(2 * c.window + c.window / 8, c.size);
            for (int stride : {1, 5, 6}) {
                ASSERT_TRUE(sameBits(bestRepeatLag(d, shortest, longest, c.window, stride),
                                     bestOneByOne(d, shortest, longest, c.window, stride)))
                    << "size " << c.size << " write " << write << " stride " << stride;
            }
            // The ring's tone has a period of about 218.2 samples, so these lie near one, two and
            // three periods. In the ring of 200 samples they are past the longest lag allowed,
            // 161, and the estimate must come back unchanged.
            for (float estimate : {218.0f, 436.3f, 654.6f}) {
                // These reaches span 5, 15, 17 and 27 lags, which leaves groups of different sizes
                // at the end of a search.
                for (int reach : {2, 7, 8, 13}) {
                    ASSERT_TRUE(sameBits(refineRepeatLag(d, estimate, reach, c.window),
                                         refineOneByOne(d, estimate, reach, c.window)))
                        << "size " << c.size << " write " << write << " estimate " << estimate;
                }
            }
        }
    }
}

// A run of shifted reads with the run's writes made first must carry the
// bits of the reads made sample by sample between the writes: write
// positions that cross the ring's end during the run, taps that wrap, runs
// that are not whole vectors, both directions of the phase and the grains
// of the harmony, the shimmer and a low note.
TEST(GrainSync, ShiftRunsHaveTheBitsOfSampleBySampleReads) {
    struct Reader {
        float grain, ratio, phase;
    };
    constexpr Reader kReaders[] = {{1344.0f, 1.4983071f, 0.37f}, {1344.0f, 0.7491535f, 0.02f},
                                   {2160.0f, 2.0f, 0.18f},       {1236.4f, 0.5f, 0.999f},
                                   {1536.0f, 1.0594631f, 0.5f},  {1344.0f, 4.0f, 0.75f}};
    for (const Case& c : kCases) {
        for (const Reader& r : kReaders) {
            for (int count : {1, 3, 4, 5, 37, kShiftRunLongest}) {
                // Writing the whole run first overwrites the oldest samples of the ring, so a read
                // that goes back too far would find new samples there. Combinations that do not
                // fit are skipped.
                if (!shiftRunFits(DelayLine{{}, 0, c.size}, r.grain, count)) continue;
                for (int write = 0; write < c.size; write += c.size / 17 + 1) {
                    const uint32_t seed = static_cast<uint32_t>(write + count);
                    DelayLine bySample = toneLine(c.size, write, seed), run = bySample;
                    const DelayLine input = toneLine(count, 0, seed + 5);
                    float phaseBySample = r.phase, phaseRun = r.phase, y[kShiftRunLongest];
                    // Taken before the writes, because writeDelayLine moves the position on and
                    // the run's first read belongs to where the ring stood before them.
                    const int start = run.writePosition;
                    for (int k = 0; k < count; ++k) writeDelayLine(run, input.line[static_cast<size_t>(k)]);
                    shiftRun({run, start, count, y}, phaseRun, r.grain, 1.0f / r.grain, r.ratio);
                    for (int k = 0; k < count; ++k) {
                        // Read before write: read k sees just the first k samples of the input,
                        // and the run has to give the same although all of its input is already in
                        // the ring.
                        const float expected =
                            shiftReadScaled(bySample, phaseBySample, r.grain, 1.0f / r.grain, r.ratio);
                        writeDelayLine(bySample, input.line[static_cast<size_t>(k)]);
                        ASSERT_TRUE(sameBits(y[k], expected)) << "size " << c.size << " grain " << r.grain
                                                              << " write " << write << " read " << k << " of "
                                                              << count;
                    }
                    ASSERT_TRUE(sameBits(phaseRun, phaseBySample));
                }
            }
        }
    }
}

// Runs of readShiftedRun against readShifted sample by sample while the
// targets change at run boundaries, also while a crossfade runs (the change
// then waits for its end, which falls inside a run).
TEST(GrainSync, ShiftedRunsFollowTheirTargetsThroughCrossfadesToTheBit) {
    // A local type can only be passed to readShifted, readShiftedRun and runGrainReach if they are
    // templates, so these field names are what they work on. A crossfade of 1 is its finished
    // state.
    struct Reader {
        float phase = 0.3f, ratio = 1.0f, crossfade = 1.0f, previousPhase = 0.0f, previousRatio = 1.0f;
        float grain = 0.0f, inverseGrain = 0.0f, previousGrain = 0.0f, previousInverseGrain = 0.0f;
    };
    struct Target {
        float ratio, grain;
    };
    // The second and third targets share a ratio and differ in grain alone, so a change of grain
    // is also tried by itself.
    constexpr Target kTargets[] = {{1.4983071f, 1344.0f}, {0.7491535f, 1344.0f}, {0.7491535f, 1230.5f},
                                   {2.0f, 1536.0f},       {1.0f, 1200.0f},       {4.0f, 1344.0f}};
    constexpr int kRuns[] = {1, 7, 64, 13, 64, 64, 2, 37, 64, 5};
    // The steps make crossfades of 576, 90 and 2 samples. Targets change every third run, about 96
    // samples apart on average, so the longest crossfade meets several changes before it ends and
    // the shortest ends within a few samples.
    for (float crossfadeStep : {1.0f / 576.0f, 1.0f / 90.0f, 0.5f}) {
        DelayLine bySample = toneLine(3608, 1700, 11), run = bySample;
        const DelayLine input = toneLine(3000, 0, 12);
        Reader a, b;
        int t = 0, n = 0;
        for (int r = 0; n + kShiftRunLongest < input.size; ++r) {
            const int count = kRuns[r % 10];
            if (r % 3 == 0) t = (t + 1) % 6;
            const Target target = kTargets[t];
            // The reach is asked of the reader as well as the new target, and before each run,
            // since the reader's state moves on with every run.
            ASSERT_TRUE(shiftRunFits(run, runGrainReach(b, target.grain), count));
            float y[kShiftRunLongest + 3];
            const int start = run.writePosition;
            for (int k = 0; k < count; ++k) writeDelayLine(run, input.line[static_cast<size_t>(n + k)]);
            readShiftedRun(b, {run, start, count, y}, target.ratio, target.grain, crossfadeStep);
            for (int k = 0; k < count; ++k) {
                const float expected = readShifted(a, bySample, target.ratio, target.grain, crossfadeStep);
                writeDelayLine(bySample, input.line[static_cast<size_t>(n + k)]);
                ASSERT_TRUE(sameBits(y[k], expected)) << "step " << crossfadeStep << " read " << n + k;
            }
            ASSERT_TRUE(sameBits(a.phase, b.phase) && sameBits(a.previousPhase, b.previousPhase) &&
                        sameBits(a.crossfade, b.crossfade) && a.grain == b.grain && a.ratio == b.ratio);
            n += count;
        }
    }
}

TEST(GrainSync, SilentStretchesMismatchByTwoAndLeaveNoLag) {
    DelayLine d;
    d.size = 3368;
    d.line.assign(3368, 0.0f);
    d.writePosition = 100;
    float m[kMismatchLags];
    // Half of a 720 window at a stride of 6, as in the coarse pass of the reference search; the 2
    // found here is why the search below returns 0.
    repeatMismatches(d, 720, 6, kMismatchLags, 360, m);
    for (float v : m) EXPECT_EQ(v, 2.0f);
    EXPECT_EQ(bestRepeatLag(d, 720, 1536, 720, 6), 0.0f);
}

}  // namespace
}  // namespace gnasher
