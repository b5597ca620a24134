#pragma once
// The chain's effect passes, written once for every instruction-set form
// (ChainForms.h). A block runs in stretches of up to kChainStretch frames;
// each stretch runs in passes: the strips (ProcessPipeline.cpp), then each
// effect over the whole stretch on its own records, then the output stage.
// Each effect's passes are in a header of its own (ChainHarmony.h,
// ChainShimmerSwell.h, ChainEcho.h, ChainReverb.h, ChainOutput.h) over the
// lanes and runs of ChainLanes.h.
// A pass holds its lines and states in registers (the effects of one fused
// sample loop did not fit and were spilled around every store into a line);
// each keeps the per-sample order of its own operations, so the bits are
// those of one sample after the other.
//
// The passes may run one after the other because nothing a later pass
// writes is read by an earlier one within the stretch: the harmony and the
// shimmer read their own lines only, the echo pass (chorus, echo, early
// reflections) only the chorus and echo lines, the network pass only the
// pre-delay and network lines.
//
// Each form instantiates the passes for a tag type of its own file, so that
// every form's code has its own symbols; what they call is always inlined
// or compiled for the baseline processor.
#include "engine/ChainEcho.h"
#include "engine/ChainForms.h"
#include "engine/ChainHarmony.h"
#include "engine/ChainLanes.h"
#include "engine/ChainOutput.h"
#include "engine/ChainReverb.h"
#include "engine/ChainShimmerSwell.h"
#include "engine/EffectsChain.h"
#include "engine/SignalEngine.h"

namespace gnasher {

namespace chain {

// Per-sample steps 4 and 10's mono terms: the dry mono of the inputs, and
// the harmony line's input, the strips' mid at the sound-change fade.
template <class Form>
[[gnu::always_inline]] inline void monoPass(int length, Stretch& s) {
    const auto mono = [&]<bool Faded>() {
        forLanes<typename Form::Lanes>(length, [&]<class L>(int i) {
            using V = typename L::V;
            const V half = L::splat(0.5f);
            L::store(s.dryMono + i, L::mul(L::add(L::load(s.inLeft + i), L::load(s.inRight + i)), half));
            const V mid = L::mul(L::add(L::load(s.strip[0] + i), L::load(s.strip[1] + i)), half);
            L::store(s.harmonyInput + i, Faded ? L::mul(L::load(s.fade + i), mid) : mid);
        });
    };
    if (s.fadesHeld)
        mono.template operator()<false>();
    else
        mono.template operator()<true>();
}

template <class Form, bool Spill>
[[gnu::always_inline]] inline void effectPassesOf(SignalEngine& e, const ChainBlock& block, int start, int length,
                                                  Stretch& s) {
    const EffectBlocks& fx = *block.fx;
    monoPass<Form>(length, s);
    harmonyPass<Form>(e.effects.harmony, fx.harmony, length, s);
    shimmerPass<Form>(e.effects.shimmer, fx.shimmer, length, s);
    swellPass<Form>(e.effects.swell, fx.swell, length, s);
    const bool echoInRuns = !Spill && !fx.echo.echoGliding && fx.echo.echoTaps[0].whole >= length &&
                            fx.echo.echoTaps[1].whole >= length && fx.reverb.earlyTaps[0].whole > length &&
                            fx.reverb.earlyTaps[1].whole > length;
    const ChorusEchoRecords chorusEcho = {e.effects.chorusLfo,
                                          e.effects.echoTime,
                                          {&e.left.chorus, &e.right.chorus},
                                          {&e.left.echo, &e.right.echo}};
    const ChorusEchoBlock chorusEchoBlock = {fx.reverb.earlyTaps, fx.reverb.earlyLevel, block.values->dryBusGain,
                                             e.effects.spillover.echoDelay};
    if (echoInRuns)
        echoPassInRuns<Form>(chorusEcho, fx.chorus, fx.echo, length, chorusEchoBlock, s);
    else
        echoPass<Form, Spill>(chorusEcho, fx.chorus, fx.echo, length, chorusEchoBlock, s);
    bool reverbInRuns = !Spill;
    for (const DelayTap& t : fx.reverb.networkTaps) reverbInRuns = reverbInRuns && t.whole >= length;
    if (reverbInRuns)
        reverbPassInRuns<Form>(e.left.reverb, e.right.reverb, fx.reverb, length, s);
    else
        reverbPass<Form, Spill>(e.left.reverb, e.right.reverb, fx.reverb, e.effects.spillover.preDelay, length, s);
    outputPass<Form, Spill>(block, start, length, s);
}

template <class Form>
void effectPasses(SignalEngine& e, const ChainBlock& block, bool spilling, int start, int length, Stretch& s) {
    if (spilling)
        effectPassesOf<Form, true>(e, block, start, length, s);
    else
        effectPassesOf<Form, false>(e, block, start, length, s);
}

}  // namespace chain
}  // namespace gnasher
