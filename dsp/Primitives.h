#pragma once
// Filter and delay primitives of the signal chain: plain records and free
// functions. Coefficients are set once per block; the per-sample calls only
// filter.
#include <cmath>
#include <vector>

namespace gnasher {

// Transposed direct form II; coefficients already divided by a0. The
// recursion runs in double: in single precision the rounding of the states
// comes back through 1 / A(z), which near a low centre (a 145 Hz peak at
// 48 kHz: about 70 dB) lifts it into inharmonic lines below a few hundred Hz
// at -90 dBc under a steady high tone. The coefficients stay single, so the
// response is the one designed.
struct Biquad {
    float b0 = 1.0f, b1 = 0.0f, b2 = 0.0f, a1 = 0.0f, a2 = 0.0f;
    double s1 = 0.0, s2 = 0.0;
};

inline float processBiquad(Biquad& f, float x) {
    const double v = x;
    const double y = f.b0 * v + f.s1;
    f.s1 = f.s2 + f.b1 * v - f.a1 * y;
    f.s2 = f.b2 * v - f.a2 * y;
    return static_cast<float>(y);
}

inline void setBiquadIdentity(Biquad& f) { f = Biquad{}; }

// Coefficients only; the states stay.
inline void setBiquadCoefficients(Biquad& f, float b0, float b1, float b2, float a1, float a2) {
    f.b0 = b0; f.b1 = b1; f.b2 = b2; f.a1 = a1; f.a2 = a2;
}

// One-pole smoother s += c (x - s); low-pass output is s, high-pass is x - s.
inline float onePoleCoefficient(float frequency, float rate) {
    return 1.0f - std::exp(-2.0f * 3.14159265358979f * frequency / rate);
}

inline float stepOnePole(float& state, float coefficient, float x) {
    state += coefficient * (x - state);
    return state;
}

// Soft saturation S(u) = u / sqrt(1 + u^2): slope 1 at 0, bounded by +-1.
inline float softShape(float u) { return u / std::sqrt(1.0f + u * u); }

// A delay line sized in prepare; never resized on the audio thread. `size`
// is line.size(), kept beside the position so the per-sample reads and writes
// need not derive it.
struct DelayLine {
    std::vector<float> line;
    int writePosition = 0;
    int size = 0;
};

// int(rate x seconds) + 8 samples of zeros; throws std::length_error beyond
// kLongestDelayLine samples (and for a product that is not a number).
constexpr float kLongestDelayLine = 1 << 30;
void sizeDelayLine(DelayLine& d, float rate, float seconds);
void clearDelayLine(DelayLine& d);

inline void writeDelayLine(DelayLine& d, float x) {
    d.line[static_cast<size_t>(d.writePosition)] = x;
    if (++d.writePosition == d.size) d.writePosition = 0;
}

// Where a read `whole` samples (1..size - 2) behind the write position
// finds its sample and the one before it. On AArch64 each wraps on its own
// difference, two independent selects; ARMv7 wraps the newer and takes the
// older from it in conditional instructions, which there is shorter.
struct TapIndices {
    int newer = 0;
    int older = 0;
};

inline TapIndices tapIndices(int writePosition, int whole, int size) {
#if defined(__arm__)
    int newer = writePosition - whole;
    if (newer < 0) newer += size;
    return {newer, newer == 0 ? size - 1 : newer - 1};
#else
    const int newer = writePosition - whole;
    const int older = newer - 1;
    return {newer < 0 ? newer + size : newer, older < 0 ? older + size : older};
#endif
}

// Linear read at a fractional delay, clamped to [1, size - 2], of a line of
// `size` samples whose next write goes to `writePosition`.
inline float readLineLinear(const float* data, int writePosition, int size, float delay) {
    const float maxDelay = static_cast<float>(size - 2);
    if (delay < 1.0f) delay = 1.0f;
    if (delay > maxDelay) delay = maxDelay;
    const int whole = static_cast<int>(delay);
    const float frac = delay - static_cast<float>(whole);
    const TapIndices i = tapIndices(writePosition, whole, size);
    return data[i.newer] + frac * (data[i.older] - data[i.newer]);
}

inline float readDelayLine(const DelayLine& d, float delay) {
    return readLineLinear(d.line.data(), d.writePosition, d.size, delay);
}

}  // namespace gnasher
