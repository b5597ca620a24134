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
    // Derived for the vector butterflies. Butterfly e of a stage uses the
    // twiddle entry stageOffset + e (stage offset 0 for size 2, which repeats
    // w0 twice, else half): stageRe holds (w.re, w.re), stageIm (-w.im, w.im),
    // so that b * w = b * re + swap(b) * im with the plain arithmetic.
    alignas(32) float stageRe[256] = {};
    alignas(32) float stageIm[256] = {};
    alignas(32) float stageImInverse[256] = {};  // -stageIm: the inverse's twiddles
    // The last stage's twiddles of the inverse as separate real and
    // imaginary-part lanes: stageRe's and stageImInverse's first lane of
    // entries 64 + k.
    alignas(32) float lastRe[64] = {};
    alignas(32) float lastImInverse[64] = {};
    uint8_t swaps[56][2] = {};  // the index pairs i < j of the bit reversal
};

// Builds both tables: values in double precision, stored as float.
void buildFftTables(FftTables& tables);

// In place; the inverse includes the 1/128 scaling. Runs the first of
// cabKernelVariants() (CabConvolver.h); every form gives the bits of the
// plain transform.
void fft128(const FftTables& tables, float* data, bool inverse);

// Whether bins 128 - k of a spectrum hold exactly the conjugates of bins k
// for 0 < k <= 64 (compared as values: a zero equals a zero of either sign).
// The transform of real input mostly gives this: the twiddles of butterflies
// k and half - k are exact mirrors, and negation commutes with rounding. Not
// always: the twiddle at a quarter turn is (6.1e-17, -1), not (0, -1), so
// where a sub-transform's value beside that small product is near zero, its
// bins a quarter and three quarters round apart.
bool hermitianSpectrum(const float* spectrum);

}  // namespace gnasher
