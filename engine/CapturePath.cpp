/*
 * Derives the coefficients of the capture path from the patch and a profile number, and manages
 * the memory around it. loadCaptureCoefficients copies the four post filters into the input stage;
 * resetCaptureInputStage turns them back into identities, so a load has to follow it, while
 * clearCaptureInputStates leaves them alone. The alignment buffers are sized in
 * prepareCaptureAlignment and only zeroed on a clear.
 */
#include "engine/CapturePath.h"
#include "sounds/SettingUnits.h"

#include <algorithm>
#include <cmath>

namespace gnasher {

namespace {

// Output level of each profile's capture, and the cut of its 315 Hz box.
constexpr std::array<float, kCaptureProfiles> kOutputGain = {4.8f, 0.76f, 1.82f, 3.72f, 5.77f};
constexpr std::array<float, kCaptureProfiles> kBoxCutDb = {-2.85f, -1.75f, -1.75f, -3.15f, 0.0f};

}  // namespace

void computeCaptureCoefficients(CaptureCoefficients& c, const PatchSettings& p, int profile, float rate) {
    using namespace setting;
    const bool highGain = profile == 5;
    // Profiles count from 1 and the tables from 0; a profile of 0 or less takes the first entry.
    const std::size_t k = static_cast<std::size_t>(std::clamp(profile, 1, kCaptureProfiles) - 1);
    // Unity gain at Drive 0.5 and HiGain 0.55; Drive 1 adds 11.5 dB, a factor of about 3.76.
    c.inputGain = std::pow(10.0f, ((p[Drive] - 0.5f) * 23.0f + (highGain ? 14.0f : 7.0f) * (p[HiGain] - 0.55f)) / 20.0f);
    const float reference =
        std::max((highGain ? 1.0f : 0.3f) * std::pow(10.0f, gateDb(p[Gate]) / 20.0f), 0.00005f);
    c.inverseGateReference = 1.0f / reference;
    c.threshold = 0.23f - 0.18f * p[Comp];
    c.outputGain = kOutputGain[k];
    c.envelopeRise = onePoleCoefficient(140.0f, rate);
    c.envelopeFall = onePoleCoefficient(9.0f, rate);
    c.lowPass = onePoleCoefficient(155.0f, rate);
    c.gateOpen = onePoleCoefficient(410.0f, rate);
    c.gateClose = onePoleCoefficient(11.0f + 19.0f * p[LowTight], rate);
    c.lowTight = 0.75f * p[LowTight];
    c.comp = 5.0f * p[Comp];
    c.post[0] = designPeak(145.0f, 1.6f, (p[Bass] - 0.4f) * 11.0f - (highGain ? 0.0f : 1.2f), rate);
    c.post[1] = designPeak(315.0f, 1.44f, kBoxCutDb[k], rate);
    c.post[2] = designPeak(850.0f, 1.64f, (p[Mid] - 0.5f) * 11.0f, rate);
    // The limit keeps the corner below half the rate; it acts only under about 5.6 kHz. The three
    // settings add in dB, up to 10.65 with each at 1.
    c.post[3] = designHighShelf(std::min(2500.0f, 0.45f * rate),
                                (p[UpTreb] - 0.5f) * 7.0f + (p[Treble] - 0.5f) * 8.0f + (p[Attack] - 0.55f) * 7.0f,
                                rate);
}

void prepareCaptureAlignment(CaptureAlignment& a, int latency) {
    // A latency of zero or less leaves both buffers empty, so no position is then a valid index.
    a.length = std::max(latency, 0);
    a.left.assign(static_cast<std::size_t>(a.length), 0.0f);
    a.right.assign(static_cast<std::size_t>(a.length), 0.0f);
    a.position = 0;
}

void clearCaptureAlignment(CaptureAlignment& a) {
    std::fill(a.left.begin(), a.left.end(), 0.0f);
    std::fill(a.right.begin(), a.right.end(), 0.0f);
    a.position = 0;
}

void loadCaptureCoefficients(CaptureInputStage& s, const CaptureCoefficients& c) {
    for (int i = 0; i < 4; ++i) applyCoefficients(s.post[i], c.post[i]);
}

void clearCaptureInputStates(CaptureInputStage& s) {
    s.lowPass = 0.0f;
    s.envelope = 0.0f;
    s.gate = 0.0f;
}

void resetCaptureInputStage(CaptureInputStage& s) {
    clearCaptureInputStates(s);
    for (Biquad& f : s.post) setBiquadIdentity(f);
}

}  // namespace gnasher
