/*
 * Finds the period of the decimated signal in the tracker's ring and turns it into a note that can
 * be held steady. Each analysis hands its period to applyPitchCandidate, which weighs the
 * resulting note against the detected one. Both steps share the state in PitchTracker, and the
 * rate set there must match the samples in the ring, since lag range and note both derive from
 * detectorRate.
 */
#include "engine/PitchTracker.h"

#include <algorithm>
#include <cmath>

#if defined(__ARM_NEON) && !defined(__aarch64__)
#include <arm_neon.h>
#endif

namespace gnasher {

void setPitchTrackerRate(PitchTracker& t, float rate) {
    // At 44100 Hz the factor is 7, the detector rate 6300 Hz and the lags run from 4 to 101.
    t.factor = std::max(static_cast<int>(rate / 6000.0f + 0.5f), 1);
    t.detectorRate = rate / static_cast<float>(t.factor);
    t.lowPassCoefficient = 1.0f - std::exp(-2.0f * 3.14159265358979f * 1300.0f / rate);
    // Capped at 116, because the window of 168 plus the lag must stay within the ring's 284
    // contiguous samples.
    t.lagMax = std::min(static_cast<int>(t.detectorRate / 62.0f), kTrackerLagCount - 1);
    t.lagMin = std::max(static_cast<int>(t.detectorRate / 1450.0f), 3);
}

void resetPitchTracker(PitchTracker& t, float rate) {
    t.ring.fill(0.0f);
    t.difference.fill(0.0f);
    t.writeIndex = 0;
    t.lowPass = 0.0f;
    t.decimationCounter = 0;
    t.sinceAnalysis = 0;
    t.fillCount = 0;
    setPitchTrackerRate(t, rate);
    t.detectedNote = -1;
    t.candidateNote = -1;
    t.candidateCount = 0;
    t.detectedPeriod = 0.0f;
}

namespace {

float squaredDifference(const float* f, int lag) {
    // Four partial sums keep the loop short without reordering per element.
    const float* g = f + lag;
#if defined(__ARM_NEON) && !defined(__aarch64__)
    // GCC leaves the four sums scalar on ARMv7; as the lanes of one NEON
    // vector they are the same sums.
    float32x4_t s = vdupq_n_f32(0.0f);
    for (int j = 0; j < kTrackerWindow; j += 4) {
        const float32x4_t e = vsubq_f32(vld1q_f32(f + j), vld1q_f32(g + j));
        s = vaddq_f32(s, vmulq_f32(e, e));
    }
    return (vgetq_lane_f32(s, 0) + vgetq_lane_f32(s, 1)) + (vgetq_lane_f32(s, 2) + vgetq_lane_f32(s, 3));
#else
    float s0 = 0.0f, s1 = 0.0f, s2 = 0.0f, s3 = 0.0f;
    for (int j = 0; j < kTrackerWindow; j += 4) {
        const float e0 = f[j] - g[j], e1 = f[j + 1] - g[j + 1];
        const float e2 = f[j + 2] - g[j + 2], e3 = f[j + 3] - g[j + 3];
        s0 += e0 * e0; s1 += e1 * e1; s2 += e2 * e2; s3 += e3 * e3;
    }
    return (s0 + s1) + (s2 + s3);
#endif
}

// Both loops take four samples a turn, so a remainder would read past the window.
static_assert(kTrackerWindow % 4 == 0);

}  // namespace

float analysePitchWindow(PitchTracker& t, float threshold) {
    const float* f = t.ring.data() + t.writeIndex;
    float energy = 0.0f;
    for (int j = 0; j < kTrackerWindow; ++j) energy += f[j] * f[j];
    if (energy < 0.00015f) return 0.0f;
    float* dn = t.difference.data();
    dn[0] = 1.0f;
    float runningSum = 0.0f;
    // Starts below lagMin because the running sum needs every shorter lag.
    for (int lag = 1; lag <= t.lagMax; ++lag) {
        const float d = squaredDifference(f, lag);
        runningSum += d;
        // The difference over its mean so far; the floor avoids 0 / 0 on a constant signal.
        dn[lag] = d * static_cast<float>(lag) / std::max(runningSum, 1e-12f);
        // Takes the first dip below the threshold, not the deepest, so a multiple of the period
        // doesn't win. A dip shows only once the next lag rises.
        if (lag > t.lagMin && dn[lag - 1] < threshold && dn[lag - 1] < dn[lag]) {
            const float prev = dn[lag - 2], here = dn[lag - 1], next = dn[lag];
            const float curve = std::max(prev + next - 2.0f * here, 0.00001f);
            // A parabola through three points places the dip between lags: 0.3, 0.1, 0.2 around
            // lag 40 gives 40.17.
            const float shift = std::clamp((prev - next) * 0.5f / curve, -0.5f, 0.5f);
            return static_cast<float>(lag - 1) + shift;
        }
    }
    return 0.0f;
}

int noteOfPeriod(float period, float detectorRate) {
    return static_cast<int>(std::lround(12.0f * std::log2(detectorRate / (period * 440.0f)) + 69.0f));
}

namespace {

void clearDetection(PitchTracker& t) {
    t.detectedNote = -1;
    t.candidateNote = -1;
    t.candidateCount = 0;
}

void applyNothingDetected(PitchTracker& t, bool noteHold) {
    if (!noteHold || t.detectedNote < 0) {
        clearDetection(t);
    } else if (t.candidateNote == -1) {
        // A held note survives one empty analysis; the second in a row releases it.
        if (t.candidateCount++ > 0) clearDetection(t);
    } else {
        // An empty analysis ends a pending candidate's run and counts as the first of two.
        t.candidateNote = -1;
        t.candidateCount = 1;
    }
}

}  // namespace

bool applyPitchCandidate(PitchTracker& t, float period, bool noteHold) {
    if (period <= 0.0f) {
        applyNothingDetected(t, noteHold);
        return false;
    }
    const int note = noteOfPeriod(period, t.detectorRate);
    bool adopt = true;
    if (noteHold && t.detectedNote >= 0 && note != t.detectedNote) {
        if (t.candidateNote != note) {
            t.candidateNote = note;
            t.candidateCount = 1;
            adopt = false;
        } else {
            ++t.candidateCount;
            adopt = t.candidateCount >= (note < 0 ? 2 : 3);
        }
    }
    if (adopt) {
        t.detectedNote = note;
        t.candidateNote = -1;
        t.candidateCount = 0;
    }
    if (t.detectedNote < 0) return false;
    // Follows the latest period even while its note is still a candidate, so it can differ from
    // detectedNote.
    t.detectedPeriod = period * static_cast<float>(t.factor);
    return true;
}

}  // namespace gnasher
