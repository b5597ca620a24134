// Every effect on (harmony tracking and fixed, shimmer, swell, chorus, echo,
// reverb) under the counting hooks, with tempo changes and resets.
#include "AllocationHooks.h"
#include "engine/SignalEngine.h"
#include "tests/support/Emulator.h"
#include "tests/support/PluckedString.h"
#include "tests/support/StereoBlock.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <vector>

namespace gnasher::realtime {
namespace {

// Builds a patch by value from kInitialSettings, so the caller can alternate two variants. They
// differ in the two shifts alone: both are 0 when fixedIntervals is false, 0.755 and 0.265 when it
// is true.
PatchSettings everyEffectOn(bool fixedIntervals) {
    PatchSettings p = kInitialSettings;
    for (int s : {setting::HarmMix, setting::DlyMix, setting::RevMix, setting::ChoMix, setting::OctMix})
        p[static_cast<size_t>(s)] = 0.8f;
    p[setting::FadeIn] = 0.03f;
    p[setting::Repeats] = 0.7f;
    p[setting::Decay] = 0.9f;
    p[setting::Pre] = 0.6f;
    p[setting::Family] = 1.0f;  // note hold
    p[setting::Degree1] = 0.7f;
    p[setting::Shift1] = fixedIntervals ? 0.755f : 0.0f;
    p[setting::Shift2] = fixedIntervals ? 0.265f : 0.0f;
    return p;
}

// The buffers, the notes and the prepared engine exist before counting starts, so a nonzero total
// comes from the reset, the settings writes or processEngine. Each rate gets a fresh engine and
// its own total.
TEST(EffectsRealtime, EveryEffectOnAllocatesNothing) {
    for (double rate : {44100.0, 48000.0, 96000.0}) {
        SCOPED_TRACE(rate);
        auto engine = std::make_unique<SignalEngine>();
        HostControls controls;
        constexpr int kMax = 2048;
        std::vector<float> inL(kMax), inR(kMax), outL(kMax), outR(kMax);
        std::vector<float> notes = testing::pluckedString(static_cast<float>(rate), 1.0f, 196.0f, 0.6f, 0.25f);
        const std::vector<float> low = testing::pluckedString(static_cast<float>(rate), 1.0f, 82.4f, 0.6f, 0.3f);
        notes.insert(notes.end(), low.begin(), low.end());
        notes.insert(notes.end(), static_cast<size_t>(rate * 0.3), 0.0f);  // releases held notes
        std::mt19937 rng(11);
        // Prepared for 128 frames although blocks reach 600, so many calls are larger than the
        // size announced here.
        prepareEngine(*engine, 128, rate);
        size_t position = 0;
        uint64_t calls = 0;
        bool tracked = false;
        for (int i = 0; i < testing::lighterUnderEmulator(1200, 2); ++i) {
            const int frames = 1 + static_cast<int>(rng() % 600);
            position = testing::feedLooped(notes, position, frames, 1.0f, inL, inR);
            // The store stays outside the count, while the reset inside the lambda runs on the
            // same i. The variants alternate: i = 0 and 600 store the tracking one, 300 and 900
            // the one with fixed shifts.
            if (i % 300 == 0) storePendingSettings(*engine, everyEffectOn(i % 600 == 300));
            testing::StereoBlock s(inL.data(), inR.data(), outL.data(), outR.data(), frames, rate);
            s.block.tempoValid = i % 7 != 0;
            // Tempo runs from 40 to 280 in steps of 20. The cycles of 13 and 7 share no factor, so
            // over 91 blocks each tempo occurs both with and without tempoValid.
            s.block.tempo = 40.0 + (i % 13) * 20.0;
            calls += countAllocations([&] {
                if (i % 300 == 0) resetEngine(*engine, controls);
                // Hits i = 25, 75, 125 and so on, never a multiple of 300, so these writes and a
                // reset don't fall in the same block. At i = 75 the key becomes 3 / 11.
                if (i % 50 == 25) {  // key, scale, voice and division changes
                    engine->currentSettings[setting::Key] = static_cast<float>(i % 12) / 11.0f;
                    engine->currentSettings[setting::Scale] = static_cast<float>(i % 5) / 4.0f;
                    engine->currentSettings[setting::Voice] = static_cast<float>(i % 6) / 5.0f;
                    engine->currentSettings[setting::Div] = static_cast<float>(i % 6) / 5.0f;
                }
                processEngine(*engine, s.block, controls);
            });
            // Latched, because the note may be gone again by the last block; one block with a
            // detected note is enough.
            tracked = tracked || engine->effects.harmony.tracker.detectedNote >= 0;
            ASSERT_TRUE(std::isfinite(outL[0]) && std::isfinite(outR[static_cast<size_t>(frames - 1)]));
        }
        EXPECT_EQ(calls, 0u);
        EXPECT_TRUE(tracked);  // the tracker's analyses ran inside the counted calls
    }
}

}  // namespace
}  // namespace gnasher::realtime
