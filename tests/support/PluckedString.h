/*
 * Fills a ring one period long with noise at each pluck, then reads it round and round while
 * averaging neighbouring samples, so the tone decays and dulls; the fixed noise seed makes equal
 * arguments give equal output.
 */
#pragma once
// A guitar-like test signal: Karplus-Strong plucked strings, deterministic.
#include <cstdint>
#include <vector>

namespace gnasher::testing {

// `seconds` of a string at `frequency` plucked every `interval` seconds, peak
// about `amplitude`.
inline std::vector<float> pluckedString(float rate, float seconds, float frequency, float amplitude = 0.5f,
                                        float interval = 0.5f) {
    const int frames = static_cast<int>(rate * seconds);
    const int period = static_cast<int>(rate / frequency + 0.5f);
    // Must come out at least 1, since the loop takes n modulo it.
    const int pluckEvery = static_cast<int>(rate * interval);
    std::vector<float> ring(static_cast<size_t>(period), 0.0f);
    std::vector<float> out(static_cast<size_t>(frames));
    uint32_t noise = 12345u;
    size_t pos = 0;
    for (int n = 0; n < frames; ++n) {
        if (n % pluckEvery == 0) {
            for (float& v : ring) {
                noise = noise * 1664525u + 1013904223u;
                // The top 24 bits divided by 2^23 span 0 to just under 2, so v lies from
                // -amplitude to just under amplitude.
                v = amplitude * (static_cast<float>(noise >> 8) / 8388608.0f - 1.0f);
            }
        }
        const size_t next = (pos + 1) % ring.size();
        const float y = ring[pos];
        ring[pos] = 0.996f * 0.5f * (ring[pos] + ring[next]);
        pos = next;
        out[static_cast<size_t>(n)] = y;
    }
    return out;
}

}  // namespace gnasher::testing
