// State saves and restores from host threads while the audio thread plays, on
// a plug-in object built in this process (so the engine's publication can be
// watched): a save always returns the newest restore, also with restores back
// to back and restores landing while an earlier one fades out or resets; every
// restore reaches the engine or is superseded by a later one; and threads
// saving at once (a host's autosave beside its user interface) each get a
// whole chunk that stays as handed over until their own next request. Built
// again with ThreadSanitizer, which must stay quiet.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "framework/Plugin.h"
#include "host/VstHost.h"
#include "plugin/ManyfoldGnasher.h"
#include "tests/support/PluginTestAccess.h"

namespace gnasher {
namespace {

vst::EffectRecord* inProcessEntry(vst::HostCallback callback) { return qor::createEffect(callback, qor::createPlugin); }

ManyfoldGnasher& pluginOf(VstHost& host) { return *static_cast<ManyfoldGnasher*>(qor::pluginOf(host.effect())); }

struct ChunkEntry {
    std::string id;
    float real = 0.0f;
    float normalized = 0.0f;
};

struct ParsedChunk {
    std::vector<ChunkEntry> entries;
    std::vector<float> payload;
};

// A strict reader of the chunk this plug-in writes: "QORP", version 2, the
// seven parameter entries in table order with real and normalized values, a
// 240-byte payload and nothing after it.
std::optional<ParsedChunk> readChunk(const uint8_t* data, size_t size) {
    static const char* const kIds[] = {"trim", "page", "control_a", "control_b", "control_c", "control_d", "control_e"};
    auto u32 = [&](size_t at) {
        uint32_t v;
        std::memcpy(&v, data + at, 4);
        return v;
    };
    auto f32 = [&](size_t at) {
        float v;
        std::memcpy(&v, data + at, 4);
        return v;
    };
    if (data == nullptr || size != 372 || std::memcmp(data, "QORP", 4) != 0 || u32(4) != 2 || u32(8) != 7)
        return std::nullopt;
    ParsedChunk parsed;
    size_t at = 12;
    for (const char* id : kIds) {
        const size_t length = data[at];
        if (length != std::strlen(id) || at + 1 + length + 8 > size) return std::nullopt;
        ChunkEntry entry{std::string(reinterpret_cast<const char*>(data + at + 1), length), f32(at + 1 + length),
                         f32(at + 5 + length)};
        if (entry.id != id || !(entry.normalized >= 0.0f && entry.normalized <= 1.0f) || !std::isfinite(entry.real))
            return std::nullopt;
        parsed.entries.push_back(entry);
        at += 1 + length + 8;
    }
    if (at + 4 > size || u32(at) != 240 || at + 4 + 240 != size) return std::nullopt;
    for (size_t i = 0; i < 60; ++i) parsed.payload.push_back(f32(at + 4 + 4 * i));
    return parsed;
}

// The chunk `base` with every one of the 60 settings at `value`: a uniform
// patch, so a mix of two restores shows in any copy of it.
std::vector<uint8_t> withSettings(std::vector<uint8_t> base, float value) {
    for (size_t i = 0; i < 60; ++i) std::memcpy(base.data() + base.size() - 240 + 4 * i, &value, 4);
    return base;
}

bool uniform(const PatchSettings& s, float value) {
    for (float v : s)
        if (v != value) return false;
    return true;
}

bool uniformPayload(const std::optional<ParsedChunk>& chunk, float value) {
    if (!chunk) return false;
    for (float v : chunk->payload)
        if (v != value) return false;
    return true;
}

TEST(StateChunkThreads, SavesReturnTheNewestRestoreWhileAudioRuns) {
    VstHost host;
    ASSERT_TRUE(host.openEntry(&inProcessEntry)) << host.lastError();
    constexpr int32_t kFrames = 64;
    host.setSampleRate(48000.0f);
    host.setBlockSize(kFrames);
    host.resume();
    const std::vector<uint8_t> base = host.getChunk();
    ASSERT_TRUE(readChunk(base.data(), base.size()));
    const SignalEngine& engine = qor::PluginTestAccess::engine(pluginOf(host));

    // The audio thread plays until the control side is done; it checks the
    // patch it plays, which is its own, after every block.
    std::atomic<bool> stop{false};
    std::atomic<uint64_t> blocks{0};
    std::atomic<int> mixedPatches{0};
    std::thread audio([&] {
        std::vector<float> inL(kFrames), inR(kFrames), outL(kFrames), outR(kFrames);
        uint64_t n = 0;
        while (!stop.load(std::memory_order_acquire)) {
            for (int32_t i = 0; i < kFrames; ++i)
                inL[static_cast<size_t>(i)] = inR[static_cast<size_t>(i)] =
                    0.2f * std::sin(0.02f * static_cast<float>(n * kFrames + static_cast<uint64_t>(i)));
            float* inputs[2] = {inL.data(), inR.data()};
            float* outputs[2] = {outL.data(), outR.data()};
            host.process(inputs, outputs, kFrames);
            const PatchSettings& playing = engine.currentSettings;
            if (playing != kInitialSettings && !uniform(playing, playing[0])) mixedPatches.fetch_add(1);
            blocks.store(++n, std::memory_order_release);
        }
    });

    // Rounds of one to three restores back to back, sometimes one more while
    // the previous fades out or resets. Saves run all the time and must show
    // the newest restore; each round ends once the engine has published it
    // and a few blocks have run after that, or fails when many blocks have
    // run since the restore returned (counted from there: this thread may
    // lose the processor for hundreds of blocks).
    constexpr int kRounds = 60;
    constexpr uint64_t kBlocksToApply = 400;
    constexpr uint64_t kBlocksAfterApplied = 3;
    int restores = 0;
    float newest = 0.0f;
    uint64_t restoredAt = 0;
    auto restore = [&] {
        newest = static_cast<float>(++restores) / 1024.0f;
        ASSERT_TRUE(host.setChunk(withSettings(base, newest)));
        restoredAt = blocks.load(std::memory_order_acquire);
    };
    int saves = 0, wrongSaves = 0, malformed = 0, lostRestores = 0;
    for (int round = 0; round < kRounds; ++round) {
        for (int i = 0; i <= round % 3; ++i) restore();
        const uint64_t start = blocks.load(std::memory_order_acquire);
        bool lateRestorePending = round % 2 == 1;
        const uint64_t lateRestoreAt = start + static_cast<uint64_t>(round % 13);
        uint64_t appliedAt = 0;
        for (;;) {
            const uint64_t now = blocks.load(std::memory_order_acquire);
            const std::vector<uint8_t> saved = host.getChunk();
            const std::optional<ParsedChunk> parsed = readChunk(saved.data(), saved.size());
            ++saves;
            if (!parsed) ++malformed;
            else if (!uniformPayload(parsed, newest)) ++wrongSaves;
            if (lateRestorePending && now >= lateRestoreAt) {
                restore();
                lateRestorePending = false;
                appliedAt = 0;
                continue;
            }
            if (appliedAt == 0 && uniform(readPublishedSettings(engine), newest)) appliedAt = now;
            if (appliedAt != 0 && now >= appliedAt + kBlocksAfterApplied) break;
            if (now > restoredAt + kBlocksToApply) {
                ++lostRestores;
                break;
            }
        }
    }
    stop.store(true, std::memory_order_release);
    audio.join();
    EXPECT_EQ(wrongSaves, 0) << "of " << saves << " saves during " << restores << " restores";
    EXPECT_EQ(malformed, 0);
    EXPECT_EQ(lostRestores, 0) << "rounds whose newest restore never reached the engine";
    EXPECT_EQ(mixedPatches.load(), 0) << "blocks played with a mix of two restores";
    const std::vector<uint8_t> last = host.getChunk();
    EXPECT_TRUE(uniformPayload(readChunk(last.data(), last.size()), newest));
}

TEST(StateChunkThreads, TwoThreadsSavingAtOnceEachGetAWholeChunk) {
    VstHost host;
    ASSERT_TRUE(host.openEntry(&inProcessEntry)) << host.lastError();
    host.setSampleRate(48000.0f);
    host.setBlockSize(64);
    host.resume();
    const std::vector<uint8_t> reference = host.getChunk();
    ASSERT_TRUE(readChunk(reference.data(), reference.size()));

    // Each thread reads its chunk where the plug-in handed it over, twice:
    // right away and again after the other thread has had time to ask for
    // chunks of its own.
    constexpr int kRequests = 4000;
    std::atomic<int> malformed{0}, changed{0};
    auto saver = [&] {
        for (int i = 0; i < kRequests; ++i) {
            void* data = nullptr;
            const intptr_t size = host.dispatch(vst::op::GetChunk, 0, 0, &data);
            const auto* bytes = static_cast<const uint8_t*>(data);
            const auto length = static_cast<size_t>(size > 0 ? size : 0);
            if (!readChunk(bytes, length) || length != reference.size() ||
                std::memcmp(bytes, reference.data(), length) != 0) {
                malformed.fetch_add(1);
                continue;
            }
            std::this_thread::yield();
            if (!readChunk(bytes, length) || std::memcmp(bytes, reference.data(), length) != 0) changed.fetch_add(1);
        }
    };
    std::thread a(saver), b(saver);
    a.join();
    b.join();
    EXPECT_EQ(malformed.load(), 0) << "of " << 2 * kRequests << " chunks";
    EXPECT_EQ(changed.load(), 0) << "chunks that changed before their caller's next request";
}

TEST(StateChunkThreads, AChunkStaysAsHandedOverUntilItsCallerAsksAgain) {
    VstHost host;
    ASSERT_TRUE(host.openEntry(&inProcessEntry)) << host.lastError();
    host.setParameter(0, 0.25f);
    void* data = nullptr;
    const intptr_t size = host.dispatch(vst::op::GetChunk, 0, 0, &data);
    ASSERT_EQ(size, 372);
    const std::vector<uint8_t> handedOver(static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + size);

    // Another thread changes the master value and saves a few times.
    std::vector<uint8_t> other;
    std::thread autosave([&] {
        host.setParameter(0, 0.75f);
        for (int i = 0; i < 3; ++i) other = host.getChunk();
    });
    autosave.join();
    ASSERT_TRUE(readChunk(other.data(), other.size()));
    EXPECT_EQ(readChunk(other.data(), other.size())->entries[0].normalized, 0.75f);
    EXPECT_EQ(std::memcmp(data, handedOver.data(), handedOver.size()), 0);

    // This thread's next request shows the change.
    const std::vector<uint8_t> again = host.getChunk();
    EXPECT_EQ(again, other);
}

}  // namespace
}  // namespace gnasher
