#pragma once
// The eight-lane (AVX2) forms of the cabinet kernels on x86-64 processors
// that have it; elsewhere the portable four-lane forms run.
#include "cabinet/CabConvolver.h"
#include "cabinet/Fft128.h"

namespace gnasher {

// True when the processor runs the eight-lane forms (decided once).
bool cabWideVectors();

void fft128Wide(const FftTables& tables, float* data, bool inverse);
float convolveCabSampleWide(CabConvolver& conv, const CabIrSlot& slot, const FftTables& tables, float x);

}  // namespace gnasher
