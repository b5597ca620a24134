// The strip pair as two scalars, on every target, and the voicing paths out of
// line for the vector forms. On x86-64 GCC builds this file without its
// basic-block vectorizer (engine/CMakeLists.txt): GCC 12's forwarded the
// double output of one filter straight into the next one's input, dropping
// the rounding to float between them, which changed the last bits.
#include "engine/StripKernel.h"

namespace gnasher {
namespace strip {

AcousticOutput acousticOutOfLine(AcousticState& s, const AcousticCoefficients& c, float x, float level) {
    return processAcoustic(s, c, x, level);
}

float bodyOutOfLine(BodyState& s, const BodyCoefficients& c, float x, float gain) {
    return processBody(s, c, x, gain);
}

}  // namespace strip

template <int Voice>
void stripPairPortable(ChannelStrip& left, ChannelStrip& right, StripPairState& states, const StripCoefficients& c,
                       StripFrame& frame) {
    strip::pairKernel<strip::ScalarLanes, Voice>(left, right, states, c, frame);
}
template void stripPairPortable<0>(ChannelStrip&, ChannelStrip&, StripPairState&, const StripCoefficients&,
                                   StripFrame&);
template void stripPairPortable<1>(ChannelStrip&, ChannelStrip&, StripPairState&, const StripCoefficients&,
                                   StripFrame&);
template void stripPairPortable<2>(ChannelStrip&, ChannelStrip&, StripPairState&, const StripCoefficients&,
                                   StripFrame&);

template <int Voice>
void stripRunPortable(ChannelStrip& left, ChannelStrip& right, StripPairState& states, const StripCoefficients& c,
                      const StripRun& run) {
    strip::runKernel<strip::ScalarLanes, Voice>(left, right, states, c, run);
}
template void stripRunPortable<0>(ChannelStrip&, ChannelStrip&, StripPairState&, const StripCoefficients&,
                                  const StripRun&);
template void stripRunPortable<1>(ChannelStrip&, ChannelStrip&, StripPairState&, const StripCoefficients&,
                                  const StripRun&);
template void stripRunPortable<2>(ChannelStrip&, ChannelStrip&, StripPairState&, const StripCoefficients&,
                                  const StripRun&);

extern const StripVariant kStripPortable = {"portable",
    {&stripPairPortable<0>, &stripPairPortable<1>, &stripPairPortable<2>},
    {&stripRunPortable<0>, &stripRunPortable<1>, &stripRunPortable<2>}};

}  // namespace gnasher
