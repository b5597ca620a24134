#include "engine/GrainSync.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#if defined(__ARM_NEON)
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

// accumulateMismatch for K lags whose older stretches b[k] all pair with the
// one newer stretch `a`: each lag gets exactly accumulateMismatch's
// operations in the same lanes and order (the newer stretch's load and its
// squares are shared, which changes no rounding), so its sums carry the same
// bits as K separate calls.
template <int K>
void accumulateMismatchLags(const float* a, const float* const (&b)[K], int n, float (&difference)[K],
                            float (&energy)[K]) {
    int i = 0;
    float dt[K], et[K];
#if defined(__ARM_NEON) && !defined(__aarch64__)
    float32x4_t d[K], e[K];
#pragma GCC unroll 4
    for (int k = 0; k < K; ++k) d[k] = e[k] = vdupq_n_f32(0.0f);
    for (; i + 4 <= n; i += 4) {
        const float32x4_t x = vld1q_f32(a + i);
        const float32x4_t xx = vmulq_f32(x, x);
#pragma GCC unroll 4
        for (int k = 0; k < K; ++k) {
            const float32x4_t y = vld1q_f32(b[k] + i);
            const float32x4_t diff = vsubq_f32(x, y);
            d[k] = vaddq_f32(d[k], vmulq_f32(diff, diff));
            e[k] = vaddq_f32(e[k], vaddq_f32(xx, vmulq_f32(y, y)));
        }
    }
#pragma GCC unroll 4
    for (int k = 0; k < K; ++k) {
        dt[k] = (vgetq_lane_f32(d[k], 0) + vgetq_lane_f32(d[k], 1)) + (vgetq_lane_f32(d[k], 2) + vgetq_lane_f32(d[k], 3));
        et[k] = (vgetq_lane_f32(e[k], 0) + vgetq_lane_f32(e[k], 1)) + (vgetq_lane_f32(e[k], 2) + vgetq_lane_f32(e[k], 3));
    }
#else
    Lanes d[K], e[K];
#pragma GCC unroll 4
    for (int k = 0; k < K; ++k) d[k] = e[k] = Lanes{0.0f, 0.0f, 0.0f, 0.0f};
    for (; i + 4 <= n; i += 4) {
        Lanes x;
        std::memcpy(&x, a + i, sizeof x);
        const Lanes xx = x * x;
#pragma GCC unroll 8
        for (int k = 0; k < K; ++k) {
            Lanes y;
            std::memcpy(&y, b[k] + i, sizeof y);
            const Lanes diff = x - y;
            d[k] += diff * diff;
            e[k] += xx + y * y;
        }
    }
#pragma GCC unroll 8
    for (int k = 0; k < K; ++k) {
        dt[k] = (d[k][0] + d[k][1]) + (d[k][2] + d[k][3]);
        et[k] = (e[k][0] + e[k][1]) + (e[k][2] + e[k][3]);
    }
#endif
    for (int k = 0; k < K; ++k) {
        for (int j = i; j < n; ++j) {
            const float diff = a[j] - b[k][j];
            dt[k] += diff * diff;
            et[k] += a[j] * a[j] + b[k][j] * b[k][j];
        }
        difference[k] += dt[k];
        energy[k] += et[k];
    }
}

// repeatMismatches for K lags whose older stretches do not cross the end of
// the ring: their spans are then those of the newer stretch, as in
// repeatMismatch.
template <int K>
void mismatchLags(const DelayLine& d, int a, const int (&b)[K], int window, float* mismatch) {
    const float* line = d.line.data();
    const int first = std::min(window, d.size - a);
    float difference[K] = {}, energy[K] = {};
    const float* older[K];
    for (int k = 0; k < K; ++k) older[k] = line + b[k];
    accumulateMismatchLags<K>(line + a, older, first, difference, energy);
    if (first < window) {
        for (int k = 0; k < K; ++k) older[k] = line + b[k] + first;
        accumulateMismatchLags<K>(line, older, window - first, difference, energy);
    }
    for (int k = 0; k < K; ++k) mismatch[k] = energy[k] > 1e-12f ? difference[k] / energy[k] : 2.0f;
}

}  // namespace

