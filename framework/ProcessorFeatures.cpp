#include "framework/ProcessorFeatures.h"

namespace qor {

bool processorHasAvx2Fma() {
    // Asked from the kernels' own load-time choices: a function-local value
    // is ready whichever of them asks first.
    static const bool supported = [] {
#if defined(__x86_64__) || defined(__i386__)
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
#else
        return false;
#endif
    }();
    return supported;
}

}  // namespace qor
