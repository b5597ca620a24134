// The audio thread's side of the queue, with no recorder thread: the test
// plays callbacks and then looks at what was published.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "diagnostics/DiagnosticsRecorder.h"
#include "tests/diagnostics/SessionReading.h"

namespace gnasher {
namespace {

// A recorder with its ring and running flag, as a session start leaves them,
// but no thread: nothing consumes.
struct ProducerOnly : ::testing::Test {
    DiagnosticsRecorder r;
    void SetUp() override {
        r.ring.reset(new DiagnosticsSlot[kDiagnosticsRingSlots]);
        r.running.store(true);
    }
    // k counts slots since the start of the session and not positions in the ring. The slot with
    // number kDiagnosticsRingSlots is found at position 0 again.
    const DiagnosticsSlot& published(uint32_t k) const { return r.ring[k % kDiagnosticsRingSlots]; }
};

// The callback of 257 frames becomes parts of 256 and 1, and the empty callback adds none, so
// three slots are published in total.
TEST_F(ProducerOnly, CallbacksSplitIntoPartsOf256FramesAndOnlyTheLastIsFinal) {
    testing::produceCallback(r, 256, 0, {}, 40, 0.5f);
    testing::produceCallback(r, 257, 256, {}, 41, 0.75f);
    testing::produceCallback(r, 0, 513);
    ASSERT_EQ(r.writeIndex.load(), 3u);

    const DiagnosticsSlot& one = published(0);
    EXPECT_EQ(one.frame, 0u);
    EXPECT_EQ(one.frames, 256u);
    EXPECT_EQ(one.final_part, 1);
    EXPECT_EQ(one.note, 40);
    EXPECT_EQ(one.callback_gap_us, 0u);  // first callback of the session

    const DiagnosticsSlot& part = published(1);
    const DiagnosticsSlot& last = published(2);
    EXPECT_EQ(part.frame, 256u);
    EXPECT_EQ(part.frames, 256u);
    EXPECT_EQ(part.final_part, 0);
    // Note, gate and working time belong to the end of the callback, so an earlier part carries
    // neutral values in their place.
    EXPECT_EQ(part.note, -1);
    EXPECT_EQ(part.gate, 0.0f);
    EXPECT_EQ(part.callback_work_us, 0u);
    EXPECT_EQ(last.frame, 512u);
    EXPECT_EQ(last.frames, 1u);
    EXPECT_EQ(last.final_part, 1);
    EXPECT_EQ(last.note, 41);
    EXPECT_EQ(last.gate, 0.75f);
    // What describes the callback as a whole is repeated in each of its parts, so a part can be
    // read without its neighbours.
    for (const DiagnosticsSlot* s : {&part, &last}) {
        EXPECT_EQ(s->start_us, part.start_us);
        EXPECT_EQ(s->callback_frames, 257u);
        EXPECT_EQ(s->revision, 2u);
        EXPECT_EQ(s->k2, 0.25f);
    }
    // The gap runs from the start of one callback to the start of the next, not from the end of
    // the previous one.
    EXPECT_EQ(part.callback_gap_us, part.start_us - one.start_us);
    EXPECT_EQ(r.frameCounter, 513u);  // the 0-frame callback pushed nothing
}

TEST_F(ProducerOnly, StatisticsAndAudioCoverOnlyTheirOwnPart) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // 258 frames are announced, so the loop below fills the first part and the two single frames
    // go into the second.
    r.beginDiagnosticsBlock(258);
    for (int i = 0; i < 256; ++i) r.appendDiagnosticsFrame(0.1f, 0.2f, -0.9f, 0.3f, 2, 1, 0, 0.8f, 1.5f);
    r.appendDiagnosticsFrame(0.0f, 0.0f, 0.25f, -0.5f, 1, 0, 2, nan, 0.1f);
    r.appendDiagnosticsFrame(0.0f, 0.0f, 0.0f, 0.0f, 0, 0, 0, 0.05f, nan);
    r.endDiagnosticsBlock(-1, 0.0f);

