// The strip pair on AArch64: one two-lane NEON vector (NeonLanes in
// StripKernel.h).
#include "engine/StripKernel.h"

namespace gnasher {

template <int Voice>
void stripPairNeon(ChannelStrip& left, ChannelStrip& right, StripPairState& states, const StripCoefficients& c,
                   float xLeft, float xRight, float captureOut, float& outLeft, float& outRight) {
    strip::pairKernel<strip::NeonLanes, Voice>(left, right, states, c, xLeft, xRight, captureOut, outLeft,
                                                outRight);
}
template void stripPairNeon<0>(ChannelStrip&, ChannelStrip&, StripPairState&, const StripCoefficients&, float,
                               float, float, float&, float&);
template void stripPairNeon<1>(ChannelStrip&, ChannelStrip&, StripPairState&, const StripCoefficients&, float,
                               float, float, float&, float&);
template void stripPairNeon<2>(ChannelStrip&, ChannelStrip&, StripPairState&, const StripCoefficients&, float,
                               float, float, float&, float&);

template <int Voice>
void stripRunNeon(ChannelStrip& left, ChannelStrip& right, StripPairState& states, const StripCoefficients& c,
                  const StripRun& run) {
    strip::runKernel<strip::NeonLanes, Voice>(left, right, states, c, run);
}
template void stripRunNeon<0>(ChannelStrip&, ChannelStrip&, StripPairState&, const StripCoefficients&,
                              const StripRun&);
template void stripRunNeon<1>(ChannelStrip&, ChannelStrip&, StripPairState&, const StripCoefficients&,
                              const StripRun&);
template void stripRunNeon<2>(ChannelStrip&, ChannelStrip&, StripPairState&, const StripCoefficients&,
                              const StripRun&);

extern const StripVariant kStripNeon = {"neon",
    {&stripPairNeon<0>, &stripPairNeon<1>, &stripPairNeon<2>},
    {&stripRunNeon<0>, &stripRunNeon<1>, &stripRunNeon<2>}};

}  // namespace gnasher
