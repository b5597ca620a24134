#pragma once
// The two editions side by side: the VST file of the staged plug-in folder
// and the LV2 file of the staged bundle (both with the same factory content),
// prepared for the same rate and block length, so that a sound picked on
// each can be rendered through both and compared sample for sample.
//
// The VST edition picks a sound with the page and slot controls; the LV2
// edition with its factory preset. Both picks land in the third block.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "framework/lv2/Lv2Ports.h"
#include "host/Lv2Instance.h"
#include "host/VstHost.h"
#include "sounds/FactorySounds.h"

namespace gnasher::lv2test {

constexpr int kFamiliesPerPage = 7;
inline const std::string kBundle = GNASHER_LV2_BUNDLE;
inline const std::string kLv2File = kBundle + "/gnasher-lv2.so";

// The seven parameters' defaults, in port order (as the description says).
inline std::vector<float> controlDefaults() { return {0.5f, 0.0f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f}; }

struct GridCell {
    int row = -1, column = -1;
};

inline GridCell cellOf(int sound) {
    for (int r = 0; r < kFamilyCount; ++r)
        for (int c = 0; c < kGridColumns; ++c)
            if (kSoundGrid[static_cast<size_t>(r)][static_cast<size_t>(c)] == sound) return {r, c};
    return {};
}

// Stereo buffers for one block.
struct Block {
    explicit Block(size_t frames) : inL(frames), inR(frames), outL(frames), outR(frames) {}
    std::vector<float> inL, inR, outL, outR;
};

// Renders `input` (mono, fed to both inputs) in blocks whose sizes cycle
// through `blockSizes`, calling `step(frames)` for each; returns L and R.
inline std::vector<std::vector<float>> renderWith(const std::vector<float>& input, const std::vector<int>& blockSizes,
                                                  const std::function<void(Block&, uint32_t)>& step) {
    std::vector<std::vector<float>> out(2, std::vector<float>(input.size()));
    Block block(static_cast<size_t>(*std::max_element(blockSizes.begin(), blockSizes.end())));
    size_t at = 0;
    for (size_t k = 0; at < input.size(); ++k) {
        const size_t frames = std::min<size_t>(static_cast<size_t>(blockSizes[k % blockSizes.size()]), input.size() - at);
        std::memcpy(block.inL.data(), input.data() + at, frames * sizeof(float));
        std::memcpy(block.inR.data(), input.data() + at, frames * sizeof(float));
        step(block, static_cast<uint32_t>(frames));
        std::memcpy(out[0].data() + at, block.outL.data(), frames * sizeof(float));
        std::memcpy(out[1].data() + at, block.outR.data(), frames * sizeof(float));
        at += frames;
    }
    return out;
}

// The VST edition, switched on, with a sound picked through its controls.
struct VstEdition {
    VstHost host;
    int32_t blockLength;

    VstEdition(float rate, int32_t maxBlock) : blockLength(maxBlock) {
        if (!host.open(GNASHER_STAGED_PLUGIN)) ADD_FAILURE() << host.lastError();
        host.setSampleRate(rate);
        host.setBlockSize(maxBlock);
        host.resume();
    }
    void silentBlock() {
        Block b(static_cast<size_t>(blockLength));
        float* in[2] = {b.inL.data(), b.inR.data()};
        float* out[2] = {b.outL.data(), b.outR.data()};
        host.process(in, out, blockLength);
    }
    // Another page, then the sound's page with the knobs away from its cell
    // (they are anchored there), then onto the cell: applied in block three.
    void pickSound(int sound) {
        const GridCell cell = cellOf(sound);
        const int page = cell.row / kFamiliesPerPage;
        const int family = cell.row % kFamiliesPerPage;
        host.setParameter(1, 2.0f / 12.0f);
        silentBlock();
        host.setParameter(1, static_cast<float>(page) / 12.0f);
        host.setParameter(2, static_cast<float>(family < 3 ? family + 3 : family - 3) / 6.0f);
        host.setParameter(3, static_cast<float>(cell.column < 6 ? cell.column + 5 : cell.column - 5) / 11.0f);
        silentBlock();
        host.setParameter(2, static_cast<float>(family) / 6.0f);
        host.setParameter(3, static_cast<float>(cell.column) / 11.0f);
    }
    std::vector<std::vector<float>> render(const std::vector<float>& input, const std::vector<int>& sizes) {
        return renderWith(input, sizes, [&](Block& b, uint32_t frames) {
            float* in[2] = {b.inL.data(), b.inR.data()};
            float* out[2] = {b.outL.data(), b.outR.data()};
            host.process(in, out, static_cast<int32_t>(frames));
        });
    }
};

// Drives an LV2 instance the way VstEdition drives the VST one.
struct Lv2Driver {
    Lv2Instance& lv2;
    int32_t blockLength;

