#include "capture/CaptureSlot.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace gnasher {

namespace {

inline float removeOffset(float y, float offset) { return std::isfinite(y) ? y - offset : 0.0f; }

}  // namespace

void initCaptureState(CaptureSlot& slot) {
    CaptureRunner& runner = slot.runner;
    runner.weights = &slot.weights;
    runner.state = &slot.state;
    runner.network = captureNetworkKernels().step;
    prepareCaptureRunner(runner);
    std::memset(runner.inputScratch, 0, sizeof runner.inputScratch);
    std::memset(runner.outputScratch, 0, sizeof runner.outputScratch);
    clearCaptureState(slot.state);
}

void prepareCapture(CaptureSlot& slot, const std::string& relativePath, double hostRate) {
    slot.rateRatio = kCaptureRate / hostRate;
    slot.chunkCapacity = static_cast<std::int32_t>(kCaptureMaxChunk / std::max(slot.rateRatio, 1.0));
    if (slot.rateRatio != 1.0) {
        const ResampleDesign d = resampleDesign(hostRate);
        designResampleKernel(slot.upKernel, d.upCutoff, d.upTaps);
        designResampleKernel(slot.downKernel, d.downCutoff, d.downTaps);
        // Room for the oldest tap of the earliest point a chunk needs (up to
        // one host period per network sample before the newest input).
        slot.inputHistoryLength = d.upTaps + 8 + static_cast<int>(std::ceil(1.0 / slot.rateRatio));
        slot.outputHistoryLength = d.downTaps + 8 + static_cast<int>(std::ceil(slot.rateRatio));
        slot.inputHistory.assign(static_cast<std::size_t>(slot.inputHistoryLength + kCaptureMaxChunk), 0.0f);
        slot.outputHistory.assign(static_cast<std::size_t>(slot.outputHistoryLength + kCaptureMaxChunk + 8), 0.0f);
        slot.downDelay = d.downDelay;
        slot.latency = d.latency;
    } else {
        slot.latency = 0;
    }
    if (!captureLoaded(slot) && loadCaptureFile(slot.weights, relativePath)) {
        initCaptureState(slot);
        slot.loaded.store(1, std::memory_order_release);
    }
    resetCapture(slot);
}

void resetCapture(CaptureSlot& slot) {
    if (captureLoaded(slot)) slot.dcOffset = settleCapture(slot.runner, 0.0f);
    slot.resamplePhase = 0.0;
    std::fill(slot.inputHistory.begin(), slot.inputHistory.end(), 0.0f);
    std::fill(slot.outputHistory.begin(), slot.outputHistory.end(), 0.0f);
}

void processCapture(CaptureSlot& slot, const float* input, float* output, int n) {
    if (slot.rateRatio == 1.0) {
        runCaptureNetwork(slot.runner, input, output, n);
        for (int j = 0; j < n; ++j) output[j] = removeOffset(output[j], slot.dcOffset);
        return;
    }
    // Host samples follow their history. Each network sample lies where the
    // phase crosses a whole 48 kHz period, upTaps / 2 host samples back so
    // that all its taps have arrived.
    float* const in = slot.inputHistory.data();
    const int inBase = slot.inputHistoryLength;
    std::copy(input, input + n, in + inBase);
    float network[kCaptureMaxChunk + 4];
    float networkPosition[kCaptureMaxChunk];  // per host sample: 48 kHz samples since the newest, after it
    int produced[kCaptureMaxChunk];           // per host sample: network samples so far in this chunk
    const int upHalf = slot.upKernel.taps / 2;
    const double hostPerNetwork = 1.0 / slot.rateRatio;
    int m = 0;
    for (int j = 0; j < n; ++j) {
        slot.resamplePhase += slot.rateRatio;
        while (slot.resamplePhase >= 1.0) {
            slot.resamplePhase -= 1.0;
            const double at = static_cast<double>(inBase + j - upHalf) - slot.resamplePhase * hostPerNetwork;
            const double whole = std::floor(at);
            network[m++] = interpolateStream(slot.upKernel, in + static_cast<int>(whole) - upHalf + 1,
                                             static_cast<float>(at - whole));
        }
        produced[j] = m;
        networkPosition[j] = static_cast<float>(slot.resamplePhase);
    }
    // Network outputs follow theirs; each host output reads the stream
    // downDelay behind the 48 kHz position of its own instant.
    float* const out = slot.outputHistory.data();
    const int outBase = slot.outputHistoryLength;
    if (m > 0) {
        runCaptureNetwork(slot.runner, network, out + outBase, m);
        for (int i = outBase; i < outBase + m; ++i) out[i] = removeOffset(out[i], slot.dcOffset);
    }
    const int downHalf = slot.downKernel.taps / 2;
    for (int j = 0; j < n; ++j) {
        const double at = static_cast<double>(outBase + produced[j] - 1) + networkPosition[j] - slot.downDelay;
        const double whole = std::floor(at);
        output[j] = interpolateStream(slot.downKernel, out + static_cast<int>(whole) - downHalf + 1,
                                      static_cast<float>(at - whole));
    }
    // Keep the newest samples as the next call's history.
    std::copy(in + n, in + n + inBase, in);
    std::copy(out + m, out + m + outBase, out);
}

}  // namespace gnasher
