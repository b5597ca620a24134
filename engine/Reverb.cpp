/*
 * Resets the reverb and shimmer state, derives their per-block values and fits the shimmer's
 * grain. The two begin functions read only settings and rate; the per-sample code in the header
 * consumes their blocks. processShimmer counts down to each fitShimmerGrain call, which changes
 * nothing but grainTarget, the grain handed to the octave reader.
 */
#include "engine/Reverb.h"
#include "sounds/SettingUnits.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace gnasher {

float reverbDecayGain(float decaySetting) {
    // For 10 seconds this is exp(-0.0328), about 0.968; 60 dB then takes about 210 passes of 47.5
    // ms, the mean of the four network taps.
    return std::exp(-0.3281205f / reverbDecaySeconds(decaySetting));
}

void resetReverbChannel(ReverbChannel& c) {
    c.filters = ReverbFilters{};
    for (DelayLine* d : {&c.preDelayLine, &c.reverbLineA, &c.reverbLineB}) clearDelayLine(*d);
}

void resetShimmer(ShimmerState& s) {
    // The line keeps its storage (a reset allocates nothing).
    DelayLine line = std::move(s.shimmerLine);
    // Zeroes grainTarget and untilFit, so the next active sample takes the base grain and tries a
    // fit.
    s = ShimmerState{};
    s.shimmerLine = std::move(line);
    clearDelayLine(s.shimmerLine);
}

void fitShimmerGrain(ShimmerState& s, const ShimmerBlock& b) {
    const DelayLine& line = s.shimmerLine;
    const int window = b.shimmerFitWindow;
    const float best = bestRepeatLag(line, b.shimmerShortestLag, b.shimmerLongestLag, window, b.shimmerFitStride);
    if (best <= 0.0f) return;  // silence: the grain stays
    // A lag near the present one that repeats almost as well is kept, so a
    // held note does not hop between multiples of its period.
    float half = best;
    const float current = 0.5f * s.grainTarget;
    if (std::fabs(best - current) > static_cast<float>(b.shimmerFitStride)) {
        const float present = refineRepeatLag(line, current, b.shimmerFitStride + 1, window);
        const float mismatchBest = repeatMismatch(line, static_cast<int>(std::lround(best)), window);
        const float mismatchPresent = repeatMismatch(line, static_cast<int>(std::lround(present)), window);
        // The constant keeps a near-zero best mismatch from forcing a hop: 0.010 accepts up to
        // 0.0145.
        if (mismatchPresent <= 1.25f * mismatchBest + 0.002f) half = present;
    }
    const float grain = 2.0f * half;
    if (std::fabs(grain - s.grainTarget) > 1e-4f * s.grainTarget) s.grainTarget = grain;
}

ReverbBlock beginReverbBlock(const PatchSettings& smoothed, float rate) {
    ReverbBlock b;
    // The 4 x 4 matrix of signs doubles a vector's length; 0.5 undoes that, leaving the decay gain
    // as the loop's gain.
    b.halfDecay = 0.5f * reverbDecayGain(smoothed[setting::Decay]);
    b.tailCoefficient = onePoleCoefficient(8700.0f * smoothed[setting::TailHi] + 1800.0f, rate);
    const float pre = smoothed[setting::Pre];
    // The pre-delay is read before this sample is written, so one sample is the shortest delay
    // available.
    b.preDelay = std::max(preDelay(pre, rate * 0.001f), 1.0f);
    b.tapA = 0.0317f * rate;
    b.tapB = 0.0533f * rate;
    b.tapC = 0.0379f * rate;
    b.tapD = 0.0671f * rate;
    b.earlyDelay[0] = 0.011f * rate;
    b.earlyDelay[1] = 0.017f * rate;
    b.preDelayTap = splitDelay(b.preDelay);
    // Order matters: readReverbTaps uses 0 and 1 for the left lines, 2 and 3 for the right.
    const float network[4] = {b.tapA, b.tapB, b.tapC, b.tapD};
    for (int i = 0; i < 4; ++i) b.networkTaps[i] = splitDelay(network[i]);
    for (int c = 0; c < 2; ++c) b.earlyTaps[c] = splitDelay(b.earlyDelay[c]);
    const float send = smoothed[setting::RevMix] * smoothed[setting::DlyRev];
    b.reverbLevel = send * 0.67f;
    // Independent of the send, so early reflections remain when the tail is off.
    b.earlyLevel = smoothed[setting::Room] * (0.48f * smoothed[setting::Early] + 0.22f);
    b.octaveMix = smoothed[setting::OctMix];
    return b;
}

ShimmerBlock beginShimmerBlock(const PatchSettings& smoothed, float rate) {
    ShimmerBlock b;
    const float send = smoothed[setting::RevMix] * smoothed[setting::DlyRev];
    b.shimmerActive = send > 0.0001f && smoothed[setting::OctMix] > 0.0001f;
    b.shimmerGrain = 0.045f * rate;
    b.shimmerCrossfadeStep = 1.0f / (0.012f * rate);
    b.shimmerFitInterval = std::max(static_cast<int>(0.04f * rate), 1);
    // Half grains of 15 to 32 ms give grains of 30 to 64 ms, around the 45 ms base.
    b.shimmerShortestLag = static_cast<int>(0.015f * rate);
    b.shimmerLongestLag = static_cast<int>(0.032f * rate);
    b.shimmerFitWindow = static_cast<int>(0.015f * rate);
    b.shimmerFitStride = std::max(static_cast<int>(rate / 8000.0f), 1);
    b.shimmerInputCoefficient = onePoleCoefficient(175.0f, rate);
    b.shimmerOutputCoefficient = onePoleCoefficient(4800.0f, rate);
    return b;
}

}  // namespace gnasher
