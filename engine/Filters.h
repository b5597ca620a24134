#pragma once
// Audio-EQ cookbook designs used by the strips and the voicings. They run once
// per block; the results are copied into the Biquad records that filter per
// sample.
#include "dsp/Primitives.h"

namespace gnasher {

struct BiquadCoefficients {
    float b0 = 1.0f, b1 = 0.0f, b2 = 0.0f, a1 = 0.0f, a2 = 0.0f;
};

inline void applyCoefficients(Biquad& f, const BiquadCoefficients& c) {
    setBiquadCoefficients(f, c.b0, c.b1, c.b2, c.a1, c.a2);
}

// Peaking equalizer at `frequency` with the linear amplitude A (10^(dB/40));
// alpha = sin(w) / divisor, a Q of divisor / 2. The centre is held at or
// below 0.46 of the rate so the design stays below Nyquist.
BiquadCoefficients designPeakAmplitude(float frequency, float divisor, double amplitude, float rate);
BiquadCoefficients designPeak(float frequency, float divisor, float gainDb, float rate);

// Low-pass with alpha = sin(w) / divisor. The caller limits the frequency.
BiquadCoefficients designLowPass(float frequency, float divisor, float rate);

// High shelf with slope 1 and gain A = 10^(dB/40). The caller limits the
// frequency.
BiquadCoefficients designHighShelf(float frequency, float gainDb, float rate);

// Highest peak centre, as a fraction of the rate.
constexpr float kPeakFrequencyLimit = 0.46f;

}  // namespace gnasher