    const DiagnosticsSlot& first = published(0);
    // Each of the 256 frames adds 2 limited samples and 1 clamp. The output peak of 0.9 comes from
    // the sample -0.9, so peaks are taken from absolute values.
    EXPECT_EQ(first.limiter_samples, 512u);
    EXPECT_EQ(first.amp_input_clamps, 256u);
    EXPECT_EQ(first.invalid_samples, 0u);
    EXPECT_FLOAT_EQ(first.input_peak, 0.8f);
    EXPECT_FLOAT_EQ(first.output_peak, 0.9f);
    EXPECT_FLOAT_EQ(first.prelimit_peak, 1.5f);

    const DiagnosticsSlot& second = published(1);
    EXPECT_EQ(second.frames, 2u);
    EXPECT_EQ(second.limiter_samples, 1u);
    EXPECT_EQ(second.invalid_samples, 2u);
    EXPECT_FLOAT_EQ(second.input_peak, 0.05f);  // the NaN candidate left it alone
    EXPECT_FLOAT_EQ(second.prelimit_peak, 0.1f);
    EXPECT_FLOAT_EQ(second.output_peak, 0.5f);
    // Columns 2 and 3 hold the wet pair. The conversion truncates toward zero: 0.25 * 32767 is
    // 8191.75 and is stored as 8191.
    EXPECT_EQ(second.audio[0][2], static_cast<int16_t>(0.25f * 32767.0f));
    EXPECT_EQ(second.audio[0][3], static_cast<int16_t>(-0.5f * 32767.0f));
}

// Full scale is 32767 in both directions, so -1 gives -32767 and not -32768. Infinity becomes
// silence, although a merely large value such as 1.5 is clipped.
TEST(DiagnosticsSample, ConvertsWithSymmetricClippingAndSilencesNonFinite) {
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        float x;
        int16_t sample;
    };
    for (const Case c : {Case{0.0f, 0}, Case{0.5f, 16383}, Case{-0.5f, -16383}, Case{1.0f, 32767},
                         Case{-1.0f, -32767}, Case{1.5f, 32767}, Case{-7.0f, -32767},
                         Case{inf, 0}, Case{-inf, 0},
                         Case{std::numeric_limits<float>::quiet_NaN(), 0}})
        EXPECT_EQ(diagnosticsSample(c.x), c.sample) << c.x;
}

TEST_F(ProducerOnly, FullQueueCountsDroppedFramesAndTheFrameColumnJumps) {
    uint64_t frame = 0;
    // One callback of 100 frames takes one slot, so this loop fills the ring exactly and nothing
    // is dropped yet.
    for (uint32_t i = 0; i < kDiagnosticsRingSlots; ++i, frame += 100)
        testing::produceCallback(r, 100, frame);
    EXPECT_EQ(r.droppedFrames.load(), 0u);
    testing::produceCallback(r, 300, frame);  // 256 + 44 frames, both dropped
    frame += 300;
    // A full ring leaves the write index alone: slots the consumer has not yet read are kept, and
    // the new frames are counted as dropped.
    EXPECT_EQ(r.writeIndex.load(), kDiagnosticsRingSlots);
    EXPECT_EQ(r.droppedFrames.load(), 300u);

    r.readIndex.store(1);  // the consumer hands one slot back
    testing::produceCallback(r, 10, frame);
    EXPECT_EQ(r.writeIndex.load(), kDiagnosticsRingSlots + 1);
    const DiagnosticsSlot& next = published(kDiagnosticsRingSlots);
    // Dropped frames still advance the frame counter, so the next slot starts 300 frames later
    // than the last stored one ended. A reader can find the gap from this jump.
    EXPECT_EQ(next.frame, 100u * kDiagnosticsRingSlots + 300u);
    EXPECT_EQ(r.frameCounter, next.frame + 10);
}

}  // namespace
}  // namespace gnasher
