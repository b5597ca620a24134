#pragma once
// The capture network's streaming state and its one step: up to 64 samples at
// 48 kHz in, as many out, with each layer's history kept in a flat per-channel
// buffer that is compacted instead of wrapped, so every tap reads contiguous
// samples.
#include <algorithm>
#include <cstdint>
#include <span>

#include "capture/CaptureFile.h"
#include "capture/CaptureShape.h"

namespace gnasher {

constexpr int kCaptureMaxChunk = 64;
constexpr int kCaptureSkipHistory = kCaptureHeadTaps - 1;
constexpr int kCaptureSkipLength = 2 * kCaptureSkipHistory + 72;  // 102

// Per channel: the history, one chunk and 8 spare slots, and room for the
// history to move forward before a step copies it back to the front
// (compact). On x86-64 the room is three histories (at least 256 samples)
// and the length 8 past a multiple of 16 floats: the copies took a tenth of
// the AVX2 step with one history of room, under 4 % with three (0.66 -> 0.70
// of the FMA peak, bench_capture_network), and lengths of 16 n + 8 measured
// about 1 % faster than 16 n. More room fills the second-level cache (seven
// histories ran slower). ARMv7 gives every layer three chunks more room, so
// that it moves its history to the front less often (layers with less than a
// chunk of history every fourth step, not every step): about 20 instructions
// a frame fewer there, for 56 KiB more a state. AArch64 keeps one history of
// room.
#if defined(__arm__) && !defined(__aarch64__)
#define GNASHER_CAPTURE_ROOMY_LAYERS 1
#endif
#if defined(__x86_64__)
constexpr int captureBufferLength(int layer) {
    const int h = captureHistory(layer);
    const int length = h + 72 + std::max(3 * h, 256);
    return (length + 15) / 16 * 16 + 8;
}
#else
constexpr int captureBufferLength(int layer) {
    int length = 2 * captureHistory(layer) + 72;
#if defined(GNASHER_CAPTURE_ROOMY_LAYERS)
    length += 3 * 64;
#endif
    return length;
}
#endif

// Where a layer's three channel buffers start in the layer buffers.
constexpr int captureBufferStart(int layer) {
    int start = 0;
    for (int l = 0; l < layer; ++l) start += 3 * captureBufferLength(l);
    return start;
}

constexpr int kCaptureLayerBufferFloats = captureBufferStart(kCaptureLayers);
#if defined(__x86_64__)
static_assert(kCaptureLayerBufferFloats == 87960);
#elif defined(GNASHER_CAPTURE_ROOMY_LAYERS)
static_assert(kCaptureLayerBufferFloats == 42954 + kCaptureLayers * 3 * 3 * 64);
// Pads the room to 14336 floats, so that the state grows by whole 4 KiB
// pages and whatever follows it keeps its place within a page.
constexpr int kCaptureRoomPadding = 14336 - kCaptureLayers * 3 * 3 * 64;
#else
static_assert(kCaptureLayerBufferFloats == 42954);
#endif

struct CaptureState {
    alignas(64) float layerBuffer[kCaptureLayerBufferFloats];
    float skipBuffer[3 * kCaptureSkipLength];
    std::int32_t layerPosition[kCaptureLayers];
    std::int32_t headPosition;
#if defined(GNASHER_CAPTURE_ROOMY_LAYERS)
    float roomPadding[kCaptureRoomPadding];
#endif
};

// ARMv7's NEON form reads every weight splat to four lanes (its fused
// multiply-adds take no lane). The runner keeps those copies, each layer's in
// the order the form reads them: its [tap][in][out] weights, then its
// convolution biases, the rectifier's slope (0.01, beside them to spare the
// form an address), input mix and, per output, the three residual weights
// and the residual bias.
#if defined(__arm__) && !defined(__aarch64__)
#define GNASHER_CAPTURE_SPLAT_WEIGHTS 1
#endif
constexpr int kCaptureLayerRestWeights = 19;
constexpr int captureSplatOffset(int layer) {
    int offset = 0;
    for (int l = 0; l < layer; ++l) offset += 4 * (kCaptureLayerShapes[l].kernel * 9 + kCaptureLayerRestWeights);
    return offset;
}
constexpr int kCaptureSplatFloats = captureSplatOffset(kCaptureLayers);
constexpr int kCaptureSplatStorage = 8192 - 16;
static_assert(kCaptureSplatFloats <= kCaptureSplatStorage);

struct CaptureRunner;
using CaptureNetworkStep = void (*)(CaptureRunner& runner, const float* input, float* output, int n);

struct CaptureRunner {
    alignas(64) float inputScratch[72];
    alignas(64) float outputScratch[72];
    const CaptureWeights* weights = nullptr;
    CaptureState* state = nullptr;
    CaptureNetworkStep network = nullptr;
#if defined(GNASHER_CAPTURE_SPLAT_WEIGHTS)
    // Room for the copies, sized so that the runner grows by whole 4 KiB
    // pages: whatever follows keeps its place within a page (the vectorised
    // loops' alignment peeling, and with it their counts, follow it).
    alignas(64) float splatWeights[kCaptureSplatStorage];
    const CaptureWeights* splatFor = nullptr;  // the weights the copies were made of
#endif
};

// Makes the copies of the runner's weights that a form reads (see above),
// where this build has any; the step makes them itself if its weights were
// set since, so call this after setting them to keep that off the audio
// thread, and again after changing them in place.
void prepareCaptureRunner(CaptureRunner& runner);

// One network step through the runner's entry; 1 <= n <= 64.
inline void runCaptureNetwork(CaptureRunner& runner, const float* input, float* output, int n) {
    runner.network(runner, input, output, n);
}

// The steady output for a constant input; leaves the history in that state.
float settleCapture(CaptureRunner& runner, float x);

// Zeroed buffers, every position just after its history.
void clearCaptureState(CaptureState& state);

// The forms of the step, one per instruction set: every form compiled for
// this target that the processor can run, best first. All give bit-identical
// results; the equality tests run each one.
struct CaptureNetworkVariant {
    const char* name;
    CaptureNetworkStep step;
};
std::span<const CaptureNetworkVariant> captureNetworkVariants();
// The best form, chosen once at first use (slot preparation touches it).
const CaptureNetworkVariant& captureNetworkKernels();

// Each instruction-set file's table entry (CaptureNetworkPortable.cpp,
// CaptureNetworkAvx2.cpp on x86-64, CaptureNetworkNeon.cpp on ARM).
extern const CaptureNetworkVariant kCaptureNetworkPortable;
#if defined(__x86_64__)
#define GNASHER_CAPTURE_NETWORK_AVX2 1
extern const CaptureNetworkVariant kCaptureNetworkAvx2;
#endif
#if defined(__aarch64__) || defined(__arm__)
#define GNASHER_CAPTURE_NETWORK_NEON 1
extern const CaptureNetworkVariant kCaptureNetworkNeon;
#endif

}  // namespace gnasher
