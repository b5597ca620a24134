/*
 * Runs whole blocks through processEngine and checks what a listener or host would notice:
 * smoothing, fades at a sound change, the limiter, output gain, bad samples and unusual buffer
 * layouts. Settings either go in through applySettings, which makes them current at once, or are
 * written into currentSettings, from where the targets and then the smoothed values follow block
 * by block. Several tests feed two or more engines and compare their outputs, because an engine
 * carries its state from block to block and cannot be run twice from the same start.
 */
#include "EngineHarness.h"
#include "tests/support/RandomCaptures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <utility>
#include <limits>

namespace gnasher {
namespace {

using testing::EngineHarness;

std::vector<float> tone(int frames, float amplitude, float frequency, float rate, int offset = 0) {
    std::vector<float> v(static_cast<size_t>(frames));
    for (int i = 0; i < frames; ++i) {
        // The offset continues the phase of an earlier block: block 3 of 128 frames starts at
        // sample 384, so the joined blocks form one tone without clicks.
        v[static_cast<size_t>(i)] = amplitude * std::sin(6.2831853f * frequency * static_cast<float>(i + offset) / rate);
    }
    return v;
}

TEST(ProcessPipeline, SmoothingMovesByTheBlockStepAndNotAtAllForEmptyBlocks) {
    EngineHarness h(48000.0);
    SignalEngine& e = *h.engine;
    const float before = e.smoothedSettings[setting::Drive];
    e.currentSettings[setting::Drive] = 0.9f;  // as the grid would
    std::vector<float> none, none2;
    h.run(none, none2);
    EXPECT_EQ(e.smoothedSettings[setting::Drive], before);
    // The target follows at once even with no frames; just the smoothed value needs time to pass.
    EXPECT_EQ(e.targetSettings[setting::Drive], 0.9f);

    std::vector<float> l(256, 0.0f), r(256, 0.0f);
    h.run(l, r);
    // The time constant is 20 ms, or 960 samples, so 256 frames cover 1 - exp(-256 / 960), about
    // 23.4 % of the distance. With no frames the exponent is 0 and so is the step.
    const float a = 1.0f - std::exp(256.0f / (-0.02f * 48000.0f));
    EXPECT_FLOAT_EQ(e.smoothedSettings[setting::Drive], before + a * (0.9f - before));
}

// The strips', the capture's and the reverb's values are designed again only when
// their inputs change: after settings that held, a setting that moves and a
// new rate, they are always what a fresh design of this block's inputs gives.
TEST(ProcessPipeline, BlockCoefficientsAreAFreshDesignAfterHeldAndMovedSettings) {
    EngineHarness h(48000.0);
    SignalEngine& e = *h.engine;
    testing::loadRandomCaptures(e, {1});
    PatchSettings p = kInitialSettings;
    p[setting::Profile] = 0.2f;
    h.applySettings(p);
    const auto expectFreshDesign = [&](const char* when) {
        SCOPED_TRACE(when);
        ASSERT_EQ(e.activeProfile, 1u);
        // Begins as a copy because the structs are compared byte by byte: bytes that the design
        // does not write, such as padding, then agree on both sides.
        StripCoefficients strip = e.stripCoefficients;
        computeStripCoefficients(strip, e.smoothedSettings, {e.block.voice, e.block.cabType, e.sampleRate,
                                  e.activeCabSlot >= 0, e.block.irMix, e.smoothedSettings[setting::Blend]});
        EXPECT_EQ(std::memcmp(&strip, &e.stripCoefficients, sizeof strip), 0);
        CaptureCoefficients capture;
        computeCaptureCoefficients(capture, e.smoothedSettings, 1, e.sampleRate);
        EXPECT_EQ(std::memcmp(&capture, &e.captureCoefficients, sizeof capture), 0);
        const ReverbBlock reverb = beginReverbBlock(e.smoothedSettings, e.sampleRate);
        const ReverbBlock& kept = e.effectBlocks.reverb;
        for (const auto& [fresh, used] : {std::pair{reverb.halfDecay, kept.halfDecay},
                                          {reverb.tailCoefficient, kept.tailCoefficient},
                                          {reverb.preDelay, kept.preDelay},
                                          {reverb.reverbLevel, kept.reverbLevel}})
            EXPECT_EQ(fresh, used);
        EXPECT_EQ(beginShimmerBlock(e.smoothedSettings, e.sampleRate).shimmerInputCoefficient,
                  e.effectBlocks.shimmer.shimmerInputCoefficient);
    };
    const auto runBlocks = [&](int blocks) {
        for (int b = 0; b < blocks; ++b) {
            std::vector<float> l = tone(128, 0.3f, 220.0f, e.sampleRate, b * 128), r = l;
            h.run(l, r);
        }
    };
    runBlocks(200);  // the smoothing has settled: the designs are skipped
    expectFreshDesign("held");
    // Kept so that the test can show below that the bass design really changed; otherwise a
    // setting that never moved would pass as well.
    const StripCoefficients held = e.stripCoefficients;
    e.currentSettings[setting::Bass] = 0.9f;
    e.currentSettings[setting::Drive] = 0.8f;  // a capture input too
    e.currentSettings[setting::Decay] = 0.9f;  // and a reverb one
    // One block covers only about 12.5 % of the distance, so the smoothed values are still under
    // way when the designs are compared.
    runBlocks(1);
    expectFreshDesign("moving");
    EXPECT_NE(std::memcmp(&held.bass, &e.stripCoefficients.bass, sizeof held.bass), 0);
    // 200 blocks of 128 frames last about 533 ms, more than 26 time constants, so the smoothed
    // values have practically arrived.
    runBlocks(200);
    expectFreshDesign("held again");
    // The same settings to the bit at another rate.
    const PatchSettings settled = e.smoothedSettings;
    // Here the rate is the sole input that differs, so values kept on the strength of unchanged
    // settings alone would fail the comparison.
    prepareEngine(e, 128, 44100.0);
    resetEngine(e, h.controls);
    // All three sets must be equal, or the next block would smooth towards a target that differs
    // in its last bits. The assertion after the block confirms that nothing moved.
    e.currentSettings = e.targetSettings = e.smoothedSettings = settled;
    runBlocks(1);
    ASSERT_EQ(std::memcmp(settled.data(), e.smoothedSettings.data(), sizeof settled), 0);
    expectFreshDesign("new rate");
}

TEST(ProcessPipeline, SoundChangeFadesOutHoldsTheOldSoundThenJumpsAndFadesIn) {
    const float rate = 48000.0f;
    EngineHarness h(rate);
    SignalEngine& e = *h.engine;
    std::vector<float> l = tone(512, 0.3f, 220.0f, rate), r = l;
    h.run(l, r);  // settle
    const float oldDrive = e.currentSettings[setting::Drive];
    e.currentSettings[setting::Drive] = 0.95f;
    e.transitionFlag = true;

    // About 672 samples at 48 kHz. The block is 64 frames longer than the fade, so its tail has to
    // be exact silence.
    const int fadeFrames = static_cast<int>(std::ceil(rate * 0.014f));
    l = tone(fadeFrames + 64, 0.3f, 220.0f, rate);
    r = l;
    h.run(l, r);
    EXPECT_EQ(e.targetSettings[setting::Drive], oldDrive);  // frozen at the old sound
    EXPECT_EQ(e.transitionGain, 0.0f);
    for (int i = fadeFrames; i < fadeFrames + 64; ++i) ASSERT_EQ(l[static_cast<size_t>(i)], 0.0f);
    EXPECT_GT(std::fabs(l[10]), 0.0f);

    l = tone(128, 0.3f, 220.0f, rate);
    r = l;
    h.run(l, r);
    EXPECT_FALSE(e.transitionFlag);
    // A smoothed step would have covered only an eighth of the way in 128 frames, so the exact
    // value proves the jump. Fading in has begun in the same block, and the gain stands at 128 /
    // 672, about 0.19.
    EXPECT_EQ(e.smoothedSettings[setting::Drive], 0.95f);  // jumped while silent
    EXPECT_EQ(e.targetSettings[setting::Drive], 0.95f);
    EXPECT_NEAR(e.transitionGain, 128.0f / (rate * 0.014f), 1e-4);
}

TEST(ProcessPipeline, LimiterNeverExceedsItsBound) {
    for (float family : {0.0f, 1.0f}) {
        SCOPED_TRACE(family);
        EngineHarness h(44100.0);
        PatchSettings p = kInitialSettings;
        p[setting::Family] = family;
        p[setting::OutVol] = 1.0f;
        p[setting::Trim] = 1.0f;
        p[setting::Drive] = 1.0f;
        p[setting::AmpVoice] = 1.0f;
        h.applySettings(p);
        // The bound is 0.84 for the upper family and 0.98 for the lower. The peak has to come
        // within 0.2 below it, so a quiet output cannot pass for a limited one.
        const float bound = family > 0.5f ? 0.66f + 0.18f : 0.76f + 0.22f;
        float peak = 0.0f;
        for (int block = 0; block < 20; ++block) {
            std::vector<float> l = tone(256, 8.0f, 90.0f, 44100.0f, block * 256), r = tone(256, 8.0f, 91.0f, 44100.0f, block * 256);
            h.run(l, r);
            for (size_t i = 0; i < l.size(); ++i) peak = std::max({peak, std::fabs(l[i]), std::fabs(r[i])});
        }
        EXPECT_LT(peak, bound);
        EXPECT_GT(peak, bound - 0.2f);  // it does drive into the knee
    }
}

TEST(ProcessPipeline, OutputGainFollowsTrimAndOutVolInDecibels) {
    // Below the limiter the output stage is linear, so two patches that differ
    // only in output gain give outputs in the ratio of their gains.
    EngineHarness base(48000.0), louder(48000.0);
    PatchSettings p = kInitialSettings;
    base.applySettings(p);
    // A tenth of the range being 3 dB makes OutVol span 30 dB, and an eighteenth being 1 dB makes
    // Trim span 18 dB. Together the patches differ by +2 dB, a ratio of about 1.259.
    p[setting::OutVol] += 0.1f;  // +3 dB
    p[setting::Trim] -= 1.0f / 18.0f;  // -1 dB
    louder.applySettings(p);
    std::vector<float> l1 = tone(512, 0.01f, 330.0f, 48000.0f), r1 = l1, l2 = l1, r2 = l1;
    base.run(l1, r1);
    louder.run(l2, r2);
    const float expected = std::pow(10.0f, 2.0f / 20.0f);
    for (size_t i = 100; i < l1.size(); i += 37) {
        // The ratio means nothing where the tone crosses zero, so a sample too small to divide by
        // stops the test.
        ASSERT_GT(std::fabs(l1[i]), 1e-6f);
        EXPECT_NEAR(l2[i] / l1[i], expected, 2e-3f);
    }
}

TEST(ProcessPipeline, NonFiniteInputIsSilenceForThatSampleOnly) {
    const float rate = 48000.0f;
    EngineHarness clean(rate), dirty(rate);
    const float bad[] = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                         -std::numeric_limits<float>::infinity()};
    for (int block = 0; block < 8; ++block) {
        std::vector<float> l = tone(200, 0.4f, 196.0f, rate, block * 200), r = tone(200, 0.4f, 247.0f, rate, block * 200);
        std::vector<float> dl = l, dr = r;
        for (int k = 0; k < 3; ++k) {
            // The places move on by one with each block: 17, 78 and 139 in the first, 18, 79 and
            // 140 in the next. The right channel is hit five samples later with a different bad
            // value, so the two channels are not disturbed together.
            const size_t i = static_cast<size_t>(17 + 61 * k + block);
            l[i] = 0.0f;
            dl[i] = bad[k];
            r[i + 5] = 0.0f;
            dr[i + 5] = bad[(k + 1) % 3];
        }
        clean.run(l, r);
        dirty.run(dl, dr);
        for (size_t i = 0; i < l.size(); ++i) {
            // Exact equality over the later samples and blocks is the point: one NaN inside a
            // recursive filter would stay in its state and spoil everything after it.
            ASSERT_EQ(dl[i], l[i]) << block << ":" << i;
            ASSERT_EQ(dr[i], r[i]) << block << ":" << i;
        }
    }
    EXPECT_TRUE(std::isfinite(dirty.engine->stripStates.bass.s1[0]));
    EXPECT_TRUE(std::isfinite(dirty.engine->right.level));
}

qor::ProcessBlock makeBlock(const float* const* in, int numIn, float* const* out, int numOut, int frames) {
    // The block only points at the caller's arrays and samples, so they have to outlive the call
    // that uses it. Fields not set here keep their defaults.
    qor::ProcessBlock b;
    b.inputs = in;
    b.numInputs = numIn;
    b.outputs = out;
    b.numOutputs = numOut;
    b.frames = frames;
    return b;
}

TEST(ProcessPipeline, OneInputFeedsBothStripsAndOneOutputGetsTheLeft) {
    const int n = 300;
    EngineHarness stereo, mono, single;
    const std::vector<float> x = tone(n, 0.5f, 150.0f, 48000.0f);
    std::vector<float> sl = x, sr = x;
    stereo.run(sl, sr);

    std::vector<float> ml(n), mr(n);
    const float* monoIn[1] = {x.data()};
    float* stereoOut[2] = {ml.data(), mr.data()};
    // Separate engines that start alike, so exact equality is fair: the mono input must sound like
    // the same signal on both channels.
    processEngine(*mono.engine, makeBlock(monoIn, 1, stereoOut, 2, n), mono.controls);
    EXPECT_EQ(ml, sl);
    EXPECT_EQ(mr, sr);

    std::vector<float> only(n);
    const float* stereoIn[2] = {x.data(), x.data()};
    float* oneOut[1] = {only.data()};
    processEngine(*single.engine, makeBlock(stereoIn, 2, oneOut, 1, n), single.controls);
    EXPECT_EQ(only, sl);
}

TEST(ProcessPipeline, MissingBuffersReadAsSilenceAndDropOutputs) {
    EngineHarness h;
    // Filled with ones so that the zeros found afterwards must have been written, not left over.
    std::vector<float> l(64, 1.0f), r(64, 1.0f);
    float* out[2] = {l.data(), nullptr};
    processEngine(*h.engine, makeBlock(nullptr, 2, out, 2, 64), h.controls);
    for (float v : l) ASSERT_EQ(v, 0.0f);
    const float* in[2] = {nullptr, r.data()};
    processEngine(*h.engine, makeBlock(in, 2, nullptr, 2, 64), h.controls);  // nothing to write
    // With counts of zero the pointers are there but unused, and the left buffer still holds the
    // silence of the first call.
    processEngine(*h.engine, makeBlock(in, 0, out, 0, 64), h.controls);
    EXPECT_EQ(l[0], 0.0f);
}

TEST(ProcessPipeline, UnloadedCabinetSlotNeverConvolves) {
    EngineHarness h;
    PatchSettings p = kInitialSettings;
    // Selects a cabinet slot with the mix fully up although nothing was loaded, so the mix in use
    // must fall to 0 instead of replacing the sound with an empty response.
    p[setting::IR] = 0.6f;
    p[setting::IRMix] = 1.0f;
    h.applySettings(p);
    std::vector<float> l(128, 0.2f), r(128, 0.2f);
    h.run(l, r);
    EXPECT_EQ(h.engine->activeCabSlot, -1);
    EXPECT_EQ(h.engine->block.irMix, 0.0f);
    EXPECT_EQ(h.engine->activeProfile, 0u);
}

}  // namespace
}  // namespace gnasher
