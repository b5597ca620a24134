#include "tools/render/DemoRiff.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace gnasher {
namespace {

constexpr double kTempo = 132.0;               // beats per minute
constexpr double kEighth = 30.0 / kTempo;      // seconds per eighth note
constexpr double kSeconds = 16 * kEighth + 16 * kEighth + 1.3;

struct Note {
    double start;     // seconds
    double length;    // seconds until the string is damped
    double midi;      // pitch
    float velocity;   // 0..1
    float brightness; // 0..1, pick attack (hard picking is brighter)
};

// One plucked string: a delay line as long as the period with a lowpass in
// the loop (Karplus-Strong), tuned finely by a first-order allpass, excited by
// a burst of filtered noise. Damping shortens the loop decay at the note's end.
void pluck(std::vector<float>& out, double rate, const Note& n, uint32_t& seed) {
    const double frequency = 440.0 * std::pow(2.0, (n.midi - 69.0) / 12.0);
    const double period = rate / frequency;
    const int length = std::max(2, static_cast<int>(period - 0.5));
    const double fraction = period - 0.5 - length;
    const double allpass = (1.0 - fraction) / (1.0 + fraction);

    std::vector<float> line(static_cast<size_t>(length));
    float noiseState = 0.0f;
    const float smooth = 0.25f + 0.7f * (1.0f - n.brightness);
    for (float& s : line) {
        seed = seed * 1664525u + 1013904223u;
        const float white = static_cast<float>(seed >> 8) / 8388608.0f - 1.0f;
        noiseState += (1.0f - smooth) * (white - noiseState);
        s = noiseState * n.velocity;
    }

    const size_t first = static_cast<size_t>(n.start * rate);
    const size_t held = static_cast<size_t>(n.length * rate);
    const size_t tail = static_cast<size_t>(0.08 * rate);
    const float sustain = 0.9985f;
    const float damped = 0.93f;
    float previous = 0.0f, allpassIn = 0.0f, allpassOut = 0.0f;
    size_t index = 0;
    for (size_t i = 0; i < held + tail && first + i < out.size(); ++i) {
        const float current = line[index];
        const float decay = i < held ? sustain : damped;
        const float filtered = decay * 0.5f * (current + previous);
        previous = current;
        // y = a x + x1 - a y1: the fractional part of the period
        const float tuned = static_cast<float>(allpass) * (filtered - allpassOut) + allpassIn;
        allpassIn = filtered;
        allpassOut = tuned;
        line[index] = tuned;
        index = index + 1 == line.size() ? 0 : index + 1;
        out[first + i] += current;
    }
}

std::vector<Note> riffNotes() {
    std::vector<Note> notes;
    // Clean part: E minor, C, G, D arpeggios, let ring.
    const double arpeggios[4][4] = {{40, 47, 52, 55}, {48, 52, 55, 60}, {43, 50, 55, 59}, {50, 54, 57, 62}};
    double t = 0.0;
    for (const auto& chord : arpeggios) {
        for (int step = 0; step < 4; ++step) {
            const double midi = chord[step % 4];
            notes.push_back({t, 4.0 * kEighth - step * kEighth + 0.3, midi, step == 0 ? 0.6f : 0.45f, 0.35f});
            t += kEighth;
        }
    }
    // Driven part: palm-muted E5 eighths with accented G5 and A5 power chords,
    // then a held E5 to end on.
    const struct { double root; bool accent; } chugs[16] = {
        {40, true}, {40, false}, {40, false}, {43, true}, {40, false}, {40, false}, {45, true}, {45, false},
        {40, true}, {40, false}, {40, false}, {43, true}, {40, false}, {46, true}, {45, true}, {43, true}};
    for (const auto& c : chugs) {
        const double length = c.accent ? 0.9 * kEighth : 0.35 * kEighth;
        const float velocity = c.accent ? 0.9f : 0.6f;
        for (double interval : {0.0, 7.0, 12.0}) {
            notes.push_back({t, length, c.root + interval, velocity, c.accent ? 0.9f : 0.6f});
        }
        t += kEighth;
    }
    for (double interval : {0.0, 7.0, 12.0}) notes.push_back({t, 1.3, 40 + interval, 1.0f, 0.95f});
    return notes;
}

}  // namespace

double demoRiffSeconds() { return kSeconds; }

std::vector<float> demoRiff(double sampleRate) {
    std::vector<float> out(static_cast<size_t>(kSeconds * sampleRate), 0.0f);
    uint32_t seed = 12345u;
    for (const Note& n : riffNotes()) pluck(out, sampleRate, n, seed);
    float peak = 0.0f;
    for (float s : out) peak = std::max(peak, std::fabs(s));
    if (peak > 0.0f) {
        const float gain = 0.5f / peak;  // -6 dBFS
        for (float& s : out) s *= gain;
    }
    return out;
}

}  // namespace gnasher
