// The effects as the whole engine plays them: harmony pitches, echo timing
// from the host tempo, reverb decay, shimmer octave.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

#include "engine/SignalEngine.h"
#include "host/VstHost.h"
#include "plugin/ManyfoldGnasher.h"
#include "tests/effects/EffectMeasures.h"
#include "tests/effects/TestSignals.h"
#include "tests/support/PluginTestAccess.h"
#include "tests/support/StereoBlock.h"

namespace gnasher {
namespace {

using testing::bandMagnitude;
using testing::click;
using testing::decaySeconds;
using testing::peakIndex;

struct Tempo {
    bool valid = false;
    double bpm = 120.0;
};

struct EngineRun {
    std::vector<float> left, right;
};

// Renders a mono input through a fresh engine with the given patch and host
// controls, in 128-frame blocks with the host's tempo record; before the block
// at `changeAt` `change` runs (a sound change, for the spillover tests).
EngineRun renderAcross(const PatchSettings& patch, HostControls controls, const std::vector<float>& input,
                       size_t changeAt, const std::function<void(SignalEngine&, HostControls&)>& change,
                       float rate = 48000.0f, Tempo tempo = {}) {
    auto engine = std::make_unique<SignalEngine>();
    prepareEngine(*engine, 128, rate);
    storePendingSettings(*engine, patch);
    resetEngine(*engine, controls);
    EngineRun out{std::vector<float>(input.size()), std::vector<float>(input.size())};
    for (size_t start = 0; start < input.size(); start += 128) {
        if (start == changeAt && change) change(*engine, controls);
        const int frames = static_cast<int>(std::min<size_t>(128, input.size() - start));
        testing::StereoBlock s(input.data() + start, input.data() + start, out.left.data() + start,
                               out.right.data() + start, frames, rate);
        s.block.tempoValid = tempo.valid;
        s.block.tempo = tempo.bpm;
        processEngine(*engine, s.block, controls);
    }
    return out;
}

// The same with the host's controls at rest and no change.
EngineRun render(const PatchSettings& patch, const std::vector<float>& input, float rate = 48000.0f,
                 Tempo tempo = {}) {
    return renderAcross(patch, HostControls{}, input, 0, {}, rate, tempo);
}

// A dry patch: no echo, reverb, early reflections or chorus; low drive.
PatchSettings dryPatch() {
    PatchSettings p = kInitialSettings;
    p[setting::DlyMix] = 0.0f;
    p[setting::RevMix] = 0.0f;
    p[setting::Room] = 0.0f;
    p[setting::ChoMix] = 0.0f;
    p[setting::Drive] = 0.05f;
    return p;
}

TEST(EngineEffects, HarmonyAddsThePitchesOfTheKeyToAHeldNote) {
    const float rate = 48000.0f;
    const auto note = testing::sine(testing::noteFrequency(64), rate, 48000, 0.3f);  // a held E4
    PatchSettings off = dryPatch();
    PatchSettings on = off;
    on[setting::HarmMix] = 1.0f;  // C major, voice step 0: G4 and B4
    const EngineRun plain = render(off, note, rate);
    const EngineRun harmonised = render(on, note, rate);
    const float* a = plain.left.data() + 24000;
    const float* b = harmonised.left.data() + 24000;
    for (int target : {67, 71}) {
        const double f = testing::noteFrequency(target);
        const double with = bandMagnitude(b, 24000, f, rate, 30);
        const double without = bandMagnitude(a, 24000, f, rate, 30);
        std::printf("[engine harmony] note %d: %.4f with harmony, %.4f without\n", target, with, without);
        EXPECT_GT(with, 0.01) << target;
        EXPECT_GT(with, 10.0 * without) << target;
    }
}

// A host that sets the rate and block size and only ever calls process (no
// resume, so no reset): the tracker and the grain still take the rate from
// the prepare the first block runs, and a held E4 reads as note 64.
TEST(EngineEffects, AHostThatNeverResumesTracksAHeldE4AtEveryRate) {
    for (float rate : {44100.0f, 48000.0f, 96000.0f}) {
        SCOPED_TRACE(rate);
        VstHost host;
        ASSERT_TRUE(host.openEntry([](qor::vst::HostCallback callback) {
            return qor::createEffect(callback, qor::createPlugin);
        })) << host.lastError();
        host.setSampleRate(rate);
        host.setBlockSize(256);
        host.setParameter(1, 2.0f / 12.0f);  // the "Mix" page; slot C is "Harm Mix"
        const std::vector<float> note = testing::sine(testing::noteFrequency(64), rate, static_cast<int>(rate), 0.3f);
        const SignalEngine& engine =
            qor::PluginTestAccess::engine(*static_cast<ManyfoldGnasher*>(qor::pluginOf(host.effect())));
        std::vector<int> notes;
        std::vector<float> outL(256), outR(256);
        for (size_t at = 0; at + 256 <= note.size(); at += 256) {
            float* in[2] = {const_cast<float*>(note.data() + at), const_cast<float*>(note.data() + at)};
            float* out[2] = {outL.data(), outR.data()};
            host.process(in, out, 256);
            // Once the first block has anchored the knobs: down to catch the
            // setting, then all the way up.
            if (at == 0) host.setParameter(4, 0.0f);
            if (at == 256) host.setParameter(4, 1.0f);
            if (at >= note.size() / 2) notes.push_back(engine.effects.harmony.tracker.detectedNote);
        }
        EXPECT_EQ(engine.resetCount, 0u) << "the host never resumed";
        EXPECT_GT(engine.currentSettings[setting::HarmMix], 0.9f);
        EXPECT_EQ(notes, std::vector<int>(notes.size(), 64));
        EXPECT_EQ(engine.effects.harmony.tracker.factor, std::max(static_cast<int>(rate / 6000.0f + 0.5f), 1));
    }
}

// Spillover: the echo and reverb tails of a sound ring on through a sound
// change.

// A 480 Hz tone for `seconds`, then silence until `total`.
std::vector<float> toneThenSilence(float rate, float seconds, float total) {
    std::vector<float> x = testing::sine(480.0, rate, static_cast<int>(rate * total), 0.3f);
    std::fill(x.begin() + static_cast<long>(rate * seconds), x.end(), 0.0f);
    return x;
}

// Echo a half beat (0.25 s at 120 bpm) with repeats, a reverb, no cabinet
// response, chorus, harmony or shimmer.
PatchSettings echoAndReverb() {
    PatchSettings p = dryPatch();
    p[setting::DlyMix] = 0.8f;
    p[setting::DlyRev] = 1.0f;
    p[setting::Repeats] = 0.6f;
    p[setting::PingPong] = 0.0f;
    p[setting::Div] = 0.2f;  // step 1: half a beat
    p[setting::RevMix] = 0.5f;
    p[setting::Decay] = 0.4f;
    p[setting::IR] = 0.0f;
    p[setting::IRMix] = 0.0f;
    return p;
}

double rms(const std::vector<float>& x, size_t from, size_t length) {
    double sum = 0.0;
    for (size_t i = from; i < from + length; ++i) sum += double(x[i]) * x[i];
    return std::sqrt(sum / static_cast<double>(length));
}

float largestDifference(const std::vector<float>& a, const std::vector<float>& b, size_t from, size_t to) {
    float worst = 0.0f;
    for (size_t i = from; i < to; ++i) worst = std::max(worst, std::fabs(a[i] - b[i]));
    return worst;
}

float largestStep(const std::vector<float>& x, size_t from, size_t to) {
    float worst = 0.0f;
    for (size_t i = from + 1; i < to; ++i) worst = std::max(worst, std::fabs(x[i] - x[i - 1]));
    return worst;
}

// A stepped change that changes nothing audible (the cabinet response slot
// while its mix is 0) fades the dry sound out and in; the tail that rings
// across it, one and two echo periods later, is the tail of the render
// without the change.
TEST(EngineEffects, TailsRingOnThroughAnInaudibleSoundChange) {
    const float rate = 48000.0f;
    const size_t period = 12000;
    const std::vector<float> input = toneThenSilence(rate, 0.1f, 1.6f);
    HostControls controls;
    controls.page = 7;  // "Cab IR": slot A picks the response slot
    const size_t changeAt = 12928;  // 0.27 s, in the first repeat of the tone
    auto stepIr = [](SignalEngine&, HostControls& c) { c.slots[0] = 0.6f; };
    const EngineRun plain = renderAcross(echoAndReverb(), controls, input, changeAt, {});
    const EngineRun changed = renderAcross(echoAndReverb(), controls, input, changeAt, stepIr);
    float peak = 0.0f;
    for (size_t i = 4800; i < plain.left.size(); ++i) peak = std::max(peak, std::fabs(plain.left[i]));
    ASSERT_GT(peak, 0.01f);
    for (size_t periods : {1, 2}) {
        // The window that the change's fade out, jump and fade in replay into.
        const size_t from = changeAt + periods * period - 480, to = changeAt + periods * period + 2400;
        const float difference =
            std::max(largestDifference(plain.left, changed.left, from, to),
                     largestDifference(plain.right, changed.right, from, to));
        std::printf("[spillover] %zu echo period(s) after an inaudible change: largest difference %.5f of a %.4f peak\n",
                    periods, difference, peak);
        EXPECT_LE(difference, 0.01f * peak) << periods << " period(s) later";
    }
}

// A change between two sounds that both have echo: the old sound's tail goes
// on, with no gap and no step, at the new sound's echo mix and output level.
TEST(EngineEffects, TheOldTailGoesOnAtTheNewSoundsMixWithoutAGap) {
    const float rate = 48000.0f;
    PatchSettings a = echoAndReverb();
    a[setting::RevMix] = 0.0f;  // the echo alone, so its level can be read
    PatchSettings b = a;
    b[setting::DlyMix] = 0.35f;
    b[setting::Repeats] = 0.3f;
    b[setting::OutVol] = 0.7f;
    b[setting::Drive] = 0.6f;
    b[setting::Bass] = 0.8f;
    const std::vector<float> input = toneThenSilence(rate, 0.3f, 0.9f);
    const size_t changeAt = 21120;  // 0.44 s: the tail of a tone longer than the echo period
    const EngineRun out = renderAcross(a, HostControls{}, input, changeAt, [&](SignalEngine& e, HostControls&) {
        e.currentSettings = b;  // as a factory sound is applied
        e.transitionFlag = true;
    });
    const std::vector<float>& y = out.left;
    const size_t window = 200;  // two periods of the tone
    const double before = rms(y, changeAt - 1200, 1000);
    const double after = rms(y, changeAt + 1600, 1000);  // the fade in (14 ms) is over
    double lowest = before;
    for (size_t at = changeAt - 400; at < changeAt + 1400; at += 50) lowest = std::min(lowest, rms(y, at, window));
    const auto outputGain = [](const PatchSettings& p) {
        return std::pow(10.0, ((p[setting::Trim] - 0.5) * 18.0 + (p[setting::OutVol] - 0.58) * 30.0) / 20.0);
    };
    const double expected = outputGain(b) * b[setting::DlyMix] / (outputGain(a) * a[setting::DlyMix]);
    const float tailSteps = largestStep(y, changeAt - 4800, changeAt - 400);
    const float changeSteps = largestStep(y, changeAt - 400, changeAt + 2400);
    std::printf("[spillover] tail before %.4f, after %.4f (ratio %.3f, the new mix gives %.3f), lowest %.4f; "
                "largest step %.4f across the change, %.4f before\n",
                before, after, after / before, expected, lowest, changeSteps, tailSteps);
    ASSERT_GT(before, 0.005);
    EXPECT_NEAR(after / before, expected, 0.1 * expected);
    EXPECT_GT(lowest, 0.5 * std::min(before, after)) << "a gap in the tail";
    EXPECT_LE(changeSteps, 1.25f * std::max(tailSteps, largestStep(y, changeAt + 2400, changeAt + 7200)));
}

// A change to a sound with another echo time (half a beat to a whole one):
// over the fade in the tail's read moves from the old delay to the new one
// as a crossfade, neither a jump (a click) nor a glide (a pitch warp).
TEST(EngineEffects, AnEchoTimeChangedBySoundChangeFadesBetweenTheTwoDelays) {
    const float rate = 48000.0f;
    PatchSettings a = echoAndReverb();
    a[setting::RevMix] = 0.0f;
    PatchSettings b = a;
    b[setting::Div] = 0.6f;  // step 3: one beat
    const std::vector<float> input = toneThenSilence(rate, 0.6f, 1.0f);
    const size_t changeAt = 33664;  // 0.70 s: both delays read the tone's repeats
    const EngineRun out = renderAcross(a, HostControls{}, input, changeAt, [&](SignalEngine& e, HostControls&) {
        e.currentSettings = b;
        e.transitionFlag = true;
    });
    const std::vector<float>& y = out.left;
    const float stepsBefore = largestStep(y, changeAt - 4800, changeAt - 400);
    const float stepsAfter = largestStep(y, changeAt + 2400, changeAt + 7200);
    const float changeSteps = largestStep(y, changeAt - 400, changeAt + 2400);
    double lowest = 1.0;
    for (size_t at = changeAt - 400; at < changeAt + 2200; at += 50) lowest = std::min(lowest, rms(y, at, 200));
    const double before = rms(y, changeAt - 1200, 1000), after = rms(y, changeAt + 2400, 1000);
    std::printf("[spillover] echo time change: largest step %.4f across, %.4f before, %.4f after; "
                "level %.4f before, %.4f after, lowest %.4f\n",
                changeSteps, stepsBefore, stepsAfter, before, after, lowest);
    EXPECT_LE(changeSteps, 1.25f * std::max(stepsBefore, stepsAfter));
    EXPECT_GT(lowest, 0.3 * std::min(before, after)) << "a gap in the tail";
}

TEST(EngineEffects, EchoRepeatsFollowTheHostTempo) {
    const float rate = 48000.0f;
    PatchSettings p = dryPatch();
    p[setting::DlyMix] = 1.0f;
    p[setting::DlyRev] = 1.0f;
    p[setting::Repeats] = 0.0f;
    p[setting::PingPong] = 0.0f;
    p[setting::Div] = 0.6f;  // one beat
    struct Case { Tempo tempo; int samples; };
    for (const Case c : {Case{{true, 60.0}, 48000}, Case{{true, 120.0}, 24000}, Case{{true, 300.0}, 9600},
                         Case{{false, 0.0}, 24000}}) {
        const EngineRun out = render(p, click(rate, 1.3f), rate, c.tempo);
        const int dry = peakIndex(out.left, 0, 2000);
        const int repeat = peakIndex(out.left, static_cast<size_t>(dry + 2000), out.left.size());
        const int right = peakIndex(out.right, static_cast<size_t>(dry + 2000), out.right.size());
        EXPECT_NEAR(repeat - dry, c.samples, 3) << c.tempo.bpm;
        EXPECT_NEAR(right - dry, 0.997 * c.samples, 3) << c.tempo.bpm;
    }
}

TEST(EngineEffects, ReverbDecayTimeGrowsWithDecay) {
    const float rate = 48000.0f;
    double previous = 0.0;
    for (float decay : {0.0f, 0.3f, 0.6f, 1.0f}) {
        PatchSettings p = dryPatch();
        p[setting::RevMix] = 1.0f;
        p[setting::DlyRev] = 1.0f;
        p[setting::Decay] = decay;
        p[setting::Pre] = 0.0f;
        const float seconds = decay * 9.65f + 0.35f;
        const EngineRun out = render(p, click(rate, std::min(seconds * 0.8f + 0.5f, 8.0f)), rate);
        const double measured = decaySeconds(out.left, out.right, rate);
        std::printf("[engine reverb] Decay %.2f: nominal %.2f s, measured %.2f s\n", decay, seconds, measured);
        EXPECT_GT(measured, previous) << decay;
        EXPECT_GT(measured, 0.5 * seconds) << decay;
        EXPECT_LT(measured, 1.2 * seconds) << decay;
        previous = measured;
    }
}

TEST(EngineEffects, ShimmerAddsTheOctaveAbove) {
    const float rate = 48000.0f;
    const auto tone = testing::sine(220.0, rate, 48000, 0.3f);
    PatchSettings off = dryPatch();
    off[setting::RevMix] = 1.0f;
    off[setting::DlyRev] = 1.0f;
    off[setting::Decay] = 0.1f;
    PatchSettings on = off;
    on[setting::OctMix] = 1.0f;
    const EngineRun plain = render(off, tone, rate);
    const EngineRun shimmer = render(on, tone, rate);
    const double with = bandMagnitude(shimmer.left.data() + 24000, 24000, 440.0, rate);
    const double without = bandMagnitude(plain.left.data() + 24000, 24000, 440.0, rate);
    std::printf("[engine shimmer] 440 Hz: %.4f with shimmer, %.4f without\n", with, without);
    EXPECT_GT(with, 3.0 * without);
}

TEST(EngineEffects, EverythingOnStaysFiniteAndBounded) {
    const float rate = 44100.0f;
    PatchSettings p = kInitialSettings;
    for (int s : {setting::HarmMix, setting::DlyMix, setting::RevMix, setting::ChoMix, setting::OctMix,
                  setting::Repeats, setting::Decay, setting::FadeIn, setting::Room, setting::Early})
        p[static_cast<size_t>(s)] = 1.0f;
    const auto input = testing::pluckedString(testing::noteFrequency(52), rate, 88200, 0.8f);
    const EngineRun out = render(p, input, rate, {true, 30.0});
    for (size_t i = 0; i < out.left.size(); ++i) {
        ASSERT_TRUE(std::isfinite(out.left[i]) && std::isfinite(out.right[i])) << i;
        ASSERT_LE(std::fabs(out.left[i]), 1.0f);
    }
}

}  // namespace
}  // namespace gnasher
