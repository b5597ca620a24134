#pragma once
// A delay that stays the same for a whole block, split once into its whole
// and fractional samples. Reading it gives exactly readDelayLine's result.
#include "engine/Primitives.h"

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

}  // namespace gnasher
