/*
 * Checks how a WAV file becomes a prepared cabinet response: trimmed to its onset, cut to a length
 * that depends on the host rate, faded out, levelled and split into direct taps and partition
 * spectra. The tests write a file into a temporary folder, load it into the fixture's slot, then
 * look at the slot's fields or turn the response back into time samples with preparedResponse.
 * Several load into the same slot more than once, so anything left from an earlier load would
 * show.
 */
#include "cabinet/CabIr.h"
#include "CabTestSupport.h"
#include "WavTestFiles.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

namespace gnasher {
namespace {

using namespace testwav;
using cabtest::preparedResponse;

constexpr double kPi = 3.14159265358979323846;

class CabIrLoad : public ::testing::Test {
protected:
    // The tables must be built before load(), since both the loader and the read-back in
    // preparedResponse use them.
    void SetUp() override { buildFftTables(tables); }

    // Writes a mono float file and loads it at the host rate.
    CabIrSlot& load(const std::vector<float>& samples, uint32_t fileRate, double hostRate) {
        // Each call overwrites the same file and refills the same slot, so a returned reference
        // shows the latest load.
        const std::string path = folder.file("ir.wav");
        writeFile(path, simpleWav(samples, 1, fileRate, 32, true));
        loadCabIrFile(slot, path, tables, hostRate);
        return slot;
    }

