#include "dsp/Primitives.h"

#include <algorithm>
#include <stdexcept>

namespace gnasher {

void sizeDelayLine(DelayLine& d, float rate, float seconds) {
    const float samples = rate * seconds;
    // Positions are ints: a longer line (or a rate that is not finite) is a
    // prepare that cannot succeed, not a conversion out of range.
    if (!(samples >= 0.0f && samples <= kLongestDelayLine)) throw std::length_error("delay line too long");
    d.line.assign(static_cast<size_t>(static_cast<int>(samples)) + 8, 0.0f);
    d.writePosition = 0;
    d.size = static_cast<int>(d.line.size());
}

void clearDelayLine(DelayLine& d) {
    std::fill(d.line.begin(), d.line.end(), 0.0f);
    d.writePosition = 0;
}

}  // namespace gnasher
