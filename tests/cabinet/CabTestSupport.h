#pragma once
// Helpers shared by the cabinet tests: the prepared response read back from
// a slot, and the level measure of a response.
#include "cabinet/CabIr.h"

#include <cmath>
#include <complex>
#include <vector>

namespace gnasher::cabtest {

// The response a slot holds: the direct taps, then each partition's first 64
// values after an inverse transform.
inline std::vector<double> preparedResponse(const CabIrSlot& slot, const FftTables& tables) {
    std::vector<double> r(slot.directTaps, slot.directTaps + kCabDirectTaps);
    for (uint32_t p = 0; p < slot.partitionCount; ++p) {
        float spectrum[kFftFloats];
        std::copy(slot.partitionSpectra[p], slot.partitionSpectra[p] + kFftFloats, spectrum);
        fft128(tables, spectrum, true);
        for (int k = 0; k < kCabPartitionSize; ++k) r.push_back(spectrum[2 * k]);
    }
    return r;
}

// min(2 / largest magnitude, 0.82 / rms) over the level frequencies: 1 for a
// levelled response.
inline double levelMeasure(const std::vector<double>& r, double rate) {
    const double freqs[] = {150, 220, 310, 440, 620, 880, 1240, 1750, 2500, 3500, 4900};
    double maxP = 0.0, sumP = 0.0;
    for (double f : freqs) {
        std::complex<double> h = 0.0;
        for (size_t i = 0; i < r.size(); ++i)
            h += r[i] * std::polar(1.0, -2.0 * 3.14159265358979323846 * f / rate * static_cast<double>(i));
        maxP = std::max(maxP, std::norm(h));
        sumP += std::norm(h);
    }
    return std::min(2.0 / std::sqrt(maxP), 0.82 / std::sqrt(sumP / 11.0));
}

// Energy (dB) of x[from ...] in bands of +-12 % around a few frequencies
// from the bass to the top, for comparing spectra.
inline std::vector<double> bandLevels(const std::vector<float>& x, size_t from, double rate) {
    std::vector<double> bands;
    for (double f : {100.0, 200.0, 400.0, 800.0, 1600.0, 2500.0, 3500.0, 5000.0, 7000.0, 10000.0}) {
        double energy = 0.0;
        for (double g = f / 1.12; g <= f * 1.12; g *= 1.02) {
            // A rotating phasor: the phase drift over a few thousand samples
            // is far below what the comparisons resolve.
            const std::complex<double> step = std::polar(1.0, -2.0 * 3.14159265358979323846 * g / rate);
            std::complex<double> acc = 0.0, phasor = 1.0;
            for (size_t n = from; n < x.size(); ++n) {
                acc += static_cast<double>(x[n]) * phasor;
                phasor *= step;
            }
            energy += std::norm(acc);
        }
        bands.push_back(10.0 * std::log10(energy + 1e-30));
    }
    return bands;
}

inline double largestDifference(const std::vector<double>& a, const std::vector<double>& b) {
    double d = 0.0;
    for (size_t i = 0; i < a.size() && i < b.size(); ++i) d = std::max(d, std::fabs(a[i] - b[i]));
    return d;
}

}  // namespace gnasher::cabtest