    void silentBlock() {
        Block b(static_cast<size_t>(blockLength));
        lv2.run(b.inL.data(), b.inR.data(), b.outL.data(), b.outR.data(), static_cast<uint32_t>(blockLength));
    }
    LV2_URID key(const std::string& k) { return lv2.map(k.c_str()); }
    // The factory preset's state, as the bundle's preset holds it.
    bool restoreFactoryPreset(int sound) {
        Lv2Instance::Property p;
        p.type = lv2.map("http://lv2plug.in/ns/ext/atom#Int");
        const int32_t value = sound;
        p.value.resize(4);
        std::memcpy(p.value.data(), &value, 4);
        return lv2.restoreState({{key(qor::lv2::factoryPresetKey(GNASHER_LV2_URI)), p}}) == 0;
    }
    // Two blocks as the VST edition's first two, then the preset.
    template <class Apply>
    void pickSoundWith(Apply apply) {
        silentBlock();
        silentBlock();
        apply();
    }
    std::vector<uint8_t> savedChunk() {
        const auto properties = lv2.saveState();
        const auto found = properties.find(key(qor::lv2::chunkKey(GNASHER_LV2_URI)));
        if (found == properties.end()) return {};
        EXPECT_EQ(found->second.type, lv2.map("http://lv2plug.in/ns/ext/atom#Chunk"));
        return found->second.value;
    }
    bool restoreChunk(const std::vector<uint8_t>& chunk) {
        Lv2Instance::Property p;
        p.type = lv2.map("http://lv2plug.in/ns/ext/atom#Chunk");
        p.value = chunk;
        return lv2.restoreState({{key(qor::lv2::chunkKey(GNASHER_LV2_URI)), p}}) == 0;
    }
    std::vector<std::vector<float>> render(const std::vector<float>& input, const std::vector<int>& sizes) {
        return renderWith(input, sizes, [&](Block& b, uint32_t frames) {
            lv2.run(b.inL.data(), b.inR.data(), b.outL.data(), b.outR.data(), frames);
        });
    }
};

// Sample for sample, bit for bit; the first difference when not.
inline ::testing::AssertionResult sameSamples(const std::vector<std::vector<float>>& a,
                                              const std::vector<std::vector<float>>& b) {
    if (a.size() != b.size()) return ::testing::AssertionFailure() << "channel counts differ";
    for (size_t c = 0; c < a.size(); ++c) {
        if (a[c].size() != b[c].size()) return ::testing::AssertionFailure() << "lengths differ";
        for (size_t i = 0; i < a[c].size(); ++i)
            if (std::memcmp(&a[c][i], &b[c][i], sizeof(float)) != 0)
                return ::testing::AssertionFailure() << "channel " << c << " sample " << i << ": " << a[c][i]
                                                     << " vs " << b[c][i];
    }
    double energy = 0.0;
    for (float x : a[0]) energy += static_cast<double>(x) * x;
    if (energy <= 0.0) return ::testing::AssertionFailure() << "both outputs are silent";
    return ::testing::AssertionSuccess();
}

}  // namespace gnasher::lv2test
