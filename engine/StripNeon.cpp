// The strip pair on AArch64: one two-lane NEON vector (NeonLanes in
// StripKernel.h).
#include "engine/StripKernel.h"

namespace gnasher {

// Voice is a compile-time argument, so each voicing gets its own kernel, and a caller picks one by
// index through the table at the end.
template <int Voice>
void stripPairNeon(ChannelStrip& left, ChannelStrip& right, StripPairState& states, const StripCoefficients& c,
                   StripFrame& frame) {
    strip::pairKernel<strip::NeonLanes, Voice>(left, right, states, c, frame);
}
template void stripPairNeon<0>(ChannelStrip&, ChannelStrip&, StripPairState&, const StripCoefficients&, StripFrame&);
template void stripPairNeon<1>(ChannelStrip&, ChannelStrip&, StripPairState&, const StripCoefficients&, StripFrame&);
template void stripPairNeon<2>(ChannelStrip&, ChannelStrip&, StripPairState&, const StripCoefficients&, StripFrame&);

// Takes the same strips, states and coefficients as stripPairNeon, but a read-only StripRun in
// place of the one frame it may write to.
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

// The position in each list is the Voice number: entry 2 must stay the <2> form in both, or a
// lookup would run another voicing. A const at namespace scope has internal linkage by default;
// extern lets other files link to it.
extern const StripVariant kStripNeon = {"neon",
    {&stripPairNeon<0>, &stripPairNeon<1>, &stripPairNeon<2>},
    {&stripRunNeon<0>, &stripRunNeon<1>, &stripRunNeon<2>}};

}  // namespace gnasher
