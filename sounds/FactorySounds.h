#pragma once
// The factory sounds: two tables of records, the acoustic voicings, the
// override lists, the level trims, and the grid of 14 families of 12 sounds.
#include "sounds/PatchSettings.h"

#include <array>
#include <cstdint>

namespace gnasher {

constexpr int kSoundCount = 176;
constexpr int kAcousticSoundCount = 50;  // sounds 0 to 49
constexpr int kMainSoundCount = 126;     // sounds 50 to 175
constexpr int kFamilyCount = 14;
constexpr int kGridColumns = 12;

struct FactorySound {
    const char* name;  // nullptr for an empty slot
    PatchSettings values;
};

// Ten 32-bit fields per acoustic-table sound; refines its record.
struct AcousticVoicing {
    uint32_t profile;   // 0..5, to "Profile" as profile / 5
    float drive;
    float lowTight;
    float blend;
    uint32_t irSlot;    // 0..7, to "IR" as irSlot / 7
    float irMix;
    float irLo;
    float irHi;
    float loMid;
    float levelOffset;  // dB, added to "Out Vol"
};

struct SoundOverride {
    uint32_t index;
    float value;
};

struct OverrideList {
    const SoundOverride* entries;
    uint32_t count;
};

extern const std::array<FactorySound, kAcousticSoundCount> kAcousticSounds;
extern const std::array<FactorySound, kMainSoundCount> kMainSounds;
extern const std::array<AcousticVoicing, kAcousticSoundCount> kAcousticVoicings;
extern const std::array<OverrideList, kSoundCount> kOverrideLists;
extern const std::array<float, kSoundCount> kLevelTrimA;
extern const std::array<float, kSoundCount> kLevelTrimB;
extern const std::array<const char*, kFamilyCount> kFamilyNames;
extern const std::array<std::array<int, kGridColumns>, kFamilyCount> kSoundGrid;

// The record of sound s (0..175): acoustic table below 50, main table above.
const FactorySound& factorySound(int s);

// Name of sound s; nullptr for an empty slot or an index out of range.
const char* soundName(int s);

// Grid row of sound s, -1 when the grid does not name it.
int soundFamily(int s);

// `Body` of an Acoustic-family sound.
float acousticBody(int s);

}  // namespace gnasher
