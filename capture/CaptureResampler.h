#pragma once
// Band-limited conversion between the host rate and the network's 48 kHz:
// Kaiser-windowed sinc kernels cut at half the lower of the two rates,
// tabulated at 256 fractional positions per sample and interpolated
// between neighbouring positions. Images and aliases of the audible band stay
// more than 100 dB down, where linear interpolation left them 20-60 dB down.
#include <cstddef>
#include <vector>

namespace gnasher {

constexpr int kResamplePhases = 256;

struct ResampleKernel {
    int taps = 0;  // a multiple of 4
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
    // Four partial sums per row keep the adds independent (and the order fixed).
    float a0 = 0.0f, a1 = 0.0f, a2 = 0.0f, a3 = 0.0f, b0 = 0.0f, b1 = 0.0f, b2 = 0.0f, b3 = 0.0f;
    for (int i = 0; i < k.taps; i += 4) {
        a0 += a[i] * taps[i];
        a1 += a[i + 1] * taps[i + 1];
        a2 += a[i + 2] * taps[i + 2];
        a3 += a[i + 3] * taps[i + 3];
        b0 += b[i] * taps[i];
        b1 += b[i + 1] * taps[i + 1];
        b2 += b[i + 2] * taps[i + 2];
        b3 += b[i + 3] * taps[i + 3];
    }
    const float sa = (a0 + a1) + (a2 + a3);
    const float sb = (b0 + b1) + (b2 + b3);
    return sa + u * (sb - sa);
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
