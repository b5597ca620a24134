// Validator audio checks on the built plug-in file: noise, silence, DC,
// full-scale, tiny and subnormal inputs at 44.1, 48, 96 and 192 kHz, in block
// sizes from 1 to 4096 that change from block to block; then random
// automation of all seven parameters between short sub-blocks. Every output
// sample must be finite and never subnormal.
#include <gtest/gtest.h>

#include <limits>

#include "tests/validator/ValidatorSupport.h"

namespace gnasher::validator {
namespace {

// Block sizes in the order a careless host might use them.
constexpr int32_t kBlockSizes[] = {1, 4096, 7, 64, 2, 1024, 333, 4096, 128, 1, 511, 3, 2048, 256, 4096};

// Renders `in` through the instance in the changing block sizes.
void renderChanging(Instance& instance, const std::vector<float>& in, SampleAudit& audit, size_t& which) {
    std::vector<float> outL(in.size()), outR(in.size());
    size_t position = 0;
    while (position < in.size()) {
        const auto frames = static_cast<int32_t>(
            std::min<size_t>(static_cast<size_t>(kBlockSizes[which++ % std::size(kBlockSizes)]), in.size() - position));
        instance.run(in.data() + position, in.data() + position, outL.data() + position, outR.data() + position, frames,
                     audit);
        position += static_cast<size_t>(frames);
    }
}

TEST(ValidatorSignals, EveryRateSignalAndBlockSizeStaysFiniteAndNormal) {
    const float rates[] = {44100.0f, 48000.0f, 96000.0f, 192000.0f};
    const Signal signals[] = {Signal::Noise, Signal::Silence, Signal::Dc, Signal::FullScale, Signal::Tiny, Signal::Subnormal};
    long checked = 0;
    for (float rate : rates) {
        Instance instance(rate, 512);
        size_t which = 0;
        // The default sound first, then a high-gain one with every effect up.
        for (int pass = 0; pass < 2; ++pass) {
            if (pass == 1) {
                ASSERT_TRUE(restoreSettings(instance.host, everythingAtMaximum()));
            }
            for (Signal signal : signals) {
                SCOPED_TRACE(testing::Message() << rate << " Hz, " << signalName(signal) << ", pass " << pass);
                SampleAudit audit;
                renderChanging(instance, makeSignal(signal, static_cast<size_t>(rate * 0.15f)), audit, which);
                EXPECT_TRUE(audit.clean()) << audit.describe();
                EXPECT_LE(audit.peak, 1.0f);
                checked += audit.samples;
            }
        }
    }
    RecordProperty("samples_checked", std::to_string(checked));
}

TEST(ValidatorSignals, RandomAutomationOfAllParametersBetweenShortSubBlocks) {
    const float rates[] = {44100.0f, 96000.0f};
    for (float rate : rates) {
        SCOPED_TRACE(testing::Message() << rate << " Hz");
        Instance instance(rate, 256);
        Random random(static_cast<uint32_t>(rate));
        const std::vector<float> in = makeSignal(Signal::Noise, static_cast<size_t>(rate * 1.5f), 3);
        std::vector<float> outL(in.size()), outR(in.size());
        SampleAudit audit;
        // Also values a host should not send: they are clamped or ignored.
        const float odd[] = {-1.0f, 2.0f, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                             0.0f, 1.0f};
        size_t position = 0;
        while (position < in.size()) {
            const int changes = random.range(1, 4);
            for (int c = 0; c < changes; ++c) {
                const int32_t index = random.range(0, kParameterCount - 1);
                const float value = random.range(0, 9) == 0 ? odd[random.next() % std::size(odd)] : random.unit();
                instance.host.setParameter(index, value);
            }
            const auto frames = static_cast<int32_t>(std::min<size_t>(static_cast<size_t>(random.range(1, 96)), in.size() - position));
            instance.run(in.data() + position, in.data() + position, outL.data() + position, outR.data() + position,
                         frames, audit);
            position += static_cast<size_t>(frames);
        }
        EXPECT_TRUE(audit.clean()) << audit.describe();
        EXPECT_LE(audit.peak, 1.0f);
        for (int32_t p = 0; p < kParameterCount; ++p) {
            const float v = instance.host.getParameter(p);
            EXPECT_TRUE(v >= 0.0f && v <= 1.0f) << "parameter " << p << " = " << v;
        }
    }
}

}  // namespace
}  // namespace gnasher::validator
