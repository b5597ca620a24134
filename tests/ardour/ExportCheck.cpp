// Checks an audio file that a host exported: stereo, at least two seconds,
// every sample finite, and audible (RMS above -40 dBFS). Prints what it found.
#include <cmath>
#include <cstdio>
#include <string>

#include "tools/render/AudioFiles.h"

// The exit status separates the outcomes: 2 for wrong usage, 1 for an unreadable file or a failed
// check, 0 for a pass.
int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: ardour-export-check FILE\n");
        return 2;
    }
    gnasher::Audio audio;
    std::string error;
    if (!gnasher::readAudioFile(argv[1], audio, error)) {
        std::printf("FAIL: cannot read %s: %s\n", argv[1], error.c_str());
        return 1;
    }
    double sum = 0.0, peak = 0.0;
    size_t samples = 0, invalid = 0;
    for (const auto& channel : audio.channels) {
        for (float s : channel) {
            // Counted but kept out of the sums, since a single NaN would turn the RMS into NaN.
            if (!std::isfinite(s)) {
                ++invalid;
                continue;
            }
            peak = std::fmax(peak, std::fabs(s));
            sum += static_cast<double>(s) * s;
            ++samples;
        }
    }
    // One RMS over the samples of all channels together; with no valid samples it is 0, which
    // avoids dividing by zero.
    const double rms = samples ? std::sqrt(sum / samples) : 0.0;
    const double seconds = audio.frames() / audio.sampleRate;
    // Silence becomes minus infinity, which fails the -40 dB test below; that limit is an RMS of
    // 0.01.
    const double rmsDb = rms > 0.0 ? 20.0 * std::log10(rms) : -INFINITY;
    std::printf("%zu channels, %.0f Hz, %.2f s, peak %.1f dBFS, RMS %.1f dBFS, %zu invalid samples\n",
                audio.channels.size(), audio.sampleRate, seconds, peak > 0.0 ? 20.0 * std::log10(peak) : -INFINITY,
                rmsDb, invalid);
    // The first failing test names the problem, so a mono file of one second reports "not stereo".
    const char* problem = audio.channels.size() != 2 ? "not stereo"
                          : seconds < 2.0            ? "shorter than two seconds"
                          : invalid > 0              ? "invalid samples"
                          : rmsDb < -40.0            ? "not audible (RMS below -40 dBFS)"
                                                     : nullptr;
    if (problem) {
        std::printf("FAIL: %s\n", problem);
        return 1;
    }
    return 0;
}
