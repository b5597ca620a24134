// The audio path allocates nothing: thousands of blocks of every size, with
// resets, restored patches and sound changes, under counting hooks.
#include "AllocationHooks.h"
#include "engine/SignalEngine.h"
#include "tests/support/Emulator.h"
#include "tests/support/PluckedString.h"
#include "tests/support/StereoBlock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace gnasher::realtime {
namespace {

// Checks the hooks themselves, since the zero totals expected elsewhere mean nothing if the hooks
// miss calls. It goes from an empty function to direct C calls, then C++ objects, then a second
// thread.
TEST(AllocationHooks, SeeEveryAllocationOfTheCountingThreadOnly) {
    // Calling through volatile pointers forces the compiler to make both calls; a plain malloc and
    // free pair with an unused result could be removed. That allows the exact count of 2 below.
    void* (*volatile allocate)(size_t) = &std::malloc;
    void (*volatile release)(void*) = &std::free;
    EXPECT_EQ(countAllocations([] {}), 0u);
    EXPECT_EQ(countAllocations([&] { release(allocate(24)); }), 2u);
    // The string object and its 100 characters, too long for inline storage, both need heap
    // memory. Only a lower bound is checked, as the number of calls underneath is up to the
    // library.
    EXPECT_GE(countAllocations([] {
                  auto text = std::make_unique<std::string>(100, 'x');
                  ASSERT_EQ(text->size(), 100u);
              }),
              2u);
    EXPECT_GE(countAllocations([] { std::vector<float> v(1000); v[999] = 1.0f; }), 2u);
    // Another thread allocating all the while is not counted here.
    std::atomic<bool> stop{false};
    // Counts the worker's finished rounds, so the main thread can tell that allocations are really
    // happening.
    std::atomic<int> rounds{0};
    std::thread worker([&] {
        while (!stop.load()) {
            std::vector<int> v(50);
            v[0] = rounds.fetch_add(1);
        }
    });
    while (rounds.load() < 10) std::this_thread::yield();
    // The worker has passed ten rounds by now, and the lambda waits for a hundred more, so its
    // allocations surely overlap the counting. The lambda itself only reads an atomic, so the
    // expected count is exactly 0.
    const uint64_t seen = countAllocations([&] {
        const int start = rounds.load();
        while (rounds.load() < start + 100) {
        }
    });
    stop.store(true);
    // Must come before the thread object is destroyed: destroying a std::thread that is still
    // joinable terminates the program.
    worker.join();
    EXPECT_EQ(seen, 0u);
}

struct Buffers {
    static constexpr int kMax = 4096;
    // Written as = std::vector<float>(kMax) because a member initialiser can't use plain
    // parentheses, and braces would make a single element of value 4096.
    std::vector<float> inL = std::vector<float>(kMax), inR = std::vector<float>(kMax);
    std::vector<float> outL = std::vector<float>(kMax), outR = std::vector<float>(kMax);
};

TEST(EngineRealtime, BlocksResetsAndPatchChangesAllocateNothing) {
    for (double rate : {44100.0, 48000.0, 96000.0}) {
        SCOPED_TRACE(rate);
        auto engine = std::make_unique<SignalEngine>();
        HostControls controls;
        Buffers b;
        const std::vector<float> pluck = testing::pluckedString(static_cast<float>(rate), 1.0f, 98.0f, 0.7f);
        std::mt19937 rng(7);
        // Announces 128 frames, while the largest blocks below have 4096, 32 times as many.
        prepareEngine(*engine, 128, rate);
        PatchSettings restored = kInitialSettings;
        restored[setting::Drive] = 0.8f;
        restored[setting::AmpVoice] = 1.0f;
        restored[setting::Family] = 1.0f;

        size_t position = 0;
        uint64_t calls = 0;
        for (int i = 0; i < testing::lighterUnderEmulator(1500, 3); ++i) {
            // 4096 equals Buffers::kMax, so no block exceeds the buffers; raise both together. The
            // other blocks have 1 to 700 frames.
            const int frames = i % 97 == 0 ? 4096 : 1 + static_cast<int>(rng() % 700);
            position = testing::feedLooped(pluck, position, frames, -1.0f, b.inL, b.inR);
            if (i % 250 == 0) storePendingSettings(*engine, restored);  // another thread's restore
            testing::StereoBlock s(b.inL.data(), b.inR.data(), b.outL.data(), b.outR.data(), frames, rate);
            // The player: a new page now and then, slot knobs turning, which
            // picks factory sounds on the preset pages.
            if (i % 61 == 0) controls.page = (i / 61) % 13;
            // The modulus 1001 lets both ends of the knob range, 0.0 and 1.0, come up.
            if (i % 3 == 0) controls.slots[rng() % 5] = static_cast<float>(rng() % 1001) / 1000.0f;
            calls += countAllocations([&] {
                // Same condition as the store above, so each stored patch is followed by a counted
                // reset before the block runs.
                if (i % 250 == 0) resetEngine(*engine, controls);
                if (i % 40 == 5) {  // what the grid does on a sound change
                    // Steps through three values: i = 5, 45 and 85 give 1.0, 0.0 and 0.5.
                    engine->currentSettings[setting::AmpVoice] = static_cast<float>(i % 3) * 0.5f;
                    engine->currentSettings[setting::Cab] = static_cast<float>(i % 5) * 0.25f;
                    engine->currentSettings[setting::IR] = static_cast<float>(i % 8) / 7.0f;
                    engine->transitionFlag = true;
                    publishSettings(*engine);
                }
                processEngine(*engine, s.block, controls);
            });
        }
        EXPECT_EQ(calls, 0u);
    }
}

}  // namespace
}  // namespace gnasher::realtime
