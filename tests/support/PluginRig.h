#pragma once
// One plug-in instance from the built file (GNASHER_PLUGIN_PATH), prepared
// and switched on, driven the way a host and a player drive it.
#include "host/VstHost.h"
#include "plugin/ManyfoldGnasher.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace gnasher::testing {

struct Stereo {
    std::vector<float> left, right;
};

struct PluginRig {
    VstHost host;
    std::vector<float> silence = std::vector<float>(32, 0.0f), scratchL = std::vector<float>(32),
                       scratchR = std::vector<float>(32);

    explicit PluginRig(float rate, int32_t blockSize = 256) {
        if (!host.open(GNASHER_PLUGIN_PATH)) ADD_FAILURE() << host.lastError();
        host.setSampleRate(rate);
        host.setBlockSize(blockSize);
        host.resume();
    }

    // 32 frames of silence, so that parameter changes take effect.
    void idleBlock() {
        float* inputs[2] = {silence.data(), silence.data()};
        float* outputs[2] = {scratchL.data(), scratchR.data()};
        host.process(inputs, outputs, 32);
    }

    // The knob swept from 0 to 1 (it passes over any value and catches) and
    // turned to the value.
    void setSlot(int32_t slot, float value) {
        for (float v : {0.0f, 1.0f, value}) {
            host.setParameter(slot, v);
            idleBlock();
        }
    }

    // The page parameter, then the slot knob.
    void setOnPage(int page, int32_t slot, float value) {
        host.setParameter(param::Page, static_cast<float>(page) / 12.0f);
        idleBlock();
        setSlot(slot, value);
    }

    // Settings in place, lines silent, no smoothing left.
    void restart() {
        host.suspend();
        host.resume();
    }

    // Renders the inputs in blocks of the given sizes, cycling through them.
    Stereo render(const std::vector<float>& inLeft, const std::vector<float>& inRight,
                  const std::vector<int>& blockSizes = {256}) {
        Stereo out{std::vector<float>(inLeft.size()), std::vector<float>(inLeft.size())};
        size_t position = 0, which = 0;
        while (position < inLeft.size()) {
            const size_t frames = std::min(static_cast<size_t>(blockSizes[which++ % blockSizes.size()]),
                                           inLeft.size() - position);
            float* inputs[2] = {const_cast<float*>(inLeft.data() + position),
                                const_cast<float*>(inRight.data() + position)};
            float* outputs[2] = {out.left.data() + position, out.right.data() + position};
            host.process(inputs, outputs, static_cast<int32_t>(frames));
            position += frames;
        }
        return out;
    }
    Stereo render(const std::vector<float>& mono, const std::vector<int>& blockSizes = {256}) {
        return render(mono, mono, blockSizes);
    }
};

}  // namespace gnasher::testing
