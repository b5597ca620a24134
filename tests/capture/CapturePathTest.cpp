// The capture path and the voicings inside the engine: chunking ahead within
// the block, input conditioning, silence through a running capture, and which
// voicing runs beside which profile.
#include "engine/BodyPaths.h"
#include "engine/CapturePath.h"
#include "engine/SignalEngine.h"
#include "tests/support/PluckedString.h"
#include "tests/support/RandomCaptures.h"
#include "tests/support/StereoBlock.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace gnasher {
namespace {

struct Engine {
    std::unique_ptr<SignalEngine> e = std::make_unique<SignalEngine>();
    HostControls controls;

    Engine(double rate, std::initializer_list<int> loaded, int profile, float blend = 1.0f, float body = 0.0f) {
        testing::loadRandomCaptures(*e, loaded);
        ::testing::internal::CaptureStderr();  // the files of the other profiles are missing
        prepareEngine(*e, 4096, rate);
        ::testing::internal::GetCapturedStderr();
        e->currentSettings[setting::Profile] = static_cast<float>(profile) / 5.0f;
        e->currentSettings[setting::Blend] = blend;
        e->currentSettings[setting::Body] = body;
        resetEngine(*e, controls);
    }

    std::vector<float> run(const std::vector<float>& input, int blockSize) {
        std::vector<float> outL(input.size()), outR(input.size());
        for (size_t start = 0; start < input.size(); start += static_cast<size_t>(blockSize)) {
            const int frames = static_cast<int>(std::min<size_t>(static_cast<size_t>(blockSize), input.size() - start));
            const testing::StereoBlock s(input.data() + start, input.data() + start, outL.data() + start,
                                         outR.data() + start, frames, e->sampleRate);
            processEngine(*e, s.block, controls);
        }
        return outL;
    }
};

// Counts what the running capture's network is handed.
std::vector<int> networkCalls;
CaptureNetworkStep realStep = nullptr;
void recordingStep(CaptureRunner& runner, const float* input, float* output, int n) {
    networkCalls.push_back(n);
    realStep(runner, input, output, n);
}

TEST(CapturePath, ChunksRunAheadWithinTheBlock) {
    struct Case { double rate; int firstChunk, lastChunk; };
    for (const Case& c : {Case{48000.0, 64, 36}, Case{44100.0, 58, 42}}) {
        Engine engine(c.rate, {2}, 2);
        CaptureSlot& slot = engine.e->captures[1];
        realStep = slot.runner.network;
        slot.runner.network = recordingStep;
        networkCalls.clear();
        engine.run(std::vector<float>(100, 0.1f), 100);
        EXPECT_EQ(engine.e->activeProfile, 2u);
        EXPECT_EQ(engine.e->captureInput.chunkStart, c.firstChunk) << c.rate;
        EXPECT_EQ(engine.e->captureInput.chunkLength, c.lastChunk) << c.rate;
        if (c.rate == 48000.0) {
            EXPECT_EQ(networkCalls, (std::vector<int>{64, 36}));
        } else {
            EXPECT_EQ(networkCalls.size(), 2u);
        }
        slot.runner.network = realStep;
    }
}

// Below 750 Hz a chunk of the capture would be 0 samples long (the engine
// itself takes such rates; the host binding refuses them): the capture does
// not run there and the built-in amp plays, finite, with no read past the
// capture's output. From 750 Hz up the capture runs in chunks of at least 1.
TEST(CapturePath, RatesTooLowForAChunkPlayTheBuiltInAmp) {
    struct Case { double rate; bool runs; };
    for (const Case& c : {Case{100.0, false}, Case{749.0, false}, Case{751.0, true}, Case{8000.0, true}}) {
        SCOPED_TRACE(c.rate);
        Engine engine(c.rate, {2}, 2);
        const std::vector<float> input = testing::pluckedString(static_cast<float>(c.rate), 2.0f, 40.0f, 0.5f, 0.5f);
        const std::vector<float> out = engine.run(input, 64);
        EXPECT_EQ(engine.e->activeProfile, c.runs ? 2u : 0u);
        EXPECT_EQ(engine.e->captures[1].chunkCapacity >= 1, c.runs);
        double energy = 0.0;
        for (float x : out) {
            ASSERT_TRUE(std::isfinite(x));
            energy += double(x) * x;
        }
        EXPECT_GT(energy, 0.0);
    }
}

TEST(CapturePath, SoftClip) {
    EXPECT_EQ(softClipCaptureInput(0.78f), 0.78f);
    EXPECT_EQ(softClipCaptureInput(-0.5f), -0.5f);
    EXPECT_NEAR(softClipCaptureInput(1.0f), 0.78f + 0.2f * 0.22f / 0.42f, 1e-6f);
    EXPECT_NEAR(softClipCaptureInput(1.0f), 0.8848f, 1e-4f);
    EXPECT_NEAR(softClipCaptureInput(-1.0f), -0.8848f, 1e-4f);
    for (float y : {2.0f, 10.0f, 1e6f, 1e30f}) {
        EXPECT_LE(softClipCaptureInput(y), 0.98f) << y;
        EXPECT_GE(softClipCaptureInput(y), softClipCaptureInput(y / 2.0f)) << y;
    }
}

TEST(CapturePath, ClampFlagSeesTheValueBeforeTheClip) {
    CaptureInputStage stage;
    CaptureCoefficients c;
    c.inputGain = 2.0f;
    c.gateOpen = c.gateClose = 0.0f;  // the gate stays where it is
    stage.gate = 1.0f;
    c.threshold = 10.0f;  // no compression
    struct Case { float x; std::uint8_t flag; float out; };
    for (const Case& k : {Case{0.3f, 0, 0.6f}, Case{0.45f, 0, softClipCaptureInput(0.9f)},
                          Case{0.55f, 1, softClipCaptureInput(1.1f)}, Case{-0.6f, 1, softClipCaptureInput(-1.2f)}}) {
        const float out = conditionCaptureInput(stage, c, k.x, 3);
        EXPECT_EQ(stage.clamped[3], k.flag) << k.x;
        EXPECT_FLOAT_EQ(out, k.out) << k.x;
    }
}

TEST(CapturePath, GateReferenceFloor) {
    PatchSettings p = kInitialSettings;
    p[setting::Gate] = 0.0f;
    CaptureCoefficients c;
    computeCaptureCoefficients(c, p, 1, 48000.0f);
    EXPECT_FLOAT_EQ(c.inverseGateReference, 1.0f / 0.00005f);  // 0.3 x 10^-4.25 is below the floor
    computeCaptureCoefficients(c, p, 5, 48000.0f);
    EXPECT_FLOAT_EQ(c.inverseGateReference, 1.0f / std::pow(10.0f, -85.0f / 20.0f));
    EXPECT_EQ(c.outputGain, 5.77f);
}

TEST(CapturePath, SilenceStaysSilentThroughARunningCapture) {
    for (double rate : {48000.0, 44100.0}) {
        Engine engine(rate, {1}, 1);
        const std::vector<float> out = engine.run(std::vector<float>(3000, 0.0f), 100);
        EXPECT_EQ(engine.e->activeProfile, 1u);
        EXPECT_NE(engine.e->captures[0].dcOffset, 0.0f);
        for (size_t i = 0; i < out.size(); ++i) ASSERT_EQ(out[i], 0.0f) << rate << " sample " << i;
    }
}

TEST(CapturePath, TheCaptureShapesTheSound) {
    const std::vector<float> pluck = testing::pluckedString(48000.0f, 0.3f, 110.0f);
    Engine a(48000.0, {3}, 3), b(48000.0, {3}, 3), builtIn(48000.0, {}, 3);
    testing::fillRandomCapture(b.e->captures[2], 99);
    const auto outA = a.run(pluck, 128), outB = b.run(pluck, 128), outBuiltIn = builtIn.run(pluck, 128);
    EXPECT_NE(outA, outB);
    EXPECT_NE(outA, outBuiltIn);
    for (float v : outA) ASSERT_TRUE(std::isfinite(v));
}

TEST(Voicings, AcousticPathOnlyWithoutARunningCapture) {
    const std::vector<float> pluck = testing::pluckedString(48000.0f, 0.2f, 196.0f);
    // A running capture: the acoustic path never runs, whatever "Blend" is.
    Engine withCapture(48000.0, {1, 5}, 5);
    withCapture.run(pluck, 64);
    EXPECT_EQ(withCapture.e->left.acoustic.s1, 0.0f);
    EXPECT_EQ(withCapture.e->left.acoustic.gate, 0.0f);
    // Profile 5 with its capture missing plays like profile 0: the built-in
    // amp with the acoustic voicing at "Blend".
    Engine missingFive(48000.0, {1}, 5), profileZero(48000.0, {1}, 0), missingTwo(48000.0, {1}, 2);
    const auto five = missingFive.run(pluck, 64), zero = profileZero.run(pluck, 64), two = missingTwo.run(pluck, 64);
    EXPECT_EQ(missingFive.e->activeProfile, 0u);
    EXPECT_NE(missingFive.e->left.acoustic.s1, 0.0f);
    EXPECT_EQ(five, zero);
    // Another missing profile runs the built-in strips without the voicing.
    EXPECT_EQ(missingTwo.e->left.acoustic.s1, 0.0f);
    EXPECT_NE(two, zero);
}

TEST(Voicings, BodyPathFollowsItsAmount) {
    const std::vector<float> pluck = testing::pluckedString(48000.0f, 0.2f, 196.0f);
    Engine off(48000.0, {}, 1, 0.0f, 0.0f), on(48000.0, {}, 1, 0.0f, 0.7f);
    const auto quiet = off.run(pluck, 64), body = on.run(pluck, 64);
    EXPECT_EQ(off.e->left.body.s6, 0.0f);
    EXPECT_NE(on.e->left.body.s6, 0.0f);
    EXPECT_NE(quiet, body);
}

TEST(Voicings, AcousticGateClosesBelowTheLevelItOpensAt) {
    AcousticCoefficients c;
    computeAcousticCoefficients(c, kInitialSettings, 48000.0f);
    c.threshold = 0.1f;
    c.inverseOpen = 1.0f / 0.1f;
    c.inverseClosed = 1.0f / 0.068f;
    c.gateOpen = c.gateClose = 1.0f;  // the gate takes its target at once
    const float level = 0.08f;        // between 0.68 tau and tau
    AcousticState open;
    open.gate = 0.26f;
    processAcoustic(open, c, 0.0f, level);
    EXPECT_NEAR(open.gate, (0.08f - 0.068f) / 0.068f, 1e-5f);
    AcousticState closed;
    closed.gate = 0.24f;
    processAcoustic(closed, c, 0.0f, level);
    EXPECT_EQ(closed.gate, 0.0f);
}

TEST(Voicings, AcousticDecimatorCentreIsTheHalfwayPointBeforeThePreviousSample) {
    // With the shaping made linear-ish by a tiny input, an impulse's largest
    // response lands 1 to 2 samples late (1.5 samples of decimator delay).
    AcousticCoefficients c;
    computeAcousticCoefficients(c, kInitialSettings, 48000.0f);
    c.gateOpen = c.gateClose = 0.0f;
    c.c1 = c.c2 = c.c3 = c.c4 = c.c5 = 0.0f;
    for (auto* f : {&c.lowBody, &c.midBody, &c.presence, &c.micPeak, &c.cabLowPass, &c.airLowPass}) *f = {};
    AcousticState s;
    s.gate = 1.0f;
    float peak = 0.0f;
    int at = -1;
    for (int n = 0; n < 8; ++n) {
        const float o = processAcoustic(s, c, n == 0 ? 1e-4f : 0.0f, 1.0f).preCabinet;
        if (std::fabs(o) > peak) {
            peak = std::fabs(o);
            at = n;
        }
    }
    EXPECT_EQ(at, 1);
}

}  // namespace
}  // namespace gnasher
