// A host's other thread saves the state, restores saved states and applies
// factory presets while the audio thread runs block after block (also under
// ThreadSanitizer, label threads): the output stays finite and every saved
// state is a whole chunk that restores.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>

#include "tests/lv2/EditionRig.h"
#include "tests/support/Emulator.h"
#include "tests/support/PluckedString.h"

namespace gnasher::lv2test {
namespace {

TEST(Lv2Threads, StateAndPresetsFromAnotherThreadWhileRunPlays) {
    constexpr float kRate = 48000.0f;
    Lv2Instance lv2(kRate, 256);
    ASSERT_TRUE(lv2.open(kLv2File, kBundle, GNASHER_LV2_URI, controlDefaults())) << lv2.lastError();
    lv2.activate();
    Lv2Driver driver{lv2, 256};
    const std::vector<uint8_t> first = driver.savedChunk();
    ASSERT_EQ(first.size(), 372u);

    const std::vector<float> pluck = testing::pluckedString(kRate, 1.0f, 110.0f);
    std::atomic<bool> done{false};
    std::atomic<long> bad{0};
    std::thread audio([&] {
        Block b(256);
        size_t at = 0;
        const int blocks = testing::lighterUnderEmulator(1500, 5);
        for (int i = 0; i < blocks; ++i) {
            for (size_t n = 0; n < 256; ++n) b.inL[n] = b.inR[n] = pluck[(at + n) % pluck.size()];
            at += 256;
            lv2.run(b.inL.data(), b.inR.data(), b.outL.data(), b.outR.data(), 256);
            for (size_t n = 0; n < 256; ++n)
                if (!std::isfinite(b.outL[n]) || !std::isfinite(b.outR[n])) bad.fetch_add(1);
        }
        done.store(true);
    });
    int round = 0;
    std::vector<std::vector<uint8_t>> saved;
    while (!done.load()) {
        const int sound = kSoundGrid[static_cast<size_t>(round % kFamilyCount)][static_cast<size_t>(round % kGridColumns)];
        EXPECT_TRUE(driver.restoreFactoryPreset(sound));
        saved.push_back(driver.savedChunk());
        if (round % 3 == 2) {
            EXPECT_TRUE(driver.restoreChunk(saved[saved.size() / 2]));
        }
        ++round;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    audio.join();
    EXPECT_EQ(bad.load(), 0);
    EXPECT_GT(round, 0);
    for (const std::vector<uint8_t>& chunk : saved) {
        ASSERT_EQ(chunk.size(), 372u);
        EXPECT_TRUE(driver.restoreChunk(chunk));
    }
}

}  // namespace
}  // namespace gnasher::lv2test
