#include "engine/GrainSync.h"

#include <algorithm>
#include <cmath>

namespace gnasher {

float repeatMismatch(const DelayLine& d, int lag, int window, int stride) {
    float difference = 0.0f, energy = 0.0f;
    for (int i = 1; i <= window; i += stride) {
        const float a = lineSample(d, i), b = lineSample(d, i + lag);
        const float e = a - b;
        difference += e * e;
        energy += a * a + b * b;
    }
    return energy > 1e-12f ? difference / energy : 2.0f;
}

namespace {

// Parabola through the mismatch at lag - 1, lag and lag + 1.
float parabolicLag(int lag, float before, float here, float after) {
    const float curve = before + after - 2.0f * here;
    if (!(curve > 1e-12f)) return static_cast<float>(lag);
    return static_cast<float>(lag) + std::clamp(0.5f * (before - after) / curve, -0.5f, 0.5f);
}

}  // namespace

float refineRepeatLag(const DelayLine& d, float estimate, int reach, int window) {
    const int centre = static_cast<int>(std::lround(estimate));
    const int lowest = std::max(centre - reach, 2);
    const int highest = std::min(centre + reach, d.size - window - 2);
    if (highest - lowest < 2) return estimate;
    int best = lowest;
    float bestValue = 3.0f;
    for (int lag = lowest; lag <= highest; ++lag) {
        const float m = repeatMismatch(d, lag, window, 1);
        if (m < bestValue) {
            bestValue = m;
            best = lag;
        }
    }
    if (best == lowest || best == highest || bestValue >= 2.0f) return estimate;
    return parabolicLag(best, repeatMismatch(d, best - 1, window, 1), bestValue,
                        repeatMismatch(d, best + 1, window, 1));
}

float bestRepeatLag(const DelayLine& d, int shortest, int longest, int window, int stride) {
    longest = std::min(longest, d.size - window - stride - 2);
    if (longest <= shortest) return 0.0f;
    int best = 0;
    float bestValue = 2.0f;
    for (int lag = shortest; lag <= longest; lag += stride) {
        const float m = repeatMismatch(d, lag, window, stride);
        if (m < bestValue) {
            bestValue = m;
            best = lag;
        }
    }
    if (best == 0) return 0.0f;
    return refineRepeatLag(d, static_cast<float>(best), stride + 1, window);
}

float wholePeriods(float period, float baseHalf) {
    return period * std::max(std::round(baseHalf / period), 1.0f);
}

float carriedPhase(float phase, float from, float to) {
    const float scale = from / to;
    const bool firstLouder = phase >= 0.25f && phase <= 0.75f;  // the first tap's weight is at least 1/2
    if (firstLouder) {
        const float q = phase * scale;
        return q - std::floor(q);
    }
    const float other = phase < 0.5f ? phase + 0.5f : phase - 0.5f;
    float q = other * scale;
    q -= std::floor(q);
    return q < 0.5f ? q + 0.5f : q - 0.5f;
}

}  // namespace gnasher
