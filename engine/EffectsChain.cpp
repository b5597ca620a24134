#include "engine/EffectsChain.h"

namespace gnasher {

void beginEffectBlocks(SignalEngine& e, const qor::ProcessBlock& block) {
    e.effectBlocks.harmony = beginHarmonyBlock(e.effects.harmony, e.smoothedSettings, e.targetSettings, e.sampleRate);
    e.effectBlocks.time = beginTimeEffectsBlock(e.effects.timeEffects, e.smoothedSettings, e.targetSettings,
                                                e.sampleRate, e.block.smoothingStep, block.tempoValid, block.tempo,
                                                block.frames);
    // Both strips' echo lines have the same size.
    for (DelayTap& t : e.effectBlocks.time.echoTaps) t = clampDelayTap(t, e.left.echoLine);
    ReverbBlock& r = e.effectBlocks.reverb;
    r = beginReverbBlock(e.smoothedSettings, e.sampleRate);
    // Both strips' lines have the same sizes.
    r.preDelayTap = clampDelayTap(r.preDelayTap, e.left.preDelayLine);
    r.networkTaps[0] = clampDelayTap(r.networkTaps[0], e.left.reverbLineA);
    r.networkTaps[1] = clampDelayTap(r.networkTaps[1], e.left.reverbLineB);
    r.networkTaps[2] = clampDelayTap(r.networkTaps[2], e.right.reverbLineA);
    r.networkTaps[3] = clampDelayTap(r.networkTaps[3], e.right.reverbLineB);
    for (DelayTap& t : r.earlyTaps) t = clampDelayTap(t, e.left.chorusLine);
}

}  // namespace gnasher
