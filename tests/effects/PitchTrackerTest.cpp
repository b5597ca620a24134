/*
 * Feeds synthetic plucks, sines and silence to the pitch tracker sample by sample and compares the
 * notes it names, with and without hold. For the audio tests, track() resets a tracker, runs a
 * silent lead-in and then the signal, and records the detected note whenever the counters show
 * that an analysis has just finished. The tests judge that list for latency, steadiness or
 * release. The decimation test reads only what the reset sets up, and the last test skips audio
 * and hands periods straight to applyPitchCandidate.
 */
#include "engine/PitchTracker.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <vector>

#include "tests/effects/TestSignals.h"

namespace gnasher {
namespace {

using testing::noteFrequency;
using testing::pluckedString;
using testing::sine;

// Both lists grow together, so one index gives a note and its time. A note of -1 means nothing was
// detected.
struct TrackerRun {
    std::vector<int> notes;        // detected note after each analysis
    std::vector<double> times;     // seconds from the onset, per analysis
};

// Silence long enough for the analyses to run, then the signal.
TrackerRun track(const std::vector<float>& signal, double rate, float threshold, bool hold,
                 double leadIn = 0.2) {
    PitchTracker t;
    // Sets the decimation factor and the lag range from the rate, so it has to come before the
    // first step.
    resetPitchTracker(t, static_cast<float>(rate));
    TrackerRun run;
    // At 48 kHz the default lead-in is 9600 input samples, or 1200 after decimation by 8.
    const int lead = static_cast<int>(leadIn * rate);
    for (int n = 0; n < lead + static_cast<int>(signal.size()); ++n) {
        const float x = n < lead ? 0.0f : signal[static_cast<size_t>(n - lead)];
        stepPitchTracker(t, x, threshold, hold);
        // An analysis is recognised by its traces: both counters are back at zero on this sample
        // and the ring is full. Without the ring check, zero counters during the first fill could
        // pass for an analysis.
        const bool analysed = t.decimationCounter == 0 && t.sinceAnalysis == 0 && t.fillCount == kTrackerRingSize;
        if (analysed && n >= lead) {
            run.notes.push_back(t.detectedNote);
            run.times.push_back((n - lead) / rate);
        }
    }
    return run;
}

TEST(PitchTracker, DecimationFollowsTheRate) {
    // Lags count decimated samples, so they move with the detector rate. At 48000 / 8 = 6000 Hz,
    // lags 4 to 96 span 1500 Hz down to 62.5 Hz; at 44100 / 7 = 6300 Hz the longest lag becomes
    // 101 to reach about as low.
    struct Case { float rate; int factor; float detectorRate; int lagMin, lagMax; };
    for (const Case c : {Case{44100, 7, 6300, 4, 101}, Case{48000, 8, 6000, 4, 96},
                         Case{96000, 16, 6000, 4, 96}, Case{8000, 1, 8000, 5, 116}}) {
        PitchTracker t;
        resetPitchTracker(t, c.rate);
        EXPECT_EQ(t.factor, c.factor) << c.rate;
        EXPECT_FLOAT_EQ(t.detectorRate, c.detectorRate) << c.rate;
        EXPECT_EQ(t.lagMin, c.lagMin) << c.rate;
        EXPECT_EQ(t.lagMax, c.lagMax) << c.rate;
    }
}

struct PluckCase {
    int note;
    const char* name;
};

class PluckedNotes : public ::testing::TestWithParam<double> {};

// Every analysis from the first detection until the string has rung for
// 0.6 s names the plucked note; the onset-to-detection time stays short.
TEST_P(PluckedNotes, AreDetectedSoonAndHeld) {
    const double rate = GetParam();
    const PluckCase cases[] = {{40, "E2"}, {45, "A2"}, {50, "D3"}, {55, "G3"}, {59, "B3"}, {64, "E4"},
                               {69, "A4"}, {76, "E5"}, {81, "A5"}, {86, "D6"}};
    double worst = 0.0;
    for (const PluckCase& c : cases) {
        for (int family = 0; family < 2; ++family) {
            const auto signal = pluckedString(noteFrequency(c.note), rate, static_cast<int>(0.8 * rate), 0.5f,
                                              777u + static_cast<uint32_t>(c.note));
            // Family 0 uses threshold 0.2 without hold, family 1 uses 0.14 with hold, so both ways
            // of deciding a note face the same pluck.
            const TrackerRun run = track(signal, rate, family ? 0.14f : 0.2f, family == 1);
            // Wrong or empty results before the first match are not counted as errors; they only
            // lengthen the latency.
            size_t first = 0;
            while (first < run.notes.size() && run.notes[first] != c.note) ++first;
            // Has to be an ASSERT, because first indexes run.times next and would be past the end
            // if the note never appeared.
            ASSERT_LT(first, run.notes.size()) << c.name << " at " << rate << " never detected";
            const double latency = run.times[first];
            worst = std::max(worst, latency);
            EXPECT_LT(latency, 0.1) << c.name << " at " << rate;
            int wrong = 0, total = 0;
            // Stops at 0.6 s although the pluck lasts 0.8 s, so the fading end of the string is
            // not judged.
            for (size_t i = first; i < run.notes.size() && run.times[i] < 0.6; ++i, ++total)
                if (run.notes[i] != c.note) ++wrong;
            EXPECT_EQ(wrong, 0) << c.name << " at " << rate << ": " << wrong << " of " << total;
            if (family == 0)
                std::printf("[tracker] %.0f Hz %s: detected %.1f ms after the onset\n", rate, c.name,
                            latency * 1000.0);
        }
    }
    std::printf("[tracker] %.0f Hz: worst onset-to-detection %.1f ms\n", rate, worst * 1000.0);
    // E6 sits at the shortest lag the analysis searches; it is reported, not required.
    const TrackerRun top = track(pluckedString(noteFrequency(88), rate, static_cast<int>(0.8 * rate)), rate, 0.2f, false);
    int right = 0;
    for (int note : top.notes) right += note == 88;
    std::printf("[tracker] %.0f Hz E6: %d of %zu analyses name E6\n", rate, right, top.notes.size());
}

INSTANTIATE_TEST_SUITE_P(Rates, PluckedNotes, ::testing::Values(44100.0, 48000.0, 96000.0));

TEST(PitchTracker, SinesAcrossTheRangeAreDetected) {
    for (double rate : {44100.0, 48000.0, 96000.0}) {
        // Steps of 3 from 40 end exactly on 88, so E6 is required here as a steady sine.
        for (int note = 40; note <= 88; note += 3) {
            const TrackerRun run = track(sine(noteFrequency(note), rate, static_cast<int>(0.3 * rate)), rate, 0.2f, false);
            ASSERT_FALSE(run.notes.empty());
            // Only the last analysis counts, when the window has had 0.3 s of tone; the onset may
            // be misread.
            EXPECT_EQ(run.notes.back(), note) << rate << " Hz, note " << note;
        }
    }
}

TEST(PitchTracker, QuietSignalsDetectNothing) {
    const TrackerRun run = track(sine(220.0, 48000.0, 24000, 0.0005f), 48000.0, 0.2f, false);
    for (int note : run.notes) EXPECT_EQ(note, -1);
}

// Feeds a held note, then silence; returns the detected note at each analysis
// from the first one that found nothing in the signal.
std::vector<int> notesIntoSilence(bool hold) {
    const double rate = 48000.0;
    std::vector<float> signal = sine(noteFrequency(64), rate, static_cast<int>(0.3 * rate));
    // Extends the 0.3 s tone with zeros to 0.6 s, at 48 kHz from 14400 to 28800 samples.
    signal.resize(static_cast<size_t>(0.6 * rate), 0.0f);
    const TrackerRun run = track(signal, rate, 0.14f, hold);
    // Hold does not change when analyses happen, so an index found in this run points to the same
    // moment in the other. This run shows where the signal stopped giving a note, which hold would
    // hide.
    const TrackerRun released = track(signal, rate, 0.14f, false);  // same analyses, no hold
    // The search first reaches the note and then the first -1 after it, so empty analyses around
    // the onset are not taken for the release.
    size_t firstEmpty = 0;
    while (firstEmpty < released.notes.size() && released.notes[firstEmpty] != 64) ++firstEmpty;
    while (firstEmpty < released.notes.size() && released.notes[firstEmpty] != -1) ++firstEmpty;
    EXPECT_LT(firstEmpty + 2, released.notes.size());
    return {run.notes.begin() + static_cast<long>(firstEmpty), run.notes.end()};
}

TEST(PitchTracker, NoteHoldKeepsANoteOverOneSilentAnalysisAndReleasesAtTheSecond) {
    const std::vector<int> held = notesIntoSilence(true);
    // Guards the indexing below: with fewer entries the test stops here.
    ASSERT_GE(held.size(), 3u);
    EXPECT_EQ(held[0], 64);
    EXPECT_EQ(held[1], -1);
    const std::vector<int> unheld = notesIntoSilence(false);
    EXPECT_EQ(unheld[0], -1);
}

// Candidate sequences applied straight to the hold logic (periods at 6 kHz).
TEST(PitchTracker, HoldNeedsThreeAnalysesForANewNote) {
    // At 48 kHz the detector runs at 6000 Hz, which gives periods of about 18.2 samples for E4 and
    // 15.3 for G4.
    const float e4 = 6000.0f / 329.628f, g4 = 6000.0f / 391.995f;
    // A period of 0 stands for an analysis that found no pitch; note is the result expected after
    // the step.
    struct Step { float period; int note; };
    struct Case { const char* what; bool hold; std::vector<Step> steps; };
    const Case cases[] = {
        {"hold: new note on the third analysis", true,
         {{e4, 64}, {g4, 64}, {g4, 64}, {g4, 67}}},
        {"hold: a different candidate restarts the count", true,
         {{e4, 64}, {g4, 64}, {g4, 64}, {e4 * 2.0f, 64}, {g4, 64}, {g4, 64}, {g4, 67}}},
        {"hold: the held note again clears the candidate", true,
         {{e4, 64}, {g4, 64}, {e4, 64}, {g4, 64}, {g4, 64}, {g4, 67}}},
        {"hold: silence after a candidate counts as the first empty analysis", true,
         {{e4, 64}, {g4, 64}, {0, 64}, {0, -1}}},
        {"hold: a note between two empty analyses restarts the hold", true,
         {{e4, 64}, {0, 64}, {e4, 64}, {0, 64}, {0, -1}}},
        {"no hold: every analysis decides", false, {{e4, 64}, {g4, 67}, {0, -1}, {e4, 64}}},
    };
    for (const Case& c : cases) {
        // A new tracker for each case keeps pending candidates and empty counts from leaking into
        // the next one. From this empty state the first E4 is taken at once, even with hold.
        PitchTracker t;
        resetPitchTracker(t, 48000.0f);
        for (size_t i = 0; i < c.steps.size(); ++i) {
            applyPitchCandidate(t, c.steps[i].period, c.hold);
            EXPECT_EQ(t.detectedNote, c.steps[i].note) << c.what << ", analysis " << i;
        }
    }
}

}  // namespace
}  // namespace gnasher
