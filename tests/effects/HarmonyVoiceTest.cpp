#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/Harmony.h"
#include "tests/effects/TestSignals.h"

namespace gnasher {
namespace {

using testing::bandMagnitude;

// Runs the harmony on a signal the way the pipeline does: the harmony reads
// harmonyLine, then the sample is written into it. Returns the left part.
std::vector<float> runHarmony(HarmonyState& h, const PatchSettings& p, const std::vector<float>& in, float rate) {
    sizeDelayLine(h.harmonyLine, rate, 0.075f);
    resetHarmony(h, rate);
    std::vector<float> out(in.size());
    const int block = 128;
    for (size_t start = 0; start < in.size(); start += block) {
        const HarmonyBlock b = beginHarmonyBlock(h, p, p, rate);
        for (size_t n = start; n < std::min(in.size(), start + block); ++n) {
            out[n] = processHarmony(h, b, in[n], 0.1f).left;
            writeDelayLine(h.harmonyLine, in[n]);
        }
    }
    return out;
}

PatchSettings harmonySettings() {
    PatchSettings p = kInitialSettings;
    p[setting::HarmMix] = 1.0f;
    p[setting::Spread] = 0.0f;
    p[setting::VoxBal] = 0.5f;
    return p;
}

TEST(HarmonyVoices, FixedIntervalsShiftAnOctaveUpAndDown) {
    const float rate = 48000.0f;
    PatchSettings p = harmonySettings();
    p[setting::Shift1] = 0.755f;  // +12
    p[setting::Shift2] = 0.265f;  // -12
    HarmonyState h;
    const auto out = runHarmony(h, p, testing::sine(440.0, rate, 48000), rate);
    const float* tail = out.data() + 12000;
    const double up = bandMagnitude(tail, 36000, 880.0, rate);
    const double down = bandMagnitude(tail, 36000, 220.0, rate);
    const double dry = bandMagnitude(tail, 36000, 440.0, rate, 20);
    EXPECT_GT(up, 0.05);
    EXPECT_GT(down, 0.05);
    EXPECT_LT(dry, 0.3 * std::min(up, down));
}

// A plucked E4 in C major with voice step 0 sounds G4 and B4.
TEST(HarmonyVoices, TrackedNoteIsHarmonisedInKey) {
    const float rate = 48000.0f;
    const PatchSettings p = harmonySettings();
    HarmonyState h;
    const auto out = runHarmony(h, p, testing::pluckedString(testing::noteFrequency(64), rate, 48000, 0.5f), rate);
    EXPECT_EQ(h.tracker.detectedNote, 64);
    const float* tail = out.data() + 9600;
    const int count = 19200;
    const double g4 = bandMagnitude(tail, count, testing::noteFrequency(67), rate, 30);
    const double b4 = bandMagnitude(tail, count, testing::noteFrequency(71), rate, 30);
    const double e4 = bandMagnitude(tail, count, testing::noteFrequency(64), rate, 30);
    EXPECT_GT(g4, 3.0 * e4);
    EXPECT_GT(b4, 3.0 * e4);
    // The grain follows whole multiples of twice the detected period.
    const float period = rate / static_cast<float>(testing::noteFrequency(64));
    const float multiples = h.grainTarget / (2.0f * period);
    EXPECT_NEAR(multiples, std::round(multiples), 0.05f);
}

TEST(HarmonyVoices, VoiceGainFollowsTheLevelAndANewRatioCrossfades) {
    const float rate = 48000.0f;
    PatchSettings p = harmonySettings();
    p[setting::Shift1] = 0.755f;
    HarmonyState h;
    resetHarmony(h, rate);
    sizeDelayLine(h.harmonyLine, rate, 0.075f);
    HarmonyBlock b = beginHarmonyBlock(h, p, p, rate);
    for (int n = 0; n < 4800; ++n) processHarmony(h, b, 0.0f, 0.0015f);
    EXPECT_EQ(h.voiceGain, 0.0f);  // at or below the gate
    for (int n = 0; n < 4800; ++n) processHarmony(h, b, 0.0f, 0.1f);
    EXPECT_GT(h.voiceGain, 0.99f);
    EXPECT_EQ(h.voices[0].ratio, 2.0f);
    EXPECT_EQ(h.voices[0].crossfade, 1.0f);
    p[setting::Shift1] = 0.265f;
    b = beginHarmonyBlock(h, p, p, rate);
    processHarmony(h, b, 0.0f, 0.1f);
    EXPECT_EQ(h.voices[0].ratio, 0.5f);
    EXPECT_EQ(h.voices[0].previousRatio, 2.0f);
    const int crossfadeSamples = static_cast<int>(0.012f * rate);
    for (int n = 1; n < crossfadeSamples - 2; ++n) processHarmony(h, b, 0.0f, 0.1f);
    EXPECT_LT(h.voices[0].crossfade, 1.0f);
    for (int n = 0; n < 4; ++n) processHarmony(h, b, 0.0f, 0.1f);
    EXPECT_EQ(h.voices[0].crossfade, 1.0f);
}

// In fixed mode the grain follows the played note too: twice a whole number
// of its periods (to a fraction of a sample), re-chosen when the note changes,
// and the voice crossfades to the new grain without a click.
TEST(HarmonyVoices, FixedIntervalGrainFollowsTheNoteWithoutAClick) {
    const float rate = 48000.0f;
    PatchSettings p = harmonySettings();
    p[setting::Shift1] = 0.65306f;  // +7
    p[setting::Shift2] = 0.65306f;
    HarmonyState h;
    sizeDelayLine(h.harmonyLine, rate, 0.075f);
    resetHarmony(h, rate);
    const double notes[2] = {196.0, 261.63};
    const int perNote = 24000;
    std::vector<float> out(2 * perNote);
    double phase = 0.0;
    for (int n = 0; n < 2 * perNote; n += 128) {
        const HarmonyBlock b = beginHarmonyBlock(h, p, p, rate);
        for (int k = n; k < n + 128; ++k) {
            phase += 2.0 * M_PI * notes[k / perNote] / rate;
            const float x = static_cast<float>(0.3 * std::sin(phase));
            out[static_cast<size_t>(k)] = processHarmony(h, b, x, 0.1f).left;
            writeDelayLine(h.harmonyLine, x);
        }
        if (n + 128 == perNote || n + 128 == 2 * perNote) {
            const float period = rate / static_cast<float>(notes[(n + 127) / perNote]);
            const float multiples = h.grainTarget / (2.0f * period);
            EXPECT_NEAR(multiples, std::round(multiples), 0.002f) << notes[(n + 127) / perNote];
            EXPECT_NEAR(h.voices[0].grain, h.grainTarget, 1e-3f);
        }
    }
    // A jump in the voice shows as a large second difference; the shifted
    // tones (294 and 392 Hz) alone give about 0.0027 of their peak.
    float peak = 0.0f, bend = 0.0f;
    for (int k = 4800; k < 2 * perNote; ++k) {
        peak = std::max(peak, std::fabs(out[static_cast<size_t>(k)]));
        bend = std::max(bend, std::fabs(out[static_cast<size_t>(k)] - 2.0f * out[static_cast<size_t>(k - 1)] +
                                        out[static_cast<size_t>(k - 2)]));
    }
    EXPECT_GT(peak, 0.05f);
    EXPECT_LT(bend, 0.01f * peak);
}

}  // namespace
}  // namespace gnasher
