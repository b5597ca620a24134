#include "capture/CaptureSlot.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace gnasher {

namespace {

void designAntiAliasFilter(Biquad& f, double hostRate) {
    float fc = static_cast<float>(std::min(0.4 * hostRate, 18000.0));
    if (fc < 1.0f) fc = 1.0f;
    const float w = fc * 6.2831855f / 48000.0f;
    const float cosw = std::cos(w);
    const float sinw = std::sin(w);
    const float alpha = sinw / 1.4142f;
    const float g = 1.0f / (1.0f + alpha);
    f.b0 = f.b2 = (1.0f - cosw) * 0.5f * g;
    f.b1 = (1.0f - cosw) * g;
    f.a1 = -2.0f * cosw * g;
    f.a2 = (1.0f - alpha) * g;
}

inline float removeOffset(float y, float offset) { return std::isfinite(y) ? y - offset : 0.0f; }

inline float antiAlias(Biquad& f, float x) {
    const float y = f.b0 * x + f.s1;
    f.s1 = f.b1 * x - f.a1 * y + f.s2;
    f.s2 = f.b2 * x - f.a2 * y;
    return y;
}

}  // namespace

void initCaptureState(CaptureSlot& slot) {
    CaptureRunner& runner = slot.runner;
    runner.weights = &slot.weights;
    runner.state = &slot.state;
    runner.network = bestCaptureNetworkStep();
    std::memset(runner.inputScratch, 0, sizeof runner.inputScratch);
    std::memset(runner.outputScratch, 0, sizeof runner.outputScratch);
    clearCaptureState(slot.state);
}

void prepareCapture(CaptureSlot& slot, const std::string& relativePath, double hostRate) {
    slot.rateRatio = kCaptureRate / hostRate;
    slot.chunkCapacity = static_cast<std::int32_t>(kCaptureMaxChunk / std::max(slot.rateRatio, 1.0));
    if (slot.rateRatio != 1.0) designAntiAliasFilter(slot.antiAliasFilter, hostRate);
    if (!captureLoaded(slot) && loadCaptureFile(slot.weights, relativePath)) {
        initCaptureState(slot);
        slot.loaded.store(1, std::memory_order_release);
    }
    resetCapture(slot);
}

void resetCapture(CaptureSlot& slot) {
    if (captureLoaded(slot)) slot.dcOffset = settleCapture(slot.runner, 0.0f);
    slot.resamplePhase = 0.0;
    slot.previousInput = 0.0f;
    slot.antiAliasFilter.s1 = 0.0f;
    slot.antiAliasFilter.s2 = 0.0f;
    slot.outputHistory[0] = slot.outputHistory[1] = 0.0f;
}

void processCapture(CaptureSlot& slot, const float* input, float* output, int n) {
    if (slot.rateRatio == 1.0) {
        runCaptureNetwork(slot.runner, input, output, n);
        for (int j = 0; j < n; ++j) output[j] = removeOffset(output[j], slot.dcOffset);
        return;
    }
    // Linear interpolation to 48 kHz; per host sample the count of network
    // samples so far and the phase left over.
    float w[kCaptureMaxChunk + 4];
    float y[kCaptureMaxChunk + 2];
    int count[kCaptureMaxChunk];
    float fraction[kCaptureMaxChunk];
    int m = 0;
    for (int j = 0; j < n; ++j) {
        const float x = input[j];
        slot.resamplePhase += slot.rateRatio;
        while (slot.resamplePhase >= 1.0) {
            slot.resamplePhase -= 1.0;
            const float phi = static_cast<float>(slot.resamplePhase / slot.rateRatio);
            w[m++] = x - phi * (x - slot.previousInput);
        }
        slot.previousInput = x;
        count[j] = m;
        fraction[j] = static_cast<float>(slot.resamplePhase);
    }
    y[0] = slot.outputHistory[0];
    y[1] = slot.outputHistory[1];
    if (m > 0) {
        runCaptureNetwork(slot.runner, w, y + 2, m);
        for (int i = 2; i < m + 2; ++i) y[i] = antiAlias(slot.antiAliasFilter, removeOffset(y[i], slot.dcOffset));
    }
    for (int j = 0; j < n; ++j) {
        const int k = count[j];
        output[j] = y[k] + fraction[j] * (y[k + 1] - y[k]);
    }
    slot.outputHistory[0] = y[m];
    slot.outputHistory[1] = y[m + 1];
}

}  // namespace gnasher
