/*
 * Decides how far, and with what grain, the two harmony voices shift the played note. Once per
 * block beginHarmonyBlock turns the settings into a HarmonyBlock; when an analysis finds a note,
 * followHarmonyNote refits the grain. Outside fixed mode both also run updateIntervals, which
 * recomputes the ratios only when the selection or detected note differs from cachedIntervals. The
 * per-sample code picks the results up from HarmonyState, as each voice's targetRatio and the
 * shared grainTarget.
 */
#include "engine/Harmony.h"

#include <algorithm>
#include <cmath>

#include "engine/GrainSync.h"
#include "engine/HarmonyTables.h"
#include "engine/PitchShift.h"
#include "sounds/SettingUnits.h"

namespace gnasher {

// Rounds the octave down, also below zero, so that the table index stays in 0..11: -1 gives octave
// -1 and index 11, a ratio of 1.8877 / 2 = 0.944.
float semitoneRatio(int semitones) {
    const int octave = semitones >= 0 ? semitones / 12 : -((11 - semitones) / 12);
    const int within = semitones - 12 * octave;
    return std::ldexp(kSemitoneRatios[static_cast<size_t>(within)], octave);
}

namespace {

int positiveModulo(int x, int n) {
    const int m = x % n;
    return m < 0 ? m + n : m;
}

// A tie keeps the lower degree because the comparison is strict: in major, rel 1 lies between 0
// and 2 and gives degree 0.
int nearestDegree(const std::array<int, 7>& degrees, int rel) {
    int best = 0;
    for (int j = 1; j < 7; ++j)
        if (std::abs(degrees[static_cast<size_t>(j)] - rel) < std::abs(degrees[static_cast<size_t>(best)] - rel))
            best = j;
    return best;
}

}  // namespace

int harmonyInterval(int note, int key, int scale, int voiceStep, int voiceIndex,
                    std::optional<int> degreeOverride) {
    const VoiceStep& step = kVoiceSteps[static_cast<size_t>(voiceStep)];
    // Must come before the table lookup: kScaleDegrees has no row for the chromatic scale.
    if (scale == kChromaticScale) return step.chromaticSemitones[static_cast<size_t>(voiceIndex)];
    const auto& degrees = kScaleDegrees[static_cast<size_t>(scale)];
    const int rel = positiveModulo(note - key, 12);
    const int degree = nearestDegree(degrees, rel);
    const int offset = degreeOverride ? *degreeOverride : step.degreeOffsets[static_cast<size_t>(voiceIndex)];
    const int t = degree + offset;
    const int k = positiveModulo(t, 7);
    // Subtracting rel, not the degree's own semitone, puts the voice on the scale even when the
    // played note is off it. Note 69 in key 0 major with offset +2: rel 9, degree 5, t 7, k 0, so
    // 0 - 9 + 12 = 3 semitones up. t - k is an exact multiple of 7, so negative offsets divide
    // cleanly too.
    return degrees[static_cast<size_t>(k)] - rel + 12 * ((t - k) / 7);
}

void resetHarmony(HarmonyState& h, float rate) {
    clearDelayLine(h.harmonyLine);
    resetPitchTracker(h.tracker, rate);
    for (PitchVoice& v : h.voices) v = PitchVoice{};
    h.grainTarget = rate * 0.028f;
    h.cachedIntervals = HarmonyIntervalKey{};
    h.voiceGain = 0.0f;
}

void setHarmonyRate(HarmonyState& h, float rate) {
    setPitchTrackerRate(h.tracker, rate);
    h.grainTarget = rate * 0.028f;
}

namespace {

// Degree override of a voice, encoded for the cache key: 0 none, else offset + 100.
int encodedDegreeOverride(float value) {
    // The added 100 keeps an override of offset 0 (encoded 100) distinct from no override (0).
    return value > kOverrideFloor ? degreeOffset(value) + 100 : 0;
}

std::optional<int> decodedDegreeOverride(int encoded) {
    if (encoded == 0) return std::nullopt;
    return encoded - 100;
}

}  // namespace

namespace {
void updateIntervals(HarmonyState& h, const HarmonyBlock& b);
}  // namespace

HarmonyBlock beginHarmonyBlock(HarmonyState& h, const PatchSettings& smoothed,
                               const PatchSettings& target, float rate) {
    HarmonyBlock b;
    // Taking the larger of the two keeps the voices running while the smoothed mix is still fading
    // out.
    b.active = std::max(target[setting::HarmMix], smoothed[setting::HarmMix]) > 0.003f;
    b.selection.key = steppedChoice(target[setting::Key], kKeyCount);
    b.selection.scale = steppedChoice(target[setting::Scale], kScaleCount);
    b.selection.voice = steppedChoice(target[setting::Voice], kVoiceStepCount);
    b.selection.degreeOverride[0] = encodedDegreeOverride(target[setting::Degree1]);
    b.selection.degreeOverride[1] = encodedDegreeOverride(target[setting::Degree2]);
    b.fixedMode = b.active && target[setting::Shift1] > kOverrideFloor;
    if (b.fixedMode) {
        h.voices[0].targetRatio = semitoneRatio(shiftSemitones(target[setting::Shift1]));
        h.voices[1].targetRatio = semitoneRatio(shiftSemitones(target[setting::Shift2]));
        // The fixed shifts have overwritten the target ratios, so the cache must not match when a
        // scale mode returns.
        h.cachedIntervals.note = -2;
    }
    const bool family = target[setting::Family] > 0.5f;
    b.threshold = family ? 0.14f : 0.2f;
    b.noteHold = family;
    b.wet = smoothed[setting::HarmMix] * 0.84f;
    b.spread = 0.85f * smoothed[setting::Spread];
    b.balance1 = 1.0f - 0.76f * smoothed[setting::VoxBal];
    b.balance2 = 0.24f + 0.76f * smoothed[setting::VoxBal];
    // Adds up to 1 over 12 ms, which is 576 samples at 48 kHz.
    b.crossfadeStep = 1.0f / (0.012f * rate);
    b.gainRise = onePoleCoefficient(18.0f, rate);
    b.gainFall = onePoleCoefficient(12.0f, rate);
    b.baseGrain = rate * 0.028f;
    b.matchWindow = static_cast<int>(0.015f * rate);
    // The intervals depend on the selection, which changes only here, and on
    // the detected note, which changes only at an analysis.
    if (b.active && !b.fixedMode) updateIntervals(h, b);
    return b;
}

namespace {

// The grain is twice a whole number of the detected periods near the base
// grain, so both taps read the note in the same phase; the period is fitted
// to the amplified signal the voices shift (the tracker's decimated estimate
// alone leaves the high notes cents off). Every change is taken: the voices
// crossfade to the new grain.
void followDetectedPeriod(HarmonyState& h, const HarmonyBlock& b, const DelayLine& line) {
    const float period = h.tracker.detectedPeriod;
    const float half = wholePeriods(period, 0.5f * b.baseGrain);
    // The cap below half a period keeps the fit from slipping to a neighbouring repeat. With half
    // 654 and period 109 the reach is min(8, 43) = 8; a period of 12 caps it at 4.
    const int reach = std::min(static_cast<int>(0.01f * half) + 2, static_cast<int>(0.4f * period));
    const float grain = 2.0f * refineRepeatLag(line, half, reach, b.matchWindow);
    if (std::fabs(grain - h.grainTarget) > 1e-4f * h.grainTarget) h.grainTarget = grain;
}

void updateIntervals(HarmonyState& h, const HarmonyBlock& b) {
    HarmonyIntervalKey wanted = b.selection;
    wanted.note = h.tracker.detectedNote;
    if (wanted == h.cachedIntervals) return;
    // Without a note the voices keep their last ratios. The negative note is still cached, so the
    // next note found differs from it and is computed.
    if (wanted.note >= 0) {
        for (int i = 0; i < 2; ++i) {
            const int interval =
                harmonyInterval(wanted.note, wanted.key, wanted.scale, wanted.voice, i,
                                decodedDegreeOverride(wanted.degreeOverride[i]));
            h.voices[i].targetRatio = semitoneRatio(interval);
        }
    }
    h.cachedIntervals = wanted;
}

}  // namespace

void followHarmonyNote(HarmonyState& h, const HarmonyBlock& b) {
    followDetectedPeriod(h, b, h.harmonyLine);
    if (!b.fixedMode) updateIntervals(h, b);
}

namespace {
}  // namespace

HarmonyParts processHarmony(HarmonyState& h, const HarmonyBlock& b, float dryMono, float level) {
    PitchVoice voices[2] = {h.voices[0], h.voices[1]};
    const HarmonyParts parts = harmonySample(h, voices, h.voiceGain, b, dryMono, level);
    // The copies carry the advanced phases and any target ratios a new analysis set, since
    // harmonyTrackerSample writes those to both; voiceGain was updated in place.
    h.voices[0] = voices[0];
    h.voices[1] = voices[1];
    return parts;
}

}  // namespace gnasher
