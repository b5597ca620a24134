#include "capture/CaptureNetwork.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "CaptureTestSupport.h"
#include "framework/ProcessorFeatures.h"

namespace gnasher {
namespace {

using testing_support::randomCapture;

std::uint32_t bits(float v) {
    std::uint32_t b;
    std::memcpy(&b, &v, sizeof b);
    return b;
}

// The network one sample at a time, straight from its definition: every
// stream kept whole, every sum in the stated order with one fused
// multiply-add per term.
class ReferenceNetwork {
public:
    explicit ReferenceNetwork(const CaptureWeights& w) : w_(w) {
        for (int layer = 0; layer < kCaptureLayers; ++layer)
            for (auto& stream : u_[layer]) stream.assign(static_cast<std::size_t>(captureHistory(layer)), 0.0f);
        for (auto& stream : s_) stream.assign(kCaptureHeadTaps - 1, 0.0f);
    }

    float step(float x) {
        for (int ch = 0; ch < 3; ++ch) u_[0][ch].push_back(w_.inputWeights[ch] * x);
        float skip[3] = {};
        for (int layer = 0; layer < kCaptureLayers; ++layer) {
            const int k = kCaptureLayerShapes[layer].kernel;
            const int d = kCaptureLayerShapes[layer].dilation;
            const std::size_t now = u_[layer][0].size() - 1;
            const float* weights = w_.convWeights + captureConvOffset(layer);
            float a[3];
            for (int out = 0; out < 3; ++out) {
                float z = w_.convBias[layer][out];
                for (int tap = 0; tap < k; ++tap)
                    for (int in = 0; in < 3; ++in)
                        z = std::fma(weights[(tap * 3 + in) * 3 + out],
                                     u_[layer][in][now - static_cast<std::size_t>((k - 1 - tap) * d)], z);
                z = std::fma(w_.inputMix[layer][out], x, z);
                a[out] = std::max(z, 0.01f * z);
                skip[out] = layer == 0 ? a[out] : skip[out] + a[out];
            }
            if (layer + 1 == kCaptureLayers) break;
            for (int out = 0; out < 3; ++out) {
                float r = w_.residualBias[layer][out];
                for (int in = 0; in < 3; ++in) r = std::fma(w_.residualWeights[layer][in][out], a[in], r);
                u_[layer + 1][out].push_back(u_[layer][out][now] + r);
            }
        }
        for (int ch = 0; ch < 3; ++ch) s_[ch].push_back(skip[ch]);
        float y = w_.headBias;
        const std::size_t end = s_[0].size();
        for (int tap = 0; tap < kCaptureHeadTaps; ++tap)
            for (int ch = 0; ch < 3; ++ch)
                y = std::fma(w_.headWeights[tap][ch], s_[ch][end - kCaptureHeadTaps + static_cast<std::size_t>(tap)], y);
        return w_.headScale * y;
    }

private:
    const CaptureWeights& w_;
    std::vector<float> u_[kCaptureLayers][3];
    std::vector<float> s_[3];
};

struct Network {
    std::unique_ptr<CaptureWeights> weights = std::make_unique<CaptureWeights>();
    std::unique_ptr<CaptureState> state = std::make_unique<CaptureState>();
    CaptureRunner runner;
    Network(const CaptureWeights& w, CaptureNetworkStep step) {
        *weights = w;
        clearCaptureState(*state);
        runner.weights = weights.get();
        runner.state = state.get();
        runner.network = step;
    }
};

// How often each layer's history has been moved back to its buffer's front
// (its position went down over a step): the buffer lengths differ by target,
// so the tests run until every layer has moved a given number of times.
struct Compactions {
    int least = 0;
    int count[kCaptureLayers] = {};
    std::int32_t before[kCaptureLayers] = {};
    void watch(const CaptureState& state) { std::copy_n(state.layerPosition, kCaptureLayers, before); }
    void seen(const CaptureState& state) {
        for (int layer = 0; layer < kCaptureLayers; ++layer)
            if (state.layerPosition[layer] < before[layer]) ++count[layer];
        least = *std::min_element(std::begin(count), std::end(count));
    }
};

TEST(CaptureNetwork, EveryVariantMatchesTheScalarReferenceToTheBit) {
    const auto variants = captureNetworkVariants();
    ASSERT_FALSE(variants.empty());
    for (const CaptureNetworkVariant& variant : variants) {
        for (std::uint32_t seed : {1u, 2u}) {
            const CaptureWeights w = randomCapture(seed, 0.25f);
            ReferenceNetwork reference(w);
            Network network(w, variant.step);
            std::mt19937 rng(seed + 100);
            std::uniform_real_distribution<float> sample(-1.0f, 1.0f);
            std::uniform_int_distribution<int> size(1, kCaptureMaxChunk);
            // Every chunk size once, then at least 60 random ones, on until
            // every layer's history has moved to its buffer's front three
            // times.
            float input[kCaptureMaxChunk], output[kCaptureMaxChunk];
            long checked = 0;
            Compactions compactions;
            for (int chunk = 0; chunk < kCaptureMaxChunk + 60 || compactions.least < 3; ++chunk) {
                const int n = chunk < kCaptureMaxChunk ? chunk + 1 : size(rng);
                for (int t = 0; t < n; ++t) input[t] = sample(rng);
                compactions.watch(*network.state);
                runCaptureNetwork(network.runner, input, output, n);
                compactions.seen(*network.state);
                for (int t = 0; t < n; ++t) {
                    const float expected = reference.step(input[t]);
                    ASSERT_EQ(bits(output[t]), bits(expected))
                        << variant.name << " seed " << seed << " chunk " << n << " sample " << t
                        << " after " << checked << ": " << output[t] << " vs " << expected;
                }
                checked += n;
            }
        }
    }
}

// The vector form a build can run is among those the test above checks (a
// missing entry would leave only the portable form tested and running).
TEST(CaptureNetwork, TheBuildsVectorFormIsRegistered) {
    std::vector<std::string> names;
    for (const CaptureNetworkVariant& variant : captureNetworkVariants()) names.push_back(variant.name);
    EXPECT_EQ(names.back(), "portable");
    EXPECT_EQ(std::string(captureNetworkKernels().name), names.front());
#if defined(__aarch64__) || defined(__arm__)
    EXPECT_EQ(names.front(), "neon");
#endif
#if defined(__x86_64__)
    if (qor::processorHasAvx2Fma()) {
        EXPECT_EQ(names.front(), "avx2-fma");
    }
#endif
}

TEST(CaptureNetwork, OutputMayBeTheInputArray) {
    const CaptureWeights w = randomCapture(3);
    for (const CaptureNetworkVariant& variant : captureNetworkVariants()) {
        Network a(w, variant.step), b(w, variant.step);
        float in[37], out[37];
        for (int t = 0; t < 37; ++t) in[t] = std::sin(0.1f * static_cast<float>(t));
        runCaptureNetwork(a.runner, in, out, 37);
        runCaptureNetwork(b.runner, in, in, 37);
        EXPECT_EQ(std::memcmp(in, out, sizeof in), 0) << variant.name;
    }
}

TEST(CaptureNetwork, SettledCaptureHoldsItsOutputForAConstantInput) {
    const CaptureWeights w = randomCapture(4);
    for (const CaptureNetworkVariant& variant : captureNetworkVariants()) {
        for (float x : {0.0f, 0.3f, -0.7f}) {
            Network network(w, variant.step);
            const float settled = settleCapture(network.runner, x);
            EXPECT_NE(settled, 0.0f);
            float input[kCaptureMaxChunk], output[kCaptureMaxChunk];
            std::fill(std::begin(input), std::end(input), x);
            // Odd chunks first, then whole ones until every layer's history
            // has moved to its buffer's front.
            const int odd[] = {64, 1, 13, 64, 64, 64, 64, 50};
            Compactions compactions;
            for (int chunk = 0; chunk < 22 || compactions.least < 1; ++chunk) {
                const int n = chunk < 8 ? odd[chunk] : kCaptureMaxChunk;
                compactions.watch(*network.state);
                runCaptureNetwork(network.runner, input, output, n);
                compactions.seen(*network.state);
                for (int t = 0; t < n; ++t)
                    ASSERT_EQ(bits(output[t]), bits(settled)) << variant.name << " " << x << " " << t;
            }
        }
    }
}

TEST(CaptureNetwork, StateLayout) {
    EXPECT_EQ(captureHistory(6), 1195);
    EXPECT_EQ(captureHistory(14), 14);
    EXPECT_EQ(captureHistory(15), 182);
    int sum = 0;
    for (int layer = 0; layer < kCaptureLayers; ++layer) sum += captureHistory(layer);
    EXPECT_EQ(sum, 6331);
    EXPECT_EQ(kCaptureSkipLength, 102);
    // Each buffer holds its history, a chunk and 8 spare slots, with room
    // for the history to move past its own length first, so that the copy
    // back to the front never overlaps itself.
    for (int layer = 0; layer < kCaptureLayers; ++layer)
        EXPECT_GE(captureBufferLength(layer), 2 * captureHistory(layer) + kCaptureMaxChunk + 8) << layer;
    CaptureState state;
    clearCaptureState(state);
    EXPECT_EQ(state.layerPosition[0], 5);
    EXPECT_EQ(state.layerPosition[13], 1195);
    EXPECT_EQ(state.layerPosition[15], 182);
    EXPECT_EQ(state.headPosition, 15);
}

}  // namespace
}  // namespace gnasher
