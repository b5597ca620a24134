// The strip pair for every x86-64 processor: SSE2 two-lane vectors
// (StripLanesX86.h).
#include "engine/StripLanesX86.h"

namespace gnasher {

extern const StripVariant kStripSse2 = {
    "sse2",
    {&strip::pairKernel<strip::SseLanes, 0>, &strip::pairKernel<strip::SseLanes, 1>,
     &strip::pairKernel<strip::SseLanes, 2>}};

}  // namespace gnasher