void repeatMismatches(const DelayLine& d, int firstLag, int step, int count, int window, float* mismatch) {
    const int size = d.size;
    int a = d.writePosition - window;
    if (a < 0) a += size;
    int b[kMismatchLags];
    bool crosses = false;
    for (int k = 0; k < count; ++k) {
        b[k] = a - (firstLag + k * step);
        if (b[k] < 0) b[k] += size;
        crosses = crosses || b[k] + window > size;
    }
    if (crosses || count == 1) {
        for (int k = 0; k < count; ++k) mismatch[k] = repeatMismatch(d, firstLag + k * step, window);
        return;
    }
    switch (count) {
        case 2: mismatchLags<2>(d, a, {b[0], b[1]}, window, mismatch); break;
        case 3: mismatchLags<3>(d, a, {b[0], b[1], b[2]}, window, mismatch); break;
#if GNASHER_MISMATCH_LAGS > 4
        case 4: mismatchLags<4>(d, a, {b[0], b[1], b[2], b[3]}, window, mismatch); break;
        case 5: mismatchLags<5>(d, a, {b[0], b[1], b[2], b[3], b[4]}, window, mismatch); break;
        case 6: mismatchLags<6>(d, a, {b[0], b[1], b[2], b[3], b[4], b[5]}, window, mismatch); break;
        case 7: mismatchLags<7>(d, a, {b[0], b[1], b[2], b[3], b[4], b[5], b[6]}, window, mismatch); break;
        default: mismatchLags<8>(d, a, {b[0], b[1], b[2], b[3], b[4], b[5], b[6], b[7]}, window, mismatch); break;
#else
        default: mismatchLags<4>(d, a, {b[0], b[1], b[2], b[3]}, window, mismatch); break;
#endif
    }
}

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
    // The parabola's neighbours are the scan's own values at best -+ 1.
    int best = lowest;
    float bestValue = 3.0f, before = 0.0f, after = 0.0f, previous = 0.0f;
    bool afterPending = false;
    for (int lag = lowest; lag <= highest; lag += kMismatchLags) {
        const int count = std::min(kMismatchLags, highest - lag + 1);
        float m[kMismatchLags];
        repeatMismatches(d, lag, 1, count, window, m);
        for (int k = 0; k < count; ++k) {
            if (afterPending) {
                after = m[k];
                afterPending = false;
            }
            if (m[k] < bestValue) {
                bestValue = m[k];
                best = lag + k;
                before = previous;
                afterPending = true;
            }
            previous = m[k];
        }
    }
    if (best == lowest || best == highest || bestValue >= 2.0f) return estimate;
    return parabolicLag(best, before, bestValue, after);
}

float bestRepeatLag(const DelayLine& d, int shortest, int longest, int window, int stride) {
    longest = std::min(longest, d.size - window - stride - 2);
    if (longest <= shortest) return 0.0f;
    int best = 0;
    float bestValue = 2.0f;
    // The coarse pass compares the newer half of the window.
    for (int lag = shortest; lag <= longest; lag += kMismatchLags * stride) {
        const int count = std::min(kMismatchLags, (longest - lag) / stride + 1);
        float m[kMismatchLags];
        repeatMismatches(d, lag, stride, count, window / 2, m);
        for (int k = 0; k < count; ++k) {
            if (m[k] < bestValue) {
                bestValue = m[k];
                best = lag + k * stride;
            }
        }
    }
    if (best == 0) return 0.0f;
    return refineRepeatLag(d, static_cast<float>(best), stride + 1, window);
}

