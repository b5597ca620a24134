#pragma once
// The one probe of the processor's instruction sets. Every kernel that has
// forms for more than one instruction set asks here, once, before any audio
// runs, so that all of them agree on what the processor offers.
namespace qor {

// True on x86-64 processors with AVX2 and FMA, which run the eight-lane
// kernels; always false elsewhere (ARM builds choose NEON when compiling).
bool processorHasAvx2Fma();

}  // namespace qor
