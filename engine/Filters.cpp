/*
 * Turns frequency, width and gain settings into second-order filter coefficients, all scaled so
 * the leading feedback coefficient is 1 and need not be stored. The math runs in double and
 * narrows to float only at the end, since at low frequencies 1 - cos(w) is a tiny difference. No
 * state is kept, so equal inputs give equal coefficients.
 */
#include "engine/Filters.h"

#include <algorithm>
#include <cmath>

namespace gnasher {
namespace {

constexpr double kTwoPi = 6.283185307179586;

double angularFrequency(float frequency, float rate) {
    return kTwoPi * static_cast<double>(frequency) / static_cast<double>(rate);
}

// a0 must not be zero.
BiquadCoefficients normalized(double b0, double b1, double b2, double a0, double a1, double a2) {
    BiquadCoefficients c;
    c.b0 = static_cast<float>(b0 / a0);
    c.b1 = static_cast<float>(b1 / a0);
    c.b2 = static_cast<float>(b2 / a0);
    c.a1 = static_cast<float>(a1 / a0);
    c.a2 = static_cast<float>(a2 / a0);
    return c;
}

}  // namespace

BiquadCoefficients designPeakAmplitude(float frequency, float divisor, double amplitude, float rate) {
    // At a rate of 48000 a request for 23000 is held at 22080.
    const float limited = std::min(frequency, kPeakFrequencyLimit * rate);
    const double w = angularFrequency(limited, rate);
    const double alpha = std::sin(w) / static_cast<double>(divisor);
    const double cosW = std::cos(w);
    // Amplitude divides here, so it must not be zero; at 1 numerator and denominator match and the
    // filter passes its input unchanged.
    const double a0 = 1.0 + alpha / amplitude;
    BiquadCoefficients c;
    c.b0 = static_cast<float>((1.0 + alpha * amplitude) / a0);
    c.b1 = static_cast<float>(-2.0 * cosW / a0);
    // Both middle terms are -2 cos(w) over the same a0.
    c.a1 = c.b1;
    c.b2 = static_cast<float>((1.0 - alpha * amplitude) / a0);
    c.a2 = static_cast<float>((1.0 - alpha / amplitude) / a0);
    return c;
}

// The gain at the centre is the amplitude squared, hence 40: 20 dB gives about 3.162, squared 10.
BiquadCoefficients designPeak(float frequency, float divisor, float gainDb, float rate) {
    return designPeakAmplitude(frequency, divisor, std::pow(10.0, static_cast<double>(gainDb) / 40.0), rate);
}

BiquadCoefficients designLowPass(float frequency, float divisor, float rate) {
    const double w = angularFrequency(frequency, rate);
    const double alpha = std::sin(w) / static_cast<double>(divisor);
    const double cosW = std::cos(w);
    // The numerator sums to the denominator's 2 - 2 cos(w), so DC passes at gain 1.
    return normalized((1.0 - cosW) / 2.0, 1.0 - cosW, (1.0 - cosW) / 2.0, 1.0 + alpha, -2.0 * cosW, 1.0 - alpha);
}

BiquadCoefficients designHighShelf(float frequency, float gainDb, float rate) {
    const double a = std::pow(10.0, static_cast<double>(gainDb) / 40.0);
    const double w = angularFrequency(frequency, rate);
    const double cosW = std::cos(w);
    // Equals 2 sqrt(a) alpha at slope 1.
    const double beta = std::sqrt(2.0 * a) * std::sin(w);
    const double a0 = (a + 1.0) - (a - 1.0) * cosW + beta;
    return normalized(a * ((a + 1.0) + (a - 1.0) * cosW + beta), -2.0 * a * ((a - 1.0) + (a + 1.0) * cosW),
                      a * ((a + 1.0) + (a - 1.0) * cosW - beta), a0, 2.0 * ((a - 1.0) - (a + 1.0) * cosW),
                      (a + 1.0) - (a - 1.0) * cosW - beta);
}

}  // namespace gnasher
