// The built plug-in file, loaded through our host library, renders the
// guitar chain: at the usual rates, with any mix of block sizes, bounded by
// the limiter, driven and shaped, and deaf to invalid input samples.
#include "framework/Plugin.h"
#include "host/VstHost.h"
#include "tests/support/Levels.h"
#include "tests/support/PluckedString.h"
#include "tests/support/PluginRig.h"

#include <gtest/gtest.h>

#include "tests/support/PluginTestAccess.h"

#include <cmath>
#include <limits>
#include <vector>

namespace gnasher {
namespace {

using testing::pluckedString;
using testing::rms;

constexpr float kLimiterBound = 0.76f + 0.22f;  // threshold plus knee (no sound family set)

using testing::Stereo;
using PluginRun = testing::PluginRig;

std::vector<float> sine(float rate, float seconds, float frequency, float amplitude) {
    std::vector<float> v(static_cast<size_t>(rate * seconds));
    for (size_t i = 0; i < v.size(); ++i) v[i] = amplitude * std::sin(6.283185307f * frequency * static_cast<float>(i) / rate);
    return v;
}

// Magnitude of one frequency component over [from, end), by correlation.
double component(const std::vector<float>& v, float frequency, float rate, size_t from) {
    double re = 0.0, im = 0.0;
    for (size_t i = from; i < v.size(); ++i) {
        const double phase = 2.0 * M_PI * frequency * double(i) / rate;
        re += v[i] * std::cos(phase);
        im += v[i] * std::sin(phase);
    }
    return 2.0 * std::hypot(re, im) / double(v.size() - from);
}

TEST(PluginAudio, FiniteAndBoundedAtEveryRateWithMixedBlockSizes) {
    // Sizes from 1 to 4096, many of them above the 256 the plug-in was
    // prepared for.
    const std::vector<int> sizes = {1, 7, 64, 256, 257, 1000, 4096, 3, 2048, 511, 128, 4095, 2};
    for (float rate : {44100.0f, 48000.0f, 96000.0f}) {
        SCOPED_TRACE(rate);
        PluginRun run(rate);
        std::vector<float> in = pluckedString(rate, 2.0f, 82.4f, 0.6f);
        for (size_t i = in.size() / 2; i < in.size(); ++i) in[i] *= 12.0f;  // then far too loud
        const Stereo out = run.render(in, sizes);
        float peak = 0.0f;
        for (size_t i = 0; i < in.size(); ++i) {
            ASSERT_TRUE(std::isfinite(out.left[i]) && std::isfinite(out.right[i])) << i;
            peak = std::max({peak, std::fabs(out.left[i]), std::fabs(out.right[i])});
        }
        EXPECT_LT(peak, kLimiterBound);
        EXPECT_GT(peak, 0.5f * kLimiterBound);
        EXPECT_GT(rms(out.left), 0.01);
    }
}

TEST(PluginAudio, PluckedStringComesOutDrivenAndShaped) {
    const float rate = 48000.0f;
    // Driven: 32 times the input gives far less than 32 times the output.
    const Stereo soft = PluginRun(rate).render(pluckedString(rate, 1.0f, 110.0f, 0.025f));
    const Stereo hard = PluginRun(rate).render(pluckedString(rate, 1.0f, 110.0f, 0.8f));
    EXPECT_LT(rms(hard.left) / rms(soft.left), 32.0 * 0.7);  // at least 3 dB of compression

    // Driven: a clean sine gains odd harmonics.
    const Stereo tone = PluginRun(rate).render(sine(rate, 0.5f, 220.0f, 0.5f));
    const size_t settled = static_cast<size_t>(rate * 0.2f);
    EXPECT_GT(component(tone.left, 660.0f, rate, settled), 0.01 * component(tone.left, 220.0f, rate, settled));

    // Shaped: small signals lose their lowest lows and their highest highs.
    auto gain = [&](float frequency) {
        const std::vector<float> in = sine(rate, 0.4f, frequency, 0.005f);
        const Stereo out = PluginRun(rate).render(in);
        return component(out.left, frequency, rate, settled) / 0.005;
    };
    const double mid = gain(1000.0f);
    EXPECT_LT(gain(25.0f), mid / 1.4);
    EXPECT_LT(gain(12000.0f), mid / 2.0);
}

TEST(PluginAudio, InvalidInputSamplesAreSilenceAndNeverReachTheFilters) {
    const float rate = 44100.0f;
    PluginRun clean(rate), dirty(rate);
    std::vector<float> left = pluckedString(rate, 1.0f, 146.8f, 0.5f), right = pluckedString(rate, 1.0f, 196.0f, 0.5f);
    std::vector<float> dirtyLeft = left, dirtyRight = right;
    const float bad[] = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                         -std::numeric_limits<float>::infinity(), std::numeric_limits<float>::signaling_NaN()};
    for (size_t k = 0; k < 40; ++k) {
        const size_t i = 300 + k * 997;
        left[i] = 0.0f;
        dirtyLeft[i] = bad[k % 4];
        right[i + 11] = 0.0f;
        dirtyRight[i + 11] = bad[(k + 1) % 4];
    }
    const Stereo a = clean.render(left, right, {1, 128, 333});
    const Stereo b = dirty.render(dirtyLeft, dirtyRight, {1, 128, 333});
    for (size_t i = 0; i < a.left.size(); ++i) {
        ASSERT_EQ(a.left[i], b.left[i]) << i;
        ASSERT_EQ(a.right[i], b.right[i]) << i;
    }
}

TEST(PluginAudio, HostWithoutASecondOutputGetsTheLeftChannel) {
    const float rate = 48000.0f;
    const std::vector<float> in = pluckedString(rate, 0.3f, 98.0f, 0.5f);
    const Stereo stereo = PluginRun(rate).render(in);
    PluginRun single(rate);
    std::vector<float> out(in.size());
    for (size_t position = 0; position < in.size(); position += 256) {
        const size_t frames = std::min<size_t>(256, in.size() - position);
        float* inputs[2] = {const_cast<float*>(in.data() + position), const_cast<float*>(in.data() + position)};
        float* outputs[2] = {out.data() + position, nullptr};
        single.host.process(inputs, outputs, static_cast<int32_t>(frames));
    }
    EXPECT_EQ(out, stereo.left);
}

// A plug-in object configured with one input and one output, driven in this
// process through the framework's entry points.
vst::EffectRecord* monoEntry(vst::HostCallback callback) {
    vst::EffectRecord* effect = qor::createEffect(callback, qor::createPlugin);
    if (effect != nullptr) {
        qor::Plugin* plugin = qor::pluginOf(effect);
        qor::PluginTestAccess::description(*plugin).numInputs = 1;
        qor::PluginTestAccess::description(*plugin).numOutputs = 1;
    }
    return effect;
}

TEST(PluginAudio, OneInputFeedsBothStripsAndOneOutputGetsTheLeft) {
    const float rate = 48000.0f;
    const std::vector<float> in = pluckedString(rate, 0.3f, 98.0f, 0.5f);
    const Stereo stereo = PluginRun(rate).render(in);  // the same signal on both inputs

    VstHost mono;
    ASSERT_TRUE(mono.openEntry(&monoEntry)) << mono.lastError();
    mono.setSampleRate(rate);
    mono.setBlockSize(256);
    mono.resume();
    std::vector<float> out(in.size());
    for (size_t position = 0; position < in.size(); position += 256) {
        const size_t frames = std::min<size_t>(256, in.size() - position);
        float* inputs[1] = {const_cast<float*>(in.data() + position)};
        float* outputs[1] = {out.data() + position};
        mono.process(inputs, outputs, static_cast<int32_t>(frames));
    }
    EXPECT_EQ(out, stereo.left);
}

}  // namespace
}  // namespace gnasher
