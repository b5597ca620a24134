// The host's threads at once, on the built plug-in file: the audio callback
// runs on one thread while another sets and reads parameters, asks for their
// display texts and triggers display refreshes. Built again with
// ThreadSanitizer, which must stay quiet.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>

#include "host/VstHost.h"

namespace {

using gnasher::VstHost;

TEST(HostThreads, AudioCallbackWhileParametersAndDisplaysChange) {
    VstHost host;
    ASSERT_TRUE(host.open(GNASHER_PLUGIN_PATH)) << host.lastError();
    constexpr int32_t kFrames = 128;
    constexpr int kBlocks = 400;
    host.setSampleRate(48000.0f);
    host.setBlockSize(kFrames);
    host.resume();

    std::atomic<bool> audioDone{false};
    std::atomic<int> nonFinite{0};
    std::thread audio([&] {
        std::vector<std::vector<float>> inputs(2, std::vector<float>(kFrames));
        std::vector<std::vector<float>> outputs;
        for (int block = 0; block < kBlocks; ++block) {
            for (int32_t i = 0; i < kFrames; ++i) {
                const float x = 0.3f * std::sin(0.05f * static_cast<float>(block * kFrames + i));
                inputs[0][static_cast<size_t>(i)] = x;
                inputs[1][static_cast<size_t>(i)] = -x;
            }
            host.process(inputs, outputs, kFrames);
            for (int32_t index = 0; index < 7; ++index)
                if (!std::isfinite(host.getParameter(index))) nonFinite.fetch_add(1);
            for (const auto& channel : outputs)
                for (float sample : channel)
                    if (!std::isfinite(sample)) nonFinite.fetch_add(1);
        }
        audioDone.store(true);
    });

    // Automation writes on this thread; a user-interface thread reads the
    // values and their texts; the audio thread reads them back too, as hosts
    // that record automation do.
    std::thread display([&] {
        size_t textLength = 0;
        // At least one round: the audio thread may finish before this one starts.
        do {
            for (int32_t index = 0; index < 7; ++index) {
                textLength += host.parameterDisplay(index).size();
                textLength += host.getParameter(index) > 2.0f ? 1 : 0;
            }
        } while (!audioDone.load());
        EXPECT_GT(textLength, 0u);
    });
    uint32_t seed = 12345;
    auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return static_cast<float>(seed >> 8) / static_cast<float>(1u << 24);
    };
    int rounds = 0;
    while (!audioDone.load() || rounds < 50) {
        for (int32_t index = 0; index < 7; ++index) host.setParameter(index, next());
        ++rounds;
    }
    display.join();
    audio.join();
    EXPECT_EQ(nonFinite.load(), 0);
    EXPECT_GT(host.displayUpdateCount(), 0) << "page changes ask for display refreshes";
    for (int32_t index = 0; index < 7; ++index) {
        const float value = host.getParameter(index);
        EXPECT_GE(value, 0.0f);
        EXPECT_LE(value, 1.0f);
    }
}

}  // namespace
