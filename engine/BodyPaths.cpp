/*
 * Turns patch settings into the coefficients of the acoustic and body paths, and moves the filter
 * part of them into the running states. The per-sample functions read the scalar coefficients
 * straight from the coefficient records but run the biquads held in the states, so a compute call
 * reaches the filters only after the matching load call.
 */
#include "engine/BodyPaths.h"
#include "sounds/SettingUnits.h"

#include <algorithm>

namespace gnasher {

namespace {

// One-pole coefficient at twice the rate (the oversampled stages).
float twiceRateCoefficient(float frequency, float rate) {
    // For filters stepped twice per sample, as c4, rise and fall are in processAcoustic. Doubling
    // the rate keeps the corner in Hz: 10 Hz at 48 kHz gives about 0.00065 per half step.
    return 1.0f - std::exp(-2.0f * 3.14159265358979f * frequency / (2.0f * rate));
}

}  // namespace

void computeAcousticCoefficients(AcousticCoefficients& c, const PatchSettings& p, float rate) {
    using namespace setting;
    const float u = p[LowTight];
    const float at = p[Attack];
    const float hg = p[HiGain];
    c.threshold = std::pow(10.0f, gateDb(p[Gate]) / 20.0f);
    c.inverseOpen = 1.0f / std::max(c.threshold, 0.0001f);
    // processAcoustic uses this one while the gate is open, and its own 0.68 must match. With a
    // threshold of 0.01, a level of 0.01 gives a target of 0 when closed but (0.01 - 0.0068) x 147
    // = 0.47 when open.
    c.inverseClosed = 1.0f / std::max(c.threshold * 0.68f, 0.0001f);
    c.c1 = onePoleCoefficient(64.0f * u + 43.0f, rate);
    c.c2 = onePoleCoefficient(170.0f * u + 160.0f, rate);
    c.c3 = onePoleCoefficient(210.0f * u + 740.0f, rate);
    c.c4 = twiceRateCoefficient(130.0f * u + 170.0f, rate);
    c.c5 = onePoleCoefficient(27.0f, rate);
    c.rise = twiceRateCoefficient(10.0f, rate);
    c.fall = twiceRateCoefficient(3.2f, rate);
    c.gateOpen = onePoleCoefficient(410.0f, rate);
    c.gateClose = onePoleCoefficient(11.0f + 19.0f * u, rate);
    c.g1 = 16.0f * hg * hg + 3.0f;
    c.wlo = -0.47f * u - 0.34f;
    c.wmid = 0.44f * at + 0.21f;
    c.e = (1.0f - u) * 0.14f + 0.12f;
    // Needs c.e set first. Subtracting this offset makes zero drive give exactly zero output
    // despite the bias e.
    c.shapeRest = softShape(c.e);
    c.wlp = -0.42f * u - 0.23f;
    c.g2 = 2.65f * hg + 1.55f;
    c.g3 = 0.39f * at + 1.48f;
    const float limit = kPeakFrequencyLimit * rate;
    c.lowBody = designPeak(13.0f * u + 25.0f * p[LowCut] + 95.0f, 1.88f,
                           (p[Bass] - 0.5f) * 15.0f + (1.0f - u) * 1.5f + 0.4f, rate);
    c.midBody = designPeak(95.0f * u + 265.0f, 1.88f, (p[Mid] - 0.5f) * 9.0f - 2.4f * u - 2.9f, rate);
    c.presence = designPeak(950.0f * at + 1370.0f, 1.6f, (p[UpTreb] - 0.5f) * 6.0f + 4.7f * at + 1.2f, rate);
    c.micPeak = designPeak((1.0f - p[MicPos]) * 300.0f + 3500.0f, 2.52f, -2.1f * p[MicPos] - 1.2f, rate);
    // A higher HighCut raises the corner: 6700 Hz at HighCut 1 and MicPos 0, 3000 Hz at 0 and 1,
    // before the cap.
    c.cabLowPass = designLowPass(std::min(limit, 4250.0f + 2450.0f * p[HighCut] - 1250.0f * p[MicPos]), 1.62f, rate);
    c.airLowPass = designLowPass(std::min(limit, 4700.0f + 2050.0f * p[HighCut] + 900.0f * p[Treble]), 1.36f, rate);
}

void computeBodyCoefficients(BodyCoefficients& c, const PatchSettings& p, float rate) {
    using namespace setting;
    c.c6 = onePoleCoefficient(62.0f, rate);
    c.c7 = onePoleCoefficient(650.0f * p[Piezo] + 2650.0f * p[Treble] + 3300.0f, rate);
    c.wb = 0.35f * p[Piezo] + 0.08f;
    // Both resonances depend on the rate alone, not on the patch.
    c.lowResonance = designPeakAmplitude(176.0f, 2.3f, 1.1885022, rate);
    c.midResonance = designPeakAmplitude(340.0f, 2.16f, 1.1547819, rate);
}

void loadAcousticCoefficients(AcousticState& s, const AcousticCoefficients& c) {
    applyCoefficients(s.lowBody, c.lowBody);
    applyCoefficients(s.midBody, c.midBody);
    applyCoefficients(s.presence, c.presence);
    applyCoefficients(s.micPeak, c.micPeak);
    applyCoefficients(s.cabLowPass, c.cabLowPass);
    applyCoefficients(s.airLowPass, c.airLowPass);
}

void loadBodyCoefficients(BodyState& s, const BodyCoefficients& c) {
    applyCoefficients(s.lowResonance, c.lowResonance);
    applyCoefficients(s.midResonance, c.midResonance);
}

// The biquads return to identity too, passing their input unchanged until coefficients are loaded
// again.
void resetAcousticState(AcousticState& s) { s = AcousticState{}; }
void resetBodyState(BodyState& s) { s = BodyState{}; }

}  // namespace gnasher
