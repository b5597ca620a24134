/*
 * Checks the 128-point complex transform used by the cabinet convolution, in three ways: against a
 * direct sum in double precision, against its own inverse, and bit for bit against a scalar
 * version written here. The fixture builds the tables that the transforms under test and the
 * scalar version share, so the tables have a test of their own. Signals are 256 floats, real and
 * imaginary parts in turn, and are transformed in place, which is why the tests copy their input
 * first. The last test covers the symmetry check that decides whether half of the bins are enough.
 */
#include "cabinet/CabConvolver.h"
#include "cabinet/Fft128.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstring>
#include <random>

namespace gnasher {
namespace {

// The transform written out plainly, one butterfly at a time.
void plainFft128(const FftTables& t, float* d, bool inverse) {
    // Swapping only when i is below j exchanges each pair once; without the condition the second
    // visit would undo the first. Index 1 trades places with 64, for example.
    for (int i = 0; i < 128; ++i) {
        const int j = static_cast<int>(t.bitReverse[i]);
        if (i < j) {
            std::swap(d[2 * i], d[2 * j]);
            std::swap(d[2 * i + 1], d[2 * j + 1]);
        }
    }
    // Seven stages, from pairs up to the whole block. One table serves them all by striding: at
    // size 8 the stride is 16, so k from 0 to 3 reads twiddles 0, 16, 32 and 48.
    for (int size = 2; size <= 128; size *= 2) {
        const int half = size / 2, stride = 128 / size;
        for (int g = 0; g < 128; g += size) {
            for (int k = 0; k < half; ++k) {
                const float wr = t.twiddles[k * stride][0];
                // The table holds the forward twiddles with their negative sines; the inverse
                // needs the conjugates.
                const float wi = inverse ? -t.twiddles[k * stride][1] : t.twiddles[k * stride][1];
                float* a = d + 2 * (g + k);
                float* b = d + 2 * (g + k + half);
                const float tr = b[0] * wr - b[1] * wi;
                const float ti = b[0] * wi + b[1] * wr;
                // The old a is kept because both outputs need it and a is overwritten first.
                const float ar = a[0], ai = a[1];
                a[0] = ar + tr;
                a[1] = ai + ti;
                b[0] = ar - tr;
                b[1] = ai - ti;
            }
        }
    }
    // 0.0078125 is exactly 1/128, a power of two, so for values of ordinary size the scaling adds
    // no rounding.
    if (inverse)
        for (int i = 0; i < 256; ++i) d[i] *= 0.0078125f;
}

// 128 complex values; the fixed seed makes a failure repeatable.
std::vector<float> randomSignal(unsigned seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    std::vector<float> v(256);
    for (float& x : v) x = u(rng);
    return v;
}

class Fft : public ::testing::Test {
protected:
    void SetUp() override { buildFftTables(tables); }
    FftTables tables;
};

TEST_F(Fft, TablesHoldTheBitReversalAndTheTwiddles) {
    EXPECT_EQ(tables.bitReverse[0], 0u);
    // Seven bits are reversed: 1 is 0000001 and becomes 1000000, or 64; 6 is 0000110 and becomes
    // 0110000, or 48.
    EXPECT_EQ(tables.bitReverse[1], 64u);
    EXPECT_EQ(tables.bitReverse[6], 48u);
    EXPECT_EQ(tables.bitReverse[127], 127u);
    EXPECT_EQ(tables.twiddles[0][0], 1.0f);
    // The comparison takes zeros of either sign as equal.
    EXPECT_EQ(tables.twiddles[0][1], -0.0f);
    // The cosine of the rounded quarter turn is a tiny positive number, not 0, and the table must
    // hold that same value.
    EXPECT_EQ(tables.twiddles[32][0], static_cast<float>(std::cos(3.14159265358979323846 / 2)));
    EXPECT_EQ(tables.twiddles[32][1], -1.0f);
    EXPECT_EQ(tables.twiddles[16][1], static_cast<float>(-std::sin(3.14159265358979323846 / 4)));
}

TEST_F(Fft, ForwardAndInverseMatchTheDirectTransform) {
    for (bool inverse : {false, true}) {
        SCOPED_TRACE(inverse ? "inverse" : "forward");
        const std::vector<float> x = randomSignal(inverse ? 7 : 3);
        std::vector<float> y = x;
        fft128(tables, y.data(), inverse);
        const double sign = inverse ? 1.0 : -1.0;
        const double scale = inverse ? 1.0 / 128.0 : 1.0;
        for (int m = 0; m < 128; ++m) {
            std::complex<double> acc = 0.0;
            for (int i = 0; i < 128; ++i)
                acc += std::complex<double>(x[2 * i], x[2 * i + 1]) *
                       std::polar(1.0, sign * 2.0 * 3.14159265358979323846 * i * m / 128.0);
            acc *= scale;
            // Forward bins are unscaled sums of 128 terms, so they are allowed 3.2e-4 where the
            // inverse, divided by 128, is allowed 2e-5.
            EXPECT_NEAR(y[2 * m], acc.real(), 2e-5 * (inverse ? 1.0 : 16.0)) << "bin " << m;
            EXPECT_NEAR(y[2 * m + 1], acc.imag(), 2e-5 * (inverse ? 1.0 : 16.0)) << "bin " << m;
        }
    }
}

TEST_F(Fft, InverseUndoesForward) {
    const std::vector<float> x = randomSignal(11);
    std::vector<float> y = x;
    fft128(tables, y.data(), false);
    fft128(tables, y.data(), true);
    for (int i = 0; i < 256; ++i) EXPECT_NEAR(y[i], x[i], 1e-6f);
}

TEST_F(Fft, VectorisedButterfliesGiveTheBitsOfThePlainTransform) {
    for (unsigned seed = 1; seed <= 20; ++seed) {
        for (bool inverse : {false, true}) {
            std::vector<float> x = randomSignal(seed);
            if (seed % 2 == 0)
                for (int i = 1; i < 256; i += 2) x[i] = 0.0f;  // real input, as the convolution feeds it
            std::vector<float> plain = x, best = x;
            plainFft128(tables, plain.data(), inverse);
            fft128(tables, best.data(), inverse);
            // Comparing memory is stricter than comparing floats: even a zero of the other sign
            // fails. A variant must therefore round as the scalar butterflies do at every step.
            ASSERT_EQ(std::memcmp(best.data(), plain.data(), 256 * sizeof(float)), 0)
                << "seed " << seed << (inverse ? " inverse" : " forward");
            for (const CabKernelVariant& form : cabKernelVariants()) {
                std::vector<float> y = x;
                form.fft(tables, y.data(), inverse);
                ASSERT_EQ(std::memcmp(y.data(), plain.data(), 256 * sizeof(float)), 0)
                    << form.name << " seed " << seed << (inverse ? " inverse" : " forward");
            }
        }
    }
}

// The products of the convolution run on bins 0 to 64 alone where every
// spectrum taking part is exactly Hermitian; hermitianSpectrum tells which
// are. The mirrored twiddles are exact negations of each other's real parts
// except at the quarter turn, whose cosine is 6.1e-17 rather than 0; dense
// real blocks give Hermitian spectra, while an impulse a quarter of the way
// into a block of silence leaves that small product standing in the bins.
TEST_F(Fft, RealBlocksGiveHermitianSpectraExceptBesideTheQuarterTurn) {
    // Entries k and 64 - k mirror each other about 32, the quarter turn, which is its own mirror
    // and so cannot be its own negation unless it is 0.
    for (int k = 1; k < 64; ++k) {
        const float re = tables.twiddles[64 - k][0], im = tables.twiddles[64 - k][1];
        if (k == 32) {
            EXPECT_EQ(re, tables.twiddles[32][0]);
            EXPECT_GT(re, 0.0f);
        } else {
            EXPECT_EQ(re, -tables.twiddles[k][0]) << k;
        }
        EXPECT_EQ(im, tables.twiddles[k][1]) << k;
    }
    std::mt19937 rng(21);
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    for (int block = 0; block < 500; ++block) {
        std::vector<float> x(256, 0.0f);
        // Even blocks fill only the first 64 samples and leave the rest silent; odd blocks fill
        // all 128. Imaginary parts stay 0.
        for (int i = 0; i < (block % 2 == 0 ? 64 : 128); ++i) x[static_cast<size_t>(2 * i)] = u(rng);
        fft128(tables, x.data(), false);
        ASSERT_TRUE(hermitianSpectrum(x.data())) << "block " << block;
    }
    std::vector<float> impulse(256, 0.0f);
    impulse[2 * 32] = 0.75f;
    fft128(tables, impulse.data(), false);
    EXPECT_FALSE(hermitianSpectrum(impulse.data()));

    // Values are compared: zeros of either sign agree; a NaN never does.
    std::vector<float> zeros(256, 0.0f);
    EXPECT_TRUE(hermitianSpectrum(zeros.data()));
    // Bins 100 and 28 are mirrors, as 100 + 28 = 128, so each negative zero meets a positive one.
    zeros[2 * 100 + 1] = -0.0f;
    zeros[2 * 28] = -0.0f;
    EXPECT_TRUE(hermitianSpectrum(zeros.data()));
    zeros[2 * 64 + 1] = 1e-30f;  // bin 64 must be real
    EXPECT_FALSE(hermitianSpectrum(zeros.data()));
    zeros[2 * 64 + 1] = 0.0f;
    // Bin 64 is real again, so only the NaNs, placed in the mirrored bins 3 and 125, can cause the
    // refusal.
    zeros[2 * 3] = zeros[2 * 125] = std::nanf("");
    EXPECT_FALSE(hermitianSpectrum(zeros.data()));
}

}  // namespace
}  // namespace gnasher
