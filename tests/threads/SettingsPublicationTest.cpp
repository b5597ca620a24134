// The audio thread publishes the patch while other threads read it: a reader
// must never see a half-copied patch.
#include "engine/SignalEngine.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace gnasher {
namespace {

TEST(SettingsPublication, ReadersNeverSeeAHalfCopiedPatch) {
    SignalEngine e;
    e.currentSettings.fill(-1.0f);  // every publication is uniform, so any mix shows
    publishSettings(e);
    std::atomic<bool> done{false};
    std::atomic<int> torn{0};
    std::atomic<int> reads{0};
    auto reader = [&] {
        while (!done.load(std::memory_order_acquire)) {
            const PatchSettings s = readPublishedSettings(e);
            for (float v : s) {
                if (v != s[0]) {
                    torn.fetch_add(1);
                    break;
                }
            }
            reads.fetch_add(1, std::memory_order_relaxed);
        }
    };
    std::thread a(reader), b(reader);
    const uint32_t start = e.settingsRevision.load();
    // Keep publishing until the readers have overlapped plenty of copies (the
    // readers may start late on a busy machine); bounded in time.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    uint32_t k = 0;
    while (k < 20000 || (reads.load(std::memory_order_relaxed) < 2000 && std::chrono::steady_clock::now() < deadline)) {
        e.currentSettings.fill(static_cast<float>(k % 1000000));
        publishSettings(e);
        ++k;
    }
    done.store(true, std::memory_order_release);
    a.join();
    b.join();
    EXPECT_EQ(torn.load(), 0);
    EXPECT_GT(reads.load(), 0);
    EXPECT_EQ(e.settingsRevision.load(), start + 2u * k);
    EXPECT_EQ(readPublishedSettings(e)[59], static_cast<float>((k - 1) % 1000000));
}

TEST(SettingsPublication, RestoreFromAnotherThreadLandsAtTheNextReset) {
    SignalEngine e;
    prepareEngine(e, 64, 48000.0);
    PatchSettings restored = kInitialSettings;
    restored[setting::Mid] = 0.11f;
    std::thread restorer([&] { storePendingSettings(e, restored); });
    restorer.join();
    resetEngine(e, HostControls{});
    EXPECT_EQ(e.currentSettings[setting::Mid], 0.11f);
    EXPECT_EQ(readPublishedSettings(e)[setting::Mid], 0.11f);
}

}  // namespace
}  // namespace gnasher
