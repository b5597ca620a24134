/*
 * Builds the strip's per-block filter and gain values from the settings, copies them into a strip,
 * clears a strip and lists the kernel forms the processor can run. Voice and cabinet choices
 * select rows of the constant tables, and the settings then scale or offset those rows. The
 * results go two ways: narrow coefficients into each strip's filters through
 * loadStripCoefficients, and widened copies that stay in the shared record for the pair's
 * recursion. A reset leaves the filters at identity, so coefficients have to be loaded again
 * before the strip shapes sound.
 */
#include "engine/ChannelStrip.h"

#include "framework/ProcessorFeatures.h"
#include "sounds/SettingUnits.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace gnasher {

// A const object at namespace scope has internal linkage by default; extern makes these names
// refer to definitions elsewhere.
extern const StripVariant kStripPortable;
#if defined(__x86_64__)
extern const StripVariant kStripSse2;
extern const StripVariant kStripAvx2;
#endif
#if defined(__aarch64__)
extern const StripVariant kStripNeon;
#endif

// Order is preference, since stripKernels takes the front entry. The portable form is added
// unconditionally, so the span is never empty.
std::span<const StripVariant> stripVariants() {
    // A fixed table, so that no first call allocates.
    struct Table {
        // Three is the largest count, reached on x86-64 with AVX2 and FMA; a fourth form needs a
        // larger array.
        StripVariant entries[3];
        size_t size = 0;
        void add(const StripVariant& v) { entries[size++] = v; }
    };
    // Static storage keeps the returned span valid for the program's life.
    static const Table table = [] {
        Table t;
#if defined(__x86_64__)
        if (qor::processorHasAvx2Fma()) t.add(kStripAvx2);
        t.add(kStripSse2);
#endif
#if defined(__aarch64__)
        t.add(kStripNeon);
#endif
        t.add(kStripPortable);
        return t;
    }();
    return {table.entries, table.size};
}

namespace {

struct VoiceConstants {
    float driveScale, driveBase, sag, bias;
    float bassFrequency, midFrequency;
};

// Per amp voice: drive = "Drive" x scale + base.
constexpr std::array<VoiceConstants, kAmpVoiceCount> kVoices = {{
    {4.0f, 1.25f, 0.24f, 0.11f, 135.0f, 770.0f},
    {16.0f, 1.7f, 0.39f, 0.12f, 135.0f, 900.0f},
    {46.0f, 3.5f, 0.56f, 0.05f, 185.0f, 1120.0f},
}};

struct CabConstants {
    float resonanceFrequency;
    double resonanceAmplitude;
    float micFrequency;
};

// Per cab type.
const std::array<CabConstants, kCabTypeCount> kCabs = {{
    {145.0f, std::pow(10.0, 0.0425), 2750.0f},
    {112.0f, std::pow(10.0, 0.1), 1900.0f},
    {96.0f, std::pow(10.0, 0.1), 1510.0f},
}};

// Keeps the index inside the three-row tables: -1 becomes 0 and 7 becomes 2.
int clampChoice(int choice) { return std::clamp(choice, 0, 2); }

}  // namespace

