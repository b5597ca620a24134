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

// One sample of both strips: the left strip on xLeft, the right on xRight
// (already finite). captureOut is the capture path's output for this frame (0
// when none runs). Each step runs for the left strip, then the right, before
// the next step: the two strips are independent, and interleaving their long
// per-sample chains lets the processor overlap them. The amp voice is a
// template argument: the pipeline picks the instance once per block. Out of
// line: inlined into the per-sample loop, its values competed with the
// effects' for registers (on aarch64 that cost 74 instructions a frame).
template <int Voice>
[[gnu::noinline]] inline void processStripPair(ChannelStrip& left, ChannelStrip& right,
                                                   const StripCoefficients& c, float xLeft, float xRight,
                                                   float captureOut, float& outLeft, float& outRight) {
    ChannelStrip* const strips[2] = {&left, &right};
    const float x[2] = {xLeft, xRight};
    float v[2];
    // 1. Low cut.
    for (int k = 0; k < 2; ++k) v[k] = x[k] - stepOnePole(strips[k]->lowCutState, c.lowCut, x[k]);
    for (int k = 0; k < 2; ++k) {
        ChannelStrip& s = *strips[k];
        // 2. Level envelope: fast rise, slow fall.
        const float magnitude = std::fabs(v[k]);
        s.level += (magnitude > s.level ? c.envelopeRise : c.envelopeFall) * (magnitude - s.level);
        // 3. Compressor.
        const float over = s.level - c.compThreshold;
        const float excess = over > 0.0f ? over : 0.0f;
        s.compressorGain = 1.0f / (1.0f + c.compAmount * excess);
        v[k] *= s.compressorGain;
    }
    // 4. Bass peak.
    for (int k = 0; k < 2; ++k) v[k] = processBiquad(strips[k]->bass, v[k]);
    for (int k = 0; k < 2; ++k) {
        ChannelStrip& s = *strips[k];
        // 5. Drive with sag.
        const float y = c.drive * v[k] / (1.0f + c.sag * s.level);
        // 6. Two-point shaper: the sample and the point halfway since the last one.
        v[k] = 0.5f * (softShape(c.bias + y) + softShape(c.bias + (s.previousDriven + y) * 0.5f)) - c.biasShape;
        s.previousDriven = y;
    }
    // 7. Voice stage.
    for (int k = 0; k < 2; ++k) {
        if constexpr (Voice == 2) {
            v[k] = 0.79f * softShape(1.64f * v[k]) + 0.21f * v[k];
        } else if constexpr (Voice == 0) {
            const float low = stepOnePole(strips[k]->voiceLowPassState, c.voiceLowPass, x[k]);
            v[k] = 0.87f * v[k] + c.voiceHigh * (x[k] - low);
        }
    }
    // 8. Tone peaks.
    for (int k = 0; k < 2; ++k) v[k] = processBiquad(strips[k]->mid, v[k]);
    for (int k = 0; k < 2; ++k) v[k] = processBiquad(strips[k]->treble, v[k]);
    for (int k = 0; k < 2; ++k) v[k] = processBiquad(strips[k]->upperTreble, v[k]);
    // 9. Capture blend.
    float pre[2], post[2];
    for (int k = 0; k < 2; ++k) pre[k] = v[k] + c.captureBlend * (captureOut - v[k]);
    // 10. Acoustic path before the cabinet voicing.
    const bool acoustic = c.acousticAmount > 0.0001f;
    AcousticOutput voiced[2] = {{0.0f, 0.0f}, {0.0f, 0.0f}};
    if (acoustic) {
        for (int k = 0; k < 2; ++k) {
            voiced[k] = processAcoustic(strips[k]->acoustic, c.acoustic, x[k], strips[k]->level);
            pre[k] += c.acousticAmount * (voiced[k].preCabinet - pre[k]);
        }
    }
    // 11. Cabinet voicing.
    for (int k = 0; k < 2; ++k) post[k] = processBiquad(strips[k]->cabResonance, pre[k]);
    for (int k = 0; k < 2; ++k) post[k] = processBiquad(strips[k]->mic, post[k]);
    for (int k = 0; k < 2; ++k) post[k] = processBiquad(strips[k]->cabLowPass, post[k]);
    // 12. Acoustic path after the cabinet voicing, by the same amount.
    if (acoustic) {
        for (int k = 0; k < 2; ++k) post[k] += c.acousticAmount * (voiced[k].postCabinet - post[k]);
    }
    // 13. Impulse response.
    if (c.irActive) {
        for (int k = 0; k < 2; ++k) {
            ChannelStrip& s = *strips[k];
            const float conv = convolveCabSample(s.cabConvolver, *c.cabSlot, *c.fftTables, pre[k]);
            const float h = conv - stepOnePole(s.irLowCutState, c.irLowCut, conv);
            const float l = processBiquad(s.irLowPass, h);
            post[k] += c.irMix * (l * c.irLevel - post[k]);
        }
    }
    // 14. Piezo body path.
    if (c.bodyAmount > 0.0001f) {
        for (int k = 0; k < 2; ++k) {
            ChannelStrip& s = *strips[k];
            post[k] += c.bodyAmount * (processBody(s.body, c.body, x[k], s.compressorGain) - post[k]);
        }
    }
    // 15. Output equalizer.
    for (int k = 0; k < 2; ++k) post[k] = processBiquad(strips[k]->lowMid, post[k]);
    for (int k = 0; k < 2; ++k) post[k] = processBiquad(strips[k]->mid25k, post[k]);
    for (int k = 0; k < 2; ++k) post[k] = processBiquad(strips[k]->shelf, post[k]);
    outLeft = post[0];
    outRight = post[1];
}

}  // namespace gnasher
