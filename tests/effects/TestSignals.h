#pragma once
// Synthetic guitar-like signals and tone probes for the effect tests.
#include <cmath>
#include <cstdint>
#include <vector>

namespace gnasher::testing {

constexpr double kPi = 3.14159265358979323846;

inline double noteFrequency(int note) { return 440.0 * std::pow(2.0, (note - 69) / 12.0); }

// Karplus-Strong plucked string: a noise burst circulating in a delay loop
// with a two-point average; the loop is tuned so its whole delay is one period.
// The burst is low-passed twice at `brightness` hertz, as a pick and a magnetic
// pickup leave little above a few kilohertz.
inline std::vector<float> pluckedString(double frequency, double rate, int samples, float amplitude = 0.5f,
                                        uint32_t seed = 12345u, double brightness = 2500.0) {
    const double loop = rate / frequency - 0.5;  // the average adds half a sample
    const int length = static_cast<int>(loop) + 2;
    std::vector<float> history(static_cast<size_t>(length) * 4, 0.0f);
    const int size = static_cast<int>(history.size());
    uint32_t state = seed;
    auto noise = [&state] {
        state = state * 1664525u + 1013904223u;
        return static_cast<float>(state >> 8) / 8388608.0f - 1.0f;
    };
    std::vector<float> out(static_cast<size_t>(samples));
    const int whole = static_cast<int>(loop);
    const float frac = static_cast<float>(loop - whole);
    int write = 0;
    const float smooth = static_cast<float>(1.0 - std::exp(-2.0 * kPi * brightness / rate));
    float lp1 = 0.0f, lp2 = 0.0f;
    auto at = [&](int delay) { return history[static_cast<size_t>((write - delay + size) % size)]; };
    for (int n = 0; n < samples; ++n) {
        float y;
        if (n < length) {
            lp1 += smooth * (noise() - lp1);
            lp2 += smooth * (lp1 - lp2);
            y = 2.0f * amplitude * lp2;
        } else {
            const float a = at(whole) + frac * (at(whole + 1) - at(whole));
            const float b = at(whole + 1) + frac * (at(whole + 2) - at(whole + 1));
            y = 0.498f * (a + b);
        }
        history[static_cast<size_t>(write)] = y;
        write = (write + 1) % size;
        out[static_cast<size_t>(n)] = y;
    }
    return out;
}

inline std::vector<float> sine(double frequency, double rate, int samples, float amplitude = 0.5f) {
    std::vector<float> out(static_cast<size_t>(samples));
    for (int n = 0; n < samples; ++n)
        out[static_cast<size_t>(n)] = amplitude * static_cast<float>(std::sin(2.0 * kPi * frequency * n / rate));
    return out;
}

// `seconds` of silence with a four-sample click of 0.3 at sample 100.
inline std::vector<float> click(float rate, float seconds) {
    std::vector<float> x(static_cast<size_t>(rate * seconds), 0.0f);
    for (int i = 0; i < 4; ++i) x[static_cast<size_t>(100 + i)] = 0.3f;
    return x;
}

// Magnitude of one frequency over a stretch of signal (Hann-windowed Goertzel),
// normalised so a sine of amplitude A reads about A / 2.
inline double toneMagnitude(const float* x, int count, double frequency, double rate) {
    const double w = 2.0 * kPi * frequency / rate;
    const double coefficient = 2.0 * std::cos(w);
    double s1 = 0.0, s2 = 0.0, windowSum = 0.0;
    for (int n = 0; n < count; ++n) {
        const double hann = 0.5 - 0.5 * std::cos(2.0 * kPi * n / (count - 1));
        windowSum += hann;
        const double s = x[n] * hann + coefficient * s1 - s2;
        s2 = s1;
        s1 = s;
    }
    const double power = s1 * s1 + s2 * s2 - coefficient * s1 * s2;
    return std::sqrt(std::max(power, 0.0)) / windowSum;
}

// Largest magnitude within +-`cents` around a frequency: the grain crossfades
// of a pitch shifter move the phase of its output, which shifts its partials
// by up to the grain rate.
inline double bandMagnitude(const float* x, int count, double frequency, double rate, int range = 100) {
    double best = 0.0;
    for (int cents = -range; cents <= range; cents += 5)
        best = std::max(best, toneMagnitude(x, count, frequency * std::pow(2.0, cents / 1200.0), rate));
    return best;
}

}  // namespace gnasher::testing
