#pragma once
// What the effect tests read off a rendered signal: where its peak lies and
// how long a tail takes to die away.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

namespace gnasher::testing {

// Index of the largest magnitude in [from, to), `to` clamped to the signal.
inline int peakIndex(const std::vector<float>& x, size_t from, size_t to) {
    size_t best = from;
    for (size_t i = from; i < std::min(to, x.size()); ++i)
        if (std::fabs(x[i]) > std::fabs(x[best])) best = i;
    return static_cast<int>(best);
}

// 60 dB decay time from the slope between -5 and -35 dB of the stereo energy
// in 20 ms windows after its peak; -1 when it never falls by 35 dB.
inline double decaySeconds(const std::vector<float>& left, const std::vector<float>& right, float rate) {
    const size_t window = static_cast<size_t>(0.02f * rate);
    std::vector<double> levels;
    for (size_t at = 0; at + window <= left.size(); at += window) {
        double e = 0.0;
        for (size_t i = at; i < at + window; ++i) e += left[i] * left[i] + right[i] * right[i];
        levels.push_back(10.0 * std::log10(e + 1e-30));
    }
    const auto peak = std::max_element(levels.begin() + 2, levels.end());
    double t5 = -1.0, t35 = -1.0;
    for (auto it = peak; it != levels.end(); ++it) {
        const double t = static_cast<double>(it - levels.begin()) * 0.02;
        if (t5 < 0.0 && *it < *peak - 5.0) t5 = t;
        if (t35 < 0.0 && *it < *peak - 35.0) t35 = t;
    }
    return t35 > 0.0 ? (t35 - t5) * 2.0 : -1.0;
}

}  // namespace gnasher::testing
