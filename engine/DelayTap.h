#pragma once
// A delay that stays the same for a whole block, split once into its whole
// and fractional samples. Reading it gives exactly readDelayLine's result.
#include "dsp/Primitives.h"

namespace gnasher {

struct DelayTap {
    int whole = 1;
    float fraction = 0.0f;
};

inline DelayTap splitDelay(float delay) {
    if (delay < 1.0f) delay = 1.0f;
    const int whole = static_cast<int>(delay);
    return {whole, delay - static_cast<float>(whole)};
}

// Keeps a tap within [1, size - 2] of its line, as readDelayLine does.
inline DelayTap clampDelayTap(DelayTap t, const DelayLine& d) {
    const float maxDelay = static_cast<float>(d.size - 2);
    return static_cast<float>(t.whole) + t.fraction > maxDelay ? splitDelay(maxDelay) : t;
}

inline float readDelayTap(const DelayLine& d, DelayTap t) {
    const TapIndices i = tapIndices(d.writePosition, t.whole, d.size);
    const float* data = d.line.data();
    return data[i.newer] + t.fraction * (data[i.older] - data[i.newer]);
}

// A line opened for one pass over a stretch of a block: its storage, write
// position and size as plain values, so that the pass keeps them in
// registers instead of reloading them after every store into a line. Reads
// and writes give exactly those on the line itself; closeLine hands the
// write position back.
struct LineCursor {
    float* line = nullptr;
    int writePosition = 0;
    int size = 0;
};

inline LineCursor openLine(DelayLine& d) { return {d.line.data(), d.writePosition, d.size}; }
inline void closeLine(DelayLine& d, const LineCursor& c) { d.writePosition = c.writePosition; }

inline void writeDelayLine(LineCursor& d, float x) {
    d.line[d.writePosition] = x;
    if (++d.writePosition == d.size) d.writePosition = 0;
}

inline float readDelayTap(const LineCursor& d, DelayTap t) {
    const TapIndices i = tapIndices(d.writePosition, t.whole, d.size);
    return d.line[i.newer] + t.fraction * (d.line[i.older] - d.line[i.newer]);
}

// readDelayLine's read: linear at a fractional delay, clamped to [1, size - 2].
inline float readDelayLine(const LineCursor& d, float delay) {
    return readLineLinear(d.line, d.writePosition, d.size, delay);
}

}  // namespace gnasher
