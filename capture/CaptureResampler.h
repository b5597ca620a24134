#pragma once
// Band-limited conversion between the host rate and the network's 48 kHz:
// Kaiser-windowed sinc kernels cut at half the lower of the two rates,
// tabulated at 256 fractional positions per sample and interpolated
// between neighbouring positions. Images and aliases of the audible band stay
// more than 100 dB down, where linear interpolation left them 20-60 dB down.
#include <cstddef>
#include <cstring>
#include <vector>

namespace gnasher {

constexpr int kResamplePhases = 256;

typedef float ResampleLanes __attribute__((vector_size(16)));

struct ResampleKernel {
    int taps = 0;  // a multiple of 8
    // (kResamplePhases + 1) rows of `taps` weights; row p serves the point
    // p / kResamplePhases of a sample past the tap just before it.
    std::vector<float> rows;
};

// cutoff in cycles per input sample (at most 0.5).
void designResampleKernel(ResampleKernel& k, double cutoff, int taps);

// The stream at `fraction` (0..1) of a sample past taps[taps / 2 - 1];
// `taps` points at the kernel's oldest input.
inline float interpolateStream(const ResampleKernel& k, const float* taps, float fraction) {
    const float position = fraction * static_cast<float>(kResamplePhases);
    int p = static_cast<int>(position);
    if (p > kResamplePhases - 1) p = kResamplePhases - 1;
    const float u = position - static_cast<float>(p);
    const float* a = k.rows.data() + static_cast<std::size_t>(p) * static_cast<std::size_t>(k.taps);
    const float* b = a + k.taps;
    // The weights interpolated between the two rows, then two 4-lane partial
    // sums, so the adds form two short chains (in a fixed order).
    ResampleLanes even = {0.0f, 0.0f, 0.0f, 0.0f}, odd = {0.0f, 0.0f, 0.0f, 0.0f};
    for (int i = 0; i < k.taps; i += 8) {
        ResampleLanes x0, x1, a0, a1, b0, b1;
        std::memcpy(&x0, taps + i, sizeof x0);
        std::memcpy(&x1, taps + i + 4, sizeof x1);
        std::memcpy(&a0, a + i, sizeof a0);
        std::memcpy(&a1, a + i + 4, sizeof a1);
        std::memcpy(&b0, b + i, sizeof b0);
        std::memcpy(&b1, b + i + 4, sizeof b1);
        even += (a0 + u * (b0 - a0)) * x0;
        odd += (a1 + u * (b1 - a1)) * x1;
    }
    const ResampleLanes sum = even + odd;
    return (sum[0] + sum[1]) + (sum[2] + sum[3]);
}

// The two kernels of one host rate and the delay they add.
struct ResampleDesign {
    int upTaps = 0;          // host rate to 48 kHz, in host samples
    int downTaps = 0;        // 48 kHz to host rate, in 48 kHz samples
    double upCutoff = 0.5;   // cycles per host sample
    double downCutoff = 0.5; // cycles per 48 kHz sample
    int latency = 0;         // host samples from input to output, a whole number
    double downDelay = 0.0;  // 48 kHz samples the output reads behind the newest network sample
};

ResampleDesign resampleDesign(double hostRate);

}  // namespace gnasher
