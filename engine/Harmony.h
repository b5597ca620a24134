#pragma once
// The two-voice harmonizer: tracks the played note, finds its degree in the
// chosen key and scale and shifts each voice to another degree (or by fixed
// semitones), gated by the playing level.
#include <algorithm>
#include <optional>

#include "engine/GrainSync.h"

#include "engine/PitchTracker.h"
#include "dsp/Primitives.h"
#include "sounds/PatchSettings.h"

namespace gnasher {

// One voice's shift reader (read by readShifted): its ratio and grain, and
// the previous ones while a crossfade runs.
struct PitchVoice {
    float phase = 0.0f;
    float ratio = 1.0f;
    float targetRatio = 1.0f;
    float crossfade = 1.0f;  // 1 = no crossfade running
    float previousPhase = 0.0f;
    float previousRatio = 1.0f;
    float grain = 0.0f;  // 0 after reset: the first grain is taken at once
    float inverseGrain = 0.0f;
    float previousGrain = 0.0f;
    float previousInverseGrain = 0.0f;
};

struct HarmonyIntervalKey {
    int note = -2;  // -2: invalidated
    int key = 0;
    int scale = 0;
    int voice = 0;
    int degreeOverride[2] = {0, 0};  // 0 none, else offset + 100
    bool operator==(const HarmonyIntervalKey&) const = default;
};

// The harmony's whole state: its line (the strips' mid, which the voices
// read), the tracker, the voices, the grain, the interval cache and the
// voice gain.
struct HarmonyState {
    DelayLine harmonyLine;
    PitchTracker tracker;
    PitchVoice voices[2];
    // Twice a whole number of the tracked note's periods, re-chosen at every
    // analysis that finds a note (in both modes); kept while none is found.
    float grainTarget = 1235.0f;
    HarmonyIntervalKey cachedIntervals;
    float voiceGain = 0.0f;
};

// Per-block values of the harmony.
struct HarmonyBlock {
    bool active = false;
    bool fixedMode = false;
    bool noteHold = false;
    HarmonyIntervalKey selection;  // key, scale, voice and degree overrides (note unused)
    float threshold = 0.2f;
    float wet = 0.0f;
    float spread = 0.0f;
    float balance1 = 0.0f;  // voice 1 share of "Vox Bal"
    float balance2 = 0.0f;
    float crossfadeStep = 0.0f;
    float gainRise = 0.0f;
    float gainFall = 0.0f;
    float baseGrain = 1235.0f;  // rate x 0.028
    int matchWindow = 720;  // samples compared when the grain is fitted to the note
};

struct HarmonyParts {
    float left = 0.0f;
    float right = 0.0f;
};

// 2^(semitones / 12) without a transcendental call.
float semitoneRatio(int semitones);

// Harmony interval in semitones of voice 1 or 2 (voiceIndex 0 or 1) for a
// played note. degreeOverride replaces the voice step's degree offset in the
// seven-note scales.
int harmonyInterval(int note, int key, int scale, int voiceStep, int voiceIndex,
                    std::optional<int> degreeOverride);

// Back to silence (the line zero) at the rate.
void resetHarmony(HarmonyState& h, float rate);

// At prepare: the tracker's rate values and the grain for the rate, so that a
// host that never resets tracks at the right rate too.
void setHarmonyRate(HarmonyState& h, float rate);

// Reads the block's harmony settings (stepped ones from target, continuous
// ones from smoothed). In fixed-interval mode it also sets the voices' target
// ratios and invalidates the cached intervals.
HarmonyBlock beginHarmonyBlock(HarmonyState& h, const PatchSettings& smoothed,
                               const PatchSettings& target, float rate);

// An analysis found a note: the grain follows its period and, in the scale
// modes, the voices' intervals its degree. Reads harmonyLine.
void followHarmonyNote(HarmonyState& h, const HarmonyBlock& b);

// The voice gain's target for a sample's playing level.
[[gnu::always_inline]] inline float harmonyGainTarget(bool voiced, float level) {
    return voiced ? std::clamp((level - 0.0015f) * 280.0f, 0.0f, 1.0f) : 0.0f;
}

// The parts of one sample's voice reads y1 and y2 at voice gain `gain`.
[[gnu::always_inline]] inline HarmonyParts harmonyMix(const HarmonyBlock& b, float y1, float y2, float gain) {
    const float h1 = b.wet * y1 * gain * b.balance1;
    const float h2 = b.wet * y2 * gain * b.balance2;
    return {h1 * (1.0f + b.spread) + h2 * (1.0f - b.spread), h1 * (1.0f - b.spread) + h2 * (1.0f + b.spread)};
}

// One sample of the active harmony after the tracker's step: voice gain and
// both voices (`voiced`: a fixed interval or a detected note).
[[gnu::always_inline]] inline HarmonyParts harmonyVoicesSample(const HarmonyState& h, PitchVoice (&voices)[2],
                                                               float& voiceGain, const HarmonyBlock& b, float level,
                                                               bool voiced) {
    const float gainTarget = harmonyGainTarget(voiced, level);
    voiceGain += (gainTarget > voiceGain ? b.gainRise : b.gainFall) * (gainTarget - voiceGain);
    const float grain = h.grainTarget;
    const ShiftedPair y = readShiftedPair(voices[0], voices[1], h.harmonyLine, grain, b.crossfadeStep);
    return harmonyMix(b, y.a, y.b, voiceGain);
}

// The tracker's step of one sample of the active harmony; an analysis that
// finds a note sets the voices' target ratios in h's and in `voices`.
[[gnu::always_inline]] inline void harmonyTrackerSample(HarmonyState& h, PitchVoice (&voices)[2],
                                                        const HarmonyBlock& b, float dryMono) {
    // The tracker runs in both modes: the fixed intervals need the note's
    // period for their grain too.
    if (stepPitchTracker(h.tracker, dryMono, b.threshold, b.noteHold)) {
        followHarmonyNote(h, b);
        voices[0].targetRatio = h.voices[0].targetRatio;
        voices[1].targetRatio = h.voices[1].targetRatio;
    }
}

// One sample of the active harmony: tracker, voice gain, both voices. Reads
// harmonyLine before this sample's write into it. `voices` and `voiceGain`
// are the caller's working copies of h's (a pass over a block keeps them in
// registers); an analysis sets the voices' target ratios in both.
[[gnu::always_inline]] inline HarmonyParts harmonySample(HarmonyState& h, PitchVoice (&voices)[2], float& voiceGain,
                                                         const HarmonyBlock& b, float dryMono, float level) {
    harmonyTrackerSample(h, voices, b, dryMono);
    const bool voiced = b.fixedMode || h.tracker.detectedNote >= 0;
    return harmonyVoicesSample(h, voices, voiceGain, b, level, voiced);
}

// The same on h's own voices.
HarmonyParts processHarmony(HarmonyState& h, const HarmonyBlock& b, float dryMono, float level);

}  // namespace gnasher
