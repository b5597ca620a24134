// The slots' display text against the signal chain: the number a setting
// shows is the one the chain designs from. Exact where the chain keeps the
// number whole (whole hertz, or a rate at which the chain's value is the
// shown one), else within the display's resolution.
#include "engine/BodyPaths.h"
#include "engine/ChannelStrip.h"
#include "engine/Filters.h"
#include "engine/Reverb.h"
#include "engine/TimeEffects.h"
#include "sounds/SlotText.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace gnasher {
namespace {

using namespace setting;

// Every 1/256 of the range, and values at which a display computing a v^2
// as (a v) v would part from the chain's (v v) a: "Low Cut" at 0.1309307
// would show 38 for the chain's 37.999996 Hz (37), "Rate" at 0.0870388 0.15
// for 0.144999996 Hz (0.14), "Fade In" at 0.9 1458 ms for 1457.9999 ms.
std::vector<float> settingValues() {
    std::vector<float> values;
    for (int i = 0; i <= 256; ++i) values.push_back(static_cast<float>(i) / 256.0f);
    for (float v : {0.130930692f, 0.151185751f, 0.169030815f, 0.18516399f, 0.239045694f, 0.292769998f,
                    0.580640018f, 0.0870388374f, 0.202259973f, 0.216724932f, 0.22360681f, 0.236771211f,
                    0.249241278f, 0.0577350259f, 0.0881917104f, 0.115470052f, 0.9f, 0.969249427f})
        values.push_back(v);
    return values;
}

std::string textOf(int k, float v) {
    PatchSettings p = kInitialSettings;
    p[static_cast<size_t>(k)] = v;
    return settingText(k, p, 0xFFu);
}

// The number after the setting's own text, e.g. 47 of "Low Cut 47".
double numberIn(const std::string& text, const char* pattern) {
    double x = NAN;
    EXPECT_EQ(std::sscanf(text.c_str(), pattern, &x), 1) << text;
    return x;
}

PatchSettings with(int k, float v) {
    PatchSettings p = kInitialSettings;
    p[static_cast<size_t>(k)] = v;
    return p;
}

StripCoefficients stripAt(const PatchSettings& p, int voice, float rate) {
    StripCoefficients c;
    computeStripCoefficients(c, p, {voice, 1, rate, true, 1.0f, 0.0f});
    return c;
}

EchoBlock echoAt(const PatchSettings& p, float rate) {
    EchoTimeState s;
    return beginEchoBlock(s, p, p, {rate, 0.0f, false, 120.0, 64});
}

// The centre of a cookbook low-pass or peak from its coefficients: a1 =
// -2 cos w / a0, with a0 = 2 / (1 + a2) for a peak, and b1 / a1 = -(1 - cos w)
// / (2 cos w) for a low-pass.
double peakCentre(const BiquadCoefficients& c, double rate) {
    return std::acos(-double(c.a1) / (1.0 + double(c.a2))) * rate / (2.0 * M_PI);
}
double lowPassCorner(const BiquadCoefficients& c, double rate) {
    return std::acos(1.0 / (1.0 - 2.0 * double(c.b1) / double(c.a1))) * rate / (2.0 * M_PI);
}

TEST(DisplayUnits, WholeHertzAreTheChainsFrequencies) {
    constexpr float kRate = 48000.0f;
    for (float v : settingValues()) {
        SCOPED_TRACE(v);
        const float lowCut = static_cast<float>(numberIn(textOf(LowCut, v), "Low Cut %lf"));
        EXPECT_EQ(stripAt(with(LowCut, v), 1, kRate).lowCut, onePoleCoefficient(lowCut, kRate));
        EXPECT_EQ(stripAt(with(LowCut, v), 2, kRate).lowCut, onePoleCoefficient(lowCut + 28.0f, kRate));

        const float irLow = static_cast<float>(numberIn(textOf(IRLo, v), "Lo %lf"));
        EXPECT_EQ(stripAt(with(IRLo, v), 1, kRate).irLowCut, onePoleCoefficient(irLow, kRate));

        const float irHigh = static_cast<float>(numberIn(textOf(IRHi, v), "Hi %lf"));
        const BiquadCoefficients designed = designLowPass(std::min(kPeakFrequencyLimit * kRate, irHigh), 1.4f, kRate);
        const BiquadCoefficients chain = stripAt(with(IRHi, v), 1, kRate).irLowPass;
        EXPECT_EQ(chain.b0, designed.b0);
        EXPECT_EQ(chain.b1, designed.b1);
        EXPECT_EQ(chain.a1, designed.a1);
        EXPECT_EQ(chain.a2, designed.a2);

        const float repeatLow = static_cast<float>(numberIn(textOf(RptLow, v), "Rpt Low %lf"));
        EXPECT_EQ(echoAt(with(RptLow, v), kRate).repeatLowCoefficient, onePoleCoefficient(repeatLow, kRate));
    }
}

// At 32768 Hz the LFO's step times the rate is its frequency exactly; at
// 1000 Hz the pre-delay in samples is its length in milliseconds.
TEST(DisplayUnits, RateAndPreDelayAreTheChainsValues) {
    for (float v : settingValues()) {
        SCOPED_TRACE(v);
        char text[16];
        std::snprintf(text, sizeof text, "Rate %.2fHz", beginChorusBlock(with(Rate, v), 32768.0f).lfoStep * 32768.0f);
        EXPECT_EQ(textOf(Rate, v), text);

        const float preDelay = beginReverbBlock(with(Pre, v), 1000.0f).preDelay;
        const int shown = static_cast<int>(numberIn(textOf(Pre, v), "Pre %lf"));
        if (shown >= 1)
            EXPECT_EQ(shown, static_cast<int>(preDelay));
        else
            EXPECT_EQ(preDelay, 1.0f);  // the read is never shorter than a sample
    }
}

// Values the chain keeps only inside its coefficients, recovered from them,
// within the display's resolution.
TEST(DisplayUnits, OtherUnitsMatchTheChainWithinTheirDigits) {
    constexpr double kRate = 48000.0;
    for (float v : settingValues()) {
        SCOPED_TRACE(v);
        // "Fade In": the swell rise is 1 - exp(-1 / (rate x (time + 3 ms))),
        // read back at 100 Hz, where a float holds it to 0.05 ms.
        const double rise = beginSwellBlock(with(FadeIn, v), 100.0f).swellRise;
        const double fadeMs = (-1.0 / (100.0 * std::log1p(-rise)) - 0.003) * 1000.0;
        EXPECT_NEAR(numberIn(textOf(FadeIn, v), "Fade %lf"), fadeMs - 0.5, 0.55);  // truncated

        // "Decay": the network's gain is exp(-0.3281205 / time).
        const double gain = 2.0 * beginReverbBlock(with(Decay, v), static_cast<float>(kRate)).halfDecay;
        EXPECT_NEAR(numberIn(textOf(Decay, v), "Dec %lf"), -0.3281205 / std::log(gain), 0.0501);

        const StripCoefficients strip = stripAt(with(Freq, v), 1, static_cast<float>(kRate));
        EXPECT_NEAR(numberIn(textOf(Freq, v), "Freq %lf"), peakCentre(strip.lowMid, kRate) - 0.5, 0.51);

        PatchSettings cab = kInitialSettings;
        cab[HighCut] = v;
        cab[MicPos] = 1.0f - v;
        std::string highCut = settingText(HighCut, cab, 0xFFu);
        EXPECT_NEAR(numberIn(highCut, "Hi %lfk") * 1000.0,
                    lowPassCorner(stripAt(cab, 1, static_cast<float>(kRate)).cabLowPass, kRate), 51.0);

        AcousticCoefficients acoustic;
        computeAcousticCoefficients(acoustic, with(Gate, v), static_cast<float>(kRate));
        EXPECT_NEAR(numberIn(textOf(Gate, v), "Gate %lf"), 20.0 * std::log10(acoustic.threshold) + 0.5, 0.501);

        const float irLevel = stripAt(with(IRLvl, v), 1, static_cast<float>(kRate)).irLevel;
        EXPECT_NEAR(numberIn(textOf(IRLvl, v), "IR Lvl %lf"), 20.0 * std::log10(irLevel), 0.501);
    }
}

}  // namespace
}  // namespace gnasher
