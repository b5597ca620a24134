#pragma once
// One amplifier strip: low cut, compressor, bass, drive with sag, the
// two-point shaper, the voice stage, the tone peaks, the capture blend, the
// cabinet voicing, the impulse-response stage and the output equalizer.
// Both strips share one set of per-block coefficients.
#include "cabinet/CabConvolver.h"
#include "engine/BodyPaths.h"
#include "engine/Filters.h"
#include "engine/Primitives.h"
#include "engine/Reverb.h"
#include "engine/TimeEffects.h"
#include "sounds/PatchSettings.h"

#include <cmath>

namespace gnasher {

struct ChannelStrip {
    // Filters, in signal order.
    Biquad bass, mid, treble, upperTreble;
    Biquad cabResonance, mic, cabLowPass;
    Biquad irLowPass;
    Biquad lowMid, mid25k, shelf;

    // One-pole states.
    float lowCutState = 0.0f;
    float voiceLowPassState = 0.0f;  // 1250 Hz low-pass of the raw input (voice 0)
    float irLowCutState = 0.0f;

    CabConvolver cabConvolver;  // the impulse-response convolution of this strip

    float level = 0.0f;           // envelope H of the low-cut signal
    float compressorGain = 1.0f;  // this sample's compressor gain g
    float previousDriven = 0.0f;  // y' of the two-point shaper

    AcousticState acoustic;
    BodyState body;

    // Time-effect lines of this channel, sized in prepare, and the echo's
    // and the network's filter states.
    DelayLine echoLine, reverbLineA, reverbLineB, chorusLine, preDelayLine;
    EchoFilters echoFilters;
    ReverbFilters reverbFilters;
};

// Per-block values of both strips, from the smoothed settings.
struct StripCoefficients {
    float lowCut = 0.0f;  // one-pole coefficient of the low cut
    float envelopeRise = 0.0f, envelopeFall = 0.0f;
    float compAmount = 0.0f;     // 8 x "Comp"
    float compThreshold = 0.0f;  // 0.23 - 0.18 x "Comp"
    float drive = 1.0f, sag = 0.0f, bias = 0.0f;
    float biasShape = 0.0f;  // S(bias), the shaper's resting output
    float voiceHigh = 0.0f;     // 0.49 x "Piezo" (voice 0)
    float voiceLowPass = 0.0f;  // 1250 Hz one-pole coefficient (voice 0)
    BiquadCoefficients bass, mid, treble, upperTreble;
    BiquadCoefficients cabResonance, mic, cabLowPass;
    BiquadCoefficients irLowPass;
    BiquadCoefficients lowMid, mid25k, shelf;
    float captureBlend = 0.0f;  // b: "Blend" while a capture runs, else 0
    bool irActive = false;      // activeCabSlot >= 0
    float irLowCut = 0.0f;      // one-pole coefficient of the impulse-response low cut
    float irLevel = 1.0f;       // 10^(("IR Lvl" - 0.5) x 18 / 20)
    float irMix = 0.0f;         // m of the cabinet-slot choice
    const CabIrSlot* cabSlot = nullptr;     // the active response while irActive
    const FftTables* fftTables = nullptr;   // the engine's transform tables
    // The voicings: each runs only while its amount is above 0.0001.
    float acousticAmount = 0.0f;  // lambda
    float bodyAmount = 0.0f;      // "Body"
    AcousticCoefficients acoustic;
    BodyCoefficients body;
};

// The block's strip coefficients. `voice` and `cabType` are the stepped
// choices 0..2 taken from the target settings; irMix and captureBlend are
// decided by the pipeline (slot and profile choice).
void computeStripCoefficients(StripCoefficients& c, const PatchSettings& smoothed, int voice, int cabType,
                              float rate, bool irActive, float irMix, float captureBlend);

// Copies the block's coefficients into a strip's filters (states untouched).
// The impulse-response low-pass only follows while a slot is active.
void loadStripCoefficients(ChannelStrip& s, const StripCoefficients& c);

// Back to silence: filters identity, states 0, lines zero.
void resetChannelStrip(ChannelStrip& s);

inline float softShape(float u) { return u / std::sqrt(1.0f + u * u); }

// One sample of the strip on input x (already finite). captureOut is the
// capture path's output for this frame (0 when none runs). The amp voice is a
// template argument: the pipeline picks the instance once per block.
template <int Voice>
[[gnu::always_inline]] inline float processStripSample(ChannelStrip& s, const StripCoefficients& c, float x, float captureOut) {
    // 1. Low cut.
    const float hp = x - stepOnePole(s.lowCutState, c.lowCut, x);
    // 2. Level envelope: fast rise, slow fall.
    const float magnitude = std::fabs(hp);
    s.level += (magnitude > s.level ? c.envelopeRise : c.envelopeFall) * (magnitude - s.level);
    // 3. Compressor.
    const float over = s.level - c.compThreshold;
    const float excess = over > 0.0f ? over : 0.0f;
    s.compressorGain = 1.0f / (1.0f + c.compAmount * excess);
    const float x1 = hp * s.compressorGain;
    // 4. Bass peak.
    const float bass = processBiquad(s.bass, x1);
    // 5. Drive with sag.
    const float y = c.drive * bass / (1.0f + c.sag * s.level);
    // 6. Two-point shaper: the sample and the point halfway since the last one.
    float out = 0.5f * (softShape(c.bias + y) + softShape(c.bias + (s.previousDriven + y) * 0.5f)) - c.biasShape;
    s.previousDriven = y;
    // 7. Voice stage.
    if constexpr (Voice == 2) {
        out = 0.79f * softShape(1.64f * out) + 0.21f * out;
    } else if constexpr (Voice == 0) {
        const float k = stepOnePole(s.voiceLowPassState, c.voiceLowPass, x);
        out = 0.87f * out + c.voiceHigh * (x - k);
    }
    // 8. Tone peaks.
    const float up = processBiquad(s.upperTreble, processBiquad(s.treble, processBiquad(s.mid, out)));
    // 9. Capture blend.
    float pre = up + c.captureBlend * (captureOut - up);
    // 10. Acoustic path before the cabinet voicing.
    const bool acoustic = c.acousticAmount > 0.0001f;
    AcousticOutput voiced{0.0f, 0.0f};
    if (acoustic) {
        voiced = processAcoustic(s.acoustic, c.acoustic, x, s.level);
        pre += c.acousticAmount * (voiced.preCabinet - pre);
    }
    // 11. Cabinet voicing.
    float post = processBiquad(s.cabLowPass, processBiquad(s.mic, processBiquad(s.cabResonance, pre)));
    // 12. Acoustic path after the cabinet voicing, by the same amount.
    if (acoustic) post += c.acousticAmount * (voiced.postCabinet - post);
    // 13. Impulse response.
    if (c.irActive) {
        const float conv = convolveCabSample(s.cabConvolver, *c.cabSlot, *c.fftTables, pre);
        const float h = conv - stepOnePole(s.irLowCutState, c.irLowCut, conv);
        const float l = processBiquad(s.irLowPass, h);
        post += c.irMix * (l * c.irLevel - post);
    }
    // 14. Piezo body path.
    if (c.bodyAmount > 0.0001f) post += c.bodyAmount * (processBody(s.body, c.body, x, s.compressorGain) - post);
    // 15. Output equalizer.
    return processBiquad(s.shelf, processBiquad(s.mid25k, processBiquad(s.lowMid, post)));
}

}  // namespace gnasher