// Leaves cabSlot, fftTables and the acoustic and body fields of c as they were.
void computeStripCoefficients(StripCoefficients& c, const PatchSettings& p, const StripDesign& d) {
    using namespace setting;
    const int voice = clampChoice(d.voice);
    const int cabType = clampChoice(d.cabType);
    const float rate = d.rate;
    const VoiceConstants& v = kVoices[static_cast<size_t>(voice)];
    const CabConstants& cab = kCabs[static_cast<size_t>(cabType)];

    const float lowCut = static_cast<float>(lowCutHz(p[LowCut])) + (voice == 2 ? 28.0f : 0.0f);
    c.lowCut = onePoleCoefficient(lowCut, rate);
    c.envelopeRise = onePoleCoefficient(140.0f, rate);
    c.envelopeFall = onePoleCoefficient(9.0f, rate);
    // One knob moves both values: at 0.5 the amount is 4 and the threshold 0.14; at 1 they are 8
    // and 0.05.
    c.compAmount = 8.0f * p[Comp];
    c.compThreshold = 0.23f - 0.18f * p[Comp];

    // With voice 1 and "Drive" at 0.5 this is 0.5 x 16 + 1.7 = 9.7.
    c.drive = p[Drive] * v.driveScale + v.driveBase;
    c.sag = v.sag;
    c.bias = v.bias;
    c.biasShape = softShape(v.bias);

    c.voiceLowPass = onePoleCoefficient(1250.0f, rate);
    c.voiceHigh = 0.49f * p[Piezo];

    // The tone knobs are flat at 0.5, except treble, which voice 0 lifts by 1.5 dB. "Bass" at 0.75
    // gives 4.75 dB.
    c.bass = designPeak(v.bassFrequency, 1.52f, (p[Bass] - 0.5f) * 19.0f, rate);
    c.mid = designPeak(v.midFrequency, 1.4f, (p[Mid] - 0.5f) * 21.0f, rate);
    c.treble = designPeak(2500.0f, 1.5f, (p[Treble] - 0.5f) * 16.0f + (voice == 0 ? 1.5f : 0.0f), rate);
    c.upperTreble = designPeak(4300.0f, 1.7f, (p[UpTreb] - 0.5f) * 15.0f, rate);

    c.cabResonance = designPeakAmplitude(cab.resonanceFrequency, 1.68f, cab.resonanceAmplitude, rate);
    // Runs from +2.2 dB at position 0 down to -3.8 dB at 1.
    c.mic = designPeak(cab.micFrequency, 1.84f, 2.2f - 6.0f * p[MicPos], rate);
    const float cabLowPass = std::min(kPeakFrequencyLimit * rate, cabLowPassHz(cabType, p[HighCut], p[MicPos]));
    c.cabLowPass = designLowPass(cabLowPass, 1.38f, rate);

    c.captureBlend = d.captureBlend;
    c.irActive = d.irActive;
    c.irMix = d.irMix;
    // Without an active slot these three keep their previous values.
    if (d.irActive) {
        c.irLowCut = onePoleCoefficient(static_cast<float>(irLowCutHz(p[IRLo])), rate);
        const float irHighHz = std::min(kPeakFrequencyLimit * rate, static_cast<float>(irHighCutHz(p[IRHi])));
        c.irLowPass = designLowPass(irHighHz, 1.4f, rate);
        c.irLevel = std::pow(10.0f, trimDb(p[IRLvl]) / 20.0f);
    }

    c.lowMid = designPeak(lowMidHz(p[Freq]), 1.68f, trimDb(p[LoMid]), rate);
    c.mid25k = designPeak(2550.0f, 1.8f, trimDb(p[Mid25k]), rate);
    // The 6700 Hz corner holds for rates above about 14.9 kHz; below that it follows the rate.
    c.shelf = designHighShelf(std::min(0.45f * rate, 6700.0f), trimDb(p[Shelf]), rate);

    // Filled by position, so the order must match the fields of Wide; all share one type, and the
    // compiler would accept a swap. Must follow every design above.
    c.wide = {widen(c.bass),         widen(c.mid), widen(c.treble),     widen(c.upperTreble),
              widen(c.cabResonance), widen(c.mic), widen(c.cabLowPass), widen(c.irLowPass),
              widen(c.lowMid),       widen(c.mid25k), widen(c.shelf)};
}

void loadStripCoefficients(ChannelStrip& s, const StripCoefficients& c) {
    applyCoefficients(s.bass, c.bass);
    applyCoefficients(s.mid, c.mid);
    applyCoefficients(s.treble, c.treble);
    applyCoefficients(s.upperTreble, c.upperTreble);
    applyCoefficients(s.cabResonance, c.cabResonance);
    applyCoefficients(s.mic, c.mic);
    applyCoefficients(s.cabLowPass, c.cabLowPass);
    if (c.irActive) applyCoefficients(s.irLowPass, c.irLowPass);
    applyCoefficients(s.lowMid, c.lowMid);
    applyCoefficients(s.mid25k, c.mid25k);
    applyCoefficients(s.shelf, c.shelf);
}

// The pair's running filter states live in StripPairState, so full silence also needs
// resetStripPairState, as resetEngine does.
void resetChannelStrip(ChannelStrip& s) {
    stripKernels();  // the form is chosen here, before any audio runs
    for (Biquad* f : {&s.bass, &s.mid, &s.treble, &s.upperTreble, &s.cabResonance, &s.mic, &s.cabLowPass,
                      &s.irLowPass, &s.lowMid, &s.mid25k, &s.shelf}) {
        setBiquadIdentity(*f);
    }
    resetCabConvolver(s.cabConvolver);
    s.lowCutState = 0.0f;
    s.voiceLowPassState = 0.0f;
    s.irLowCutState = 0.0f;
    s.level = 0.0f;
    // A gain rests at 1, unlike the zeroed states around it.
    s.compressorGain = 1.0f;
    s.previousDriven = 0.0f;
    resetAcousticState(s.acoustic);
    resetBodyState(s.body);
    resetEchoChannel(s.echo);
    resetChorusChannel(s.chorus);
    resetReverbChannel(s.reverb);
}

}  // namespace gnasher