namespace {

// A run's phases and three more lanes.
using ShiftPhases = float[kShiftRunLongest + 3];

// The phases of a run's reads, one after the other, each moved by `step` as
// shiftReadScaled moves it; the reader's phase is left at the last. Lanes
// past the run repeat its last phase; their reads go unused.
[[gnu::always_inline]] inline void shiftRunPhases(float& phase, float step, int count, ShiftPhases& phases) {
    float p = phase;
#pragma GCC unroll 4
    for (int k = 0; k < count; ++k) {
        p += step;
        if (p < 0.0f) p += 1.0f;
        if (p >= 1.0f) p -= 1.0f;
        phases[k] = p;
    }
    phase = p;
    for (int k = count; k < count + 3; ++k) phases[k] = p;
}

// A run's reads at its phases, four to a vector where the target has them.
#if defined(__ARM_NEON) && !defined(__aarch64__)
[[gnu::always_inline]] inline void shiftRunReads(const ShiftSpan& run, float grain, const ShiftPhases& phases) {
    const DelayLine& d = run.line;
    const int start = run.start, count = run.count;
    float* const y = run.y;
    const int size = d.size;
    const float* data = d.line.data();
    const float highest = static_cast<float>(size) - 3.0f;
    // GCC takes ARMv7 NEON's float compares apart into the scalar unit's;
    // against a positive bound a float compares as its bits do as integers
    // (a negative one's bits are a negative integer), which NEON keeps.
    const auto below = [](float32x4_t x, float bound) {
        return vcltq_s32(vreinterpretq_s32_f32(x), vreinterpretq_s32_f32(vdupq_n_f32(bound)));
    };
    const float32x4_t one = vdupq_n_f32(1.0f), half = vdupq_n_f32(0.5f), three = vdupq_n_f32(3.0f);
    const float32x4_t lowest = vdupq_n_f32(2.0f), top = vdupq_n_f32(highest), grains = vdupq_n_f32(grain);
    // Against these bounds (neither of them zero) VMIN and VMAX give the
    // selects' value for every number.
    const auto clamp = [&](float32x4_t x) { return vmaxq_f32(vminq_f32(x, top), lowest); };
    const int32x4_t sizes = vdupq_n_s32(size);
    // The rows' positions in vector lanes and, when all four lie away from
    // the array's ends (nearly always), four plain loads.
    const auto taps = [&](float32x4_t delay, int32x4_t writePosition) {
        const int32x4_t wholeLanes = vcvtq_s32_f32(delay);
        const float32x4_t t = vsubq_f32(delay, vcvtq_f32_s32(wholeLanes));
        int32x4_t position = vsubq_s32(writePosition, wholeLanes);
        position = vaddq_s32(position, vandq_s32(vshrq_n_s32(position, 31), sizes));
        const uint32x4_t inside =
            vandq_u32(vcgeq_s32(position, vdupq_n_s32(2)), vcltq_s32(position, vdupq_n_s32(size - 1)));
        uint32x2_t folded = vpmin_u32(vget_low_u32(inside), vget_high_u32(inside));
        folded = vpmin_u32(folded, folded);
        float32x4_t rows[4];
        if (vget_lane_u32(folded, 0) != 0) {
            // The rows' byte offsets worked out in the vector.
            const int32x4_t offset = vshlq_n_s32(vsubq_s32(position, vdupq_n_s32(2)), 2);
            const char* bytes = reinterpret_cast<const char*>(data);
            rows[0] = vld1q_f32(reinterpret_cast<const float*>(bytes + vgetq_lane_s32(offset, 0)));
            rows[1] = vld1q_f32(reinterpret_cast<const float*>(bytes + vgetq_lane_s32(offset, 1)));
            rows[2] = vld1q_f32(reinterpret_cast<const float*>(bytes + vgetq_lane_s32(offset, 2)));
            rows[3] = vld1q_f32(reinterpret_cast<const float*>(bytes + vgetq_lane_s32(offset, 3)));
        } else {
            int lanes[4];
            vst1q_s32(lanes, position);
            for (int j = 0; j < 4; ++j) {
                const int q = lanes[j];
                const float points[4] = {data[wrapIndex(q - 2, size)], data[wrapIndex(q - 1, size)], data[q],
                                         data[wrapIndex(q + 1, size)]};
                rows[j] = vld1q_f32(points);
            }
        }
        return cubicOfRows(rows[0], rows[1], rows[2], rows[3], t);
    };
    const int32x4_t lane = {0, 1, 2, 3};
    const int32x4_t last = vdupq_n_s32(start + count - 1);
    for (int k = 0; k < count; k += 4) {
        int32x4_t writePosition = vminq_s32(vaddq_s32(vdupq_n_s32(start + k), lane), last);
        writePosition = vsubq_s32(writePosition, vandq_s32(vreinterpretq_s32_u32(vcgeq_s32(writePosition, sizes)), sizes));
        const float32x4_t p = vld1q_f32(phases + k);
        const float32x4_t other = vbslq_f32(below(p, 0.5f), vaddq_f32(p, half), vsubq_f32(p, half));
        const float32x4_t d1 = clamp(vaddq_f32(vmulq_f32(p, grains), three));
        const float32x4_t d2 = clamp(vaddq_f32(vmulq_f32(other, grains), three));
        float32x4_t w = vsubq_f32(one, vabsq_f32(vsubq_f32(vaddq_f32(p, p), one)));
        w = vmulq_f32(vmulq_f32(w, w), vsubq_f32(three, vaddq_f32(w, w)));
        const float32x4_t y1 = taps(d1, writePosition), y2 = taps(d2, writePosition);
        vst1q_f32(y + k, vaddq_f32(vmulq_f32(w, y1), vmulq_f32(vsubq_f32(one, w), y2)));
    }
}
#elif defined(GNASHER_CUBIC_LANES)
[[gnu::always_inline]] inline void shiftRunReads(const ShiftSpan& run, float grain, const ShiftPhases& phases) {
    const DelayLine& d = run.line;
    const int start = run.start, count = run.count;
    float* const y = run.y;
    const int size = d.size;
    const float* data = d.line.data();
    const float highest = static_cast<float>(size) - 3.0f;
    const CubicLanes lowest = {2.0f, 2.0f, 2.0f, 2.0f};
    const CubicLanes top = {highest, highest, highest, highest};
    const auto clamp = [&](CubicLanes x) {
#if defined(__aarch64__)
        // Against these bounds (neither of them zero) FMIN and FMAX give
        // the selects' value for every number, in two instructions.
        float32x4_t v, high, low;
        std::memcpy(&v, &x, sizeof v);
        std::memcpy(&high, &top, sizeof high);
        std::memcpy(&low, &lowest, sizeof low);
        v = vmaxq_f32(vminq_f32(v, high), low);
        std::memcpy(&x, &v, sizeof x);
        return x;
#else
        const CubicLanes e = x > top ? top : x;
        return x < lowest ? lowest : e;
#endif
    };
    const auto taps = [&](CubicLanes delay, CubicWhole writePosition) {
        const CubicWhole whole = __builtin_convertvector(delay, CubicWhole);
        const CubicLanes t = delay - __builtin_convertvector(whole, CubicLanes);
        CubicWhole position = writePosition - whole;
        position += (position < 0) & size;
        CubicLanes rows[4];
        if (allLanes((position >= 2) & (position < size - 1))) {
            // The rows' byte offsets worked out in the vector: each load
            // then takes its lane as the register offset.
            const CubicWhole offset = (position - 2) * static_cast<int>(sizeof(float));
            const char* bytes = reinterpret_cast<const char*>(data);
            for (int j = 0; j < 4; ++j) std::memcpy(&rows[j], bytes + offset[j], sizeof rows[j]);
        } else {
            for (int j = 0; j < 4; ++j) {
                const int p = position[j];
                const float points[4] = {data[wrapIndex(p - 2, size)], data[wrapIndex(p - 1, size)], data[p],
                                         data[wrapIndex(p + 1, size)]};
                std::memcpy(&rows[j], points, sizeof rows[j]);
            }
        }
        return cubicOfRows(rows, t);
    };
    const CubicWhole lane = {0, 1, 2, 3};
    for (int k = 0; k < count; k += 4) {
        CubicWhole writePosition = start + k + lane;
        if (k + 4 > count) {
            const CubicWhole last = {start + count - 1, start + count - 1, start + count - 1, start + count - 1};
            writePosition = writePosition > last ? last : writePosition;
        }
        writePosition -= (writePosition >= size) & size;
        CubicLanes p;
        std::memcpy(&p, phases + k, sizeof p);
        const CubicLanes other = p < 0.5f ? p + 0.5f : p - 0.5f;
        const CubicLanes d1 = clamp(p * grain + 3.0f);
        const CubicLanes d2 = clamp(other * grain + 3.0f);
        const CubicLanes w = grainWeight(p);
        const CubicLanes out = w * taps(d1, writePosition) + (1.0f - w) * taps(d2, writePosition);
        std::memcpy(y + k, &out, sizeof out);
    }
}
#else
[[gnu::always_inline]] inline void shiftRunReads(const ShiftSpan& run, float grain, const ShiftPhases& phases) {
    const DelayLine& d = run.line;
    const int start = run.start, count = run.count;
    float* const y = run.y;
    const int size = d.size;
    const float* data = d.line.data();
    const float highest = static_cast<float>(size) - 3.0f;
    for (int k = 0; k < count; ++k) {
        const float p = phases[k];
        const float other = p < 0.5f ? p + 0.5f : p - 0.5f;
        float d1 = p * grain + 3.0f, d2 = other * grain + 3.0f;
        d1 = d1 < 2.0f ? 2.0f : (d1 > highest ? highest : d1);
        d2 = d2 < 2.0f ? 2.0f : (d2 > highest ? highest : d2);
        float w = 1.0f - std::fabs(2.0f * p - 1.0f);
        w = w * w * (3.0f - 2.0f * w);
        int position = start + k;
        if (position >= size) position -= size;
        y[k] = w * cubicTapAt(data, size, position, d1) + (1.0f - w) * cubicTapAt(data, size, position, d2);
    }
}
#endif

}  // namespace

void shiftRun(const ShiftSpan& run, float& phase, float grain, float inverseGrain, float ratio) {
    ShiftPhases phases;
    shiftRunPhases(phase, (1.0f - ratio) * inverseGrain, run.count, phases);
    shiftRunReads(run, grain, phases);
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
