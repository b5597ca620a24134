#pragma once
// The forms of the chain's effect passes, one per instruction set over the
// one kernel in ChainKernel.h: ChainPortable.cpp on every target,
// ChainAvx2.cpp on x86-64, ChainNeon.cpp on ARMv7. Every form gives the same bits (multiplies and
// adds are never contracted); a wider one only saves instructions.
#include <span>

namespace gnasher {

struct SignalEngine;
struct EffectBlocks;
struct BlockValues;

namespace chain {
struct Stretch;
}

// The host's channels as the chain uses them: a missing array, count or
// pointer reads as silence or drops the output; one input feeds both strips.
struct ChainIo {
    const float* inLeft = nullptr;
    const float* inRight = nullptr;
    float* outLeft = nullptr;
    float* outRight = nullptr;
};

// What the effect passes of a stretch read from their block.
struct ChainBlock {
    const EffectBlocks* fx = nullptr;
    const BlockValues* values = nullptr;
    ChainIo io;
    float outputScale = 1.0f;  // output gain x 0.8
    bool recording = false;    // the output stage keeps its flags for the diagnostics frames
};

struct ChainVariant {
    const char* name;
    // Harmony to the output stage over frames start .. start + length of the
    // block, after the strips, fades and tail levels of the stretch;
    // `spilling`: a sound change's tails fade in within it.
    void (*effects)(SignalEngine& e, const ChainBlock& block, bool spilling, int start, int length,
                    chain::Stretch& s);
};

// Every form this build holds that the processor runs, best first.
std::span<const ChainVariant> chainVariants();

// The best of them, chosen at the first call (an engine's construction).
const ChainVariant& chainKernels();

}  // namespace gnasher
