/*
 * Checks how the harmony turns a note into two semitone shifts, first through harmonyInterval on
 * its own and then through the settings. A table of worked cases covers snapping, octave wraps and
 * overrides, another test covers the chromatic pairs, and a sweep recomputes the scale arithmetic
 * from kScaleDegrees and kVoiceSteps. The last test passes settings to beginHarmonyBlock, which
 * returns the mode and the overrides in the block but leaves the target ratios in the
 * HarmonyState, so one state carries over from step to step.
 */
#include <gtest/gtest.h>

#include "engine/Harmony.h"
#include "engine/HarmonyTables.h"

namespace gnasher {
namespace {

// Keys are semitones above C, in line with note numbers where 60 is a C.
constexpr int C = 0, D = 2, E = 4, F = 5, G = 7, A = 9;
// The first four double as row numbers of kScaleDegrees in the sweep below, which stops before
// kChromatic.
constexpr int kMajor = 0, kMinor = 1, kDorian = 2, kHarmonicMinor = 3, kChromatic = 4;

struct IntervalCase {
    const char* what;
    int note, key, scale, voiceStep;
    // Counted in scale degrees, not semitones. An empty value keeps the voice's own step, whereas
    // 0 asks for a unison.
    std::optional<int> override1, override2;
    // Measured from the played note, not from the scale note it snaps to: C# (61) snaps to C, yet
    // its third E is 64 - 61 = +3.
    int interval1, interval2;
};

TEST(HarmonyInterval, FollowsKeyScaleAndVoiceStep) {
    const IntervalCase cases[] = {
        {"E in C major, voice 0: G and B", 64, C, kMajor, 0, {}, {}, +3, +7},
        {"C in C major, voice 0: E and G", 60, C, kMajor, 0, {}, {}, +4, +7},
        {"B in C major, voice 0 wraps the octave: D and F", 59, C, kMajor, 0, {}, {}, +3, +6},
        {"C in C major, voice 1: E and B", 48, C, kMajor, 1, {}, {}, +4, +11},
        {"G in C major, voice 2: D and G", 67, C, kMajor, 2, {}, {}, +7, +12},
        {"D in C major, voice 3: octaves", 62, C, kMajor, 3, {}, {}, -12, +12},
        {"E in C major, voice 4: A and C", 64, C, kMajor, 4, {}, {}, +5, +8},
        {"C in C major, voice 5: B below and E", 60, C, kMajor, 5, {}, {}, -1, +4},
        {"C# snaps down to C (lower degree on ties)", 61, C, kMajor, 0, {}, {}, +3, +6},
        {"A in A minor, voice 0: C and E", 69, A, kMinor, 0, {}, {}, +3, +7},
        {"E in A minor, voice 0: G and B", 64, A, kMinor, 0, {}, {}, +3, +7},
        {"F in D Dorian, voice 4: B and D", 65, D, kDorian, 4, {}, {}, +6, +9},
        {"E in A harmonic minor, voice 1: G# and D", 64, A, kHarmonicMinor, 1, {}, {}, +4, +10},
        {"G# in A harmonic minor, voice 0: B and D", 68, A, kHarmonicMinor, 0, {}, {}, +3, +6},
        {"F in F major, voice 0 (key below the note)", 53, F, kMajor, 0, {}, {}, +4, +7},
        {"E in F major: E is the seventh degree", 52, F, kMajor, 0, {}, {}, +3, +6},
        {"degree override -15 and +14", 60, C, kMajor, 0, -15, +14, -25, +24},
        {"degree override 0 is a unison; the other voice keeps its step", 64, C, kMajor, 0, 0, {}, 0, +7},
        {"degree override -1 from E: D", 64, C, kMajor, 2, -1, {}, -2, +12},
        {"override ignored by the chromatic pairs", 64, C, kChromatic, 0, 3, 3, +4, +7},
    };
    for (const IntervalCase& c : cases) {
        EXPECT_EQ(harmonyInterval(c.note, c.key, c.scale, c.voiceStep, 0, c.override1), c.interval1) << c.what;
        EXPECT_EQ(harmonyInterval(c.note, c.key, c.scale, c.voiceStep, 1, c.override2), c.interval2) << c.what;
    }
}

TEST(HarmonyInterval, ChromaticPairsIgnoreKeyAndNote) {
    // Rows are indexed by voice step and columns by voice, so kVoiceStepCount must not exceed the
    // six rows.
    const int pairs[6][2] = {{4, 7}, {4, 11}, {7, 12}, {-12, 12}, {5, 9}, {-2, 4}};
    for (int voice = 0; voice < kVoiceStepCount; ++voice)
        for (int key = 0; key < kKeyCount; ++key)
            for (int note : {40, 57, 64, 71}) {
                EXPECT_EQ(harmonyInterval(note, key, kChromatic, voice, 0, {}), pairs[voice][0]);
                EXPECT_EQ(harmonyInterval(note, key, kChromatic, voice, 1, {}), pairs[voice][1]);
            }
}

// Over every key, seven-note scale and voice step, a scale note is moved by
// exactly its voice's number of scale degrees.
TEST(HarmonyInterval, ScaleNotesMoveByTheirDegreeOffsetInEveryKey) {
    for (int scale = 0; scale < 4; ++scale) {
        const auto& degrees = kScaleDegrees[static_cast<size_t>(scale)];
        for (int key = 0; key < kKeyCount; ++key)
            for (int voice = 0; voice < kVoiceStepCount; ++voice)
                for (int i = 0; i < 2; ++i)
                    for (int degree = 0; degree < 7; ++degree) {
                        // 48 is a multiple of 12, so adding the key and a degree's semitones lands
                        // on a scale note and no snapping takes part.
                        const int note = 48 + key + degrees[static_cast<size_t>(degree)];
                        const int offset = kVoiceSteps[static_cast<size_t>(voice)].degreeOffsets[static_cast<size_t>(i)];
                        const int t = degree + offset;
                        // Rounds down for negative steps too, which keeps the table index within 0
                        // to 6. Offset -1 from degree 0 gives t = -1, octaves = -(7 / 7) = -1 and
                        // index -1 + 7 = 6; in a major key that makes -12 + 11 - 0 = -1, the
                        // seventh just below.
                        const int octaves = t >= 0 ? t / 7 : -((6 - t) / 7);
                        const int expected = 12 * octaves + degrees[static_cast<size_t>(t - 7 * octaves)] -
                                             degrees[static_cast<size_t>(degree)];
                        EXPECT_EQ(harmonyInterval(note, key, scale, voice, i, {}), expected)
                            << "scale " << scale << " key " << key << " voice " << voice << " degree " << degree;
                    }
    }
}

TEST(HarmonyInterval, SemitoneRatiosCoverBothDirections) {
    // The tolerance scales with the ratio, which runs from 1/8 at -36 to 8 at +36, so both ends
    // are held to the same relative precision.
    for (int n = -36; n <= 36; ++n)
        EXPECT_NEAR(semitoneRatio(n), std::pow(2.0, n / 12.0), 2e-6 * std::pow(2.0, n / 12.0)) << n;
}

// Settings reach the intervals through the block: fixed shifts and overrides.
TEST(HarmonyBlock, FixedIntervalsAndDegreeOverridesComeFromTheSettings) {
    PatchSettings s = kInitialSettings;
    s[setting::HarmMix] = 0.5f;
    HarmonyState h;
    resetHarmony(h, 48000.0f);
    struct Case { float shift; float ratio; };
    for (const Case c : {Case{0.755f, 2.0f}, Case{0.265f, 0.5f}, Case{0.51f, 1.0f}, Case{1.0f, 4.0f}}) {
        s[setting::Shift1] = c.shift;
        s[setting::Shift2] = 0.755f;
        const HarmonyBlock b = beginHarmonyBlock(h, s, s, 48000.0f);
        ASSERT_TRUE(b.fixedMode);
        EXPECT_FLOAT_EQ(h.voices[0].targetRatio, c.ratio) << c.shift;
        EXPECT_FLOAT_EQ(h.voices[1].targetRatio, 2.0f);
        // In fixed mode the cached note reads -2, which is neither a note nor the tracker's -1 for
        // no note.
        EXPECT_EQ(h.cachedIntervals.note, -2);
    }
    // Shift2 still holds 0.755, so the fixedMode check further down shows that it does not bring
    // in fixed mode by itself.
    s[setting::Shift1] = 0.0f;
    s[setting::HarmMix] = 0.0f;
    EXPECT_FALSE(beginHarmonyBlock(h, s, s, 48000.0f).active);
    s[setting::HarmMix] = 0.004f;
    s[setting::Degree1] = 1.0f;      // +14
    s[setting::Degree2] = 0.0005f;   // no override
    const HarmonyBlock b = beginHarmonyBlock(h, s, s, 48000.0f);
    EXPECT_TRUE(b.active);
    EXPECT_FALSE(b.fixedMode);
    // Overrides are stored with 100 added, so that 0 can mean no override: +14 becomes 114.
    EXPECT_EQ(b.selection.degreeOverride[0], 14 + 100);
    EXPECT_EQ(b.selection.degreeOverride[1], 0);
}

}  // namespace
}  // namespace gnasher
