#pragma once
// One amplifier strip: low cut, compressor, bass, drive with sag, the
// two-point shaper, the voice stage, the tone peaks, the capture blend, the
// cabinet voicing, the impulse-response stage and the output equalizer.
// Both strips share one set of per-block coefficients.
#include "cabinet/CabConvolver.h"
#include "engine/BodyPaths.h"
#include "engine/Filters.h"
#include "dsp/Primitives.h"
#include "engine/Reverb.h"
#include "engine/TimeEffects.h"
#include "sounds/PatchSettings.h"

#include <cmath>
#include <cstddef>
#include <span>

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

    float level = 0.0f;           // envelope H of the low-cut signal
    float compressorGain = 1.0f;  // this sample's compressor gain g
    float previousDriven = 0.0f;  // y' of the two-point shaper

    AcousticState acoustic;
    BodyState body;

    // The impulse-response convolution of this strip, after the states every
    // sample reads (its spectrum history is 35 kB).
    CabConvolver cabConvolver;

    // The time effects of this channel, one record each, their lines sized
    // in prepare.
    EchoChannel echo;      // echoLine, "Dark" and "Rpt Low" states
    ChorusChannel chorus;  // chorusLine
    ReverbChannel reverb;  // preDelayLine, reverbLineA, reverbLineB, "Tail Hi" states
};

// One biquad's states of both strips, as lanes (left, right): s1 of both, then
// s2 of both, so the pair loads and stores each as one two-lane vector.
struct alignas(16) PairedBiquadState {
    double s1[2] = {0.0, 0.0};
    double s2[2] = {0.0, 0.0};
};

// The filter states of the two strips, held together for processStripPair
// (the strips' own Biquads carry the block's coefficients only).
struct StripPairState {
    PairedBiquadState bass, mid, treble, upperTreble;
    PairedBiquadState cabResonance, mic, cabLowPass;
    PairedBiquadState irLowPass;
    PairedBiquadState lowMid, mid25k, shelf;
};

// A biquad's coefficients widened to double once per block, for the pair's
// recursion (the values of (double)b0 and so on, so the products are those of
// processBiquad); b0 and b1, then b2 and a1, fill one two-lane vector each.
struct alignas(16) WideBiquadCoefficients {
    double b0 = 1.0, b1 = 0.0, b2 = 0.0, a1 = 0.0, a2 = 0.0;
    double unused = 0.0;  // fills the alignment, so a record holds no unset bytes
};
static_assert(sizeof(WideBiquadCoefficients) == 6 * sizeof(double));
static_assert(offsetof(WideBiquadCoefficients, b1) == sizeof(double) &&
              offsetof(WideBiquadCoefficients, a1) == 3 * sizeof(double));

inline WideBiquadCoefficients widen(const BiquadCoefficients& c) {
    return {c.b0, c.b1, c.b2, c.a1, c.a2};
}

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
    // The filters above, widened (computeStripCoefficients fills them).
    struct Wide {
        WideBiquadCoefficients bass, mid, treble, upperTreble;
        WideBiquadCoefficients cabResonance, mic, cabLowPass;
        WideBiquadCoefficients irLowPass;
        WideBiquadCoefficients lowMid, mid25k, shelf;
    } wide;
};

// What the block's strip coefficients are designed from besides the
// smoothed settings. `voice` and `cabType` are the stepped choices 0..2 taken
// from the target settings; irMix and captureBlend are decided by the
// pipeline (slot and profile choice).
struct StripDesign {
    int voice = 1;
    int cabType = 1;
    float rate = 48000.0f;
    bool irActive = false;
    float irMix = 0.0f;
    float captureBlend = 0.0f;
};

// The block's strip coefficients.
void computeStripCoefficients(StripCoefficients& c, const PatchSettings& smoothed, const StripDesign& d);

// Copies the block's coefficients into a strip's filters (states untouched).
// The impulse-response low-pass only follows while a slot is active.
void loadStripCoefficients(ChannelStrip& s, const StripCoefficients& c);

