#pragma once
// The one 128-point complex FFT of the cabinet stage: iterative radix-2,
// decimation in time, on 128 interleaved (real, imaginary) float pairs.
#include <cstdint>

namespace gnasher {

inline constexpr int kFftSize = 128;
inline constexpr int kFftFloats = 2 * kFftSize;

struct FftTables {
    float twiddles[64][2] = {};      // (cos(2 pi k / 128), -sin(2 pi k / 128))
    uint32_t bitReverse[128] = {};   // the 7-bit reversal of each index
    // The twiddles again, laid out per stage for the butterflies that run two
    // at a time: for each pair (w0, w1) the vectors (re0, re0, re1, re1) and
    // (-im0, im0, -im1, im1). Stage s (half = 2^s) starts at pair
    // stagePairStart[s]; its first stage repeats w0.
    alignas(16) float stageTwiddles[64][2][4] = {};
};

// Builds both tables: values in double precision, stored as float.
void buildFftTables(FftTables& tables);

// In place; the inverse includes the 1/128 scaling.
void fft128(const FftTables& tables, float* data, bool inverse);

}  // namespace gnasher
