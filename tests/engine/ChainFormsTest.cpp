// Every registered form of the chain's effect passes (ChainForms.h) gives the
// same bits with the whole chain running: a capture, a factory response (this
// program's plug-in folder, FactoryContentFolder.h), the piezo body and every
// effect.
#include "engine/SignalEngine.h"
#include "framework/FlushToZero.h"
#include "tests/engine/EngineHarness.h"
#include "tests/support/PluckedString.h"
#include "tests/support/RandomCaptures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <span>
#include <vector>

namespace gnasher {
namespace {

constexpr float kRate = 48000.0f;

std::vector<float> renderWholeChain(const ChainVariant& form, float ampVoice, float shift, float outVolume) {
    // As on the audio thread: ARMv7's NEON always flushes denormals to zero,
    // its scalar unit only so.
    const qor::FlushToZeroScope flush;
    testing::EngineHarness h(kRate, 128);
    testing::loadRandomCaptures(*h.engine, {1});
    prepareEngine(*h.engine, 128, kRate);
    h.engine->chainForm = &form;
    PatchSettings p = kInitialSettings;
    for (int s : {setting::HarmMix, setting::DlyMix, setting::RevMix, setting::ChoMix, setting::OctMix})
        p[static_cast<size_t>(s)] = 0.7f;
    p[setting::FadeIn] = 0.03f;
    p[setting::Repeats] = 0.6f;
    p[setting::Family] = 1.0f;
    p[setting::Profile] = 0.2f;
    p[setting::Blend] = 0.8f;
    p[setting::IR] = 2.0f / 7.0f;
    p[setting::IRMix] = 0.9f;
    p[setting::Body] = 0.4f;
    p[setting::AmpVoice] = ampVoice;
    p[setting::Shift1] = shift;
    p[setting::Shift2] = shift;
    p[setting::OutVol] = outVolume;
    h.applySettings(p);
    const std::vector<float> input = testing::pluckedString(kRate, 0.5f, 196.0f);
    std::vector<float> out;
    for (size_t start = 0; start + 128 <= input.size(); start += 128) {
        std::vector<float> l(input.begin() + static_cast<long>(start), input.begin() + static_cast<long>(start + 128));
        std::vector<float> r = l;
        for (float& x : r) x *= 0.7f;
        h.run(l, r);
        out.insert(out.end(), l.begin(), l.end());
        out.insert(out.end(), r.begin(), r.end());
    }
    EXPECT_EQ(h.engine->activeProfile, 1u);
    EXPECT_EQ(h.engine->activeCabSlot, 2);
    return out;
}

TEST(ChainForms, EveryFormGivesTheSameBitsForEachVoiceAndHarmonyMode) {
    const std::span<const ChainVariant> forms = chainVariants();
    ASSERT_FALSE(forms.empty());
    EXPECT_EQ(&chainKernels(), &chainKernels());
    EXPECT_STREQ(chainKernels().name, forms.front().name);
    // The last case drives the output into the limiter's knee (above 0.66
    // with this family), where the forms divide.
    struct Case {
        float ampVoice, shift, outVolume, leastPeak;
    };
    for (const Case c : {Case{0.0f, 0.0f, 0.58f, 0.01f}, Case{0.5f, 0.0f, 0.58f, 0.01f}, Case{1.0f, 0.0f, 0.58f, 0.01f},
                         Case{0.5f, 0.6f, 0.58f, 0.01f}, Case{0.5f, 0.0f, 1.0f, 0.7f}}) {
        const std::vector<float> first = renderWholeChain(forms.front(), c.ampVoice, c.shift, c.outVolume);
        float peak = 0.0f;
        for (float x : first) peak = std::max(peak, std::fabs(x));
        EXPECT_GT(peak, c.leastPeak) << "voice " << c.ampVoice << " out volume " << c.outVolume;
        for (const ChainVariant& form : forms.subspan(1)) {
            const std::vector<float> other = renderWholeChain(form, c.ampVoice, c.shift, c.outVolume);
            ASSERT_EQ(first.size(), other.size());
            EXPECT_EQ(std::memcmp(first.data(), other.data(), first.size() * sizeof(float)), 0)
                << forms.front().name << " and " << form.name << ", voice " << c.ampVoice << " shift " << c.shift
                << " out volume " << c.outVolume;
        }
    }
}

}  // namespace
}  // namespace gnasher
