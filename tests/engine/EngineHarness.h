#pragma once
// Drives a SignalEngine directly with stereo buffers, as the audio callback
// adapter would.
#include "engine/SignalEngine.h"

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
        const float* inputs[2] = {inL.data(), inR.data()};
        float* outputs[2] = {left.data(), right.data()};
        qor::ProcessBlock block;
        block.inputs = inputs;
        block.outputs = outputs;
        block.numInputs = 2;
        block.numOutputs = 2;
        block.frames = static_cast<int>(left.size());
        block.sampleRate = engine->sampleRate;
        processEngine(*engine, block, controls);
    }
};

}  // namespace gnasher::testing