// Back to silence: filters identity, states 0, lines zero.
void resetChannelStrip(ChannelStrip& s);

// Back to silence: every filter state of both strips 0.
inline void resetStripPairState(StripPairState& s) { s = StripPairState{}; }

// One frame of both strips: its inputs, and its outputs once the strips ran.
struct StripFrame {
    float xLeft = 0.0f, xRight = 0.0f;  // already finite
    float captureOut = 0.0f;  // the capture path's output for this frame (0 when none runs)
    float outLeft = 0.0f, outRight = 0.0f;
};

// One sample of both strips: the left strip on xLeft, the right on xRight.
// The filters take the block's coefficients from `c`, which
// loadStripCoefficients gave both strips, and their states from `states`.
// The amp voice is a template argument: the pipeline picks the instance once
// per block.
using StripPairFunction = void (*)(ChannelStrip& left, ChannelStrip& right, StripPairState& states,
                                   const StripCoefficients& c, StripFrame& frame);

// The forms of the strip pair, one per instruction set over the one kernel in
// StripKernel.h: StripPortable.cpp on every target, StripSse2.cpp and
// StripAvx2.cpp on x86-64, StripNeon.cpp on AArch64. The forms of one target
// give the same bits.
// The arrays of one run of the strip pair, frames 0 .. length - 1.
struct StripRun {
    const float* xLeft = nullptr;
    const float* xRight = nullptr;
    const float* captureOut = nullptr;  // null: no capture runs
    float* outLeft = nullptr;
    float* outRight = nullptr;
    float* level = nullptr;  // the larger of the two strips' envelopes after each frame
    int length = 0;
};

// processStripRun's signature.
using StripRunFunction = void (*)(ChannelStrip& left, ChannelStrip& right, StripPairState& states,
                                  const StripCoefficients& c, const StripRun& run);

struct StripVariant {
    const char* name;
    StripPairFunction pair[3];  // by amp voice
    StripRunFunction run[3];
};

// Every form this build holds that the processor runs, best first.
std::span<const StripVariant> stripVariants();

// The best of them, chosen at the first call (a reset of the strips). Inline:
// the pipeline asks for every frame.
inline const StripVariant& stripKernels() {
    static const StripVariant& best = stripVariants().front();
    return best;
}

// The ARM targets hold one form each; it is called directly.
#if defined(__aarch64__)
template <int Voice>
void stripPairNeon(ChannelStrip& left, ChannelStrip& right, StripPairState& states, const StripCoefficients& c,
                   StripFrame& frame);
template <int Voice>
void stripRunNeon(ChannelStrip& left, ChannelStrip& right, StripPairState& states, const StripCoefficients& c,
                  const StripRun& run);
#elif !defined(__x86_64__)
template <int Voice>
void stripPairPortable(ChannelStrip& left, ChannelStrip& right, StripPairState& states, const StripCoefficients& c,
                       StripFrame& frame);
template <int Voice>
void stripRunPortable(ChannelStrip& left, ChannelStrip& right, StripPairState& states, const StripCoefficients& c,
                      const StripRun& run);
#endif

template <int Voice>
inline void processStripPair(ChannelStrip& left, ChannelStrip& right, StripPairState& states,
                             const StripCoefficients& c, StripFrame& frame) {
#if defined(__x86_64__)
    stripKernels().pair[Voice](left, right, states, c, frame);
#elif defined(__aarch64__)
    stripPairNeon<Voice>(left, right, states, c, frame);
#else
    stripPairPortable<Voice>(left, right, states, c, frame);
#endif
}

// processStripPair over the frames of the run's arrays, the same bits as
// frame by frame.
template <int Voice>
inline void processStripRun(ChannelStrip& left, ChannelStrip& right, StripPairState& states,
                            const StripCoefficients& c, const StripRun& run) {
#if defined(__x86_64__)
    stripKernels().run[Voice](left, right, states, c, run);
#elif defined(__aarch64__)
    stripRunNeon<Voice>(left, right, states, c, run);
#else
    stripRunPortable<Voice>(left, right, states, c, run);
#endif
}

}  // namespace gnasher
