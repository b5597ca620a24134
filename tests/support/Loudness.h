#pragma once
// ITU-R BS.1770-4 integrated loudness: K-weighting (the head's high shelf and
// the RLB high-pass), mean square in 400 ms blocks every 100 ms, an absolute
// gate at -70 LUFS and a relative gate 10 LU below the mean of the blocks
// above it. Left and right weigh 1.
#include <cmath>
#include <cstddef>
#include <vector>

namespace gnasher::testing {

struct LoudnessBiquad {
    double b0, b1, b2, a1, a2;
    double s1 = 0.0, s2 = 0.0;
    double run(double x) {
        const double y = b0 * x + s1;
        s1 = b1 * x - a1 * y + s2;
        s2 = b2 * x - a2 * y;
        return y;
    }
};

// The two K-weighting stages for a rate, from their analog prototypes
// through the bilinear transform; at 48 kHz they are the coefficients the
// standard publishes.
inline void kWeighting(double rate, LoudnessBiquad& shelf, LoudnessBiquad& highpass) {
    const double pi = 3.14159265358979323846;
    {
        const double f0 = 1681.974450955533, gainDb = 3.999843853973347, q = 0.7071752369554196;
        const double k = std::tan(pi * f0 / rate);
        const double vh = std::pow(10.0, gainDb / 20.0);
        const double vb = std::pow(vh, 0.4996667741545416);
        const double a0 = 1.0 + k / q + k * k;
        shelf = {(vh + vb * k / q + k * k) / a0, 2.0 * (k * k - vh) / a0, (vh - vb * k / q + k * k) / a0,
                 2.0 * (k * k - 1.0) / a0, (1.0 - k / q + k * k) / a0};
    }
    {
        const double f0 = 38.13547087602444, q = 0.5003270373238773;
        const double k = std::tan(pi * f0 / rate);
        const double a0 = 1.0 + k / q + k * k;
        highpass = {1.0, -2.0, 1.0, 2.0 * (k * k - 1.0) / a0, (1.0 - k / q + k * k) / a0};
    }
}

// Integrated loudness in LUFS of equally long channels (one or two); -inf
// when nothing passes the gates or the signal is shorter than one block.
inline double integratedLoudness(const std::vector<std::vector<float>>& channels, double rate) {
    if (channels.empty()) return -INFINITY;
    const size_t frames = channels[0].size();
    const size_t block = static_cast<size_t>(std::lround(0.4 * rate));
    const size_t step = static_cast<size_t>(std::lround(0.1 * rate));
    if (frames < block) return -INFINITY;
    // Running sums of the weighted squares, summed over the channels.
    std::vector<double> sums(frames + 1, 0.0);
    for (const auto& channel : channels) {
        LoudnessBiquad shelf{}, highpass{};
        kWeighting(rate, shelf, highpass);
        double running = 0.0;
        for (size_t n = 0; n < frames; ++n) {
            const double y = highpass.run(shelf.run(channel[n]));
            running += y * y;
            sums[n + 1] += running;
        }
    }
    std::vector<double> power;
    for (size_t start = 0; start + block <= frames; start += step)
        power.push_back((sums[start + block] - sums[start]) / double(block));
    auto loudness = [](double p) { return -0.691 + 10.0 * std::log10(p + 1e-30); };
    auto gatedMean = [&](double gate) {
        double sum = 0.0;
        int count = 0;
        for (double p : power)
            if (loudness(p) > -70.0 && loudness(p) > gate) {
                sum += p;
                ++count;
            }
        return count > 0 ? sum / count : 0.0;
    };
    const double absolute = gatedMean(-INFINITY);
    if (absolute <= 0.0) return -INFINITY;
    const double relative = gatedMean(loudness(absolute) - 10.0);
    return loudness(relative);
}

}  // namespace gnasher::testing
