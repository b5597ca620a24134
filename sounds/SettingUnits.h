#pragma once
// The settings in their own units: one function per setting for what the
// display text shows and the signal chain runs on. Each is written in the
// signal chain's arithmetic (single precision, in this order), so the
// rendered sound keeps its bits and the display prints the very value the
// chain uses.
#include "sounds/PatchSettings.h"

#include <array>
#include <cstddef>

namespace gnasher {

// Choices of the stepped settings (steppedChoice(x, count)).
inline constexpr int kAmpVoiceCount = 3;  // "Sparkle", "Glass", "Lead"
inline constexpr int kCabTypeCount = 3;   // "Studio", "Open", "Stack"
inline constexpr int kKeyCount = 12;
inline constexpr int kScaleCount = 5;     // four seven-note scales and the chromatic pairs
inline constexpr int kVoiceStepCount = 6;
inline constexpr int kProfileCount = 6;   // the built-in amp and five captures

// "Div": the echo's division, by step, as shown and in beats.
struct EchoDivision {
    const char* name;
    float beats;
};
inline constexpr std::array<EchoDivision, 6> kEchoDivisions = {
    {{"1/16", 0.25f}, {"1/8", 0.5f}, {"1/8D", 0.75f}, {"1/4", 1.0f}, {"1/4D", 1.5f}, {"1/2", 2.0f}}};
inline const EchoDivision& echoDivision(float v) {
    return kEchoDivisions[static_cast<size_t>(steppedChoice(v, static_cast<int>(kEchoDivisions.size())))];
}

// "Low Cut": the strip's low cut in whole hertz (the lead voice adds 28).
inline int lowCutHz(float v) { return static_cast<int>(v * v * 175.0f + 35.0f); }

// "High Cut" with "Mic Pos" and the cab type: the cabinet low-pass in hertz,
// before the limit to the rate.
inline constexpr std::array<float, kCabTypeCount> kCabLowPassBase = {6250.0f, 4900.0f, 3650.0f};
inline float cabLowPassHz(int cabType, float highCut, float micPos) {
    return kCabLowPassBase[static_cast<size_t>(cabType)] + 4200.0f * highCut - 2250.0f * micPos;
}

// "Out Vol" in decibels: 30 dB over the range.
inline constexpr float kOutVolSpanDb = 30.0f;
inline float outVolDb(float v) { return (v - 0.58f) * kOutVolSpanDb; }

// The +-9 dB settings ("LoMid", "2.5k", "Shelf", "Trim", "IR Lvl") in decibels.
inline float trimDb(float v) { return (v - 0.5f) * 18.0f; }

// "Freq": the low-mid peak's centre in hertz.
inline float lowMidHz(float v) { return 155.0f + 545.0f * v; }

// "Decay": the reverb's decay time in seconds.
inline float reverbDecaySeconds(float v) { return v * 9.65f + 0.35f; }

// "Rate": the chorus LFO in hertz.
inline float chorusRateHz(float v) { return v * v * 3.3f + 0.12f; }

// "Fade In": the swell's rise time in seconds.
inline float fadeInSeconds(float v) { return v * v * 1.8f; }

// "Rpt Low": the echo repeats' low cut in whole hertz.
inline int repeatLowHz(float v) { return static_cast<int>(475.0f * v + 45.0f); }

// "Pre": the reverb's pre-delay, 120 ms x v^2, in units of which a
// millisecond holds `unitsPerMs` (1 for milliseconds, rate x 0.001 for
// samples).
inline float preDelay(float v, float unitsPerMs) { return unitsPerMs * 120.0f * v * v; }

// "Gate": the gate threshold in decibels, -85 to -42.
inline constexpr float kGateSpanDb = 43.0f;
inline float gateDb(float v) { return v * kGateSpanDb - 85.0f; }

// "IR Lo" and "IR Hi": the impulse response's low cut and low-pass in whole hertz.
inline int irLowCutHz(float v) { return static_cast<int>(v * 185.0f + 35.0f); }
inline int irHighCutHz(float v) { return static_cast<int>(v * 7600.0f + 2700.0f); }

// "Shift 1" and "Shift 2": fixed shifts of -25..+24 semitones, in use while
// "Shift 1" is above kOverrideFloor. "Degree 1" and "Degree 2": degree
// offsets of -15..+14, each replacing its voice step's offset while above
// kOverrideFloor.
inline constexpr float kOverrideFloor = 0.001f;
inline int shiftSemitones(float v) { return steppedChoice(v, 50) - 25; }
inline int degreeOffset(float v) { return steppedChoice(v, 30) - 15; }

}  // namespace gnasher
