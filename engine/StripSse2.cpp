// The strip pair for every x86-64 processor: SSE2 two-lane vectors
// (StripLanesX86.h).
#include "engine/StripLanesX86.h"

namespace gnasher {

using Sse2Form = strip::SseLanes;
extern const StripVariant kStripSse2 = {
    "sse2",
    {&strip::pairKernel<Sse2Form, 0>, &strip::pairKernel<Sse2Form, 1>, &strip::pairKernel<Sse2Form, 2>},
    {&strip::runKernel<Sse2Form, 0>, &strip::runKernel<Sse2Form, 1>, &strip::runKernel<Sse2Form, 2>}};

}  // namespace gnasher
