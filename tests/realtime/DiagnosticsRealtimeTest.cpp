// A diagnostics session changes nothing for the audio path: with the
// recorder thread writing all the while, blocks allocate nothing, also when
// callbacks split into several parts and when the queue runs full.
#include "AllocationHooks.h"
#include "engine/SignalEngine.h"
#include "tests/diagnostics/SessionReading.h"
#include "tests/support/StereoBlock.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <random>
#include <vector>

namespace gnasher::realtime {
namespace {

TEST(DiagnosticsRealtime, RecordingBlocksAllocateNothingAndEveryFrameIsWrittenOrCounted) {
    testing::ScratchCard scratch;
    scratch.placeMarker();
    auto engine = std::make_unique<SignalEngine>();
    prepareEngine(*engine, 4096, 48000.0);
    engine->diagnostics.updateDiagnosticsAt(scratch.marker.string(), scratch.pluginFolder.string(),
                                            4096, 48000.0);
    HostControls controls;
    resetEngine(*engine, controls);
    ASSERT_TRUE(engine->diagnostics.isRecording());

    std::vector<float> inL(4096), inR(4096), outL(4096), outR(4096);
    std::mt19937 rng(3);
    for (size_t n = 0; n < inL.size(); ++n) {
        inL[n] = 0.5f * std::sin(0.01f * static_cast<float>(n));
        inR[n] = -inL[n];
    }
    uint64_t calls = 0, frames = 0;
    // Far faster than real time, so the queue also runs full at times.
    for (int i = 0; i < 3000; ++i) {
        const int n = i % 50 == 0 ? 4096 : 1 + static_cast<int>(rng() % 700);
        testing::StereoBlock s(inL.data(), inR.data(), outL.data(), outR.data(), n, 48000.0);
        calls += countAllocations([&] { processEngine(*engine, s.block, controls); });
        frames += static_cast<uint64_t>(n);
    }
    EXPECT_EQ(calls, 0u);
    const uint32_t dropped = engine->diagnostics.droppedFrames.load();
    engine.reset();

    const auto sessions = scratch.sessions();
    ASSERT_EQ(sessions.size(), 1u);
    uint64_t recorded = 0;
    for (const auto& row : testing::readRows(sessions[0] / "blocks.csv")) recorded += std::stoull(row[2]);
    EXPECT_EQ(recorded + dropped, frames);
    EXPECT_TRUE(testing::readFile(sessions[0] / "hardware.txt")
                    .ends_with("Audio frames written: " + std::to_string(recorded) +
                               " | Queue dropped frames: " + std::to_string(dropped) + "\n"));
}

}  // namespace
}  // namespace gnasher::realtime
