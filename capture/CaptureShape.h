#pragma once
// The one network shape every capture shares ("A2-Lite"): a mono input, a
// residual stream of 3 channels through 23 dilated causal convolutions and a
// 16-tap output head, at 48 kHz.
#include <array>
#include <cstdint>

namespace gnasher {

constexpr int kCaptureChannels = 3;
constexpr int kCaptureLayers = 23;
constexpr int kCaptureHeadTaps = 16;
constexpr int kCaptureWeightCount = 1871;
constexpr double kCaptureRate = 48000.0;

struct CaptureLayerShape {
    int kernel;
    int dilation;
};

// Kernel length and dilation of each layer, in order.
constexpr std::array<CaptureLayerShape, kCaptureLayers> kCaptureLayerShapes = {{
    {6, 1}, {6, 3}, {6, 7}, {6, 17}, {6, 41}, {6, 101}, {6, 239},
    {6, 1}, {6, 3}, {6, 7}, {6, 17}, {6, 41}, {6, 101}, {6, 239},
    {15, 1}, {15, 13},
    {6, 1}, {6, 3}, {6, 7}, {6, 17}, {6, 41}, {6, 101}, {6, 239},
}};

// Samples of the past a layer reads: D (K - 1).
constexpr int captureHistory(int layer) {
    return kCaptureLayerShapes[layer].dilation * (kCaptureLayerShapes[layer].kernel - 1);
}

// Where a layer's [tap][in][out] block starts inside the convolution weights.
constexpr int captureConvOffset(int layer) {
    int offset = 0;
    for (int l = 0; l < layer; ++l) offset += kCaptureLayerShapes[l].kernel * 9;
    return offset;
}

constexpr int kCaptureConvWeightCount = captureConvOffset(kCaptureLayers);
static_assert(kCaptureConvWeightCount == 1404);

}  // namespace gnasher
