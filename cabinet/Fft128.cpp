/*
 * Fills the FFT tables and hands the transform itself to the kernel that cabKernels() selects. The
 * steps of buildFftTables depend on their order: the stage tables copy from the plain twiddles,
 * and the last-stage lanes copy from the stage tables. Tables must be built before fft128 runs,
 * since their defaults are all zero.
 */
#include "cabinet/Fft128.h"

#include "cabinet/CabConvolver.h"

#include <cmath>

namespace gnasher {

void buildFftTables(FftTables& tables) {
    constexpr double pi = 3.14159265358979323846;
    for (int k = 0; k < 64; ++k) {
        const double angle = 2.0 * pi * k / 128.0;
        tables.twiddles[k][0] = static_cast<float>(std::cos(angle));
        tables.twiddles[k][1] = static_cast<float>(-std::sin(angle));
    }
    int pairs = 0;
    for (uint32_t i = 0; i < 128; ++i) {
        uint32_t r = 0;
        for (int b = 0; b < 7; ++b) r |= ((i >> b) & 1u) << (6 - b);
        tables.bitReverse[i] = r;
        // Keeping only i < r lists each swap once; 16 of the 128 indices are their own reversal,
        // so exactly 56 pairs fill swaps.
        if (i < r) {
            tables.swaps[pairs][0] = static_cast<uint8_t>(i);
            tables.swaps[pairs][1] = static_cast<uint8_t>(r);
            ++pairs;
        }
    }
    for (int half = 1; half <= 64; half *= 2) {
        // With half = 4 the stride is 16, so entries 4 to 7 take twiddles 0, 16, 32 and 48.
        const int stride = 64 / half;
        const int offset = half == 1 ? 0 : half;
        const int entries = half == 1 ? 2 : half;
        for (int e = 0; e < entries; ++e) {
            const float* w = tables.twiddles[half == 1 ? 0 : e * stride];
            tables.stageRe[2 * (offset + e)] = w[0];
            tables.stageRe[2 * (offset + e) + 1] = w[0];
            tables.stageIm[2 * (offset + e)] = -w[1];
            tables.stageIm[2 * (offset + e) + 1] = w[1];
            tables.stageImInverse[2 * (offset + e)] = w[1];
            tables.stageImInverse[2 * (offset + e) + 1] = -w[1];
        }
    }
    for (int k = 0; k < 64; ++k) {
        tables.lastRe[k] = tables.stageRe[2 * (64 + k)];
        tables.lastImInverse[k] = tables.stageImInverse[2 * (64 + k)];
    }
}

bool hermitianSpectrum(const float* s) {
    // At k = 64 the bin is compared with itself, so its imaginary part must be zero. A NaN gives
    // false.
    for (int k = 1; k <= 64; ++k)
        if (!(s[2 * (128 - k)] == s[2 * k] && s[2 * (128 - k) + 1] == -s[2 * k + 1])) return false;
    return true;
}

void fft128(const FftTables& tables, float* data, bool inverse) { cabKernels().fft(tables, data, inverse); }

}  // namespace gnasher
