#include "cabinet/CabConvolver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <memory>
#include <random>
#include <span>
#include <string>
#include <vector>

namespace gnasher {
namespace {

std::vector<float> randomResponse(size_t length, unsigned seed) {
    std::mt19937 rng(seed);
    std::normal_distribution<float> g(0.0f, 1.0f);
    std::vector<float> r(length);
    for (size_t i = 0; i < length; ++i) r[i] = 0.5f * g(rng) * std::exp(-static_cast<float>(i) / 500.0f);
    return r;
}

using ConvolveFunction = float (*)(CabConvolver&, const CabIrSlot&, const FftTables&, float);

// Every form this processor runs (cabKernelVariants).
class CabConvolution : public ::testing::TestWithParam<CabKernelVariant> {};

struct Fixture {
    FftTables tables;
    std::unique_ptr<CabIrSlot> slot = std::make_unique<CabIrSlot>();
    std::unique_ptr<CabConvolver> conv = std::make_unique<CabConvolver>();
    ConvolveFunction convolve;
    explicit Fixture(const std::vector<float>& response, ConvolveFunction f) : convolve(f) {
        buildFftTables(tables);
        setCabIrResponse(*slot, response.data(), response.size(), tables);
    }
    float run(float x) { return convolve(*conv, *slot, tables, x); }
};

TEST_P(CabConvolution, MatchesTheDirectConvolutionWithTheWholeResponse) {
    for (size_t length : {8u, 64u, 65u, 1056u, 2304u}) {
        SCOPED_TRACE(length);
        const std::vector<float> h = randomResponse(length, static_cast<unsigned>(length));
        Fixture f(h, GetParam().convolveSample);
        ASSERT_EQ(f.slot->loaded, 1);
        std::mt19937 rng(99);
        std::uniform_real_distribution<float> u(-1.0f, 1.0f);
        const size_t samples = 64 * 40 + 17;  // more than the 35 history entries
        std::vector<float> x(samples);
        for (float& v : x) v = u(rng);
        double sumAbs = 0.0;
        for (float v : h) sumAbs += std::fabs(v);
        double maxError = 0.0;
        for (size_t n = 0; n < samples; ++n) {
            const float y = f.run(x[n]);
            double reference = 0.0;
            for (size_t k = 0; k < length && k <= n; ++k) reference += static_cast<double>(h[k]) * x[n - k];
            maxError = std::max(maxError, std::fabs(y - reference));
        }
        EXPECT_LT(maxError, 2e-6 * sumAbs);
    }
}

TEST_P(CabConvolution, AnImpulseAfterResetReproducesTheResponseWithoutDelay) {
    for (size_t length : {65u, 1056u, 2304u}) {
        SCOPED_TRACE(length);
        const std::vector<float> h = randomResponse(length, 3);
        Fixture f(h, GetParam().convolveSample);
        // Some earlier signal, then a reset: nothing of it may remain.
        for (int n = 0; n < 1000; ++n) f.run(std::sin(0.1f * static_cast<float>(n)));
        resetCabConvolver(*f.conv);
        for (size_t n = 0; n < length + 200; ++n) {
            const float y = f.run(n == 0 ? 1.0f : 0.0f);
            const float expected = n < length ? h[n] : 0.0f;
            ASSERT_NEAR(y, expected, 1e-6f) << "sample " << n;
        }
    }
}

TEST_P(CabConvolution, WithoutPartitionsOnlyTheDirectTapsRun) {
    const std::vector<float> h = randomResponse(40, 8);
    Fixture f(h, GetParam().convolveSample);
    ASSERT_EQ(f.slot->partitionCount, 0u);
    for (int n = 0; n < 300; ++n) {
        const float y = f.run(n == 0 ? 1.0f : 0.0f);
        EXPECT_EQ(y, n < 40 ? h[static_cast<size_t>(n)] : 0.0f) << n;
    }
    EXPECT_EQ(f.conv->blockIndex, 0u);
    EXPECT_EQ(f.conv->historyCount, 0u);
}

TEST_P(CabConvolution, HistoryRingWrapsAfterThirtyFiveBlocks) {
    Fixture f(randomResponse(1056, 4), GetParam().convolveSample);
    for (int n = 0; n < 64 * 36; ++n) f.run(0.5f);
    EXPECT_EQ(f.conv->historyIndex, 1u);
    EXPECT_EQ(f.conv->historyCount, 35u);
    resetCabConvolver(*f.conv);
    EXPECT_EQ(f.conv->historyIndex, 0u);
    EXPECT_EQ(f.conv->historyCount, 0u);
}

TEST_P(CabConvolution, BlockSpectraAreTheBitsOfTheTransform) {
    Fixture f(randomResponse(300, 6), GetParam().convolveSample);
    std::mt19937 rng(12);
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    std::vector<float> x(64 * 3);
    for (float& v : x) v = u(rng);
    x[5] = 0.0f;
    x[70] = -0.0f;
    for (float v : x) f.run(v);
    for (int b = 0; b < 3; ++b) {
        std::vector<float> expected(kFftFloats, 0.0f);
        for (int k = 0; k < 64; ++k) expected[static_cast<size_t>(2 * k)] = x[static_cast<size_t>(64 * b + k)];
        fft128(f.tables, expected.data(), false);
        for (int i = 0; i < kFftFloats; ++i)
            ASSERT_EQ(std::memcmp(&f.conv->spectrumHistory[b][i], &expected[static_cast<size_t>(i)], sizeof(float)), 0)
                << "block " << b << " value " << i;
    }
}

std::string formName(const ::testing::TestParamInfo<CabKernelVariant>& info) {
    std::string name = info.param.name;
    for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    return name;
}

INSTANTIATE_TEST_SUITE_P(Forms, CabConvolution, ::testing::ValuesIn(cabKernelVariants()), formName);

// The pipeline's entry runs the first form.
TEST(CabConvolutionEntry, RunsTheFirstRegisteredForm) {
    const std::vector<float> response = randomResponse(700, 9);
    Fixture entry(response, &convolveCabSample), first(response, cabKernelVariants().front().convolveSample);
    for (int i = 0; i < 300; ++i) {
        const float x = std::sin(0.05f * static_cast<float>(i));
        const float a = entry.run(x), b = first.run(x);
        ASSERT_EQ(std::memcmp(&a, &b, sizeof a), 0) << "sample " << i;
    }
}

// Every registered form gives the first form's bits, sample by sample, on its
// single and its pair entry, for responses that use the direct taps alone, a few partitions and all of them.
TEST(CabConvolutionVariants, EveryFormGivesTheBitsOfTheFirst) {
    const std::span<const CabKernelVariant> variants = cabKernelVariants();
    for (size_t length : {40u, 700u, 2304u}) {
        const std::vector<float> response = randomResponse(length, static_cast<unsigned>(length) + 3);
        std::mt19937 rng(5);
        std::uniform_real_distribution<float> u(-1.0f, 1.0f);
        std::vector<float> x(64 * 40 + 9);
        for (float& v : x) v = u(rng);
        Fixture first(response, variants.front().convolveSample);
        std::vector<float> expected;
        for (float v : x) expected.push_back(first.run(v));
        for (const CabKernelVariant& form : variants.subspan(1)) {
            Fixture f(response, form.convolveSample);
            for (size_t n = 0; n < x.size(); ++n) {
                const float y = f.run(x[n]);
                ASSERT_EQ(std::memcmp(&y, &expected[n], sizeof y), 0)
                    << form.name << " against " << variants.front().name << ", length " << length << ", sample " << n;
            }
        }
        // The pair entry of every form: the left convolver on x, the right on
        // -x / 2, once in step and once with the right one 21 samples ahead
        // (its blocks complete at other samples); second fixtures give the
        // single entry's bits for the right one.
        for (size_t lead : {0u, 21u}) {
            Fixture second(response, variants.front().convolveSample);
            for (size_t n = 0; n < lead; ++n) second.run(x[n]);
            std::vector<float> expectedRight;
            for (float v : x) expectedRight.push_back(second.run(-0.5f * v));
            for (const CabKernelVariant& form : variants) {
                Fixture f(response, form.convolveSample);
                Fixture ahead(response, form.convolveSample);
                for (size_t n = 0; n < lead; ++n) ahead.run(x[n]);
                for (size_t n = 0; n < x.size(); ++n) {
                    float y[2];
                    form.convolvePair(*f.conv, *ahead.conv, *f.slot, f.tables, x[n], -0.5f * x[n], y);
                    ASSERT_EQ(std::memcmp(&y[0], &expected[n], sizeof(float)), 0)
                        << form.name << " pair, left, lead " << lead << ", length " << length << ", sample " << n;
                    ASSERT_EQ(std::memcmp(&y[1], &expectedRight[n], sizeof(float)), 0)
                        << form.name << " pair, right, lead " << lead << ", length " << length << ", sample " << n;
                }
            }
        }
    }
}

// The run entry of every form gives its pair entry's bits called sample by
// sample: runs of every length from 1 to 64 and a few longer ones, so that
// they start and end at every position of a block and cross block ends;
// once in step and once with the right convolver 21 samples ahead (its
// blocks complete inside the runs); responses with the direct taps alone, a
// few partitions and all of them. The run reads its inputs from one array
// and writes to another while the single calls go on.
TEST(CabConvolutionVariants, RunEntryGivesTheBitsOfSampleBySampleCalls) {
    std::mt19937 rng(23);
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    std::vector<int> runs;
    for (int n = 1; n <= 64; ++n) runs.push_back(n);
    for (int n : {65, 100, 129, 3, 2, 1, 200}) runs.push_back(n);
    size_t total = 0;
    for (int n : runs) total += static_cast<size_t>(n);
    std::vector<float> x(total + 21);
    for (size_t i = 0; i < x.size(); ++i) x[i] = i % 97 < 60 ? u(rng) : (i % 5 == 0 ? 1e-3f * u(rng) : 0.0f);
    for (size_t length : {40u, 700u, 2304u}) {
        const std::vector<float> response = randomResponse(length, static_cast<unsigned>(length) + 11);
        for (size_t lead : {0u, 21u}) {
            for (const CabKernelVariant& form : cabKernelVariants()) {
                SCOPED_TRACE(std::string(form.name) + ", length " + std::to_string(length) + ", lead " +
                             std::to_string(lead));
                Fixture single(response, form.convolveSample), singleRight(response, form.convolveSample);
                Fixture run(response, form.convolveSample), runRight(response, form.convolveSample);
                for (size_t n = 0; n < lead; ++n) {
                    singleRight.run(x[n]);
                    runRight.run(x[n]);
                }
                std::vector<float> right(x.size());
                for (size_t i = 0; i < x.size(); ++i) right[i] = -0.5f * x[i];
                size_t at = 0;
                for (int n : runs) {
                    std::vector<float> outLeft(static_cast<size_t>(n)), outRight(static_cast<size_t>(n));
                    form.convolvePairRun(*run.conv, *runRight.conv, *run.slot, run.tables, x.data() + at,
                                         right.data() + at, n, outLeft.data(), outRight.data());
                    for (int i = 0; i < n; ++i) {
                        float y[2];
                        form.convolvePair(*single.conv, *singleRight.conv, *single.slot, single.tables, x[at], right[at],
                                          y);
                        ASSERT_EQ(std::memcmp(&y[0], &outLeft[static_cast<size_t>(i)], sizeof(float)), 0)
                            << "left, run of " << n << ", sample " << at;
                        ASSERT_EQ(std::memcmp(&y[1], &outRight[static_cast<size_t>(i)], sizeof(float)), 0)
                            << "right, run of " << n << ", sample " << at;
                        ++at;
                    }
                }
                EXPECT_EQ(run.conv->blockIndex, single.conv->blockIndex);
                EXPECT_EQ(runRight.conv->historyIndex, singleRight.conv->historyIndex);
            }
        }
    }
}

// Where every spectrum taking part is exactly Hermitian the products run on
// bins 0 to 64 and the inverse reads the rest as conjugates: each form gives
// the bits of its own whole-spectrum products (the same slot with no
// partition counted Hermitian), single and pair entry. Forty blocks of
// noise, silence and tiny values fill the history with Hermitian spectra;
// then an impulse a quarter into a block (whose spectrum is not Hermitian)
// sends the next 35 blocks to the whole spectrum, with sparse samples and
// noise. A second response's fourth partition is not Hermitian either. The
// convolver counts its Hermitian blocks in a row as hermitianSpectrum tells.
TEST(CabConvolutionVariants, HalfSpectrumProductsGiveTheBitsOfTheWholeSpectrum) {
    std::vector<float> sparse = randomResponse(1056, 31);
    std::fill(sparse.begin() + 64 * 4, sparse.begin() + 64 * 5, 0.0f);
    sparse[64 * 4 + 32] = 0.4f;
    std::mt19937 rng(17);
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    std::vector<float> x;
    for (int block = 0; block < 80; ++block) {
        for (int i = 0; i < 64; ++i) {
            float v = 0.0f;
            if (block < 40) {
                v = block % 3 == 0 ? u(rng) : block % 3 == 1 ? 0.0f : 1e-20f * u(rng);
            } else if (block == 40) {
                v = i == 32 ? 0.6f : 0.0f;
            } else {
                v = block % 2 == 0 ? u(rng) : rng() % 8 == 0 ? u(rng) : 0.0f;
            }
            x.push_back(v);
        }
    }
    x.push_back(0.25f);
    const std::vector<float> dense = randomResponse(2304, 30);
    for (const std::vector<float>* response : {&dense, static_cast<const std::vector<float>*>(&sparse)}) {
        for (const CabKernelVariant& form : cabKernelVariants()) {
            SCOPED_TRACE(std::string(form.name) + (response == &sparse ? ", sparse response" : ", dense response"));
            Fixture f(*response, form.convolveSample), whole(*response, form.convolveSample);
            Fixture left(*response, form.convolveSample), right(*response, form.convolveSample);
            Fixture wholeLeft(*response, form.convolveSample), wholeRight(*response, form.convolveSample);
            const uint32_t partitions = f.slot->partitionCount;
            ASSERT_EQ(f.slot->hermitianPartitions, response == &sparse ? 3u : partitions);
            whole.slot->hermitianPartitions = 0;
            wholeLeft.slot->hermitianPartitions = 0;
            int halfBlocks = 0, wholeBlocks = 0;
            uint32_t run = 0, valid = 0;
            for (size_t n = 0; n < x.size(); ++n) {
                const float y = f.run(x[n]), expected = whole.run(x[n]);
                ASSERT_EQ(std::memcmp(&y, &expected, sizeof y), 0) << "sample " << n;
                float pair[2], wholePair[2];
                form.convolvePair(*left.conv, *right.conv, *left.slot, left.tables, x[n], -0.5f * x[n], pair);
                form.convolvePair(*wholeLeft.conv, *wholeRight.conv, *wholeLeft.slot, wholeLeft.tables, x[n],
                                  -0.5f * x[n], wholePair);
                ASSERT_EQ(std::memcmp(pair, wholePair, sizeof pair), 0) << "pair, sample " << n;
                if (f.conv->blockIndex == 0) {
                    const uint32_t entry = (f.conv->historyIndex + kCabMaxPartitions - 1) % kCabMaxPartitions;
                    run = hermitianSpectrum(f.conv->spectrumHistory[entry]) ? std::min(run + 1, 35u) : 0;
                    ASSERT_EQ(f.conv->hermitianRun, run) << "sample " << n;
                    valid = std::min(valid + 1, 35u);
                    const uint32_t m = std::min(partitions, valid);
                    ++(run >= m && f.slot->hermitianPartitions >= m ? halfBlocks : wholeBlocks);
                }
            }
            EXPECT_GE(halfBlocks, response == &sparse ? 3 : 35);
            EXPECT_GE(wholeBlocks, 35);
        }
    }
}

}  // namespace
}  // namespace gnasher
