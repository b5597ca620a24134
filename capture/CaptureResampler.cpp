#include "capture/CaptureResampler.h"

#include <algorithm>
#include <cmath>

#include "capture/CaptureShape.h"

namespace gnasher {

namespace {

constexpr double kPi = 3.14159265358979323846;
// Window shape for a stopband more than 110 dB down; the kernel length
// follows from the transition band (3.6 / half-width input samples each side).
constexpr double kKaiserBeta = 11.0;
constexpr double kTapsPerSide = 3.6;
constexpr double kTransitionHalfWidth = 4500.0;  // Hz each side of the cutoff

double besselI0(double x) {
    double sum = 1.0, term = 1.0;
    for (int k = 1; k < 40; ++k) {
        term *= (0.5 * x / k) * (0.5 * x / k);
        sum += term;
        if (term < 1e-17 * sum) break;
    }
    return sum;
}

double windowedSinc(double t, double cutoff, int taps) {
    const double half = 0.5 * taps;
    const double r = t / half;
    if (std::fabs(r) >= 1.0) return 0.0;
    const double x = 2.0 * cutoff * t;
    const double sinc = std::fabs(x) < 1e-12 ? 1.0 : std::sin(kPi * x) / (kPi * x);
    return 2.0 * cutoff * sinc * besselI0(kKaiserBeta * std::sqrt(1.0 - r * r)) / besselI0(kKaiserBeta);
}

// A multiple of eight, for the interpolation's two 4-lane sums.
int kernelTaps(double inputRate, double halfWidth) {
    return 8 * static_cast<int>(std::ceil(2.0 * kTapsPerSide * inputRate / (2.0 * halfWidth) / 8.0));
}

}  // namespace

void designResampleKernel(ResampleKernel& k, double cutoff, int taps) {
    k.taps = taps;
    k.rows.assign(static_cast<std::size_t>(kResamplePhases + 1) * static_cast<std::size_t>(taps), 0.0f);
    for (int p = 0; p <= kResamplePhases; ++p) {
        const double fraction = static_cast<double>(p) / kResamplePhases;
        for (int i = 0; i < taps; ++i) {
            // Distance from the point to tap i (taps[taps / 2 - 1] lies just before it).
            const double t = fraction + (0.5 * taps - 1.0) - i;
            k.rows[static_cast<std::size_t>(p * taps + i)] = static_cast<float>(windowedSinc(t, cutoff, taps));
        }
    }
}

ResampleDesign resampleDesign(double hostRate) {
    ResampleDesign d;
    const double band = 0.5 * std::min(hostRate, kCaptureRate);
    const double halfWidth = std::min(kTransitionHalfWidth, 0.45 * band);
    d.upTaps = kernelTaps(hostRate, halfWidth);
    d.downTaps = kernelTaps(kCaptureRate, halfWidth);
    d.upCutoff = band / hostRate;
    d.downCutoff = band / kCaptureRate;
    // The network hears the input upTaps / 2 host samples late; the output
    // reads the network at least downTaps / 2 of its samples behind the
    // newest, a little more so that the two delays add to whole host samples.
    const double hostPerNetwork = hostRate / kCaptureRate;
    const double least = 0.5 * d.upTaps + 0.5 * d.downTaps * hostPerNetwork;
    d.latency = static_cast<int>(std::ceil(least - 1e-9));
    d.downDelay = (d.latency - 0.5 * d.upTaps) / hostPerNetwork;
    return d;
}

}  // namespace gnasher
