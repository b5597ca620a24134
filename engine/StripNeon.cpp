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
                  const float* xLeft, const float* xRight, const float* captureOut, float* outLeft, float* outRight,
                  float* level, int length) {
    strip::runKernel<strip::NeonLanes, Voice>(left, right, states, c, xLeft, xRight, captureOut, outLeft, outRight,
                                              level, length);
}
template void stripRunNeon<0>(ChannelStrip&, ChannelStrip&, StripPairState&, const StripCoefficients&, const float*,
                  const float*, const float*, float*, float*, float*, int);
template void stripRunNeon<1>(ChannelStrip&, ChannelStrip&, StripPairState&, const StripCoefficients&, const float*,
                  const float*, const float*, float*, float*, float*, int);
template void stripRunNeon<2>(ChannelStrip&, ChannelStrip&, StripPairState&, const StripCoefficients&, const float*,
                  const float*, const float*, float*, float*, float*, int);

extern const StripVariant kStripNeon = {"neon",
    {&stripPairNeon<0>, &stripPairNeon<1>, &stripPairNeon<2>},
    {&stripRunNeon<0>, &stripRunNeon<1>, &stripRunNeon<2>}};

}  // namespace gnasher
