// Our host against real third-party VST 2 plug-ins from Debian's LSP package:
// load, read names and parameters, process a test signal, get finite sound.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>

#include "host/VstHost.h"

namespace {

using gnasher::VstHost;
namespace vst = qor::vst;

// Each file name in kCandidates becomes one run of the same test. The fixture turns it into a path
// and skips the run when the machine or the package does not fit. Otherwise the test opens the
// file, checks its effect record and strings, and feeds it a sine in 40 blocks. The calls keep an
// order: rate and block length, resume, startProcess, the blocks, then stopProcess, suspend and
// close.
const char* const kFolder = "/usr/lib/vst/lsp-plugins";
// Plug-ins that pass a signal through with their default settings.
const char* const kCandidates[] = {"para-equalizer-x16-stereo.so", "comp-delay-stereo.so", "limiter-stereo.so"};

class ThirdPartyPlugin : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override {
#if !defined(__x86_64__)
        // The skip returns from SetUp and googletest then leaves out the test body, so nothing is
        // loaded.
        GTEST_SKIP() << "the Debian plug-in package on this machine is for x86-64 only";
#endif
        path = std::string(kFolder) + "/" + GetParam();
        if (!std::filesystem::exists(path))
            GTEST_SKIP() << path << " is missing: install the Debian package lsp-plugins-vst (tools/install-deps.sh)";
    }
    std::string path;
};

TEST_P(ThirdPartyPlugin, LoadsReportsItselfAndProcessesSound) {
    VstHost host;
    ASSERT_TRUE(host.open(path)) << host.lastError();
    // A failed open leaves effect() null, so the assertion above has to come before this
    // dereference.
    const vst::EffectRecord& effect = *host.effect();
    EXPECT_EQ(effect.magic, vst::kEffectMagic);
    EXPECT_GE(host.versionRequestCount(), 1);
    ASSERT_EQ(effect.numOutputs, 2);
    ASSERT_GT(effect.numParams, 0);
    EXPECT_NE(effect.flags & vst::effectFlag::CanReplace, 0);
    ASSERT_NE(effect.processReplacing, nullptr);

    const std::string name = host.effectName();
    EXPECT_FALSE(name.empty());
    EXPECT_FALSE(host.vendorString().empty());
    const int32_t shown = effect.numParams < 10 ? effect.numParams : 10;
    for (int32_t i = 0; i < shown; ++i) {
        EXPECT_FALSE(host.parameterName(i).empty()) << name << " parameter " << i;
        const float value = host.getParameter(i);
        EXPECT_TRUE(value >= 0.0f && value <= 1.0f) << name << " parameter " << i << " = " << value;
        host.parameterDisplay(i);
    }

    constexpr int32_t kFrames = 256;
    host.setSampleRate(48000.0f);
    host.setBlockSize(kFrames);
    host.resume();
    host.startProcess();
    std::vector<std::vector<float>> inputs(static_cast<size_t>(effect.numInputs), std::vector<float>(kFrames));
    std::vector<std::vector<float>> outputs;
    double energy = 0.0;
    for (int block = 0; block < 40; ++block) {
        // The phase counts samples from the first block on (block 1 starts at 256), so the sine
        // has no jump between blocks.
        for (auto& channel : inputs)
            for (int32_t i = 0; i < kFrames; ++i)
                channel[static_cast<size_t>(i)] =
                    0.25f * std::sin(2.0f * 3.14159265f * 440.0f * static_cast<float>(block * kFrames + i) / 48000.0f);
        host.process(inputs, outputs, kFrames);
        for (const auto& channel : outputs)
            for (float sample : channel) {
                ASSERT_TRUE(std::isfinite(sample)) << name << " block " << block;
                // The first 20 blocks (5120 frames, about 107 ms) do not count, which leaves room
                // for a delayed or faded start. In the other 20, two channels at the input's level
                // would sum to about 320, far above the limit of 1.0.
                if (block >= 20) energy += static_cast<double>(sample) * sample;
            }
    }
    EXPECT_GT(energy, 1.0) << name << " stayed silent";
    host.stopProcess();
    host.suspend();
    host.close();
    EXPECT_FALSE(host.isOpen());
}

// googletest takes only letters, digits and underscores in these names, so "limiter-stereo.so"
// becomes limiter_stereo.
INSTANTIATE_TEST_SUITE_P(Lsp, ThirdPartyPlugin, ::testing::ValuesIn(kCandidates),
                         [](const auto& info) {
                             std::string n = info.param;
                             n = n.substr(0, n.find('.'));
                             for (char& c : n)
                                 if (c == '-') c = '_';
                             return n;
                         });

}  // namespace
