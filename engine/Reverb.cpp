#include "engine/Reverb.h"

#include <algorithm>
#include <cmath>

namespace gnasher {

float reverbDecayGain(float decaySetting) {
    return std::exp(-0.3281205f / (decaySetting * 9.65f + 0.35f));
}

void resetShimmer(ShimmerState& s) { s = ShimmerState{}; }

ReverbBlock beginReverbBlock(const PatchSettings& smoothed, float rate) {
    ReverbBlock b;
    b.halfDecay = 0.5f * reverbDecayGain(smoothed[setting::Decay]);
    b.tailCoefficient = onePoleCoefficient(8700.0f * smoothed[setting::TailHi] + 1800.0f, rate);
    const float pre = smoothed[setting::Pre];
    b.preDelay = std::max(rate * 0.001f * 120.0f * pre * pre, 1.0f);
    b.tapA = 0.0317f * rate;
    b.tapB = 0.0533f * rate;
    b.tapC = 0.0379f * rate;
    b.tapD = 0.0671f * rate;
    b.earlyDelay[0] = 0.011f * rate;
    b.earlyDelay[1] = 0.017f * rate;
    b.preDelayTap = splitDelay(b.preDelay);
    const float network[4] = {b.tapA, b.tapB, b.tapC, b.tapD};
    for (int i = 0; i < 4; ++i) b.networkTaps[i] = splitDelay(network[i]);
    for (int c = 0; c < 2; ++c) b.earlyTaps[c] = splitDelay(b.earlyDelay[c]);
    const float send = smoothed[setting::RevMix] * smoothed[setting::DlyRev];
    b.reverbLevel = send * 0.67f;
    b.earlyLevel = smoothed[setting::Room] * (0.48f * smoothed[setting::Early] + 0.22f);
    b.octaveMix = smoothed[setting::OctMix];
    b.shimmerActive = send > 0.0001f && b.octaveMix > 0.0001f;
    b.shimmerGrain = 0.045f * rate;
    b.inverseShimmerGrain = 1.0f / b.shimmerGrain;
    b.shimmerInputCoefficient = onePoleCoefficient(175.0f, rate);
    b.shimmerOutputCoefficient = onePoleCoefficient(4800.0f, rate);
    return b;
}

}  // namespace gnasher
