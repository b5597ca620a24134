#pragma once
// The two voicings inside each strip: the acoustic path (a gated,
// band-weighted, twice-oversampled double soft saturation with its own tone
// and cabinet filters) and the piezo body path (body resonances and a soft
// saturation of the raw input).
#include "engine/Filters.h"
#include "dsp/Primitives.h"
#include "sounds/PatchSettings.h"

#include <cmath>

namespace gnasher {

struct AcousticState {
    float s1 = 0.0f, s2 = 0.0f, s3 = 0.0f, s4 = 0.0f, s5 = 0.0f;
    float gate = 0.0f;      // Ga
    float envelope = 0.0f;  // P
    float previousDriven = 0.0f;  // z'
    float a1 = 0.0f, a2 = 0.0f, a3 = 0.0f;  // the last three shaped samples, newest first
    float b1 = 0.0f;                        // the last shaped halfway point
    Biquad lowBody, midBody, presence;      // A, B, C
    Biquad micPeak, cabLowPass, airLowPass;  // F, D, E
};

struct BodyState {
    float s6 = 0.0f, s7 = 0.0f;
    Biquad lowResonance, midResonance;  // P1, P2
};

struct AcousticCoefficients {
    float threshold = 0.0f;  // tau
    float inverseOpen = 0.0f, inverseClosed = 0.0f;  // 1 / max(thr, 0.0001) for both thresholds
    float c1 = 0.0f, c2 = 0.0f, c3 = 0.0f, c4 = 0.0f, c5 = 0.0f;
    float rise = 0.0f, fall = 0.0f;
    float gateOpen = 0.0f, gateClose = 0.0f;
    float g1 = 0.0f, wlo = 0.0f, wmid = 0.0f, e = 0.0f, shapeRest = 0.0f;  // shapeRest = S(e)
    float wlp = 0.0f, g2 = 0.0f, g3 = 0.0f;
    BiquadCoefficients lowBody, midBody, presence, micPeak, cabLowPass, airLowPass;
};

struct BodyCoefficients {
    float c6 = 0.0f, c7 = 0.0f, wb = 0.0f;
    BiquadCoefficients lowResonance, midResonance;
};

void computeAcousticCoefficients(AcousticCoefficients& c, const PatchSettings& smoothed, float rate);
void computeBodyCoefficients(BodyCoefficients& c, const PatchSettings& smoothed, float rate);
void loadAcousticCoefficients(AcousticState& s, const AcousticCoefficients& c);
void loadBodyCoefficients(BodyState& s, const BodyCoefficients& c);
void resetAcousticState(AcousticState& s);
void resetBodyState(BodyState& s);

// The acoustic signals of one sample: before and after its cabinet filters.
struct AcousticOutput {
    float preCabinet;
    float postCabinet;
};

// x the strip's raw input, level its envelope H of this sample.
inline AcousticOutput processAcoustic(AcousticState& s, const AcousticCoefficients& c, float x, float level) {
    // 1. Gate target; the threshold drops once the gate is open.
    const bool open = s.gate > 0.25f;
    const float thr = open ? c.threshold * 0.68f : c.threshold;
    float target = (level - thr) * (open ? c.inverseClosed : c.inverseOpen);
    target = target < 0.0f ? 0.0f : (target > 1.0f ? 1.0f : target);
    // 2. Bands.
    const float h = x - stepOnePole(s.s1, c.c1, x);
    stepOnePole(s.s2, c.c2, h);
    stepOnePole(s.s3, c.c3, h);
    // 3. Gate.
    s.gate += (target > s.gate ? c.gateOpen : c.gateClose) * (target - s.gate);
    // 4. Weighted drive.
    const float z = c.g1 * (h + c.wlo * s.s2 + c.wmid * (h - s.s3)) * s.gate;
    // 5. The sample and the point halfway since the previous one.
    float a = softShape(c.e + z) - c.shapeRest;
    float b = softShape(c.e + (s.previousDriven + z) * 0.5f) - c.shapeRest;
    s.previousDriven = z;
    // 6. Oversampled low-pass: halfway point first.
    const float t = s.s4 + c.c4 * (b - s.s4);
    s.s4 = t + c.c4 * (a - t);
    // 7.
    a = softShape((a + c.wlp * s.s4) * c.g2);
    b = softShape((b + c.wlp * t) * c.g2);
    // 8. Envelope at twice the rate, then the second saturation.
    const float bMagnitude = std::fabs(b);
    s.envelope += (bMagnitude > s.envelope ? c.rise : c.fall) * (bMagnitude - s.envelope);
    const float envelopeMid = s.envelope;
    const float aMagnitude = std::fabs(a);
    s.envelope += (aMagnitude > s.envelope ? c.rise : c.fall) * (aMagnitude - s.envelope);
    a = softShape(c.g3 * a / (1.0f + 0.32f * s.envelope));
    b = softShape(c.g3 * b / (1.0f + 0.32f * envelopeMid));
    // 9. Half-band decimation: its centre is the previous halfway point.
    float o = 0.5f * s.b1 + 0.295f * (s.a2 + s.a1) - 0.045f * (s.a3 + a);
    s.a3 = s.a2;
    s.a2 = s.a1;
    s.a1 = a;
    s.b1 = b;
    // 10. DC blocker.
    o -= stepOnePole(s.s5, c.c5, o);
    // 11. Tone, then cabinet.
    const float pc = processBiquad(s.presence, processBiquad(s.midBody, processBiquad(s.lowBody, o)));
    const float po = processBiquad(s.airLowPass, processBiquad(s.cabLowPass, processBiquad(s.micPeak, pc)));
    return {pc, po};
}

// x the strip's raw input, gain the strip's compressor gain of this sample.
inline float processBody(BodyState& s, const BodyCoefficients& c, float x, float gain) {
    const float h = x - stepOnePole(s.s6, c.c6, x);
    const float q = processBiquad(s.midResonance, processBiquad(s.lowResonance, h));
    stepOnePole(s.s7, c.c7, q);
    return gain * (c.wb * (h - s.s7) + 1.22f * softShape(s.s7));
}

}  // namespace gnasher
