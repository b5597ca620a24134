/*
 * Turns a slot control into the short text a host displays. slotText chooses between a family
 * name, a sound name and a setting; the setting path ends in settingText, which reads the
 * published settings and not the raw knob, so a knob that is not yet caught shows the value in
 * force. Numbers go through the unit conversions and then through format, which bounds their
 * length.
 */
#include "sounds/SlotText.h"

#include "sounds/FactorySounds.h"
#include "sounds/SettingUnits.h"
#include "sounds/SoundGrid.h"

#include <array>
#include <cmath>
#include <cstdarg>
#include <cstdio>

namespace gnasher {
namespace {

using namespace setting;

constexpr std::array<const char*, kAmpVoiceCount> kAmpVoiceNames = {"Sparkle", "Glass", "Lead"};
constexpr std::array<const char*, kCabTypeCount> kCabNames = {"Studio", "Open", "Stack"};
constexpr std::array<const char*, kKeyCount> kKeyNames = {"C", "Db", "D", "Eb", "E", "F",
                                                          "Gb", "G", "Ab", "A", "Bb", "B"};
constexpr std::array<const char*, kVoiceStepCount> kVoiceNames = {"3+5", "3+7", "5+8", "Oct", "4+6", "Drop7"};
constexpr std::array<const char*, kScaleCount> kScaleNames = {"Maj", "Min", "Dor", "HMin", "Chrom"};
constexpr std::array<const char*, kProfileCount> kProfileNames = {"Blend", "JC120", "Deluxe", "AC10", "JCM800", "5153"};

// At most 15 characters, like the host's display field.
std::string format(const char* fmt, ...) {
    // The sixteenth byte is for the terminator: vsnprintf cuts longer output and still ends it
    // with a null.
    char text[16];
    va_list args;
    va_start(args, fmt);
    std::vsnprintf(text, sizeof text, fmt, args);
    va_end(args);
    return text;
}

int step(float x, int n) { return quantizeStep(x, n); }

// The name of a stepped setting's choice.
template <size_t N>
const char* choice(const std::array<const char*, N>& names, float x) {
    // The array's length sets the number of steps, so adding a name moves the step boundaries.
    // With three names, 0.5 gives int(0.5 * 2 + 0.5) = 1, the middle one.
    return names[static_cast<size_t>(steppedChoice(x, static_cast<int>(N)))];
}

std::string voiceText(const PatchSettings& s) {
    // Fixed shifts take precedence over degrees, and degrees over the voice name. Only the first
    // value of a pair decides; 32/49 in Shift1 is step 32 and reads as +7.
    if (s[Shift1] > kOverrideFloor) return format("%+d/%+d", shiftSemitones(s[Shift1]), shiftSemitones(s[Shift2]));
    if (s[Degree1] > kOverrideFloor) return format("Deg %+d/%+d", degreeOffset(s[Degree1]), degreeOffset(s[Degree2]));
    return format("Vox %s", choice(kVoiceNames, s[Voice]));
}

std::string highCutText(const PatchSettings& s) {
    // The cutoff depends on three settings: Cab 0.5 (Open), High Cut 0.72 and Mic Pos 0.47 give
    // 4900 + 3024 - 1057.5 = 6866.5 Hz, shown as "Hi 6.9k".
    const float hz = cabLowPassHz(steppedChoice(s[Cab], kCabTypeCount), s[HighCut], s[MicPos]);
    return format("Hi %.1fk", hz * 0.001f);
}

}  // namespace

std::string settingText(int k, const PatchSettings& s, uint32_t irLoadedMask) {
    const float v = s[k];
    const char* name = kSettingNames[k];
    switch (k) {
    case AmpVoice: return choice(kAmpVoiceNames, v);
    case OutVol: return format("Vol %+.1fdB", outVolDb(v));
    case Cab: return choice(kCabNames, v);
    case LowCut: return format("%s %d", name, lowCutHz(v));
    case HighCut: return highCutText(s);
    case Key: return format("Key %s", choice(kKeyNames, v));
    case Voice: return voiceText(s);
    case Scale: return format("Scale %s", choice(kScaleNames, v));
    case Div: return format("Div %s", echoDivision(v).name);
    case Decay: return format("Dec %.1f", reverbDecaySeconds(v));
    case LoMid:
    case Mid25k:
    case Shelf:
    case Trim:
    // Rounded to the nearest decibel, with the sign kept: 0.62 is 2.16 dB and shows +2, while the
    // neutral 0.5 shows +0.
    case IRLvl: return format("%s %+d", name, static_cast<int>(std::lroundf(trimDb(v))));
    case Freq: return format("%s %d", name, static_cast<int>(lowMidHz(v)));
    case Rate: return format("Rate %.2fHz", chorusRateHz(v));
    case FadeIn: return format("Fade %dms", static_cast<int>(fadeInSeconds(v) * 1000.0f));
    case RptLow: return format("%s %d", name, repeatLowHz(v));
    case Pre: return format("Pre %dms", static_cast<int>(preDelay(v, 1.0f)));
    // The cast drops the fraction toward zero: 0.33 is -70.81 dB and shows -70.
    case Gate: return format("Gate %d dB", static_cast<int>(gateDb(v)));
    case Blend: return format("%s %d", choice(kProfileNames, s[Profile]), step(v, 100));
    case IR: {
        const int j = steppedChoice(v, kCabResponseCount);
        // Bit j of the mask stands for response slot j; a clear bit shows "No IR" whichever
        // response is chosen.
        return (irLoadedMask >> j) & 1u ? kCabResponseNames[j] : "No IR";
    }
    case IRLo: return format("Lo %d", irLowCutHz(v));
    case IRHi: return format("Hi %d", irHighCutHz(v));
    default: return format("%s %d", name, step(v, 100));
    }
}

std::string slotText(int slot, int page, float r, float slotA, const PatchSettings& published,
                     uint32_t irLoadedMask) {
    // The selectors show the knob positions, not the published settings. Both must be handled
    // before the lookup below, which gives no setting for them.
    if (isPresetPage(page) && slot == 0) return kFamilyNames[selectedFamily(page, r)];
    if (isPresetPage(page) && slot == 1) return soundName(selectedSound(page, slotA, r));
    const int k = slotSetting(page, slot);
    if (k < 0) return {};
    return settingText(k, published, irLoadedMask);
}

}  // namespace gnasher
