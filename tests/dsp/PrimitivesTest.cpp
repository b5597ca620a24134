#include "dsp/Primitives.h"

#include <gtest/gtest.h>

namespace gnasher {
namespace {

TEST(DelayLine, SizesFollowTheRateAndReadsInterpolateTowardOlderSamples) {
    DelayLine d;
    sizeDelayLine(d, 44100.0f, 0.11f);
    EXPECT_EQ(d.line.size(), 4859u);
    for (int i = 0; i < 10; ++i) writeDelayLine(d, static_cast<float>(i));
    // After writing 0..9 the sample one back is 9, two back is 8.
    EXPECT_FLOAT_EQ(readDelayLine(d, 1.0f), 9.0f);
    EXPECT_FLOAT_EQ(readDelayLine(d, 1.5f), 8.5f);
    EXPECT_FLOAT_EQ(readDelayLine(d, 0.2f), 9.0f);  // clamped to 1
}

}  // namespace
}  // namespace gnasher
