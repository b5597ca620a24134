#pragma once
// Scales and voice steps of the harmony.
#include "sounds/SettingUnits.h"

#include <array>

namespace gnasher {

// kScaleCount, kVoiceStepCount and kKeyCount are the settings' choices.
constexpr int kChromaticScale = 4;

// Degrees in semitones above the key: major, natural minor, Dorian, harmonic minor.
inline constexpr std::array<std::array<int, 7>, 4> kScaleDegrees = {{
    {0, 2, 4, 5, 7, 9, 11},
    {0, 2, 3, 5, 7, 8, 10},
    {0, 2, 3, 5, 7, 9, 10},
    {0, 2, 3, 5, 7, 8, 11},
}};

// Per voice step: degree offsets of voices 1 and 2 in the seven-note scales,
// and their semitone shifts in the chromatic scale.
struct VoiceStep {
    std::array<int, 2> degreeOffsets;
    std::array<int, 2> chromaticSemitones;
};

inline constexpr std::array<VoiceStep, kVoiceStepCount> kVoiceSteps = {{
    {{+2, +4}, {+4, +7}},
    {{+2, +6}, {+4, +11}},
    {{+4, +7}, {+7, +12}},
    {{-7, +7}, {-12, +12}},
    {{+3, +5}, {+5, +9}},
    {{-1, +2}, {-2, +4}},
}};

// 2^(n/12) for n = 0..11; whole octaves are powers of two.
inline constexpr std::array<float, 12> kSemitoneRatios = {
    1.0f,         1.059463094f, 1.122462048f, 1.189207115f, 1.259921050f, 1.334839854f,
    1.414213562f, 1.498307077f, 1.587401052f, 1.681792831f, 1.781797436f, 1.887748625f};

}  // namespace gnasher
