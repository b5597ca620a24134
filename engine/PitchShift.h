#pragma once
// The two-tap crossfading pitch-shifter read shared by the harmony voices and
// the shimmer. Two taps half a grain apart sweep through the line; each fades
// out as it reaches the end of the grain while the other takes over.
#include "dsp/Primitives.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#if defined(__ARM_NEON)
#include <arm_neon.h>
#elif defined(__x86_64__)
#include <emmintrin.h>
#endif

namespace gnasher {

inline int wrapIndex(int p, int size) {
    if (p < 0) p += size;
    if (p >= size) p -= size;
    return p;
}

// Four-point Catmull-Rom read at a fractional delay (already clamped to
// [2, size - 3]) behind write position `writePosition`. Away from the
// array's ends the four points are contiguous.
inline float cubicTapAt(const float* data, int size, int writePosition, float delay) {
    const int whole = static_cast<int>(delay);
    const float t = delay - static_cast<float>(whole);
    int p = writePosition - whole;
    if (p < 0) p += size;
    float x2, x1, x0, xn;  // oldest to newest
    if (p >= 2 && p + 1 < size) {
        x2 = data[p - 2];
        x1 = data[p - 1];
        x0 = data[p];
        xn = data[p + 1];
    } else {
        x2 = data[wrapIndex(p - 2, size)];
        x1 = data[wrapIndex(p - 1, size)];
        x0 = data[p];
        xn = data[wrapIndex(p + 1, size)];
    }
    // The cubic's coefficients are independent of each other, which keeps the
    // dependent chain to three steps in t.
    const float c1 = 0.5f * (x1 - xn);
    const float c2 = xn - 2.5f * x0 + 2.0f * x1 - 0.5f * x2;
    const float c3 = 1.5f * (x0 - x1) + 0.5f * (x2 - xn);
    return x0 + t * (c1 + t * (c2 + t * c3));
}

inline float cubicTap(const DelayLine& d, float delay) {
    return cubicTapAt(d.line.data(), d.size, d.writePosition, delay);
}

// The two taps of one read: their delays and the first one's weight.
struct ShiftTaps {
    float first = 0.0f, second = 0.0f;
    float weight = 0.0f;
};

// Moves the phase on by one sample and places the two taps.
inline ShiftTaps shiftTaps(const DelayLine& line, float& phase, float grain, float inverseGrain, float ratio) {
    phase += (1.0f - ratio) * inverseGrain;
    if (phase < 0.0f) phase += 1.0f;
    if (phase >= 1.0f) phase -= 1.0f;
    const float lowest = 2.0f;
    const float highest = static_cast<float>(line.size) - 3.0f;
    const float other = phase < 0.5f ? phase + 0.5f : phase - 0.5f;
    float d1 = phase * grain + 3.0f;
    float d2 = other * grain + 3.0f;
    d1 = d1 < lowest ? lowest : (d1 > highest ? highest : d1);
    d2 = d2 < lowest ? lowest : (d2 > highest ? highest : d2);
    float w = 1.0f - std::fabs(2.0f * phase - 1.0f);
    w = w * w * (3.0f - 2.0f * w);
    return {d1, d2, w};
}

// As shiftRead, with the grain's reciprocal supplied so a caller that reads
// several taps per sample (or holds the grain for a block) divides only once.
// Always inlined: the chain's per-instruction-set files include it, and an
// out-of-line copy built for AVX2 could be the one the linker keeps for all.
[[gnu::always_inline]] inline float shiftReadScaled(const DelayLine& line, float& phase, float grain, float inverseGrain,
                             float ratio) {
    const ShiftTaps t = shiftTaps(line, phase, grain, inverseGrain, ratio);
    return t.weight * cubicTap(line, t.first) + (1.0f - t.weight) * cubicTap(line, t.second);
}

#if defined(__aarch64__) || defined(__x86_64__) || defined(__ARM_NEON)
// Four cubicTap reads in the lanes of one vector, each lane with exactly
// cubicTap's operations. GCC runs these vectors in NEON on AArch64 and in
// SSE or AVX on x86-64; on ARMv7 it would split them into single floats, so
// there the same operations are NEON intrinsics (with the audio thread's
// flush to zero, NEON's arithmetic there is the scalar unit's).
#define GNASHER_CUBIC_LANES 1
typedef float CubicLanes __attribute__((vector_size(16)));
typedef int CubicWhole __attribute__((vector_size(16)));

#if defined(__aarch64__) || defined(__x86_64__)
// True when every lane of a comparison's mask is set.
inline bool allLanes(CubicWhole mask) {
#if defined(__aarch64__)
    int32x4_t m;
    std::memcpy(&m, &mask, sizeof m);
    return vminvq_u32(vreinterpretq_u32_s32(m)) != 0;
#else
    __m128i m;
    std::memcpy(&m, &mask, sizeof m);
    return _mm_movemask_epi8(m) == 0xffff;
#endif
}
#endif

// Each lane's four points, oldest to newest. On AArch64 and x86-64 the
// positions are worked out in the lanes of one vector and, when all four rows
// lie away from the array's ends (nearly always), read by four plain loads;
// on ARMv7 that costs more than it saves.
// Always inlined: the chain's per-instruction-set files include it, and an
// out-of-line copy built for AVX2 could be the one the linker keeps for all.
[[gnu::always_inline]] inline void cubicRows(const DelayLine& d, CubicWhole whole, CubicLanes (&rows)[4]) {
    const int size = d.size;
    const float* data = d.line.data();
#if defined(__aarch64__) || defined(__x86_64__)
    CubicWhole position = d.writePosition - whole;
    position += (position < 0) & size;
    if (allLanes((position >= 2) & (position < size - 1))) {
        for (int k = 0; k < 4; ++k) std::memcpy(&rows[k], data + position[k] - 2, sizeof rows[k]);
        return;
    }
#endif
    for (int k = 0; k < 4; ++k) {
        int p = d.writePosition - whole[k];
        if (p < 0) p += size;
        if (p >= 2 && p + 1 < size) {
            std::memcpy(&rows[k], data + p - 2, sizeof rows[k]);
        } else {
            const float points[4] = {data[wrapIndex(p - 2, size)], data[wrapIndex(p - 1, size)], data[p],
                                     data[wrapIndex(p + 1, size)]};
            std::memcpy(&rows[k], points, sizeof rows[k]);
        }
    }
}
#endif

// The grain window's weight at `phase`: w = 1 - |2 phase - 1|, then
// w^2 (3 - 2w); the magnitude by clearing the sign bit. Always inlined, as
// cubicRows.
[[gnu::always_inline]] inline CubicLanes grainWeight(CubicLanes phase) {
    CubicWhole magnitude;
    const CubicLanes centred = 2.0f * phase - 1.0f;
    std::memcpy(&magnitude, &centred, sizeof magnitude);
    magnitude &= 0x7fffffff;
    CubicLanes w;
    std::memcpy(&w, &magnitude, sizeof w);
    w = 1.0f - w;
    return w * w * (3.0f - 2.0f * w);
}

#if defined(__aarch64__) || defined(__x86_64__)
// shiftTaps for two readers at once (each with its phase, grain, inverse
// grain and ratio): reader a in lanes 0-1, reader b in lanes 2-3, every lane
// with shiftTaps' operations (each reader's phase and weight are worked out
// twice, to the same bits). Returns the four delays in cubicTaps' order and
// the first taps' weights in lanes 0 and 2.
struct ShiftTapPair {
    CubicLanes delays;
    CubicLanes weights;
};
template <class Reader>
[[gnu::always_inline]] inline ShiftTapPair shiftTapPair(const DelayLine& line, Reader& a, Reader& b) {
    const float grainA = a.grain, inverseGrainA = a.inverseGrain, ratioA = a.ratio, phaseA = a.phase;
    const float grainB = b.grain, inverseGrainB = b.inverseGrain, ratioB = b.ratio, phaseB = b.phase;
    const CubicLanes one = {1.0f, 1.0f, 1.0f, 1.0f}, half = {0.5f, 0.5f, 0.5f, 0.5f};
    const CubicLanes lowest = {2.0f, 2.0f, 2.0f, 2.0f};
    const float top = static_cast<float>(line.size) - 3.0f;
    const CubicLanes highest = {top, top, top, top};
    const CubicLanes ratio = {ratioA, ratioA, ratioB, ratioB};
    const CubicLanes inverseGrain = {inverseGrainA, inverseGrainA, inverseGrainB, inverseGrainB};
    const CubicLanes grain = {grainA, grainA, grainB, grainB};
    CubicLanes phase = {phaseA, phaseA, phaseB, phaseB};
    phase += (1.0f - ratio) * inverseGrain;
    phase = phase < 0.0f ? phase + one : phase;
    phase = phase >= 1.0f ? phase - one : phase;
    const CubicLanes other = phase < 0.5f ? phase + half : phase - half;
    const CubicLanes tap = __builtin_shufflevector(phase, other, 0, 5, 2, 7);
    CubicLanes delay = tap * grain + 3.0f;
    delay = delay < lowest ? lowest : (delay > highest ? highest : delay);
    const CubicLanes w = grainWeight(phase);
    a.phase = phase[0];
    b.phase = phase[2];
    return {delay, w};
}
#endif

#if defined(__ARM_NEON) && !defined(__aarch64__)
// The cubic of four lanes from their rows of points (oldest to newest).
inline float32x4_t cubicOfRows(const float32x4_t r0, const float32x4_t r1, const float32x4_t r2,
                               const float32x4_t r3, const float32x4_t t) {
    // The rows turned into one vector per point.
    const float32x4x2_t t01 = vtrnq_f32(r0, r1);
    const float32x4x2_t t23 = vtrnq_f32(r2, r3);
    const float32x4_t x2 = vcombine_f32(vget_low_f32(t01.val[0]), vget_low_f32(t23.val[0]));
    const float32x4_t x1 = vcombine_f32(vget_low_f32(t01.val[1]), vget_low_f32(t23.val[1]));
    const float32x4_t x0 = vcombine_f32(vget_high_f32(t01.val[0]), vget_high_f32(t23.val[0]));
    const float32x4_t xn = vcombine_f32(vget_high_f32(t01.val[1]), vget_high_f32(t23.val[1]));
    // The factors in the lanes of one register, which leaves ARMv7's
    // sixteen for the points; 2 x is x + x, to the bit.
    const float32x2_t k = {0.5f, 1.5f}, k25 = vdup_n_f32(2.5f);
    const float32x4_t c1 = vmulq_lane_f32(vsubq_f32(x1, xn), k, 0);
    const float32x4_t c2 = vsubq_f32(vaddq_f32(vsubq_f32(xn, vmulq_lane_f32(x0, k25, 0)), vaddq_f32(x1, x1)),
                                     vmulq_lane_f32(x2, k, 0));
    const float32x4_t c3 =
        vaddq_f32(vmulq_lane_f32(vsubq_f32(x0, x1), k, 1), vmulq_lane_f32(vsubq_f32(x2, xn), k, 0));
    return vaddq_f32(x0, vmulq_f32(t, vaddq_f32(c1, vmulq_f32(t, vaddq_f32(c2, vmulq_f32(t, c3))))));
}

// Always inlined, as cubicRows.
[[gnu::always_inline]] inline CubicLanes cubicTaps(const DelayLine& d, CubicLanes delay) {
    float32x4_t delays;
    std::memcpy(&delays, &delay, sizeof delays);
    const int32x4_t wholeLanes = vcvtq_s32_f32(delays);
    const float32x4_t t = vsubq_f32(delays, vcvtq_f32_s32(wholeLanes));
    CubicWhole whole;
    std::memcpy(&whole, &wholeLanes, sizeof whole);
    CubicLanes rows[4];
    cubicRows(d, whole, rows);
    const float32x4_t y = cubicOfRows(vld1q_f32(reinterpret_cast<const float*>(&rows[0])),
                                      vld1q_f32(reinterpret_cast<const float*>(&rows[1])),
                                      vld1q_f32(reinterpret_cast<const float*>(&rows[2])),
                                      vld1q_f32(reinterpret_cast<const float*>(&rows[3])), t);
    CubicLanes out;
    std::memcpy(&out, &y, sizeof out);
    return out;
}
#elif defined(GNASHER_CUBIC_LANES)
// The cubic of four lanes from their rows of points (oldest to newest).
inline CubicLanes cubicOfRows(const CubicLanes (&rows)[4], CubicLanes t) {
    // The rows turned into one vector per point.
    const CubicLanes low01 = __builtin_shufflevector(rows[0], rows[1], 0, 4, 1, 5);
    const CubicLanes high01 = __builtin_shufflevector(rows[0], rows[1], 2, 6, 3, 7);
    const CubicLanes low23 = __builtin_shufflevector(rows[2], rows[3], 0, 4, 1, 5);
    const CubicLanes high23 = __builtin_shufflevector(rows[2], rows[3], 2, 6, 3, 7);
    const CubicLanes x2 = __builtin_shufflevector(low01, low23, 0, 1, 4, 5);
    const CubicLanes x1 = __builtin_shufflevector(low01, low23, 2, 3, 6, 7);
    const CubicLanes x0 = __builtin_shufflevector(high01, high23, 0, 1, 4, 5);
    const CubicLanes xn = __builtin_shufflevector(high01, high23, 2, 3, 6, 7);
    const CubicLanes c1 = 0.5f * (x1 - xn);
    const CubicLanes c2 = xn - 2.5f * x0 + 2.0f * x1 - 0.5f * x2;
    const CubicLanes c3 = 1.5f * (x0 - x1) + 0.5f * (x2 - xn);
    return x0 + t * (c1 + t * (c2 + t * c3));
}

[[gnu::always_inline]] inline CubicLanes cubicTaps(const DelayLine& d, CubicLanes delay) {
    const CubicWhole whole = __builtin_convertvector(delay, CubicWhole);
    const CubicLanes t = delay - __builtin_convertvector(whole, CubicLanes);
    CubicLanes rows[4];
    cubicRows(d, whole, rows);
    return cubicOfRows(rows, t);
}
#endif

// A run of reads of one reader without a new ratio or grain and without a
// crossfade: read k at write position start + k (wrapped), on a line that
// already holds every sample a read reaches and whose newer writes of the
// run lie out of its reach (grain + 6 + count <= size). Each read has
// shiftReadScaled's operations, so `y` and the phase carry its bits; the
// phases move one after the other and the rest runs four reads to a vector.
// `y` has room for count rounded up to four; count <= kShiftRunLongest.
constexpr int kShiftRunLongest = 64;

inline bool shiftRunFits(const DelayLine& d, float grain, int count) {
    return grain + 6.0f + static_cast<float>(count) <= static_cast<float>(d.size);
}

// Where a run reads and writes: `count` reads at write positions start,
// start + 1, ... of `line`, into `y`.
struct ShiftSpan {
    const DelayLine& line;
    int start;
    int count;
    float* y;
};

// Compiled once for the baseline processor (GrainSync.cpp): every chain
// form calls the same code.
void shiftRun(const ShiftSpan& run, float& phase, float grain, float inverseGrain, float ratio);

// A ratio above 1 shortens the delay over time and raises the pitch; 2 is an
// octave up.
inline float shiftRead(const DelayLine& line, float& phase, float grain, float ratio) {
    return shiftReadScaled(line, phase, grain, 1.0f / grain, ratio);
}

}  // namespace gnasher
