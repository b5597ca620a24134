/*
 * Tests the reverb's decay gain and block values, measures the decay of its real tail, and checks
 * the octave shimmer. For the measurement, ReverbRig owns the delay lines of two channels and
 * advances them one sample at a time, while measuredDecaySeconds sends in an impulse and times the
 * fall in level. Settings are turned into a block first, and that block then drives the per-sample
 * calls. Delay lines have to be sized before any of those calls.
 */
#include "engine/Reverb.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "tests/effects/TestSignals.h"

namespace gnasher {
namespace {

TEST(Reverb, DecayGainFollowsTheDecayTime) {
    EXPECT_NEAR(reverbDecayGain(0.0f), 0.3916f, 0.0005f);  // 0.35 s
    EXPECT_NEAR(reverbDecayGain(1.0f), 0.9677f, 0.0005f);  // 10 s
    // 60 dB over the decay time at the network's mean loop delay of 47.5 ms.
    for (float decay : {0.0f, 0.3f, 0.7f, 1.0f}) {
        // Dividing the decay time by the loop delay gives the number of passes, and the gain to
        // that power must be 0.001, which is -60 dB. At Decay 0 that is 0.35 / 0.0475 = 7.37
        // passes of 0.3916.
        const double seconds = decay * 9.65 + 0.35;
        EXPECT_NEAR(std::pow(reverbDecayGain(decay), seconds / 0.0475), 0.001, 2e-5) << decay;
    }
}

TEST(Reverb, BlockValues) {
    PatchSettings p = kInitialSettings;
    p[setting::Pre] = 0.0f;
    ReverbBlock b = beginReverbBlock(p, 48000.0f);
    // With no pre-delay asked for, the read still stays one sample behind.
    EXPECT_FLOAT_EQ(b.preDelay, 1.0f);
    p[setting::Pre] = 1.0f;
    b = beginReverbBlock(p, 48000.0f);
    EXPECT_FLOAT_EQ(b.preDelay, 5760.0f);  // 120 ms, inside the 0.13 s line
    EXPECT_FLOAT_EQ(b.tapD, 0.0671f * 48000.0f);
    // Full OctMix is not enough: with RevMix at 0 the shimmer stays off.
    p[setting::RevMix] = 0.0f;
    p[setting::OctMix] = 1.0f;
    EXPECT_FALSE(beginShimmerBlock(p, 48000.0f).shimmerActive);
    p[setting::RevMix] = 0.5f;
    EXPECT_TRUE(beginShimmerBlock(p, 48000.0f).shimmerActive);
}

struct ReverbRig {
    ReverbChannel channels[2];
    DelayLine chorus[2];
    explicit ReverbRig(float rate) {
        for (int c = 0; c < 2; ++c) {
            sizeDelayLine(channels[c].preDelayLine, rate, 0.13f);
            sizeDelayLine(channels[c].reverbLineA, rate, 0.11f);
            sizeDelayLine(channels[c].reverbLineB, rate, 0.11f);
            sizeDelayLine(chorus[c], rate, 0.032f);
        }
    }
    // One sample with the same input on both channels; returns the reverb power.
    float step(const ReverbBlock& b, float input) {
        // Both channels' taps are read before either channel is processed, so the second works
        // from the same moment as the first.
        const ReverbTaps t = readReverbTaps(channels[0], channels[1], b);
        float power = 0.0f;
        for (int c = 0; c < 2; ++c) {
            // The chorus line receives the input before the channel is processed, so this sample
            // is already in it.
            writeDelayLine(chorus[c], input);
            const ReverbTerms r = processReverbChannel(c, channels[c], chorus[c], b, t, {input, 0.0f, 1.0f, 0.0f});
            power += r.reverb * r.reverb;
        }
        return power;
    }
};

// Time for the tail to fall by 60 dB, from the slope of its level between
// -5 and -35 dB (in 20 ms steps).
double measuredDecaySeconds(float decay, float rate) {
    PatchSettings p = kInitialSettings;
    p[setting::Decay] = decay;
    p[setting::TailHi] = 1.0f;
    p[setting::RevMix] = 1.0f;
    p[setting::DlyRev] = 1.0f;
    const ReverbBlock b = beginReverbBlock(p, rate);
    ReverbRig rig(rate);
    const int window = static_cast<int>(0.02f * rate);
    std::vector<double> levels;
    for (int w = 0; w < 1000; ++w) {
        double energy = 0.0;
        // The impulse is the very first sample of the first window; all later input is silence.
        for (int i = 0; i < window; ++i) energy += rig.step(b, w == 0 && i == 0 ? 1.0f : 0.0f);
        // The tiny offset keeps the logarithm finite: a window of pure silence reads -300 dB.
        levels.push_back(10.0 * std::log10(energy + 1e-30));
        // Stops once the level is 40 dB below the loudest window, past the -35 dB mark needed
        // later. Silence before the tail arrives cannot trigger this, since the maximum is then
        // just as low.
        if (levels.back() < *std::max_element(levels.begin(), levels.end()) - 40.0) break;
    }
    const auto peak = std::max_element(levels.begin(), levels.end());
    const double top = *peak;
    double t5 = -1.0, t35 = -1.0;
    // Starts at the loudest window so that the build-up before it is not mistaken for decay.
    for (size_t i = static_cast<size_t>(peak - levels.begin()); i < levels.size(); ++i) {
        if (t5 < 0 && levels[i] < top - 5.0) t5 = i * 0.02;
        if (t35 < 0 && levels[i] < top - 35.0) t35 = i * 0.02;
    }
    // The 30 dB between the marks is doubled to 60: marks at 0.10 s and 0.30 s give 0.4 s. If -35
    // dB is never reached, t35 stays -1 and the result is not positive, which fails the caller's
    // first check.
    return (t35 - t5) * 2.0;
}

TEST(Reverb, MeasuredDecayTimeGrowsWithDecay) {
    double previous = 0.0;
    for (float decay : {0.0f, 0.25f, 0.5f, 1.0f}) {
        const double measured = measuredDecaySeconds(decay, 48000.0f);
        const double nominal = decay * 9.65 + 0.35;
        std::printf("[reverb] Decay %.2f: nominal %.2f s, measured %.2f s\n", decay, nominal, measured);
        EXPECT_GT(measured, previous);
        // Short lines cycle more often and "Tail Hi" damps every pass, so the
        // broadband tail falls somewhat faster than the nominal time.
        EXPECT_GT(measured, 0.6 * nominal);
        EXPECT_LT(measured, 1.1 * nominal);
        previous = measured;
    }
}

TEST(Shimmer, AddsTheOctaveAboveAndWritesSilenceWhenInactive) {
    const float rate = 48000.0f;
    PatchSettings p = kInitialSettings;
    p[setting::RevMix] = 1.0f;
    p[setting::OctMix] = 1.0f;
    const ShimmerBlock b = beginShimmerBlock(p, rate);
    ShimmerState s;
    sizeDelayLine(s.shimmerLine, rate, 0.07f);
    const auto in = testing::sine(330.0, rate, 48000);
    std::vector<float> out(in.size());
    for (size_t n = 0; n < in.size(); ++n) out[n] = processShimmer(s, b, in[n]);
    // Skips the first 0.25 s, while the line fills and the output settles.
    const float* tail = out.data() + 12000;
    const double octave = testing::bandMagnitude(tail, 36000, 660.0, rate);
    const double fundamental = testing::bandMagnitude(tail, 36000, 330.0, rate);
    EXPECT_GT(octave, 0.08);
    EXPECT_GT(octave, 5.0 * fundamental);

    p[setting::OctMix] = 0.0f;
    const ShimmerBlock off = beginShimmerBlock(p, rate);
    const float phase = s.phase;
    // 4000 steps outlast the 0.07 s asked of the line (3360 samples), so the old sound is
    // overwritten with zeros even though the input is 0.5.
    for (int n = 0; n < 4000; ++n) EXPECT_EQ(processShimmer(s, off, 0.5f), 0.0f);
    // The phase stands still while inactive, so it resumes from where it stopped.
    EXPECT_EQ(s.phase, phase);
    for (float x : s.shimmerLine.line) ASSERT_EQ(x, 0.0f);
}

}  // namespace
}  // namespace gnasher