    TempFolder folder{"gnasher-cabir"};
    FftTables tables;
    CabIrSlot slot;
};

// The 0.9 sample marks a known onset right after the zeros; n must be at least 1, as it is written
// unconditionally.
std::vector<float> decayingNoise(size_t n, size_t zerosBefore, unsigned seed) {
    std::mt19937 rng(seed);
    std::normal_distribution<float> g(0.0f, 1.0f);
    std::vector<float> x(zerosBefore + n, 0.0f);
    x[zerosBefore] = 0.9f;
    for (size_t i = 1; i < n; ++i) x[zerosBefore + i] = 0.3f * g(rng) * std::exp(-static_cast<float>(i) / 300.0f);
    return x;
}

struct RateCase {
    double hostRate;
    size_t length;
    uint32_t partitions;
    size_t fade;
};

TEST_F(CabIrLoad, LengthPartitionsAndFadeFollowTheHostRate) {
    // A constant response from a 48 kHz file: after resampling it is flat, so
    // the prepared samples trace the fade-out directly.
    const std::vector<float> flat(4800, 0.25f);
    // Lengths are 0.022 s of host samples, capped at 2304 (192 kHz would give 4224). What exceeds
    // the 64 direct taps is rounded up to whole partitions: (1056 - 64) / 64 = 15.5 gives 16.
    const RateCase cases[] = {
        {44100.0, 970, 15, 123}, {48000.0, 1056, 16, 134}, {96000.0, 2112, 32, 268}, {192000.0, 2304, 35, 537}};
    for (const RateCase& c : cases) {
        SCOPED_TRACE(c.hostRate);
        load(flat, 48000, c.hostRate);
        ASSERT_EQ(slot.loaded, 1);
        EXPECT_EQ(slot.partitionCount, c.partitions);
        const std::vector<double> r = preparedResponse(slot, tables);
        // Mid-response lies before the fade in every case, so dividing by it cancels the levelling
        // gain.
        const double level = r[c.length / 2];
        for (size_t i = 24; i < r.size(); ++i) {
            // Expected shape: 1 up to the fade, a half cosine from 1 down to exactly 0 at length -
            // 1, then zeros through the padding of the last partition.
            double expected = 0.0;
            if (i < c.length - c.fade) expected = 1.0;
            else if (i < c.length)
                expected = 0.5 - 0.5 * std::cos(kPi * static_cast<double>(c.length - 1 - i) / (c.fade - 1.0));
            ASSERT_NEAR(r[i] / level, expected, 0.01) << "sample " << i;
        }
        EXPECT_NEAR(cabtest::levelMeasure(r, c.hostRate), 1.0, 1e-4);
    }
}

TEST_F(CabIrLoad, AtTheFileRateTheResponseIsTrimmedToItsOnsetAndOtherwiseUnchanged) {
    std::vector<float> x = decayingNoise(2000, 100, 5);
    x[40] = 0.005f;  // below 1.5 % of the peak: not an onset
    load(x, 48000, 48000.0);
    ASSERT_EQ(slot.loaded, 1);
    const std::vector<double> r = preparedResponse(slot, tables);
    // Three samples kept before the onset at 100: they are the zeros 97..99.
    EXPECT_NEAR(r[0], 0.0, 1e-7);
    EXPECT_NEAR(r[2], 0.0, 1e-7);
    // With the start at 97, r[3] holds x[100], so their ratio is the levelling gain.
    const double gain = r[3] / x[100];
    ASSERT_GT(gain, 0.0);
    // Stops at 922, where the fade-out begins.
    for (size_t i = 3; i < 1056 - 134; ++i) ASSERT_NEAR(r[i], gain * x[97 + i], 1e-5 * gain) << i;
    EXPECT_NEAR(cabtest::levelMeasure(r, 48000.0), 1.0, 1e-4);
}

TEST_F(CabIrLoad, ReloadingClearsTheSlotFirst) {
    load(decayingNoise(2000, 0, 1), 48000, 48000.0);
    ASSERT_EQ(slot.loaded, 1);
    loadCabIrFile(slot, folder.file("missing.wav"), tables, 48000.0);
    EXPECT_EQ(slot.loaded, 0);
    EXPECT_EQ(slot.partitionCount, 0u);
    for (float t : slot.directTaps) EXPECT_EQ(t, 0.0f);
}

TEST_F(CabIrLoad, ShortResponsesLoadWithDirectTapsOnly) {
    // Eight samples at the host rate, onset among the first four: start 0.
    load({0.0f, 0.0f, 0.0f, 1.0f, 0.5f, -0.25f, 0.125f, 0.1f}, 48000, 48000.0);
    EXPECT_EQ(slot.loaded, 1);
    EXPECT_EQ(slot.partitionCount, 0u);
    EXPECT_NE(slot.directTaps[3], 0.0f);
    for (int k = 8; k < 64; ++k) EXPECT_EQ(slot.directTaps[k], 0.0f);
    // A later onset leaves fewer than eight samples.
    load({0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.5f, 0.2f}, 48000, 48000.0);
    // The onset at 5 less the three kept samples starts the response at 2, leaving six.
    EXPECT_EQ(slot.loaded, 0);
}

struct RejectCase {
    const char* name;
    std::vector<float> samples;
    uint32_t fileRate;
};

TEST_F(CabIrLoad, UnusableFilesLeaveTheSlotUnloaded) {
    std::vector<float> nonFinite = decayingNoise(2000, 0, 2);
    nonFinite[500] = std::numeric_limits<float>::quiet_NaN();
    const RejectCase cases[] = {
        {"silent", std::vector<float>(4800, 0.0f), 48000},
        {"peak below the silence limit", std::vector<float>(4800, 0.0000009f), 48000},
        {"not finite", nonFinite, 48000},
        {"rate below 8 kHz", decayingNoise(2000, 0, 3), 7999},
        {"rate above 384 kHz", decayingNoise(2000, 0, 3), 384001},
        {"fewer than 8 samples", {1.0f, 0.5f, 0.2f, 0.1f, 0.05f, 0.02f, 0.01f}, 48000},
    };
    for (const RejectCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A good response goes in first, so an unloaded slot afterwards proves that the rejected
        // file cleared it.
        load(decayingNoise(2000, 0, 9), 48000, 48000.0);
        ASSERT_EQ(slot.loaded, 1);
        load(c.samples, c.fileRate, 48000.0);
        EXPECT_EQ(slot.loaded, 0);
        EXPECT_EQ(slot.partitionCount, 0u);
    }
}

TEST_F(CabIrLoad, OnlyTheFirstQuarterSecondIsExaminedAndOnlyTheFirstChannelUsed) {
    std::vector<float> x = decayingNoise(2000, 0, 4);
    // A quarter second at 48 kHz is 12000 samples; the file must reach past that to hold the
    // infinity at 13000.
    x.resize(16000, 0.0f);
    x[13000] = std::numeric_limits<float>::infinity();  // beyond 0.25 s at 48 kHz
    load(x, 48000, 48000.0);
    EXPECT_EQ(slot.loaded, 1);

    // Stereo: a silent first channel makes the file unusable whatever the second holds.
    std::vector<float> interleaved;
    for (float v : decayingNoise(2000, 0, 6)) {
        interleaved.push_back(0.0f);
        interleaved.push_back(v);
    }
    const std::string path = folder.file("stereo.wav");
    writeFile(path, simpleWav(interleaved, 2, 48000, 24, false));
    loadCabIrFile(slot, path, tables, 48000.0);
    EXPECT_EQ(slot.loaded, 0);
}

}  // namespace
}  // namespace gnasher
