// Every feature at once through the built plug-in file, from a plug-in folder
// of its own: five captures (random weights, packed as capture files), the
// factory cabinet responses, a diagnostics session recording, harmony, every
// effect, sound changes, page changes and chunk restores. The audio thread
// allocates, frees and locks nothing.
#include "AllocationHooks.h"
#include "LockHooks.h"
#include "capture/CaptureFile.h"
#include "engine/CapturePath.h"
#include "host/VstHost.h"
#include "sounds/PatchSettings.h"
#include "tests/support/Emulator.h"
#include "tests/support/PluckedString.h"
#include "tests/support/StereoBlock.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <random>
#include <vector>

namespace gnasher::realtime {
namespace {

namespace fs = std::filesystem;

// A card layout, so the diagnostics root lies beside "Plugins". Named to the
// plug-in file before it is loaded (it resolves its folder once per load),
// and only for as long as the test runs: other tests of this program prepare
// engines of their own.
struct CardFolder {
    fs::path base, plugin;
    CardFolder() {
        char pattern[] = "/tmp/gnasher-realtime-XXXXXX";
        if (!mkdtemp(pattern)) std::abort();
        base = pattern;
        plugin = base / "Plugins" / "Amp";
        fs::create_directories(plugin / "Content" / "Captures");
        fs::copy(fs::path(GNASHER_SOURCE_DIR) / "content" / "CabIR", plugin / "Content" / "CabIR",
                 fs::copy_options::recursive);
        std::mt19937 rng(21);
        std::uniform_real_distribution<float> u(-0.25f, 0.25f);
        for (int p = 0; p < kCaptureProfiles; ++p) {
            std::vector<float> values(kCaptureWeightCount);
            for (float& v : values) v = u(rng);
            const auto bytes = buildCaptureFile(values.data());
            std::FILE* f = std::fopen((plugin / "Content" / kCaptureFiles[static_cast<size_t>(p)]).c_str(), "wb");
            if (!f) std::abort();
            std::fwrite(bytes.data(), 1, bytes.size(), f);
            std::fclose(f);
        }
        std::FILE* marker = std::fopen((plugin / "Content" / "Diagnostics.on").c_str(), "w");
        if (marker) std::fclose(marker);
        setenv("QOR_PLUGIN_FOLDER", plugin.c_str(), 1);
    }
    ~CardFolder() {
        unsetenv("QOR_PLUGIN_FOLDER");
        std::error_code ignored;
        fs::remove_all(base, ignored);
    }
};
// The plug-in's own chunk with its settings payload replaced.
std::vector<uint8_t> withSettings(std::vector<uint8_t> chunk, const PatchSettings& s) {
    std::memcpy(chunk.data() + chunk.size() - sizeof(s), s.data(), sizeof(s));
    return chunk;
}

// Every effect and feedback up, capture profile `profile`, cabinet slot `slot`.
PatchSettings everything(int profile, int slot) {
    PatchSettings s = kInitialSettings;
    for (int i : {setting::Repeats, setting::Decay, setting::PingPong, setting::HarmMix, setting::OctMix,
                  setting::DlyMix, setting::RevMix, setting::ChoMix, setting::Depth, setting::DlyRev, setting::IRMix,
                  setting::FadeIn, setting::Piezo, setting::Blend})
        s[static_cast<size_t>(i)] = 0.9f;
    s[setting::Profile] = static_cast<float>(profile) / 5.0f;
    s[setting::IR] = static_cast<float>(slot) / 7.0f;
    s[setting::Body] = 0.6f;
    return s;
}

TEST(EverythingRealtime, LockHooksSeeLocksOfTheCountingThreadOnly) {
    std::mutex m;
    beginCountingLocks();
    m.lock();
    m.unlock();
    EXPECT_EQ(endCountingLocks(), 1u);
    m.lock();  // not counting
    m.unlock();
    beginCountingLocks();
    EXPECT_EQ(endCountingLocks(), 0u);
}

TEST(EverythingRealtime, EveryFeatureAtOnceAllocatesAndLocksNothing) {
    const CardFolder card;
    VstHost host;
    ASSERT_TRUE(host.open(GNASHER_PLUGIN_PATH)) << host.lastError();
    constexpr float kRate = 48000.0f;
    host.setSampleRate(kRate);
    host.setBlockSize(512);
    host.resume();
    const std::vector<uint8_t> first = host.getChunk();
    std::vector<std::vector<uint8_t>> chunks;
    for (int k = 0; k < 8; ++k) chunks.push_back(withSettings(first, everything(1 + k % 5, k)));
    chunks.push_back(first);

    constexpr int kMax = 2048;
    std::vector<float> inL(kMax), inR(kMax), outL(kMax), outR(kMax);
    const std::vector<float> pluck = testing::pluckedString(kRate, 1.0f, 110.0f, 0.6f, 0.2f);
    std::mt19937 rng(5);
    size_t position = 0;
    uint64_t allocations = 0, locks = 0;
    long nonFinite = 0;
    const int blocks = testing::lighterUnderEmulator(1200, 4);
    for (int i = 0; i < blocks; ++i) {
        const int frames = i % 97 == 0 ? kMax : 1 + static_cast<int>(rng() % 700);
        position = testing::feedLooped(pluck, position, frames, 0.7f, inL, inR, 333);
        // The host's other threads between blocks: restores, pages, sounds, knobs.
        if (i % 61 == 0) host.setChunk(chunks[static_cast<size_t>(rng() % chunks.size())]);
        if (i % 29 == 0) host.setParameter(1, static_cast<float>(rng() % 13) / 12.0f);
        if (i % 7 == 0) host.setParameter(2 + static_cast<int32_t>(rng() % 5), static_cast<float>(rng() % 1000) / 999.0f);
        float* inputs[2] = {inL.data(), inR.data()};
        float* outputs[2] = {outL.data(), outR.data()};
        // Our host library's callback looks its host up under a lock: one lock
        // per callback the plug-in makes (the time request, a display refresh)
        // is the host's, not the plug-in's.
        const int hostCalls = host.timeRequestCount() + host.displayUpdateCount() + host.outgoingEventCallCount();
        beginCountingLocks();
        allocations += countAllocations([&] { host.process(inputs, outputs, frames); });
        const uint64_t seen = endCountingLocks();
        const int hostLocks =
            host.timeRequestCount() + host.displayUpdateCount() + host.outgoingEventCallCount() - hostCalls;
        EXPECT_GE(hostLocks, 1) << "the time is asked for in every block";
        locks += seen - static_cast<uint64_t>(hostLocks);
        for (int n = 0; n < frames; ++n)
            nonFinite += std::isfinite(outL[static_cast<size_t>(n)]) && std::isfinite(outR[static_cast<size_t>(n)]) ? 0 : 1;
    }
    EXPECT_EQ(allocations, 0u);
    EXPECT_EQ(locks, 0u);
    EXPECT_EQ(nonFinite, 0);
    host.close();
    // The session really ran: its folder holds the recorded audio.
    bool recorded = false;
    std::error_code ec;
    for (const auto& entry : fs::recursive_directory_iterator(card.base / "Gnasher Diagnostics", ec))
        if (entry.path().filename() == "audio-dry-wet.wav" && fs::file_size(entry.path()) > 44) recorded = true;
    EXPECT_TRUE(recorded) << "no diagnostics session was recorded";
}

}  // namespace
}  // namespace gnasher::realtime
