#pragma once
// The built-in demo riff: a few seconds of plucked-string guitar, first a
// clean arpeggio, then a harder-picked power-chord part for the driven sounds.
#include <vector>

namespace gnasher {

// Mono samples at `sampleRate`, peaks near -6 dBFS like a guitar's direct
// signal. Deterministic: the same rate always gives the same samples.
std::vector<float> demoRiff(double sampleRate);

// Length of the riff in seconds (the same at every rate).
double demoRiffSeconds();

}  // namespace gnasher
