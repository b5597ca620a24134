#include "engine/EffectsChain.h"

namespace gnasher {

void beginEffectBlocks(SignalEngine& e, const qor::ProcessBlock& block) {
    e.effectBlocks.harmony = beginHarmonyBlock(e.effects.harmony, e.smoothedSettings, e.targetSettings, e.sampleRate);
    e.effectBlocks.time = beginTimeEffectsBlock(e.effects.timeEffects, e.smoothedSettings, e.targetSettings,
                                                e.sampleRate, e.block.smoothingStep, block.tempoValid, block.tempo);
    e.effectBlocks.reverb = beginReverbBlock(e.smoothedSettings, e.sampleRate);
}

}  // namespace gnasher
