#include "engine/GrainSync.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#if defined(__ARM_NEON) && !defined(__aarch64__)
#include <arm_neon.h>
#endif

namespace gnasher {

namespace {

typedef float Lanes __attribute__((vector_size(16)));

// Squared differences and energy of n contiguous sample pairs, in 4-lane
// partial sums (a fixed order on every processor).
void accumulateMismatch(const float* a, const float* b, int n, float& difference, float& energy) {
    int i = 0;
#if defined(__ARM_NEON) && !defined(__aarch64__)
    // GCC turns the vector-extension form into scalar VFP code on ARMv7; the
    // intrinsics do the same operations in the same lanes.
    float32x4_t d = vdupq_n_f32(0.0f), e = vdupq_n_f32(0.0f);
    for (; i + 4 <= n; i += 4) {
        const float32x4_t x = vld1q_f32(a + i), y = vld1q_f32(b + i);
        const float32x4_t diff = vsubq_f32(x, y);
        d = vaddq_f32(d, vmulq_f32(diff, diff));
        e = vaddq_f32(e, vaddq_f32(vmulq_f32(x, x), vmulq_f32(y, y)));
    }
    float dt = (vgetq_lane_f32(d, 0) + vgetq_lane_f32(d, 1)) + (vgetq_lane_f32(d, 2) + vgetq_lane_f32(d, 3));
    float et = (vgetq_lane_f32(e, 0) + vgetq_lane_f32(e, 1)) + (vgetq_lane_f32(e, 2) + vgetq_lane_f32(e, 3));
#else
    Lanes d = {0.0f, 0.0f, 0.0f, 0.0f}, e = {0.0f, 0.0f, 0.0f, 0.0f};
    for (; i + 4 <= n; i += 4) {
        Lanes x, y;
        std::memcpy(&x, a + i, sizeof x);
        std::memcpy(&y, b + i, sizeof y);
        const Lanes diff = x - y;
        d += diff * diff;
        e += x * x + y * y;
    }
    float dt = (d[0] + d[1]) + (d[2] + d[3]), et = (e[0] + e[1]) + (e[2] + e[3]);
#endif
    for (; i < n; ++i) {
        const float diff = a[i] - b[i];
        dt += diff * diff;
        et += a[i] * a[i] + b[i] * b[i];
    }
    difference += dt;
    energy += et;
}

}  // namespace

float repeatMismatch(const DelayLine& d, int lag, int window) {
    // The newest `window` samples and those `lag` older, oldest first, in
    // spans that do not cross the end of the ring.
    const int size = d.size;
    int a = d.writePosition - window;
    if (a < 0) a += size;
    int b = a - lag;
    if (b < 0) b += size;
    float difference = 0.0f, energy = 0.0f;
    for (int left = window; left > 0;) {
        const int n = std::min({left, size - a, size - b});
        accumulateMismatch(d.line.data() + a, d.line.data() + b, n, difference, energy);
        left -= n;
        a += n;
        b += n;
        if (a == size) a = 0;
        if (b == size) b = 0;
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
        const float m = repeatMismatch(d, lag, window);
        if (m < bestValue) {
            bestValue = m;
            best = lag;
        }
    }
    if (best == lowest || best == highest || bestValue >= 2.0f) return estimate;
    return parabolicLag(best, repeatMismatch(d, best - 1, window), bestValue, repeatMismatch(d, best + 1, window));
}

float bestRepeatLag(const DelayLine& d, int shortest, int longest, int window, int stride) {
    longest = std::min(longest, d.size - window - stride - 2);
    if (longest <= shortest) return 0.0f;
    int best = 0;
    float bestValue = 2.0f;
    // The coarse pass compares the newer half of the window.
    for (int lag = shortest; lag <= longest; lag += stride) {
        const float m = repeatMismatch(d, lag, window / 2);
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
