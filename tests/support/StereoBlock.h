#pragma once
// A stereo block over buffers the caller owns, laid out as the audio callback
// adapter hands it to process(), and the loop that feeds a looped signal into
// input buffers block by block.
#include "framework/ProcessBlock.h"

#include <cstddef>
#include <vector>

namespace gnasher::testing {

// The block points into the channel arrays held beside it, so it stays where
// it was made: neither copied nor moved.
struct StereoBlock {
    const float* inputs[2];
    float* outputs[2];
    qor::ProcessBlock block;

    StereoBlock(const float* inL, const float* inR, float* outL, float* outR, int frames, double sampleRate)
        : inputs{inL, inR}, outputs{outL, outR} {
        block.inputs = inputs;
        block.outputs = outputs;
        block.numInputs = 2;
        block.numOutputs = 2;
        block.frames = frames;
        block.sampleRate = sampleRate;
    }
    StereoBlock(const StereoBlock&) = delete;
    StereoBlock& operator=(const StereoBlock&) = delete;
};

// Writes `frames` samples of `source` from `position` on, starting again at
// its beginning after its end, into `left`, and `rightGain` times them, or
// the ones `rightLag` samples on, into `right`; returns the position after them.
inline size_t feedLooped(const std::vector<float>& source, size_t position, int frames, float rightGain,
                         std::vector<float>& left, std::vector<float>& right, size_t rightLag = 0) {
    for (int n = 0; n < frames; ++n) {
        left[static_cast<size_t>(n)] = source[position];
        right[static_cast<size_t>(n)] = rightGain * source[(position + rightLag) % source.size()];
        position = (position + 1) % source.size();
    }
    return position;
}

}  // namespace gnasher::testing
