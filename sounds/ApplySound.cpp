/*
 * Builds the settings of one factory sound: its stored values are copied, then a fixed chain of
 * steps edits them in place. Later steps read or adjust what earlier ones set, so their order is
 * part of the result. Changes given in decibels are scaled to setting units by the span of the
 * control.
 */
#include "sounds/ApplySound.h"

#include "sounds/FactorySounds.h"
#include "sounds/SettingUnits.h"

#include <algorithm>

namespace gnasher {
namespace {

float clamp01(float x) { return x < 0.0f ? 0.0f : (x > 1.0f ? 1.0f : x); }

// One decibel of "Out Vol" and of "Gate".
constexpr float kOutVolDb = 1.0f / kOutVolSpanDb;
constexpr float kGateDb = 1.0f / kGateSpanDb;

void applyVoicing(int s, PatchSettings& S) {
    using namespace setting;
    const AcousticVoicing& v = kAcousticVoicings[s];
    float g = S[Gate];
    if (s == 36 || s == 37 || s == 39) g = clamp01(g + 2.6f * kGateDb);
    if (s == 16 || s == 41) g = clamp01(g + 2.0f * kGateDb);
    S[Gate] = g;
    S[Drive] = v.drive;
    S[OutVol] = clamp01(S[OutVol] + v.levelOffset * kOutVolDb);
    S[LoMid] = v.loMid;
    S[LowTight] = v.lowTight;
    S[Blend] = v.blend;
    // Stored as a fraction of the highest step: slot 7 gives 1.0, and profile 4 below gives 0.8.
    S[IR] = static_cast<float>(v.irSlot) / 7.0f;
    S[IRMix] = v.irMix;
    S[IRLo] = v.irLo;
    S[IRHi] = v.irHi;
    S[Profile] = static_cast<float>(v.profile) / 5.0f;
    S[Family] = 1.0f;
}

void applyFamilyRules(int s, PatchSettings& S) {
    using namespace setting;
    // Sounds from 172 up get no family rule.
    if (s > 171) return;
    const int family = soundFamily(s);
    if (family == 0) {  // Acoustic: the piezo body path carries the sound
        S[Body] = acousticBody(s);
        S[Profile] = 0.0f;
        S[AmpVoice] = 0.0f;
        S[Blend] = 0.0f;
        S[IRMix] = 0.0f;
        S[Piezo] = S[Piezo] * 0.35f;
        // The caps only lower: a Drive of 0.30 becomes 0.14, one of 0.10 stays.
        S[Drive] = std::min(S[Drive], 0.14f);
        S[Mid25k] = std::min(S[Mid25k], 0.49f);
        S[Shelf] = std::min(S[Shelf], 0.48f);
    } else if (family == 1) {  // Clean: +1.8 dB
        S[OutVol] = clamp01(S[OutVol] + 0.06f);
    }
}

void applyOverrides(int s, PatchSettings& S) {
    // Replaces what the steps before set; a later entry for the same index wins. The profile rule
    // runs afterwards, so it judges the overridden Profile and Drive.
    const OverrideList& list = kOverrideLists[s];
    for (uint32_t i = 0; i < list.count; ++i) S[list.entries[i].index] = list.entries[i].value;
}

// The two highest-gain profiles sit hotter: more gate, a little less drive
// and level.
void applyProfileRule(int s, PatchSettings& S) {
    using namespace setting;
    const int p = steppedChoice(S[Profile], kProfileCount);
    // Profile 4 counts only from Drive 0.56: 0.60 then drops to 0.575, or to 0.505 for sounds 53
    // and 131.
    if (!(p == 5 || (p == 4 && S[Drive] >= 0.56f))) return;
    const bool big = s == 53 || s == 131;
    S[Gate] = clamp01(S[Gate] + (big ? 6.0f : 3.0f) * kGateDb);
    S[Drive] = std::max(S[Drive] - (big ? 0.095f : 0.025f), 0.0f);
    S[OutVol] = clamp01(S[OutVol] - (big ? 2.3f : 0.8f) * kOutVolDb);
}

void applyLevelCuts(int s, PatchSettings& S) {
    using namespace setting;
    if (s == 20) S[OutVol] = clamp01(S[OutVol] - 3.5f * kOutVolDb);
    if (s == 60 || s == 120 || s == 157 || s == 158) S[OutVol] = clamp01(S[OutVol] - 0.06f);
}

void applyOctaveRule(int s, PatchSettings& S) {
    using namespace setting;
    // A mix of 0.001 or less is left alone; above that, 0.10 rises to 0.29 and 0.40 stays.
    if (S[OctMix] > 0.001f) S[OctMix] = std::max(S[OctMix], 0.29f);
    if (s == 45 || s == 46) {
        S[OctMix] = s == 45 ? 0.53f : 0.66f;
        S[Decay] = std::max(S[Decay], 0.36f);
    }
}

void applyLevel(int s, PatchSettings& S) {
    using namespace setting;
    float o = S[OutVol];
    if (s == 49) o = clamp01(o - 1.7f * kOutVolDb);
    // Clamping after each trim makes the order count: from 0.98, +0.05 then -0.05 ends at 0.95,
    // not 0.98.
    o = clamp01(o + kLevelTrimA[s] * kOutVolDb);
    o = clamp01(o + kLevelTrimB[s] * kOutVolDb);
    if (s == 2) o = clamp01(o - 0.06f);
    S[OutVol] = o;
}

}  // namespace

// The tables are indexed by s without a range check, so s must be a valid sound index. The flag is
// only raised here, never cleared.
void applySound(int s, PatchSettings& settings, bool& transitionFlag) {
    settings = factorySound(s).values;
    if (s < kAcousticSoundCount) applyVoicing(s, settings);
    applyFamilyRules(s, settings);
    applyOverrides(s, settings);
    applyProfileRule(s, settings);
    applyLevelCuts(s, settings);
    applyOctaveRule(s, settings);
    applyLevel(s, settings);
    transitionFlag = true;
}

}  // namespace gnasher
