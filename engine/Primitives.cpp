/*
 * Allocates a silent delay line for a given time plus eight spare samples, and silences it again
 * without changing its length.
 */
#include "engine/Primitives.h"

#include <algorithm>

namespace gnasher {

void sizeDelayLine(DelayLine& d, float rate, float seconds) {
    const float samples = rate * seconds;
    d.line.assign(static_cast<size_t>(static_cast<int>(samples)) + 8, 0.0f);
    d.writePosition = 0;
    d.size = static_cast<int>(d.line.size());
}

void clearDelayLine(DelayLine& d) {
    std::fill(d.line.begin(), d.line.end(), 0.0f);
    d.writePosition = 0;
}

}  // namespace gnasher
