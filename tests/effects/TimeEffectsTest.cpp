/*
 * Checks the echo, swell and chorus stages against hand-computed numbers and synthetic signals.
 * Settings are first turned into block values by the begin functions, and the per-sample functions
 * then combine those values with state that lives on between blocks. The echo tests follow that
 * path from the delay time alone, through its glide, to the full route of an impulse through two
 * crossed delay lines. Because the state carries over, a fresh or reset state lands directly on
 * its target while a used one glides towards it, and the tests rely on both.
 */
#include "engine/TimeEffects.h"
#include "tests/effects/EffectMeasures.h"

#include <gtest/gtest.h>

namespace gnasher {
namespace {

// The setting is stored as 0 to 1 over six steps, so step 3 becomes 0.6. By the table below, steps
// 0 to 5 stand for 0.25, 0.5, 0.75, 1, 1.5 and 2 beats.
PatchSettings withDivStep(int step) {
    PatchSettings s = kInitialSettings;
    s[setting::Div] = static_cast<float>(step) / 5.0f;
    return s;
}

// Expected samples are 60 / tempo * beats * rate. Three quarters of a beat at 120 bpm and 44.1 kHz
// is 0.5 * 0.75 * 44100 = 16537.5, so fractions are kept. A tempo of 5 is raised to 30 bpm, where
// a quarter beat lasts 0.5 s, or 24000 samples at 48 kHz.
TEST(EchoTime, FollowsTempoAndDivision) {
    struct Case { const char* what; float rate; bool valid; double tempo; int div; float samples; };
    const Case cases[] = {
        {"120 bpm, one beat", 48000, true, 120, 3, 24000},
        {"no tempo from the host: 120 bpm", 48000, false, 77, 3, 24000},
        {"60 bpm, one beat", 48000, true, 60, 3, 48000},
        {"300 bpm, one beat", 48000, true, 300, 3, 9600},
        {"faster than 300 bpm clamps", 48000, true, 1000, 3, 9600},
        {"slower than 30 bpm clamps", 48000, true, 5, 0, 24000},
        {"a NaN tempo is no tempo", 48000, true, std::nan(""), 3, 24000},
        {"quarter beat at 44.1 kHz", 44100, true, 120, 0, 5512.5f},
        {"half beat", 44100, true, 120, 1, 11025},
        {"three quarters", 44100, true, 120, 2, 16537.5f},
        {"one and a half", 44100, true, 120, 4, 33075},
        {"two beats", 44100, true, 120, 5, 44100},
    };
    for (const Case& c : cases) {
        // A new state per case makes the delay start on its target; a shared one would glide from
        // the previous case and miss the expected value.
        EchoTimeState s;
        const PatchSettings p = withDivStep(c.div);
        const EchoBlock b = beginEchoBlock(s, p, p, {c.rate, 0.1f, c.valid, c.tempo, 256});
        EXPECT_FLOAT_EQ(b.echoDelay[0], c.samples) << c.what;
        EXPECT_FLOAT_EQ(b.echoDelay[1], 0.997f * c.samples) << c.what;
    }
    EchoTimeState s;
    const PatchSettings p = withDivStep(3);
    const EchoBlock b = beginEchoBlock(s, p, p, {48000, 0.1f, true, 120, 256});
    // The right side runs slightly shorter than the left: 0.997 * 24000 = 23928.
    EXPECT_FLOAT_EQ(b.echoDelay[1], 23928.0f);
}

TEST(EchoTime, GlidesTowardANewTarget) {
    EchoTimeState s;
    const PatchSettings one = withDivStep(3), two = withDivStep(5);
    beginEchoBlock(s, one, one, {48000, 0.05f, true, 120, 256});
    const EchoBlock b = beginEchoBlock(s, two, two, {48000, 0.05f, true, 120, 256});
    // The gap from one beat to two is 24000 samples, and a block covers 0.16 * 0.05 = 0.008 of it,
    // which is 192 samples, giving 24192.
    EXPECT_FLOAT_EQ(b.echoDelay[0], 24000.0f + 0.16f * 0.05f * 24000.0f);
    // A reset forgets the old delay, so the next block lands on 48000 at once instead of gliding
    // on.
    resetEchoTime(s);
    EXPECT_FLOAT_EQ(beginEchoBlock(s, two, two, {48000, 0.05f, true, 120, 256}).echoDelay[0], 48000.0f);
}

// While the time glides the read moves sample by sample: a change of the
// division must not make the repeats jump at every block edge.
TEST(EchoTime, GlideMovesTheReadSmoothlyAcrossBlockEdges) {
    const float rate = 48000.0f;
    const int frames = 256;
    // One-pole coefficient for a whole block with a 20 ms time constant: 1 - exp(-256 / 960),
    // about 0.234.
    const float a = 1.0f - std::exp(static_cast<float>(frames) / (-0.02f * rate));
    const PatchSettings one = withDivStep(3), two = withDivStep(5);
    EchoTimeState s;
    DelayLine echo;
    sizeDelayLine(echo, rate, 4.0f);
    EchoFilters filters;
    long t = 0;
    // The counter advances with every call, so the prefill and the later writes form one unbroken
    // sine. A phase jump in the input would show up as a step in the output and be mistaken for a
    // glide error.
    const auto tone = [&] { return 0.5f * std::sin(2.0f * 3.14159265f * 100.0f * static_cast<float>(t++) / rate); };
    // Two seconds of tone are 96000 samples, twice the longest delay of 48000, so the gliding read
    // does not run into the empty part of the line.
    for (int n = 0; n < 2 * 48000; ++n) writeDelayLine(echo, tone());
    // Puts the state on one beat first; without this call the loop's first block would start on
    // two beats and nothing would glide.
    beginEchoBlock(s, one, one, {rate, a, true, 120, frames});
    float edgeStep = 0.0f, innerStep = 0.0f, last = 0.0f;
    for (int block = 0; block < 40; ++block) {
        const EchoBlock b = beginEchoBlock(s, two, two, {rate, a, true, 120, frames});
        ASSERT_TRUE(b.echoGliding);
        for (int n = 0; n < frames; ++n) {
            stepEchoGlide(s, b);
            const float r = readEchoReturn(echo, filters, b, s, 0);
            writeDelayLine(echo, tone());
            // Sorts the jumps between neighbouring outputs into those across a block edge (n == 0)
            // and those inside a block. The very first sample has no predecessor and is left out.
            if (block > 0 || n > 0) (n == 0 ? edgeStep : innerStep) = std::max(n == 0 ? edgeStep : innerStep, std::fabs(r - last));
            last = r;
        }
        EXPECT_NEAR(s.echoGlide[0], b.echoDelay[0], 0.01f) << "the glide ends on the block's delay";
    }
    // The tone itself moves from sample to sample, so the inner steps serve as the yardstick and
    // an edge may exceed them by a fifth at most.
    EXPECT_LE(edgeStep, innerStep * 1.2f) << "inner " << innerStep << ", at block edges " << edgeStep;
}

// An impulse on the left bus comes back after one echo time; ping-pong moves
// every further repeat to the other side.
TEST(Echo, RepeatsArriveAtTheEchoTimeAndPingPong) {
    const float rate = 48000.0f;
    PatchSettings p = withDivStep(0);  // 6000 samples at 120 bpm
    p[setting::DlyMix] = 1.0f;
    p[setting::DlyRev] = 1.0f;
    p[setting::Repeats] = 0.8f;
    p[setting::PingPong] = 1.0f;
    p[setting::ChoMix] = 0.0f;
    EchoTimeState s;
    ChorusLfoState lfo;
    const ChorusBlock k = beginChorusBlock(p, rate);
    const EchoBlock b = beginEchoBlock(s, p, p, {rate, 0.1f, true, 120, 256});
    DelayLine chorus[2], echo[2];
    EchoFilters filters[2];
    for (int c = 0; c < 2; ++c) {
        sizeDelayLine(chorus[c], rate, 0.032f);
        sizeDelayLine(echo[c], rate, 4.0f);
    }
    const int length = 20000;
    std::vector<float> wet[2] = {std::vector<float>(length), std::vector<float>(length)};
    for (int n = 0; n < length; ++n) {
        stepChorusLfo(lfo, k);
        // Both returns are read before either line is written, because each side also receives the
        // other's return. Reading inside the loop below would let the second side see a line that
        // the first had already advanced.
        const float ret[2] = {readEchoReturn(echo[0], filters[0], b, s, 0), readEchoReturn(echo[1], filters[1], b, s, 1)};
        for (int c = 0; c < 2; ++c) {
            const float bus = (n == 0 && c == 0) ? 1.0f : 0.0f;
            const ChorusEcho out = processChorusEcho(chorus[c], echo[c], k, b,
                                                     {bus, ret[c], ret[1 - c], 1.0f, b.wetEchoLevel, lfo.lfoPhase, c});
            if (c == 0 && n == 0) {
                EXPECT_FLOAT_EQ(out.chorus, 1.0f);  // chorus off: the bus itself
            }
            wet[c][static_cast<size_t>(n)] = out.wetEcho;
        }
    }
    using testing::peakIndex;
    EXPECT_NEAR(peakIndex(wet[0], 1, 9000), 6000, 3);
    // The second left repeat went through the right line (0.997 of the time).
    EXPECT_NEAR(peakIndex(wet[1], 9000, 15000), 6000 + 5982, 4);
    // The third pass is back on the left line: 6000 + 5982 + 6000 = 17982. The tolerance widens
    // with each pass, from 3 to 4 to 6 samples.
    EXPECT_NEAR(peakIndex(wet[0], 15000, 20000), 6000 + 5982 + 6000, 6);
    // With full ping-pong nothing of the first repeat feeds the left line again.
    EXPECT_LT(std::fabs(wet[0][static_cast<size_t>(peakIndex(wet[0], 9000, 15000))]), 1e-4f);
}

TEST(Echo, RightInputIsScaledByPingPongAndDlyMixGatesTheInput) {
    PatchSettings p = kInitialSettings;
    p[setting::PingPong] = 1.0f;
    p[setting::DlyMix] = 0.5f;
    EchoTimeState s;
    EchoBlock b = beginEchoBlock(s, p, p, {48000, 0.1f, false, 0, 256});
    // DlyMix at 0.5 leaves the left input at full level, so it does not scale what enters the
    // line. At 0.001, further down, it counts as off and both inputs close.
    EXPECT_FLOAT_EQ(b.echoInput[0], 1.0f);
    EXPECT_NEAR(b.echoInput[1], 0.28f, 1e-6f);
    p[setting::DlyMix] = 0.001f;
    b = beginEchoBlock(s, p, p, {48000, 0.1f, false, 0, 256});
    EXPECT_EQ(b.echoInput[0], 0.0f);
    EXPECT_EQ(b.echoInput[1], 0.0f);
    EXPECT_GT(b.feedback, 0.0f);  // repeats keep circulating
}

TEST(Swell, FallsInSilenceAndRisesWithPlaying) {
    PatchSettings p = kInitialSettings;
    p[setting::FadeIn] = 0.0625f;
    SwellState s;
    // Starting fully open lets the first silent steps show the fall, a factor of 0.995 per sample.
    s.swellLevel = 1.0f;
    const SwellBlock b = beginSwellBlock(p, 48000);
    EXPECT_FLOAT_EQ(b.swellDepth, 1.0f);
    EXPECT_FLOAT_EQ(stepSwell(s, b, 0.001f), 0.995f);
    EXPECT_FLOAT_EQ(stepSwell(s, b, 0.001f), 0.995f * 0.995f);
    const float before = s.swellLevel;
    // An input of 0.0018 already counts as playing while 0.001 counts as silence. The rise covers
    // a fixed share, swellRise, of the distance left to 1, so it slows as it gets near.
    const float rising = stepSwell(s, b, 0.0018f);
    EXPECT_NEAR(rising, before + b.swellRise * (1.0f - before), 1e-6f);
    p[setting::FadeIn] = 0.0f;
    const SwellBlock off = beginSwellBlock(p, 48000);
    // With FadeIn at zero the gain is 1 even on silence and although the stored level had dropped
    // below 1.
    EXPECT_FLOAT_EQ(stepSwell(s, off, 0.0f), 1.0f);
}

TEST(Chorus, DelayStaysWithinItsLineAndMixesTheTap) {
    PatchSettings p = kInitialSettings;
    p[setting::ChoMix] = 1.0f;
    p[setting::Depth] = 1.0f;
    p[setting::Rate] = 1.0f;
    EchoTimeState s;
    const ChorusBlock b = beginChorusBlock(p, 48000);
    const EchoBlock echoValues = beginEchoBlock(s, p, p, {48000, 0.1f, false, 0, 256});
    EXPECT_FLOAT_EQ(b.chorusDry, 0.54f);
    EXPECT_FLOAT_EQ(b.chorusWet, 0.76f);
    // w runs -1..1, so the delay spans base -/+ depth: inside the 0.032 s line.
    EXPECT_GT(b.chorusBase - b.chorusDepth, 1.0f);
    EXPECT_LT(b.chorusBase + b.chorusDepth, 0.032f * 48000 + 6);
    DelayLine chorus, echo;
    sizeDelayLine(chorus, 48000, 0.032f);
    sizeDelayLine(echo, 48000, 4.0f);
    float last = 0.0f;
    // The phase is held at 0.25 so the tap stands still. The 2000 samples outlast the longest
    // delay allowed above, 1542, so by the end the tap reads the constant 1 wherever it lies.
    for (int n = 0; n < 2000; ++n)
        last = processChorusEcho(chorus, echo, b, echoValues, {1.0f, 0.0f, 0.0f, 1.0f, echoValues.wetEchoLevel, 0.25f, 0})
                   .chorus;
    EXPECT_NEAR(last, 0.54f + 0.76f, 1e-5f);  // a constant bus: tap equals the bus
}

}  // namespace
}  // namespace gnasher
