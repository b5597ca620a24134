#include "sounds/SlotText.h"

#include "sounds/FactorySounds.h"
#include "sounds/SoundGrid.h"

#include <array>
#include <cmath>
#include <cstdarg>
#include <cstdio>

namespace gnasher {
namespace {

using namespace setting;

constexpr std::array<const char*, 3> kAmpVoiceNames = {"Sparkle", "Glass", "Lead"};
constexpr std::array<const char*, 3> kCabNames = {"Studio", "Open", "Stack"};
constexpr std::array<const char*, 12> kKeyNames = {"C", "Db", "D", "Eb", "E", "F",
                                                   "Gb", "G", "Ab", "A", "Bb", "B"};
constexpr std::array<const char*, 6> kVoiceNames = {"3+5", "3+7", "5+8", "Oct", "4+6", "Drop7"};
constexpr std::array<const char*, 5> kScaleNames = {"Maj", "Min", "Dor", "HMin", "Chrom"};
constexpr std::array<const char*, 6> kDivNames = {"1/16", "1/8", "1/8D", "1/4", "1/4D", "1/2"};
constexpr std::array<const char*, 6> kProfileNames = {"Blend", "JC120", "Deluxe", "AC10", "JCM800", "5153"};

// At most 15 characters, like the host's display field.
std::string format(const char* fmt, ...) {
    char text[16];
    va_list args;
    va_start(args, fmt);
    std::vsnprintf(text, sizeof text, fmt, args);
    va_end(args);
    return text;
}

int step(float x, int n) { return quantizeStep(x, n); }

std::string voiceText(const PatchSettings& s) {
    if (s[Shift1] > 0.001f)
        return format("%+d/%+d", static_cast<int>(std::fmin(s[Shift1], 1.0f) * 49.0f + 0.5f) - 25,
                      step(s[Shift2], 49) - 25);
    if (s[Degree1] > 0.001f)
        return format("Deg %+d/%+d", static_cast<int>(std::fmin(s[Degree1], 1.0f) * 29.0f + 0.5f) - 15,
                      step(s[Degree2], 29) - 15);
    return format("Vox %s", kVoiceNames[step(s[Voice], 5)]);
}

std::string highCutText(const PatchSettings& s) {
    constexpr float kBase[] = {6250.0f, 4900.0f, 3650.0f};
    const float hz = kBase[step(s[Cab], 2)] + 4200.0f * s[HighCut] - 2250.0f * s[MicPos];
    return format("Hi %.1fk", hz * 0.001f);
}

}  // namespace

std::string settingText(int k, const PatchSettings& s, uint32_t irLoadedMask) {
    const float v = s[k];
    const char* name = kSettingNames[k];
    switch (k) {
    case AmpVoice: return kAmpVoiceNames[step(v, 2)];
    case OutVol: return format("Vol %+.1fdB", (v - 0.58f) * 30.0f);
    case Cab: return kCabNames[step(v, 2)];
    case LowCut: return format("%s %d", name, static_cast<int>(175.0f * v * v + 35.0f));
    case HighCut: return highCutText(s);
    case Key: return format("Key %s", kKeyNames[step(v, 11)]);
    case Voice: return voiceText(s);
    case Scale: return format("Scale %s", kScaleNames[step(v, 4)]);
    case Div: return format("Div %s", kDivNames[step(v, 5)]);
    case Decay: return format("Dec %.1f", v * 9.65f + 0.35f);
    case LoMid:
    case Mid25k:
    case Shelf:
    case Trim:
    case IRLvl: return format("%s %+d", name, static_cast<int>(std::lroundf((v - 0.5f) * 18.0f)));
    case Freq: return format("%s %d", name, static_cast<int>(545.0f * v + 155.0f));
    case Rate: return format("Rate %.2fHz", 3.3f * v * v + 0.12f);
    case FadeIn: return format("Fade %dms", static_cast<int>(1800.0f * v * v));
    case RptLow: return format("%s %d", name, static_cast<int>(475.0f * v + 45.0f));
    case Pre: return format("Pre %dms", static_cast<int>(120.0f * v * v));
    case Gate: return format("Gate %d dB", static_cast<int>(43.0f * v - 85.0f));
    case Blend: return format("%s %d", kProfileNames[step(s[Profile], 5)], step(v, 100));
    case IR: {
        const int j = step(v, kCabResponseCount - 1);
        return (irLoadedMask >> j) & 1u ? kCabResponseNames[j] : "No IR";
    }
    case IRLo: return format("Lo %d", static_cast<int>(185.0f * v + 35.0f));
    case IRHi: return format("Hi %d", static_cast<int>(7600.0f * v + 2700.0f));
    default: return format("%s %d", name, step(v, 100));
    }
}

std::string slotText(int slot, int page, float r, float slotA, const PatchSettings& published,
                     uint32_t irLoadedMask) {
    if (isPresetPage(page) && slot == 0) return kFamilyNames[selectedFamily(page, r)];
    if (isPresetPage(page) && slot == 1) return soundName(selectedSound(page, slotA, r));
    const int k = slotSetting(page, slot);
    if (k < 0) return {};
    return settingText(k, published, irLoadedMask);
}

}  // namespace gnasher
