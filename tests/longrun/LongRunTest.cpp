// Ten minutes of audio at 48 kHz through the built plug-in file (rendered as
// fast as the machine goes) with every feedback at its maximum: echo repeats
// and ping-pong, reverb decay, harmony and shimmer. The output stays finite
// and bounded, never subnormal, and the last minute costs about what the
// first did (subnormal numbers in the feedback paths would slow it down
// many times over). The time is the thread's processor time, compared as a
// coarse ratio, so a busy machine does not fail it.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <ctime>
#include <vector>

#include "host/VstHost.h"
#include "sounds/PatchSettings.h"
#include "tests/support/Emulator.h"
#include "tests/support/PluckedString.h"

namespace gnasher {
namespace {

double threadSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + 1e-9 * double(t.tv_nsec);
}

TEST(LongRun, TenMinutesWithEveryFeedbackAtMaximumStayFiniteBoundedAndAsFast) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "ten minutes of audio are left to the plain build";
#endif
    constexpr float kRate = 48000.0f;
    constexpr int32_t kFrames = 256;
    const int minutes = testing::kUnderEmulator ? 1 : 10;  // the emulator is many times slower
    const long blocksPerMinute = static_cast<long>(kRate) * 60 / kFrames;
    VstHost host;
    ASSERT_TRUE(host.open(GNASHER_PLUGIN_PATH)) << host.lastError();
    host.setSampleRate(kRate);
    host.setBlockSize(kFrames);
    host.resume();
    PatchSettings s = kInitialSettings;
    for (int i : {setting::Repeats, setting::Decay, setting::PingPong, setting::HarmMix, setting::OctMix,
                  setting::DlyMix, setting::RevMix, setting::DlyRev, setting::TailHi})
        s[static_cast<size_t>(i)] = 1.0f;
    s[setting::RptLow] = 0.0f;
    std::vector<uint8_t> chunk = host.getChunk();
    std::memcpy(chunk.data() + chunk.size() - sizeof(s), s.data(), sizeof(s));
    ASSERT_TRUE(host.setChunk(chunk));

    // A few plucks at the start, then silence: the feedback carries on alone,
    // decaying toward the range where subnormal numbers would appear.
    const std::vector<float> pluck = testing::pluckedString(kRate, 4.0f, 196.0f, 0.8f, 0.5f);
    std::vector<float> inL(kFrames), inR(kFrames), outL(kFrames), outR(kFrames);
    float* inputs[2] = {inL.data(), inR.data()};
    float* outputs[2] = {outL.data(), outR.data()};
    long nonFinite = 0, subnormal = 0;
    float peak = 0.0f;
    double firstMinute = 0.0, lastMinute = 0.0;
    size_t position = 0;
    for (int minute = 0; minute < minutes; ++minute) {
        const double start = threadSeconds();
        for (long b = 0; b < blocksPerMinute; ++b) {
            for (int32_t i = 0; i < kFrames; ++i, ++position) {
                const float x = position < pluck.size() ? pluck[position] : 0.0f;
                inL[static_cast<size_t>(i)] = x;
                inR[static_cast<size_t>(i)] = x;
            }
            host.process(inputs, outputs, kFrames);
            for (int32_t i = 0; i < kFrames; ++i)
                for (float y : {outL[static_cast<size_t>(i)], outR[static_cast<size_t>(i)]}) {
                    if (!std::isfinite(y)) ++nonFinite;
                    else if (std::fpclassify(y) == FP_SUBNORMAL) ++subnormal;
                    else peak = std::max(peak, std::fabs(y));
                }
        }
        const double spent = threadSeconds() - start;
        if (minute == 0) firstMinute = spent;
        lastMinute = spent;
    }
    EXPECT_EQ(nonFinite, 0);
    EXPECT_EQ(subnormal, 0);
    EXPECT_LE(peak, 1.0f);
    EXPECT_GT(peak, 0.01f) << "the plucks came through";
    EXPECT_LT(lastMinute, 2.0 * firstMinute + 0.5) << "first minute " << firstMinute << " s, last " << lastMinute << " s";
    RecordProperty("first_minute_seconds", std::to_string(firstMinute));
    RecordProperty("last_minute_seconds", std::to_string(lastMinute));
}

}  // namespace
}  // namespace gnasher
