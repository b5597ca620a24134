/*
 * Sets up what the network step runs on and picks which form of it runs. The streaming state is
 * set either to zeros or to the history a constant input would have left; both leave every
 * position just past its history, where the step carries on. Builds with splat copies also get the
 * weights laid out in the step's reading order.
 */
#include "capture/CaptureNetwork.h"

#include "framework/ProcessorFeatures.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

namespace gnasher {

void clearCaptureState(CaptureState& state) {
    std::memset(state.layerBuffer, 0, sizeof state.layerBuffer);
    std::memset(state.skipBuffer, 0, sizeof state.skipBuffer);
    // The step's oldest tap reads a full history back from the position, so a smaller start would
    // read before the channel's buffer.
    for (int layer = 0; layer < kCaptureLayers; ++layer) state.layerPosition[layer] = captureHistory(layer);
    state.headPosition = kCaptureSkipHistory;
}

// The same operations in the same order as the step, with every tap of a
// layer seeing the same value, so a settled capture fed that value keeps
// returning exactly the settled output.
float settleCapture(CaptureRunner& runner, float x) {
    const CaptureWeights& w = *runner.weights;
    CaptureState& state = *runner.state;
    float v[3], skip[3] = {0.0f, 0.0f, 0.0f};
    for (int ch = 0; ch < 3; ++ch) v[ch] = w.inputWeights[ch] * x;
    for (int layer = 0; layer < kCaptureLayers; ++layer) {
        const int k = kCaptureLayerShapes[layer].kernel;
        const int h = captureHistory(layer);
        const int length = captureBufferLength(layer);
        float* u = state.layerBuffer + captureBufferStart(layer);
        // Only the history needs filling: the step writes the slots from the position on before it
        // reads them.
        for (int ch = 0; ch < 3; ++ch) std::fill(u + ch * length, u + ch * length + h, v[ch]);
        state.layerPosition[layer] = h;
        const float* weights = w.convWeights + captureConvOffset(layer);
        float a[3];
        for (int out = 0; out < 3; ++out) {
            float z = w.convBias[layer][out];
            for (int tap = 0; tap < k; ++tap)
                for (int in = 0; in < 3; ++in) z = std::fma(weights[(tap * 3 + in) * 3 + out], v[in], z);
            z = std::fma(w.inputMix[layer][out], x, z);
            // Leaky rectifier: z = 2 gives max(2, 0.02) = 2, z = -2 gives max(-2, -0.02) = -0.02.
            a[out] = std::max(z, 0.01f * z);
            // The step stores the first layer's activation as it is.
            skip[out] = layer == 0 ? a[out] : skip[out] + a[out];
        }
        // Runs after all three activations are known, since each output mixes them all; v may
        // change now because the convolution has finished reading it.
        for (int out = 0; out < 3; ++out) {
            float r = w.residualBias[layer][out];
            for (int in = 0; in < 3; ++in) r = std::fma(w.residualWeights[layer][in][out], a[in], r);
            v[out] = v[out] + r;
        }
    }
    for (int ch = 0; ch < 3; ++ch)
        std::fill(state.skipBuffer + ch * kCaptureSkipLength,
                  state.skipBuffer + ch * kCaptureSkipLength + kCaptureSkipHistory, skip[ch]);
    state.headPosition = kCaptureSkipHistory;
    float y = w.headBias;
    // Multiplying by a sum of the taps' weights would round differently from the step.
    for (int tap = 0; tap < kCaptureHeadTaps; ++tap)
        for (int ch = 0; ch < 3; ++ch) y = std::fma(w.headWeights[tap][ch], skip[ch], y);
    return w.headScale * y;
}

void prepareCaptureRunner([[maybe_unused]] CaptureRunner& runner) {
#if defined(GNASHER_CAPTURE_SPLAT_WEIGHTS)
    const CaptureWeights& w = *runner.weights;
    float* to = runner.splatWeights;
    // A kernel of 6 makes 6 * 9 + 19 = 73 calls, so 292 floats, the spacing captureSplatOffset
    // gives.
    const auto put = [&](float x) {
        std::fill(to, to + 4, x);
        to += 4;
    };
    for (int layer = 0; layer < kCaptureLayers; ++layer) {
        const float* conv = w.convWeights + captureConvOffset(layer);
        for (int i = 0; i < kCaptureLayerShapes[layer].kernel * 9; ++i) put(conv[i]);
        for (int out = 0; out < 3; ++out) put(w.convBias[layer][out]);
        put(0.01f);
        for (int out = 0; out < 3; ++out) put(w.inputMix[layer][out]);
        // Transposed from the stored [in][out], so one output's three weights and bias lie
        // together.
        for (int out = 0; out < 3; ++out) {
            for (int in = 0; in < 3; ++in) put(w.residualWeights[layer][in][out]);
            put(w.residualBias[layer][out]);
        }
    }
    // Only the address is remembered, so new values at the same address go unnoticed by the step.
    runner.splatFor = runner.weights;
#endif
}

std::span<const CaptureNetworkVariant> captureNetworkVariants() {
    static const auto table = [] {
        struct Table {
            std::array<CaptureNetworkVariant, 2> entries;
            std::size_t size = 0;
        } t{};
#if defined(GNASHER_CAPTURE_NETWORK_AVX2)
        if (qor::processorHasAvx2Fma()) t.entries[t.size++] = kCaptureNetworkAvx2;
#endif
#if defined(GNASHER_CAPTURE_NETWORK_NEON)
        t.entries[t.size++] = kCaptureNetworkNeon;
#endif
        // Added unconditionally and last, so the list is never empty and its front always exists.
        t.entries[t.size++] = kCaptureNetworkPortable;
        return t;
    }();
    return {table.entries.data(), table.size};
}

const CaptureNetworkVariant& captureNetworkKernels() {
    static const CaptureNetworkVariant& best = captureNetworkVariants().front();
    return best;
}

}  // namespace gnasher
