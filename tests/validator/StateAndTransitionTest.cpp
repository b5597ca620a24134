// Validator state and transition checks on the built plug-in file: a saved
// chunk restored into a fresh instance saves again byte for byte with the
// parameter values exact; a sound change and a chunk restore in the middle of
// a stream leave no step in the output larger than the signal's own steps plus
// what the fade allows.
#include <gtest/gtest.h>

#include <cstdio>

#include "tests/validator/ValidatorSupport.h"

namespace gnasher::validator {
namespace {

void runSilence(Instance& instance, int blocks, int32_t frames = 256) {
    std::vector<float> in(static_cast<size_t>(frames)), outL(in.size()), outR(in.size());
    SampleAudit audit;
    for (int b = 0; b < blocks; ++b) instance.run(in.data(), in.data(), outL.data(), outR.data(), frames, audit);
    EXPECT_TRUE(audit.clean()) << audit.describe();
}

std::vector<float> parameters(VstHost& host) {
    std::vector<float> v;
    for (int32_t p = 0; p < kParameterCount; ++p) v.push_back(host.getParameter(p));
    return v;
}

TEST(ValidatorState, SavedChunkRestoresIntoAFreshInstanceAndSavesAgainIdentically) {
    Random random(99);
    for (int round = 0; round < 6; ++round) {
        SCOPED_TRACE(testing::Message() << "round " << round);
        Instance first;
        PatchSettings settings;
        for (float& v : settings) v = random.unit();
        ASSERT_TRUE(restoreSettings(first.host, settings));
        runSilence(first, 2);
        for (int32_t p = 0; p < kParameterCount; ++p) first.host.setParameter(p, random.unit());
        runSilence(first, 3);  // knobs on the new page get anchored, maybe edit
        const std::vector<uint8_t> saved = first.host.getChunk();
        const std::vector<float> savedParameters = parameters(first.host);

        // Restored before the fresh instance is ever switched on (hosts do
        // that when loading a project), or after it already runs.
        const bool early = round % 2 == 0;
        VstHost fresh;
        ASSERT_TRUE(fresh.open(GNASHER_PLUGIN_PATH)) << fresh.lastError();
        fresh.setSampleRate(48000.0f);
        fresh.setBlockSize(256);
        if (!early) fresh.resume();
        ASSERT_TRUE(fresh.setChunk(saved));
        EXPECT_EQ(parameters(fresh), savedParameters) << "right after the restore";
        EXPECT_EQ(fresh.getChunk(), saved) << "saved again before a block has run";
        if (early) fresh.resume();
        std::vector<std::vector<float>> in(2, std::vector<float>(256)), out;
        fresh.process(in, out, 256);
        EXPECT_EQ(fresh.getChunk(), saved);
        EXPECT_EQ(parameters(fresh), savedParameters);
        fresh.process(in, out, 256);
        EXPECT_EQ(fresh.getChunk(), saved) << "a second save";
    }
}

// The output around a change compared with the output's own steps before and
// well after it: a change may fade, never jump.
struct StepMeasure {
    float before, during, after;
};

constexpr float kRate = 48000.0f;
constexpr int32_t kFrames = 256;

// Renders a steady tone, calls `change` after `changeBlock` blocks and
// measures the largest steps of the left output.
template <class Change>
StepMeasure renderAcross(Instance& instance, Change change, float windowSeconds, int changeBlock = 120, int blocks = 400) {
    const std::vector<float> tone = sine(kRate, static_cast<size_t>(blocks * kFrames), 110.0f, 0.2f);
    std::vector<float> outL(tone.size()), outR(tone.size());
    SampleAudit audit;
    for (int b = 0; b < blocks; ++b) {
        if (b == changeBlock) change();
        const size_t at = static_cast<size_t>(b * kFrames);
        instance.run(tone.data() + at, tone.data() + at, outL.data() + at, outR.data() + at, kFrames, audit);
    }
    EXPECT_TRUE(audit.clean()) << audit.describe();
    const size_t changeAt = static_cast<size_t>(changeBlock * kFrames);
    const size_t window = static_cast<size_t>(kRate * windowSeconds);
    const StepMeasure m = {largestStep(outL, changeAt - 2 * window, changeAt),
                           largestStep(outL, changeAt, changeAt + window),
                           largestStep(outL, outL.size() - 2 * window, outL.size())};
    std::printf("largest step before %.4f, around the change %.4f, after %.4f\n", m.before, m.during, m.after);
    return m;
}

// The fade moves the gain by 1 / (rate * 0.014) a sample, the limited output
// stays below 1.
constexpr float kFadeAllowance = 1.0f / (kRate * 0.014f);

void selectFirstSound(Instance& instance) {
    // Preset page 1: slot B picks the sound; a first pick to start from.
    instance.host.setParameter(1, 0.0f);
    runSilence(instance, 2);
    instance.host.setParameter(3, 0.3f);
    runSilence(instance, 40);
}

PatchSettings otherSettings() {
    PatchSettings other = kInitialSettings;
    other[setting::Drive] = 0.9f;
    other[setting::Bass] = 0.9f;
    other[setting::OutVol] = 0.7f;
    return other;
}

void expectNoClick(const StepMeasure& m) {
    EXPECT_LE(m.during, std::max(m.before, m.after) * 1.25f + kFadeAllowance)
        << "before " << m.before << ", during " << m.during << ", after " << m.after;
}

// The fade out, the jump of the settings while silent and the start of the
// fade in; then a window that takes in the new sound's first repeats: what
// the lines recorded around the change, with the echo time of the new sound.
TEST(ValidatorTransitions, SoundChangeMidStreamFadesWithoutAClick) {
    for (const float window : {0.02f, 0.1f}) {
        SCOPED_TRACE(testing::Message() << window << " s after the change");
        Instance instance(kRate, kFrames);
        selectFirstSound(instance);
        expectNoClick(renderAcross(instance, [&] { instance.host.setParameter(3, 0.9f); }, window));
    }
}

// The reset a restore asks for waits for the output to fade out.
TEST(ValidatorTransitions, ChunkRestoreMidStreamWithoutAClick) {
    Instance instance(kRate, kFrames);
    const PatchSettings other = otherSettings();
    expectNoClick(renderAcross(instance, [&] { ASSERT_TRUE(restoreSettings(instance.host, other)); }, 0.1f));
}

}  // namespace
}  // namespace gnasher::validator
