#pragma once
// The table entry each form's file exports (CabKernelsPortable.cpp,
// CabKernelsAvx2.cpp on x86-64, CabKernelsNeon.cpp on ARM); the table itself
// is cabKernelVariants().
#include "cabinet/CabConvolver.h"

namespace gnasher {

extern const CabKernelVariant kCabKernelsPortable;
#if defined(__x86_64__)
extern const CabKernelVariant kCabKernelsAvx2;
#endif
#if defined(__ARM_NEON) && defined(__ARM_FEATURE_FMA)
#define GNASHER_CAB_KERNELS_NEON 1
extern const CabKernelVariant kCabKernelsNeon;
#endif

}  // namespace gnasher
