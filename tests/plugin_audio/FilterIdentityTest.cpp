// Centred tone controls are exact identities in the built plug-in: with
// "LoMid" at 0.5 the low-mid peak has no gain, so its centre ("Freq") cannot
// change a single output bit; off centre it does.
#include "host/VstHost.h"
#include "sounds/PatchSettings.h"
#include "sounds/StatePayload.h"
#include "tests/support/PluckedString.h"

#include <gtest/gtest.h>

#include <vector>

namespace gnasher {
namespace {

// Renders `seconds` of a plucked string through a fresh instance after
// restoring `settings` from a state chunk.
std::vector<float> renderWith(const PatchSettings& settings, float rate) {
    VstHost host;
    EXPECT_TRUE(host.open(GNASHER_PLUGIN_PATH)) << host.lastError();
    host.setSampleRate(rate);
    host.setBlockSize(256);
    host.resume();
    // The plug-in's payload closes the chunk: swap in ours.
    std::vector<uint8_t> chunk = host.getChunk();
    std::vector<uint8_t> payload;
    writeSettingsPayload(settings, payload);
    EXPECT_GE(chunk.size(), payload.size());
    chunk.resize(chunk.size() - payload.size());
    chunk.insert(chunk.end(), payload.begin(), payload.end());
    EXPECT_TRUE(host.setChunk(chunk));

    std::vector<float> in = testing::pluckedString(rate, 0.5f, 130.8f, 0.5f);
    std::vector<float> left(in.size()), right(in.size());
    for (size_t position = 0; position < in.size(); position += 256) {
        const size_t frames = std::min<size_t>(256, in.size() - position);
        float* inputs[2] = {in.data() + position, in.data() + position};
        float* outputs[2] = {left.data() + position, right.data() + position};
        host.process(inputs, outputs, static_cast<int32_t>(frames));
    }
    left.insert(left.end(), right.begin(), right.end());
    return left;
}

TEST(FilterIdentity, CentredLowMidIgnoresItsFrequency) {
    for (float rate : {44100.0f, 96000.0f}) {
        SCOPED_TRACE(rate);
        PatchSettings p = kInitialSettings;
        p[setting::LoMid] = 0.5f;
        p[setting::Freq] = 0.1f;
        const std::vector<float> low = renderWith(p, rate);
        p[setting::Freq] = 0.9f;
        const std::vector<float> high = renderWith(p, rate);
        EXPECT_EQ(low, high);

        p[setting::LoMid] = 0.55f;  // half a decibel of gain: now the centre matters
        const std::vector<float> boostedHigh = renderWith(p, rate);
        p[setting::Freq] = 0.1f;
        EXPECT_NE(renderWith(p, rate), boostedHigh);
    }
}

}  // namespace
}  // namespace gnasher
