// The effects as the whole engine plays them: harmony pitches, echo timing
// from the host tempo, reverb decay, shimmer octave.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

#include "engine/SignalEngine.h"
#include "host/VstHost.h"
#include "plugin/ManyfoldGnasher.h"
#include "tests/effects/EffectMeasures.h"
#include "tests/effects/TestSignals.h"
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

// Renders a mono input through a fresh engine with the given patch, in
// 128-frame blocks with the host's tempo record.
EngineRun render(const PatchSettings& patch, const std::vector<float>& input, float rate = 48000.0f,
                 Tempo tempo = {}) {
    auto engine = std::make_unique<SignalEngine>();
    HostControls controls;
    prepareEngine(*engine, 128, rate);
    storePendingSettings(*engine, patch);
    resetEngine(*engine, controls);
    EngineRun out{std::vector<float>(input.size()), std::vector<float>(input.size())};
    for (size_t start = 0; start < input.size(); start += 128) {
        const int frames = static_cast<int>(std::min<size_t>(128, input.size() - start));
        testing::StereoBlock s(input.data() + start, input.data() + start, out.left.data() + start,
                               out.right.data() + start, frames, rate);
        s.block.tempoValid = tempo.valid;
        s.block.tempo = tempo.bpm;
        processEngine(*engine, s.block, controls);
    }
    return out;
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
        auto* plugin = static_cast<ManyfoldGnasher*>(qor::pluginOf(host.effect()));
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
            if (at >= note.size() / 2) notes.push_back(plugin->engine.effects.harmony.tracker.detectedNote);
        }
        EXPECT_EQ(plugin->engine.resetCount, 0u) << "the host never resumed";
        EXPECT_GT(plugin->engine.currentSettings[setting::HarmMix], 0.9f);
        EXPECT_EQ(notes, std::vector<int>(notes.size(), 64));
        EXPECT_EQ(plugin->engine.effects.harmony.tracker.factor, std::max(static_cast<int>(rate / 6000.0f + 0.5f), 1));
    }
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
