/*
 * Loads capture files into a CaptureSlot and checks what processCapture gives at host rates from
 * 22.05 to 96 kHz. A typical test writes a capture file, lets prepareCapture load it and set up
 * the rate conversion, then feeds chunks no longer than the slot's chunkCapacity. The network
 * works at 48 kHz, so at other rates the slot resamples on the way in and out and carries a phase
 * and histories from one chunk to the next. Some tests replace the slot's network function to
 * count its samples or to take the capture out of the path. That replacement has to come after
 * preparation.
 */
#include "capture/CaptureSlot.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "CaptureTestSupport.h"

namespace gnasher {
namespace {

using testing::randomCaptureWeights;
using testing_support::kWeightScale;
using testing_support::writeContentFile;

const char* const kCapture = "Captures/slot-test.a2cap";

// Equal seeds give equal weights, so two slots made with one seed behave alike and can be compared
// sample by sample. Each call overwrites the same file; slots made earlier are unaffected because
// a loaded slot does not go back to its file.
std::unique_ptr<CaptureSlot> preparedSlot(double rate, std::uint32_t seed = 21) {
    writeContentFile(kCapture, buildCaptureFile(randomCaptureWeights(seed, kWeightScale).data()));
    auto slot = std::make_unique<CaptureSlot>();
    prepareCapture(*slot, kCapture, rate);
    return slot;
}

// Counts what the network is handed, then runs it.
int networkSamples = 0;
// The network function that countingStep forwards to. There is one such pointer and one counter
// for the whole program, so a single slot can be counted at a time.
CaptureNetworkStep realStep = nullptr;
void countingStep(CaptureRunner& runner, const float* input, float* output, int n) {
    networkSamples += n;
    realStep(runner, input, output, n);
}

// Call this once for each slot, after it is prepared. A second call on the same slot would save
// countingStep as the real step, and countingStep would then call itself without end.
void countNetworkSamples(CaptureSlot& slot) {
    realStep = slot.runner.network;
    slot.runner.network = countingStep;
    networkSamples = 0;
}

// The defaults are those of a 48 kHz host: ratio 1, full chunks of 64 and no delay.
TEST(CaptureSlot, ConstructedState) {
    auto slot = std::make_unique<CaptureSlot>();
    EXPECT_EQ(slot->rateRatio, 1.0);
    EXPECT_EQ(slot->chunkCapacity, 64);
    EXPECT_EQ(slot->latency, 0);
    EXPECT_FALSE(captureLoaded(*slot));
}

TEST(CaptureSlot, SilenceGivesExactlyZeroAfterReset) {
    for (double rate : {48000.0, 44100.0, 96000.0, 22050.0}) {
        auto slot = preparedSlot(rate);
        ASSERT_TRUE(captureLoaded(*slot));
        // A capture answers silence with a constant, which processCapture subtracts. If that
        // constant were zero, the exact zeros expected below would prove nothing about the
        // subtraction.
        EXPECT_NE(slot->dcOffset, 0.0f);
        // The output starts at 1 so that a sample processCapture fails to write is caught.
        std::vector<float> zeros(64, 0.0f), out(64, 1.0f);
        for (int block = 0; block < 40; ++block) {
            // Every third block is a full chunk and the others vary in length, so the resampling
            // phase stops at many different places. With a capacity of 29, block 28 has 29 samples
            // and block 29 has 1.
            const int n = block % 3 == 0 ? slot->chunkCapacity : 1 + block % slot->chunkCapacity;
            processCapture(*slot, zeros.data(), out.data(), n);
            for (int j = 0; j < n; ++j) ASSERT_EQ(out[j], 0.0f) << rate << " block " << block << " sample " << j;
        }
    }
}

TEST(CaptureSlot, RatesCapacitiesAndNetworkSamples) {
    // The conversion's delay is whole host samples and at most 1 ms.
    struct Case { double rate; double ratio; int capacity; int latency; int networkPerFullChunk; };
    // Capacity is the largest chunk, up to 64, whose 48 kHz length stays within 64. At 44.1 kHz,
    // 58 samples make 63.13 network samples, while 59 would make 64.2. At 96 kHz the limit of 64
    // host samples applies first and gives 32.
    const Case cases[] = {
        {22050.0, 48000.0 / 22050.0, 29, 22, 63},
        {44100.0, 48000.0 / 44100.0, 58, 39, 63},
        {48000.0, 1.0, 64, 0, 64},
        {96000.0, 0.5, 64, 80, 32},
    };
    for (const Case& c : cases) {
        auto slot = preparedSlot(c.rate);
        EXPECT_EQ(slot->rateRatio, c.ratio);
        EXPECT_EQ(slot->chunkCapacity, c.capacity) << c.rate;
        EXPECT_EQ(slot->latency, c.latency) << c.rate;
        EXPECT_LE(slot->latency, c.rate * 0.001) << c.rate;
        if (c.ratio != 1.0) {
            // Both kernels pass DC with unit gain at every fractional point.
            for (const ResampleKernel* k : {&slot->upKernel, &slot->downKernel})
                for (int p = 0; p <= kResamplePhases; p += 32) {
                    double sum = 0.0;
                    // Rows lie one after another with taps coefficients each. The phase index runs
                    // up to and including kResamplePhases, so the table has one row more than
                    // there are phases.
                    for (int i = 0; i < k->taps; ++i) sum += k->rows[static_cast<size_t>(p * k->taps + i)];
                    EXPECT_NEAR(sum, 1.0, 1e-4) << c.rate << " " << p;
                }
        }
        // Installed before the first chunk, while the phase is still zero, so that the count of
        // that chunk is exact.
        countNetworkSamples(*slot);
        std::vector<float> in(64, 0.1f), out(64);
        processCapture(*slot, in.data(), out.data(), c.capacity);
        EXPECT_EQ(networkSamples, c.networkPerFullChunk) << c.rate;
        // Never more than 64 per call, whatever the phase.
        for (int block = 0; block < 200; ++block) {
            networkSamples = 0;
            processCapture(*slot, in.data(), out.data(), c.capacity);
            EXPECT_LE(networkSamples, 64) << c.rate;
            // The fraction left over from one chunk is carried into the next, so now and then a
            // chunk yields one sample more. At 44.1 kHz each full chunk leaves about 0.129, and
            // the eighth chunk reaches 1.03 and gives 64 instead of 63.
            EXPECT_GE(networkSamples, c.networkPerFullChunk) << c.rate;
            EXPECT_LE(networkSamples, c.networkPerFullChunk + 1) << c.rate;
        }
    }
}

TEST(CaptureSlot, At48kTheNetworkRunsOnTheHostSamples) {
    auto slot = preparedSlot(48000.0);
    // The network keeps state between calls, so the reference run needs a slot of its own. Running
    // both on one slot would start the second from the history of the first.
    auto twin = preparedSlot(48000.0);
    std::vector<float> in(64), out(64), raw(64);
    for (int j = 0; j < 64; ++j) in[j] = 0.5f * std::sin(0.05f * static_cast<float>(j));
    processCapture(*slot, in.data(), out.data(), 64);
    runCaptureNetwork(twin->runner, in.data(), raw.data(), 64);
    // Exact equality is intended: at ratio 1 no resampling arithmetic may touch the samples, and
    // the offset is the sole difference from the bare network.
    for (int j = 0; j < 64; ++j) EXPECT_EQ(out[j], raw[j] - twin->dcOffset) << j;
    // No added delay: an impulse answers in the same sample.
    auto impulse = preparedSlot(48000.0);
    // Zeros up to sample 9 show that the output does not run ahead of the input, and a non-zero
    // sample 10 shows that it does not lag behind.
    std::vector<float> zero(64, 0.0f);
    zero[10] = 1.0f;
    processCapture(*impulse, zero.data(), out.data(), 64);
    for (int j = 0; j < 10; ++j) EXPECT_EQ(out[j], 0.0f);
    EXPECT_NE(out[10], 0.0f);
}

TEST(CaptureSlot, ChunkWithoutNetworkSampleReadsTheHistory) {
    auto slot = preparedSlot(96000.0);
    countNetworkSamples(*slot);
    // Filling the history by hand makes the interpolated result predictable, whatever the capture
    // would have produced.
    std::fill(slot->outputHistory.begin(), slot->outputHistory.end(), 0.5f);
    float in = 0.25f, out = 0.0f;
    processCapture(*slot, &in, &out, 1);  // phase 0.5: no 48 kHz sample yet
    EXPECT_EQ(networkSamples, 0);
    EXPECT_NEAR(out, 0.5f, 1e-5f);  // a constant history reads as that constant
    // The host sample is stored as the newest entry even when the network does not run, since the
    // next call needs it to compute the 48 kHz sample.
    EXPECT_EQ(slot->inputHistory[static_cast<size_t>(slot->inputHistoryLength - 1)], 0.25f);
    processCapture(*slot, &in, &out, 1);  // phase reaches 1: one sample
    EXPECT_EQ(networkSamples, 1);
    // Two steps of 0.5 add up to exactly 1 in binary, so the phase left after taking one sample is
    // exactly zero and needs no tolerance.
    EXPECT_EQ(slot->resamplePhase, 0.0);
}

// A sine through an exactly linear capture comes out as the same sine,
// `latency` host samples late, with images and aliases far below it.
TEST(CaptureSlot, ResamplingIsCleanAndDelayedByTheLatency) {
    for (double rate : {44100.0, 96000.0}) {
        auto slot = preparedSlot(rate);
        // An identity network stands in for the capture.
        slot->runner.network = [](CaptureRunner&, const float* input, float* output, int n) {
            std::copy(input, input + n, output);
        };
        // The offset measured from the real capture would still be subtracted from the output and
        // would count as error, because the identity network adds no constant to cancel it.
        slot->dcOffset = 0.0f;
        const int count = 12000;
        const double f = 4100.0;
        std::vector<float> in(count), out(count);
        for (int j = 0; j < count; ++j) in[j] = 0.5f * static_cast<float>(std::sin(2.0 * M_PI * f * j / rate));
        for (int j = 0; j < count; j += slot->chunkCapacity) {
            // The last chunk may be short: at 44.1 kHz, 206 chunks of 58 leave 52 of the 12000
            // samples.
            const int n = std::min<int>(slot->chunkCapacity, count - j);
            processCapture(*slot, in.data() + j, out.data() + j, n);
        }
        double error = 0.0, power = 0.0;
        // The first 2000 samples are left out because the histories still hold their initial state
        // there. Starting late also keeps j - latency from going below zero.
        for (int j = 2000; j < count; ++j) {
            const double e = out[j] - in[j - slot->latency];
            error += e * e;
            power += static_cast<double>(in[j]) * in[j];
        }
        // -90 dB means that the squared error stays under a billionth of the signal's energy. A
        // delay wrong by a single sample would already exceed this at 4.1 kHz.
        EXPECT_LT(10.0 * std::log10(error / power), -90.0) << rate;
    }
}

TEST(CaptureSlot, ResampledSineComesOutAtTheHostRate) {
    // A gentle capture whose output follows its input closely enough to see
    // the interpolation: one 48 kHz period plus the low-pass of delay.
    for (double rate : {44100.0, 96000.0}) {
        auto slot = preparedSlot(rate, 5);
        std::vector<float> in(4000), out(4000);
        for (std::size_t j = 0; j < in.size(); ++j)
            in[j] = 0.3f * static_cast<float>(std::sin(2.0 * M_PI * 440.0 * static_cast<double>(j) / rate));
        for (std::size_t j = 0; j < in.size(); j += static_cast<std::size_t>(slot->chunkCapacity)) {
            const int n = std::min<int>(slot->chunkCapacity, static_cast<int>(in.size() - j));
            processCapture(*slot, in.data() + j, out.data() + j, n);
        }
        for (float v : out) ASSERT_TRUE(std::isfinite(v));
        // The output carries 440 Hz: its correlation with the input at some
        // lag below 3 ms is strong.
        double best = 0.0;
        // The delay of a random capture is not known beforehand, so each lag is tried, 0 to 131
        // samples at 44.1 kHz and 0 to 287 at 96 kHz. Starting at sample 2000 keeps the lagged
        // index in range.
        for (int lag = 0; lag < static_cast<int>(rate * 0.003); ++lag) {
            double xy = 0, xx = 0, yy = 0;
            for (std::size_t j = 2000; j < 4000; ++j) {
                xy += in[j - static_cast<std::size_t>(lag)] * out[j];
                xx += in[j - static_cast<std::size_t>(lag)] * in[j - static_cast<std::size_t>(lag)];
                yy += out[j] * out[j];
            }
            // The correlation is normalised, so the capture's gain does not matter, and its
            // absolute value is used so that an inverted output counts too. The tiny term prevents
            // a division by zero if the output is silent.
            best = std::max(best, std::fabs(xy) / std::sqrt(xx * yy + 1e-30));
        }
        EXPECT_GT(best, 0.5) << rate;
    }
}

TEST(CaptureSlot, LoadsOnceAndRetriesFailures) {
    auto slot = std::make_unique<CaptureSlot>();
    // Three bytes are no capture, so the first attempt has to print a message and leave the slot
    // unloaded.
    writeContentFile("Captures/later.a2cap", {1, 2, 3});
    ::testing::internal::CaptureStderr();
    prepareCapture(*slot, "Captures/later.a2cap", 48000.0);
    EXPECT_NE(::testing::internal::GetCapturedStderr(), "");
    EXPECT_FALSE(captureLoaded(*slot));
    slot->dcOffset = 0.125f;
    resetCapture(*slot);  // unloaded: the offset stays
    EXPECT_EQ(slot->dcOffset, 0.125f);

    writeContentFile("Captures/later.a2cap", buildCaptureFile(randomCaptureWeights(8, kWeightScale).data()));
    ::testing::internal::CaptureStderr();
    // The same slot and path are used again: a failed load must not mark the slot as done.
    prepareCapture(*slot, "Captures/later.a2cap", 44100.0);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    EXPECT_TRUE(captureLoaded(*slot));
    const float offset = slot->dcOffset;

    // Once loaded the file is not read again.
    writeContentFile("Captures/later.a2cap", {1, 2, 3});
    ::testing::internal::CaptureStderr();
    // The file is garbage again, so silence on the error stream shows that it was not opened for
    // loading. The new rate still takes effect: the capacity goes from 58 to 64, while the offset
    // stays the same.
    prepareCapture(*slot, "Captures/later.a2cap", 48000.0);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    EXPECT_TRUE(captureLoaded(*slot));
    EXPECT_EQ(slot->dcOffset, offset);
    EXPECT_EQ(slot->chunkCapacity, 64);
}

}  // namespace
}  // namespace gnasher
