// Validator checks with several host threads on the built plug-in file:
// instances opened, run and closed on many threads at once, and state saves
// and restores from the host's control thread while the audio thread runs.
// Built again with ThreadSanitizer, which must stay quiet.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

#include "host/VstHost.h"

namespace {

using gnasher::VstHost;

// Returns a count instead of asserting, so worker threads can add it to an atomic that the test
// checks after joining. NaN and both infinities count; an empty list gives 0.
int nonFiniteIn(const std::vector<std::vector<float>>& outputs) {
    int count = 0;
    for (const auto& channel : outputs)
        for (float x : channel) count += std::isfinite(x) ? 0 : 1;
    return count;
}

TEST(ValidatorThreads, InstancesOpenRunAndCloseOnManyThreadsAtOnce) {
    constexpr int kThreads = 6;
    constexpr int kRounds = 4;
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // `t` is copied because the loop changes it while earlier threads run; `failures` can be a
        // reference because every thread is joined before it goes out of scope.
        threads.emplace_back([t, &failures] {
            for (int round = 0; round < kRounds; ++round) {
                // Scoped to one round, so each instance is destroyed on its own thread, also after
                // a failed open, while other threads may be opening or processing theirs.
                VstHost host;
                if (!host.open(GNASHER_PLUGIN_PATH)) {
                    failures.fetch_add(1);
                    continue;
                }
                // Odd threads run at 44100 and even ones at 48000, so instances with different
                // rates overlap.
                host.setSampleRate(t % 2 ? 44100.0f : 48000.0f);
                host.setBlockSize(64);
                host.resume();
                std::vector<std::vector<float>> in(2, std::vector<float>(64, 0.1f)), out;
                for (int b = 0; b < 4; ++b) host.process(in, out, 64);
                failures.fetch_add(nonFiniteIn(out));
                (void)host.getChunk();
            }
        });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(failures.load(), 0);
}

TEST(ValidatorThreads, StateSavedAndRestoredWhileAudioRuns) {
    VstHost host;
    ASSERT_TRUE(host.open(GNASHER_PLUGIN_PATH)) << host.lastError();
    constexpr int32_t kFrames = 128;
    host.setSampleRate(48000.0f);
    host.setBlockSize(kFrames);
    host.resume();
    const std::vector<uint8_t> first = host.getChunk();

    std::atomic<bool> done{false};
    std::atomic<int> nonFinite{0};
    std::thread audio([&] {
        std::vector<std::vector<float>> in(2, std::vector<float>(kFrames)), out;
        // The block count sets the test's length: the control loop below repeats until these 300
        // blocks are done.
        for (int block = 0; block < 300; ++block) {
            // The phase runs on across blocks: block 0 ends at sample 127 and block 1 starts at
            // 128.
            for (int32_t i = 0; i < kFrames; ++i)
                in[0][static_cast<size_t>(i)] = in[1][static_cast<size_t>(i)] =
                    0.3f * std::sin(0.03f * static_cast<float>(block * kFrames + i));
            host.process(in, out, kFrames);
            nonFinite.fetch_add(nonFiniteIn(out));
        }
        done.store(true);
    });
    int saves = 0;
    while (!done.load()) {
        std::vector<uint8_t> chunk = host.getChunk();
        EXPECT_EQ(chunk.size(), first.size());
        // Even passes put back the chunk just saved; odd ones return to the state from before the
        // audio started.
        EXPECT_TRUE(host.setChunk(saves % 2 ? first : chunk));
        // The index cycles through 0 to 6.
        host.setParameter(saves % 7, 0.5f);
        ++saves;
    }
    audio.join();
    EXPECT_EQ(nonFinite.load(), 0);
    // Fails if the audio finished before the control loop made a single pass, since nothing would
    // then have overlapped.
    EXPECT_GT(saves, 0);
}

}  // namespace
