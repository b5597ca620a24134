// A running capture, switches between the profiles and the acoustic and body
// voicings allocate nothing on the audio path.
#include "AllocationHooks.h"
#include "engine/SignalEngine.h"
#include "tests/support/PluckedString.h"
#include "tests/support/RandomCaptures.h"
#include "tests/support/StereoBlock.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <vector>

namespace gnasher::realtime {
namespace {

// Preparing, the first reset, feeding the input and wrapping the buffers happen outside the count.
// Only the lambda is measured: settings written on this thread, a reset now and then, and the
// block itself.
TEST(CaptureRealtime, RunningCapturesAndProfileSwitchesAllocateNothing) {
    for (double rate : {44100.0, 48000.0, 96000.0}) {
        SCOPED_TRACE(rate);
        auto engine = std::make_unique<SignalEngine>();
        testing::loadRandomCaptures(*engine, {1, 2, 3, 4});  // profile 5 stays missing
        ::testing::internal::CaptureStderr();
        // Anything this call writes to stderr is captured and dropped, which keeps it out of the
        // test output.
        prepareEngine(*engine, 512, rate);
        ::testing::internal::GetCapturedStderr();
        HostControls controls;
        resetEngine(*engine, controls);
        const std::vector<float> pluck = testing::pluckedString(static_cast<float>(rate), 1.0f, 82.0f, 0.8f);
        std::vector<float> inL(2048), inR(2048), outL(2048), outR(2048);
        std::mt19937 rng(3);
        size_t position = 0;
        uint64_t calls = 0;
        int blocksWithCapture = 0;
        for (int i = 0; i < 600; ++i) {
            // Every fiftieth block fills the whole 2048-sample buffers, four times the 512 passed
            // to prepareEngine; the rest have 1 to 300 frames.
            const int frames = i % 50 == 0 ? 2048 : 1 + static_cast<int>(rng() % 300);
            position = testing::feedLooped(pluck, position, frames, 0.5f, inL, inR);
            testing::StereoBlock s(inL.data(), inR.data(), outL.data(), outR.data(), frames, rate);
            calls += countAllocations([&] {
                if (i % 9 == 0) {  // another profile, voicing amounts moving
                    PatchSettings& s = engine->currentSettings;
                    // Six evenly spaced values from 0 to 1: i = 27 gives (27 / 9) % 6 = 3, so 0.6.
                    s[setting::Profile] = static_cast<float>((i / 9) % 6) / 5.0f;
                    s[setting::Blend] = static_cast<float>(i % 4) / 3.0f;
                    s[setting::Body] = i % 2 == 0 ? 0.6f : 0.0f;
                    publishSettings(*engine);
                }
                if (i % 200 == 199) resetEngine(*engine, controls);
                processEngine(*engine, s.block, controls);
            });
            // Without this tally, a run in which no capture ever became active would also report
            // zero allocations and pass.
            if (engine->activeProfile != 0) ++blocksWithCapture;
        }
        EXPECT_EQ(calls, 0u);
        EXPECT_GT(blocksWithCapture, 300);
    }
}

}  // namespace
}  // namespace gnasher::realtime
