// The plug-in's audio callback allocates nothing: thousands of host blocks of
// every size with parameter changes, page and sound changes, program changes
// and restored states, run once on a plug-in object built in this process and
// once on the built plug-in file.
#include "AllocationHooks.h"
#include "framework/Plugin.h"
#include "host/VstHost.h"
#include "tests/support/Emulator.h"
#include "tests/support/PluckedString.h"
#include "tests/support/StereoBlock.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace gnasher::realtime {
namespace {

vst::EffectRecord* inProcessEntry(vst::HostCallback callback) {
    return qor::createEffect(callback, qor::createPlugin);
}

// Host-side work between blocks (not counted) and the audio call (counted).
uint64_t driveHost(VstHost& host, float rate, int blocks) {
    host.setSampleRate(rate);
    host.setBlockSize(256);
    host.resume();
    constexpr int kMax = 4096;
    std::vector<float> inL(kMax), inR(kMax), outL(kMax), outR(kMax);
    const std::vector<float> pluck = testing::pluckedString(rate, 1.0f, 110.0f, 0.6f, 0.2f);
    const std::vector<uint8_t> chunk = host.getChunk();
    std::mt19937 rng(11);
    size_t position = 0;
    uint64_t calls = 0;
    for (int i = 0; i < blocks; ++i) {
        const int frames = i % 151 == 0 ? kMax : 1 + static_cast<int>(rng() % 900);
        position = testing::feedLooped(pluck, position, frames, 0.5f, inL, inR, 777);
        // What other host threads do meanwhile: knobs, pages, programs, state.
        if (i % 9 == 0) host.setParameter(2 + static_cast<int32_t>(rng() % 5), static_cast<float>(rng() % 1000) / 999.0f);
        if (i % 53 == 0) host.setParameter(1, static_cast<float>(rng() % 13) / 12.0f);
        if (i % 211 == 0) host.setProgram(0);
        if (i % 307 == 0) host.setChunk(chunk);
        float* inputs[2] = {inL.data(), inR.data()};
        float* outputs[2] = {outL.data(), outR.data()};
        calls += countAllocations([&] { host.process(inputs, outputs, frames); });
    }
    return calls;
}

TEST(PluginRealtime, AudioCallbackOfAnInProcessPluginAllocatesNothing) {
    for (float rate : {44100.0f, 48000.0f, 96000.0f}) {
        SCOPED_TRACE(rate);
        VstHost host;
        ASSERT_TRUE(host.openEntry(&inProcessEntry)) << host.lastError();
        // The hooks see this plug-in's allocations: the first chunk allocates.
        void* chunk = nullptr;
        EXPECT_GT(countAllocations([&] { host.dispatch(vst::op::GetChunk, 0, 0, &chunk); }), 0u);
        EXPECT_EQ(driveHost(host, rate, testing::lighterUnderEmulator(1500, 3)), 0u);
    }
}

TEST(PluginRealtime, AudioCallbackOfThePluginFileAllocatesNothing) {
    // The file carries its own C++ runtime; its operator new still ends in the
    // C library's malloc, which the hooks replace. The self-check proves the
    // hooks see allocations made inside the file.
    VstHost host;
    ASSERT_TRUE(host.open(GNASHER_PLUGIN_PATH)) << host.lastError();
    void* chunk = nullptr;
    EXPECT_GT(countAllocations([&] { host.dispatch(vst::op::GetChunk, 0, 0, &chunk); }), 0u);
    EXPECT_EQ(driveHost(host, 48000.0f, testing::lighterUnderEmulator(2000, 3)), 0u);
}

}  // namespace
}  // namespace gnasher::realtime
