#pragma once
// Drives a SignalEngine directly with stereo buffers, as the audio callback
// adapter would.
#include "engine/SignalEngine.h"
#include "tests/support/StereoBlock.h"

#include <memory>
#include <vector>

namespace gnasher::testing {

struct EngineHarness {
    std::unique_ptr<SignalEngine> engine = std::make_unique<SignalEngine>();
    HostControls controls;

    explicit EngineHarness(double rate = 48000.0, int maxBlock = 128) {
        prepareEngine(*engine, maxBlock, rate);
        resetEngine(*engine, controls);
    }

    // Applies settings the way a restored state does: pending, then reset.
    void applySettings(const PatchSettings& s) {
        storePendingSettings(*engine, s);
        resetEngine(*engine, controls);
    }

    // Runs one block in place; returns interleaved-free output channels.
    void run(std::vector<float>& left, std::vector<float>& right) {
        std::vector<float> inL = left, inR = right;
        StereoBlock s(inL.data(), inR.data(), left.data(), right.data(), static_cast<int>(left.size()),
                      engine->sampleRate);
        processEngine(*engine, s.block, controls);
    }
};

}  // namespace gnasher::testing
