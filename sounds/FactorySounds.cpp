/*
 * Looks up factory sounds by one running index that spans two tables. The grid is inverted once
 * into a per-sound row array, so finding a sound's family is a single read.
 */
#include "sounds/FactorySounds.h"

namespace gnasher {

#include "sounds/FactorySounds.inc"

const FactorySound& factorySound(int s) {
    // The index is not checked here; sound 50 reads entry 0 of the main table.
    return s < kAcousticSoundCount ? kAcousticSounds[s] : kMainSounds[s - kAcousticSoundCount];
}

const char* soundName(int s) {
    if (s < 0 || s >= kSoundCount) return nullptr;
    return factorySound(s).name;
}

namespace {
std::array<int8_t, kSoundCount> buildFamilyIndex() {
    std::array<int8_t, kSoundCount> family{};
    family.fill(-1);
    for (int row = 0; row < kFamilyCount; ++row)
        for (int s : kSoundGrid[row]) family[s] = static_cast<int8_t>(row);
    return family;
}
const std::array<int8_t, kSoundCount> kFamilyOfSound = buildFamilyIndex();
}  // namespace

int soundFamily(int s) {
    if (s < 0 || s >= kSoundCount) return -1;
    return kFamilyOfSound[s];
}

float acousticBody(int s) {
    return s >= 0 && s < 4 ? kAcousticBodyFirst[s] : kAcousticBodyOther;
}

}  // namespace gnasher
