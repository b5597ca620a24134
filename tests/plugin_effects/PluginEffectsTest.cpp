// The effects through the built plug-in file, set up the way a player does it:
// page parameter, then a slot knob swept across the setting to catch it and
// turned to the wanted value. A suspend and resume then starts from silence
// with the settings in place.
#include "plugin/ManyfoldGnasher.h"
#include "tests/effects/EffectMeasures.h"
#include "tests/effects/TestSignals.h"
#include "tests/support/PluginRig.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

namespace gnasher {
namespace {

using testing::bandMagnitude;
using testing::click;
using testing::decaySeconds;
using testing::peakIndex;

// Pages of the page parameter and the slot that edits each setting there.
namespace page {
constexpr int Mix = 2, Input = 3, Cab = 6, Delay = 11, Reverb = 12;
}
struct SlotSetting {
    int page;
    int32_t slot;  // host parameter index of the slot knob
};
// The slot index alone does not name a setting: Drive, Dly Mix and Rev Mix all sit on ControlA and
// differ only in their page, so each constant must carry both.
constexpr SlotSetting kDrive{page::Input, param::ControlA};
constexpr SlotSetting kDlyRev{page::Mix, param::ControlB};
constexpr SlotSetting kHarmMix{page::Mix, param::ControlC};
constexpr SlotSetting kRoom{page::Cab, param::ControlC};
constexpr SlotSetting kDlyMix{page::Delay, param::ControlA};
constexpr SlotSetting kDiv{page::Delay, param::ControlB};
constexpr SlotSetting kRepeats{page::Delay, param::ControlC};
constexpr SlotSetting kPingPong{page::Delay, param::ControlE};
constexpr SlotSetting kRevMix{page::Reverb, param::ControlA};
constexpr SlotSetting kDecay{page::Reverb, param::ControlB};
constexpr SlotSetting kPre{page::Reverb, param::ControlC};
constexpr SlotSetting kOctMix{page::Reverb, param::ControlE};

using testing::Stereo;

// The rig with each setting named by its page and slot.
struct Plugin : testing::PluginRig {
    using PluginRig::PluginRig;
    void set(SlotSetting s, float value) { setOnPage(s.page, s.slot, value); }
};

// A dry starting point: no echo, reverb or early reflections; little drive.
void makeDry(Plugin& p) {
    // Tests call this before their own settings, because a later set of the same slot replaces the
    // value given here.
    p.set(kDlyMix, 0.0f);
    p.set(kRevMix, 0.0f);
    p.set(kRoom, 0.0f);
    p.set(kDrive, 0.05f);
}

TEST(PluginEffects, HeldNoteGainsTheHarmonyPitches) {
    const float rate = 48000.0f;
    const auto e4 = testing::sine(testing::noteFrequency(64), rate, 48000, 0.3f);
    Plugin plain(rate), harmony(rate);
    makeDry(plain);
    makeDry(harmony);
    harmony.set(kHarmMix, 1.0f);  // C major, voice step 0: G4 and B4 above E4
    plain.restart();
    harmony.restart();
    const Stereo a = plain.render(e4), b = harmony.render(e4);
    for (int note : {67, 71}) {
        const double f = testing::noteFrequency(note);
        // Both channels of the harmony render must carry the note, each compared with the left
        // channel of the plain render.
        for (const auto* channel : {&b.left, &b.right}) {
            // The first 24000 samples (half a second) are skipped, so the onset and any settling
            // stay out of the measured second half.
            const double with = bandMagnitude(channel->data() + 24000, 24000, f, rate, 30);
            const double without = bandMagnitude(a.left.data() + 24000, 24000, f, rate, 30);
            std::printf("[plugin harmony] note %d: %.4f with harmony, %.5f without\n", note, with, without);
            EXPECT_GT(with, 0.01) << note;
            // The ratio alone could pass on two tiny values when the plain render holds almost
            // nothing at this pitch, so the absolute floor above is needed as well.
            EXPECT_GT(with, 10.0 * without) << note;
        }
    }
}

void setTempo(VstHost& host, double bpm) {
    // The record starts zeroed and only the tempo is flagged as valid.
    vst::TimeRecord t{};
    t.sampleRate = 48000.0;
    t.tempo = bpm;
    t.timeSigNumerator = 4;
    t.timeSigDenominator = 4;
    t.flags = vst::timeFlag::TempoValid;
    host.setTimeInfo(t);
}

TEST(PluginEffects, EchoRepeatsArriveAtTheTempoDivision) {
    const float rate = 48000.0f;
    struct Case { double bpm; bool fromHost; int samples; };
    // One beat lasts 60 / bpm seconds, so at 48 kHz 60 bpm gives 48000 samples, 120 gives 24000
    // and 300 gives 9600. The last case sends no tempo at all and expects the same spacing as 120
    // bpm; its 0.0 never reaches the host.
    for (const Case c : {Case{60.0, true, 48000}, Case{120.0, true, 24000}, Case{300.0, true, 9600},
                         Case{0.0, false, 24000}}) {
        Plugin p(rate);
        makeDry(p);
        p.set(kDlyMix, 1.0f);
        p.set(kDlyRev, 1.0f);
        p.set(kRepeats, 0.0f);
        p.set(kPingPong, 0.0f);
        p.set(kDiv, 0.6f);  // one beat
        if (c.fromHost) setTempo(p.host, c.bpm);
        p.restart();
        const Stereo out = p.render(click(rate, 1.3f));
        const int dry = peakIndex(out.left, 0, 2000);
        // The search starts 2000 samples after the dry peak so that the click itself cannot be
        // taken for its repeat. The shortest expected delay, 9600 samples, lies well beyond that.
        const int left = peakIndex(out.left, static_cast<size_t>(dry + 2000), out.left.size());
        const int right = peakIndex(out.right, static_cast<size_t>(dry + 2000), out.right.size());
        std::printf("[plugin echo] %s %.0f bpm: repeat after %d samples (right %d)\n",
                    c.fromHost ? "host" : "no tempo,", c.fromHost ? c.bpm : 120.0, left - dry, right - dry);
        EXPECT_NEAR(left - dry, c.samples, 3) << c.bpm;
        // The right repeat is expected 0.3 % earlier than the left: 47856 against 48000 samples at
        // 60 bpm. Even at 300 bpm the gap is about 29 samples, so a tolerance of 3 still tells the
        // channels apart.
        EXPECT_NEAR(right - dry, 0.997 * c.samples, 3) << c.bpm;
        // A peak position alone does not prove an echo, so the repeat must also exceed a tenth of
        // the dry click's height.
        EXPECT_GT(std::fabs(out.left[static_cast<size_t>(left)]), 0.1f * std::fabs(out.left[static_cast<size_t>(dry)]));
    }
}

TEST(PluginEffects, ReverbDecayTimeGrowsWithDecay) {
    const float rate = 48000.0f;
    double previous = 0.0;
    // The values must stay in rising order, since each measured time is compared with the one
    // before it.
    for (float decay : {0.0f, 0.35f, 0.7f, 1.0f}) {
        Plugin p(rate);
        makeDry(p);
        p.set(kRevMix, 1.0f);
        p.set(kDlyRev, 1.0f);
        p.set(kPre, 0.0f);
        p.set(kDecay, decay);
        p.restart();
        // The knob maps linearly to seconds: 0 gives 0.35 s, 0.35 gives about 3.73 s and 1 gives
        // 10 s.
        const float nominal = decay * 9.65f + 0.35f;
        // The render grows with the nominal time, from 0.78 s at Decay 0, and is capped at 8 s. At
        // Decay 1 the formula would give 8.5 s, so that render ends before the nominal 10 s.
        const Stereo out = p.render(click(rate, std::min(0.8f * nominal + 0.5f, 8.0f)));
        const double measured = decaySeconds(out.left, out.right, rate);
        std::printf("[plugin reverb] Decay %.2f: nominal %.2f s, measured %.2f s\n", decay, nominal, measured);
        EXPECT_GT(measured, previous) << decay;
        EXPECT_GT(measured, 0.5 * nominal) << decay;
        EXPECT_LT(measured, 1.2 * nominal) << decay;
        previous = measured;
    }
}

TEST(PluginEffects, ShimmerAddsTheOctaveAbove) {
    const float rate = 48000.0f;
    const auto tone = testing::sine(220.0, rate, 48000, 0.3f);
    Plugin plain(rate), shimmer(rate);
    // Both instances get identical settings here, so Oct Mix below is the only difference between
    // the two renders.
    for (Plugin* p : {&plain, &shimmer}) {
        makeDry(*p);
        p->set(kRevMix, 1.0f);
        p->set(kDlyRev, 1.0f);
        p->set(kDecay, 0.1f);
    }
    shimmer.set(kOctMix, 1.0f);
    plain.restart();
    shimmer.restart();
    const Stereo a = plain.render(tone), b = shimmer.render(tone);
    const double with = bandMagnitude(b.left.data() + 24000, 24000, 440.0, rate);
    const double without = bandMagnitude(a.left.data() + 24000, 24000, 440.0, rate);
    std::printf("[plugin shimmer] 440 Hz: %.4f with shimmer, %.4f without\n", with, without);
    // The check is a ratio because the plain render may hold some 440 Hz of its own, the second
    // harmonic of the 220 Hz tone.
    EXPECT_GT(with, 3.0 * without);
}

}  // namespace
}  // namespace gnasher
