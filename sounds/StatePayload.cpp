#include "sounds/StatePayload.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "framework/LittleEndian.h"

namespace gnasher {
namespace {

constexpr size_t kAcceptedSizes[] = {100, 192, 212, 216, 220, 228, 232, 240};

bool accepted(size_t size) {
    return std::find(std::begin(kAcceptedSizes), std::end(kAcceptedSizes), size) != std::end(kAcceptedSizes);
}

// Values the older layouts did not carry, or carried with another meaning.
void setOlderDefaults(size_t size, PatchSettings& s) {
    using namespace setting;
    if (size == 192 || size == 100) s[IRMix] = 0.0f;
    if (size == 100) {
        s[Early] = 0.0f;
        s[LoMid] = s[Mid25k] = s[Shelf] = 0.5f;
    }
}

}  // namespace

void writeSettingsPayload(const PatchSettings& settings, std::vector<uint8_t>& out) {
    out.resize(kPayloadBytes);
    for (int i = 0; i < kSettingCount; ++i) qor::le::writeFloat(out.data() + 4 * i, settings[i]);
}

std::optional<RestoredPayload> readSettingsPayload(const uint8_t* data, size_t size, int oldPage) {
    if (data == nullptr || !accepted(size)) return std::nullopt;
    RestoredPayload r{kInitialSettings, -1};
    setOlderDefaults(size, r.settings);
    for (size_t i = 0; i < size / 4; ++i) r.settings[i] = qor::le::readFloat(data + 4 * i);
    for (float& v : r.settings) {
        if (!std::isfinite(v)) return std::nullopt;
        v = std::clamp(v, 0.0f, 1.0f);
    }
    r.page = renumberedPage(size, oldPage);
    return r;
}

int renumberedPage(size_t size, int p) {
    // Six pages: "Mix", "Amp", "Cab", "Harmony", "Delay", "Preset2".
    constexpr int kSixPages[] = {2, 4, 6, 9, 11, 1};
    // Twelve pages: "Mix", "Amp", "Cab", "EQ", "Harmony", "Chorus", "Delay",
    // "Reverb", "High Gain", "Cab IR", "Preset1", "Preset2".
    constexpr int kTwelvePages[] = {2, 4, 6, 8, 9, 10, 11, 12, 5, 7, 0, 1};
    if (size == 232 || size == 240) return -1;
    if (size == 100) return kSixPages[std::clamp(p, 0, 5)];
    if (size == 192 && p >= 9) ++p;  // that layout had no "Cab IR" page yet
    return kTwelvePages[std::clamp(p, 0, 11)];
}

}  // namespace gnasher
