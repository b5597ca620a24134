#include "engine/EffectsChain.h"

namespace gnasher {

bool takeDesignInputs(DesignInputs& k, const PatchSettings& settings, const std::array<uint32_t, 6>& values) {
    // The differences of all bits at once, in a loop GCC runs in vectors
    // (libc's memcmp goes byte by byte on ARMv7).
    uint32_t differ = k.valid ? 0u : 1u;
    for (size_t i = 0; i < settings.size(); ++i) differ |= bitsOf(settings[i]) ^ bitsOf(k.settings[i]);
    for (size_t i = 0; i < values.size(); ++i) differ |= values[i] ^ k.values[i];
    if (differ == 0) return false;
    k = {true, settings, values};
    return true;
}

void beginEffectBlocks(SignalEngine& e, const qor::ProcessBlock& block) {
    e.effectBlocks.harmony = beginHarmonyBlock(e.effects.harmony, e.smoothedSettings, e.targetSettings, e.sampleRate);
    e.effectBlocks.swell = beginSwellBlock(e.smoothedSettings, e.sampleRate);
    e.effectBlocks.chorus = beginChorusBlock(e.smoothedSettings, e.sampleRate);
    e.effectBlocks.echo =
        beginEchoBlock(e.effects.echoTime, e.smoothedSettings, e.targetSettings,
                       {e.sampleRate, e.block.smoothingStep, block.tempoValid, block.tempo, block.frames});
    // Both strips' echo lines have the same size.
    for (DelayTap& t : e.effectBlocks.echo.echoTaps) t = clampDelayTap(t, e.left.echo.echoLine);
    ReverbBlock& r = e.effectBlocks.reverb;
    // The shimmer's values, like the reverb's, change only with these inputs.
    if (takeDesignInputs(e.reverbDesign, e.smoothedSettings, {bitsOf(e.sampleRate), 0u, 0u, 0u, 0u, 0u})) {
        e.reverbDesigned = beginReverbBlock(e.smoothedSettings, e.sampleRate);
        e.effectBlocks.shimmer = beginShimmerBlock(e.smoothedSettings, e.sampleRate);
    }
    r = e.reverbDesigned;
    // Both strips' lines have the same sizes.
    r.preDelayTap = clampDelayTap(r.preDelayTap, e.left.reverb.preDelayLine);
    r.networkTaps[0] = clampDelayTap(r.networkTaps[0], e.left.reverb.reverbLineA);
    r.networkTaps[1] = clampDelayTap(r.networkTaps[1], e.left.reverb.reverbLineB);
    r.networkTaps[2] = clampDelayTap(r.networkTaps[2], e.right.reverb.reverbLineA);
    r.networkTaps[3] = clampDelayTap(r.networkTaps[3], e.right.reverb.reverbLineB);
    for (DelayTap& t : r.earlyTaps) t = clampDelayTap(t, e.left.chorus.chorusLine);
}

}  // namespace gnasher
