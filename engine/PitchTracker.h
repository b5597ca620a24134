#pragma once
// Note detection for the harmony: the dry input is low-passed and decimated
// to about 6 kHz, and every 92 decimated samples a normalised difference
// analysis over the last 284 samples looks for the played period. With note
// hold on, a new note must win three analyses in a row and a held note
// survives one empty analysis.
#include <algorithm>
#include <array>
#include <cstddef>

namespace gnasher {

constexpr int kTrackerRingSize = 284;
constexpr int kTrackerWindow = 168;
constexpr int kTrackerLagCount = 117;
constexpr int kTrackerHop = 92;

struct PitchTracker {
    // Each sample is stored twice, kTrackerRingSize apart, so the analysis
    // window starting at writeIndex is always contiguous, oldest first.
    std::array<float, 2 * kTrackerRingSize> ring{};
    int writeIndex = 0;
    std::array<float, kTrackerLagCount> difference{};  // normalised, index = lag
    float lowPass = 0.0f;
    float lowPassCoefficient = 0.2f;
    int decimationCounter = 0;
    int sinceAnalysis = 0;  // decimated samples since the previous analysis
    int fillCount = 0;      // 0..kTrackerRingSize
    int factor = 8;
    float detectorRate = 6000.0f;
    int lagMin = 4;
    int lagMax = 96;
    int detectedNote = -1;
    int candidateNote = -1;
    int candidateCount = 0;
    float detectedPeriod = 0.0f;  // host samples, set when a note is held
};

// The rate's decimation factor, detector rate, low-pass and lag range; the
// ring and the detection stay (prepare sets these, a host may never reset).
void setPitchTrackerRate(PitchTracker& t, float rate);

void resetPitchTracker(PitchTracker& t, float rate);

// Analyses the current window; returns the period in decimated samples, or 0
// when nothing is detected.
float analysePitchWindow(PitchTracker& t, float threshold);

// MIDI note of a period in decimated samples.
int noteOfPeriod(float period, float detectorRate);

// Applies one analysis result (candidate note, or nothing when period is 0)
// to the detected note with or without hold. Returns true when a candidate
// was found and a note is detected afterwards (detectedPeriod is then fresh).
bool applyPitchCandidate(PitchTracker& t, float period, bool noteHold);

// Feeds one host sample. Returns true when an analysis found a candidate and
// a note is detected; detectedPeriod then holds its period in host samples.
inline bool stepPitchTracker(PitchTracker& t, float x, float threshold, bool noteHold) {
    t.lowPass += t.lowPassCoefficient * (x - t.lowPass);
    if (++t.decimationCounter < t.factor) return false;
    t.decimationCounter = 0;
    t.ring[static_cast<size_t>(t.writeIndex)] = t.lowPass;
    t.ring[static_cast<size_t>(t.writeIndex + kTrackerRingSize)] = t.lowPass;
    if (++t.writeIndex == kTrackerRingSize) t.writeIndex = 0;
    if (t.fillCount < kTrackerRingSize) ++t.fillCount;
    ++t.sinceAnalysis;
    if (t.fillCount < kTrackerRingSize || t.sinceAnalysis < kTrackerHop) return false;
    t.sinceAnalysis = 0;
    return applyPitchCandidate(t, analysePitchWindow(t, threshold), noteHold);
}

// Steps until the one that analyses (1: the next step does). The decimation
// counter alone decides when an analysis runs, not the samples.
inline int samplesToAnalysis(const PitchTracker& t) {
    const int toDecimation = std::max(t.factor - t.decimationCounter, 1);
    const int decimations = std::max({kTrackerRingSize - t.fillCount, kTrackerHop - t.sinceAnalysis, 1});
    return toDecimation + (decimations - 1) * t.factor;
}

// stepPitchTracker for `count` samples none of which analyses (count <
// samplesToAnalysis), with the tracker's state in registers.
inline void feedPitchTracker(PitchTracker& t, const float* x, int count) {
    float lowPass = t.lowPass;
    const float k = t.lowPassCoefficient;
    int counter = t.decimationCounter;
#pragma GCC unroll 4
    for (int i = 0; i < count; ++i) {
        lowPass += k * (x[i] - lowPass);
        if (++counter < t.factor) continue;
        counter = 0;
        t.ring[static_cast<size_t>(t.writeIndex)] = lowPass;
        t.ring[static_cast<size_t>(t.writeIndex + kTrackerRingSize)] = lowPass;
        if (++t.writeIndex == kTrackerRingSize) t.writeIndex = 0;
        if (t.fillCount < kTrackerRingSize) ++t.fillCount;
        ++t.sinceAnalysis;
    }
    t.lowPass = lowPass;
    t.decimationCounter = counter;
}

}  // namespace gnasher
