// One host block: the block steps in their fixed order, then the chain sample
// by sample, then the output stage with the soft limiter.
#include "engine/EffectsChain.h"
#include "engine/SignalEngine.h"
#include "framework/ProcessorFeatures.h"

#include <algorithm>
#include <cmath>

namespace gnasher {
namespace {

// A capture runs only when loaded and able to take chunks at this rate (below
// 750 Hz a chunk would be 0 samples); else the built-in amp plays.
bool profileLoaded(const SignalEngine& e, int profile) {
    const CaptureSlot& capture = e.captures[static_cast<size_t>(profile - 1)];
    return captureLoaded(capture) && capture.chunkCapacity >= 1;
}

CaptureSlot* runningCapture(SignalEngine& e) {
    return e.activeProfile != 0 ? &e.captures[e.activeProfile - 1] : nullptr;
}

// Only prepare writes the slots, and it never overlaps processing.
bool cabSlotLoaded(const SignalEngine& e, int slot) {
    return slot >= 0 && slot < kCabSlotCount && e.cabSlots[static_cast<size_t>(slot)].loaded != 0;
}

void clearConvolution(SignalEngine& e) {
    resetCabConvolver(e.left.cabConvolver);
    resetCabConvolver(e.right.cabConvolver);
}

// The tails as the last block played them, for the spillover of a sound
// change. A change within the fade in of the one before keeps where that one
// had got to (its delays: the nearer of the two).
void keepTails(SpilloverState& spill, const EffectBlocks& last, float lastOutputScale) {
    if (!spill.active) {
        spill.wetEchoLevel = last.time.wetEchoLevel;
        spill.reverbLevel = last.reverb.reverbLevel;
        spill.outputScale = lastOutputScale;
    } else {
        const float k = spill.position;
        spill.wetEchoLevel += (last.time.wetEchoLevel - spill.wetEchoLevel) * k;
        spill.reverbLevel += (last.reverb.reverbLevel - spill.reverbLevel) * k;
        spill.outputScale += (lastOutputScale - spill.outputScale) * k;
    }
    if (!spill.active || spill.position >= 0.5f) {
        spill.echoDelay[0] = last.time.echoDelay[0];
        spill.echoDelay[1] = last.time.echoDelay[1];
        spill.preDelay = last.reverb.preDelay;
    }
    spill.active = true;
    spill.position = 0.0f;
}

// Block step 3: a sound change holds the old values while fading out and
// jumps to the new ones once the output is silent. The echo time jumps with
// them (0 takes the target at once): a glide from the old sound's time would
// warp the pitch of every repeat for the first second of the new sound.
//
// The tails ring on through the change (spillover): the old sound's tail
// levels, output gain and delays, as the last block used them, are kept for
// the fade in, over which the tails move to the new sound's.
void followTransition(SignalEngine& e) {
    if (e.transitionFlag && e.transitionGain <= 0.0f) {
        e.transitionFlag = false;
        keepTails(e.effects.spillover, e.effectBlocks, e.block.outputGain * 0.8f);
        e.smoothedSettings = e.currentSettings;
        e.effects.timeEffects.echoTime = 0.0f;
    }
    if (!e.transitionFlag) e.targetSettings = e.currentSettings;
}

// Block step 4.
void smoothSettings(SignalEngine& e, float a) {
    for (int i = 0; i < kSettingCount; ++i) {
        const size_t k = static_cast<size_t>(i);
        e.smoothedSettings[k] += a * (e.targetSettings[k] - e.smoothedSettings[k]);
    }
}

float smoothingStep(int frames, float rate) {
    return 1.0f - std::exp(static_cast<float>(frames) / (-0.02f * rate));
}

// Block step 5.
void chooseProfile(SignalEngine& e) {
    const int p = steppedChoice(e.targetSettings[setting::Profile], 6);
    e.block.requestedProfile = p;
    const uint32_t running = p >= 1 && profileLoaded(e, p) ? static_cast<uint32_t>(p) : 0u;
    if (running == e.activeProfile) return;
    e.activeProfile = running;
    if (CaptureSlot* capture = runningCapture(e)) resetCapture(*capture);
    resetCaptureInputStage(e.captureInput);
    clearConvolution(e);
}

// Block step 6.
void chooseCabSlot(SignalEngine& e) {
    const int s = steppedChoice(e.targetSettings[setting::IR], 8);
    const float m = cabSlotLoaded(e, s) ? e.smoothedSettings[setting::IRMix] : 0.0f;
    e.block.irMix = m;
    const int slot = m <= 0.0001f ? -1 : s;
    if (slot == e.activeCabSlot) return;
    // A block never mixes two responses, and the new one starts from silence.
    clearConvolution(e);
    setBiquadIdentity(e.left.irLowPass);
    setBiquadIdentity(e.right.irLowPass);
    e.activeCabSlot = slot;
}

// Per-block values of the pipeline itself.
void computeBlockValues(SignalEngine& e) {
    using namespace setting;
    const PatchSettings& target = e.targetSettings;
    const PatchSettings& smoothed = e.smoothedSettings;
    BlockValues& b = e.block;
    b.voice = steppedChoice(target[AmpVoice], 3);
    b.cabType = steppedChoice(target[Cab], 3);
    b.outputGain = std::pow(10.0f, ((smoothed[Trim] - 0.5f) * 18.0f + (smoothed[OutVol] - 0.58f) * 30.0f) / 20.0f);
    const bool family = target[Family] > 0.5f;
    b.limiterThreshold = family ? 0.66f : 0.76f;
    b.limiterKnee = family ? 0.18f : 0.22f;
    b.fadeStep = 1.0f / (e.sampleRate * 0.014f);
    b.dryBusGain = 1.0f - 0.126f * smoothed[HarmMix];
}

// Block step 7 (the effects' per-block values join here).
void computeBlockCoefficients(SignalEngine& e) {
    const float blend = e.activeProfile != 0 ? e.smoothedSettings[setting::Blend] : 0.0f;
    StripCoefficients& c = e.stripCoefficients;
    computeStripCoefficients(c, e.smoothedSettings, e.block.voice, e.block.cabType, e.sampleRate,
                             e.activeCabSlot >= 0, e.block.irMix, blend);
    c.cabSlot = e.activeCabSlot >= 0 ? &e.cabSlots[static_cast<size_t>(e.activeCabSlot)] : nullptr;
    c.fftTables = &e.fftTables;
    loadStripCoefficients(e.left, c);
    loadStripCoefficients(e.right, c);
    if (e.activeProfile != 0) {
        computeCaptureCoefficients(e.captureCoefficients, e.smoothedSettings, static_cast<int>(e.activeProfile),
                                   e.sampleRate);
        loadCaptureCoefficients(e.captureInput, e.captureCoefficients);
    }
    // The acoustic voicing stands in for the capture of profile 5 and for
    // the built-in amp; never beside a running capture.
    const int requested = e.block.requestedProfile;
    const bool acoustic = e.activeProfile == 0 && (requested == 0 || requested == 5);
    c.acousticAmount = acoustic ? e.smoothedSettings[setting::Blend] : 0.0f;
    if (c.acousticAmount > 0.0001f) {
        computeAcousticCoefficients(c.acoustic, e.smoothedSettings, e.sampleRate);
        loadAcousticCoefficients(e.left.acoustic, c.acoustic);
        loadAcousticCoefficients(e.right.acoustic, c.acoustic);
    }
    c.bodyAmount = e.smoothedSettings[setting::Body];
    if (c.bodyAmount > 0.0001f) {
        computeBodyCoefficients(c.body, e.smoothedSettings, e.sampleRate);
        loadBodyCoefficients(e.left.body, c.body);
        loadBodyCoefficients(e.right.body, c.body);
    }
}

// The host's channels as the pipeline uses them: a missing array, count or
// pointer reads as silence or drops the output; one input feeds both strips.
struct ChannelIo {
    const float* inLeft = nullptr;
    const float* inRight = nullptr;
    float* outLeft = nullptr;
    float* outRight = nullptr;
};

ChannelIo resolveChannels(const qor::ProcessBlock& block) {
    ChannelIo io;
    if (block.inputs != nullptr && block.numInputs >= 1) {
        io.inLeft = block.inputs[0];
        io.inRight = block.numInputs >= 2 ? block.inputs[1] : io.inLeft;
    }
    if (block.outputs != nullptr) {
        if (block.numOutputs >= 1) io.outLeft = block.outputs[0];
        if (block.numOutputs >= 2) io.outRight = block.outputs[1];
    }
    return io;
}

inline float readInput(const float* channel, int n) {
    const float x = channel != nullptr ? channel[n] : 0.0f;
    return std::isfinite(x) ? x : 0.0f;
}

struct OutputSample {
    float value = 0.0f;
    uint32_t limited = 0;
    uint32_t invalid = 0;
    float prelimit = 0.0f;  // |y| when finite
};

// Output stage after the pre-limit value y (the fades already in it):
// non-finite gives silence, else the soft knee above T.
inline OutputSample outputStage(float y, float threshold, float knee) {
    OutputSample s;
    if (!std::isfinite(y)) {
        s.invalid = 1;
        return s;
    }
    const float magnitude = std::fabs(y);
    float limited = magnitude;
    if (magnitude >= threshold) {
        const float over = magnitude - threshold;
        limited = threshold + knee * over / (knee + over);
    }
    s.value = std::copysign(limited, y);
    s.limited = magnitude > threshold ? 1u : 0u;
    s.prelimit = magnitude;
    return s;
}

// Block step 8: the header of the diagnostics staging slot.
void writeDiagnosticsHeader(SignalEngine& e, const qor::ProcessBlock& block) {
    DiagnosticsSlot& s = e.diagnostics.staging;
    s.revision = e.settingsRevision.load(std::memory_order_relaxed);
    s.epoch = e.resetCount;
    s.page = e.grid.gridPage;
    s.preset_slot = e.presetSlot;
    s.profile = static_cast<int32_t>(e.activeProfile);
    s.cab = e.activeCabSlot;
    s.tempo = block.tempoValid ? block.tempo : 0.0;
    s.transport_frame = block.hasTimeInfo ? block.samplePosition : 0.0;
    s.playing = block.playing ? 1 : 0;
    s.host_recording = block.recording ? 1 : 0;
    const std::array<float, 5>& k = e.hostControls.slots;
    s.k2 = k[0];
    s.k3 = k[1];
    s.shift_k1 = k[2];
    s.shift_k2 = k[3];
    s.shift_k3 = k[4];
    s.settings = e.currentSettings;
}

// Block step 10: the gate of the capture input stage while a capture runs,
// else the mean of the strips' acoustic gates.
float diagnosticsGate(const SignalEngine& e) {
    if (e.activeProfile != 0) return e.captureInput.gate;
    return (e.left.acoustic.gate + e.right.acoustic.gate) * 0.5f;
}

// Per-sample step 1: the next chunk of up to the capture's capacity,
// conditioned from the host inputs ahead of the strips, so the capture adds
// no delay.
[[gnu::noinline]] void runCaptureChunk(CaptureSlot& capture, CaptureInputStage& stage, const CaptureCoefficients& c,
                                       const ChannelIo& io, int n, int frames) {
    stage.chunkStart = n;
    stage.chunkLength = std::min(frames - n, static_cast<int>(capture.chunkCapacity));
    for (int m = 0; m < stage.chunkLength; ++m) {
        const float x = (readInput(io.inLeft, n + m) + readInput(io.inRight, n + m)) * 0.5f;
        stage.input[m] = conditionCaptureInput(stage, c, x, m);
    }
    processCapture(capture, stage.input, stage.output, stage.chunkLength);
}

// Block step 9, for the block's amp voice. The loop body is compiled twice:
// for the baseline processor and, on x86-64, for AVX2 and FMA. Contraction of
// multiplies and adds stays off in both, so each value gets the same rounding
// either way; the wider form only saves instructions (three-operand forms,
// wider moves).
template <int Voice>
[[gnu::always_inline]] inline void renderSampleLoop(SignalEngine& e, const ChannelIo& io, int frames,
                                                    bool recording) {
    const StripCoefficients c = e.stripCoefficients;  // local copy: output stores cannot alias it
    const BlockValues b = e.block;
    const EffectBlocks fx = e.effectBlocks;
    const float outputScale = b.outputGain * 0.8f;
    const float fadeDelta = e.transitionFlag || e.resetAfterFade ? -b.fadeStep : b.fadeStep;
    float fadeGain = e.transitionGain;
    // The tails fade only for a reset, which clears their lines.
    const float tailDelta = e.resetAfterFade ? -b.fadeStep : b.fadeStep;
    float tailGain = e.tailGain;
    SpilloverState& spill = e.effects.spillover;
    const TailLevels blockTails = blockTailLevels(fx);
    CaptureSlot* const capture = runningCapture(e);
    const CaptureCoefficients captureCoefficients = e.captureCoefficients;
    CaptureInputStage& stage = e.captureInput;
    stage.chunkStart = 0;
    stage.chunkLength = 0;

    for (int n = 0; n < frames; ++n) {
        // 1. Capture chunk.
        if (capture != nullptr && n == stage.chunkStart + stage.chunkLength)
            runCaptureChunk(*capture, stage, captureCoefficients, io, n, frames);
        // 2. Inputs.
        float inLeft = readInput(io.inLeft, n);
        float inRight = readInput(io.inRight, n);
        if (e.captureAlignment.length > 0) alignCaptureInputs(e.captureAlignment, inLeft, inRight);
        // 3. Capture output.
        const float captureOut = capture != nullptr ? captureOutputSample(stage, captureCoefficients, n) : 0.0f;
        // 4. Dry mono, for the pitch tracker and the shimmer.
        const float dryMono = (inLeft + inRight) * 0.5f;
        // 5. Amplifier strips; the larger envelope is the sample's level.
        float stripLeft, stripRight;
        processStripPair<Voice>(e.left, e.right, c, inLeft, inRight, captureOut, stripLeft, stripRight);
        const float level = e.left.level > e.right.level ? e.left.level : e.right.level;
        // 10. Fade, taken ahead: what enters the lines from the strips is
        // faded, so a jump of the patch while silent is never replayed by a
        // delay; the tails' own repeats go on unfaded.
        fadeGain = std::clamp(fadeGain + fadeDelta, 0.0f, 1.0f);
        tailGain = std::clamp(tailGain + tailDelta, 0.0f, 1.0f);
        const TailLevels tails = spill.active ? stepSpillover(spill, fx, outputScale, b.fadeStep) : blockTails;
        const float tailOutput = tailGain * tails.output;
        // 6. Harmony parts, 7. shimmer, 8. the harmony line, 9. swell, chorus
        // LFO, echo returns and reverb taps.
        const EffectsFrame f = runEffectsFrame(e, fx, dryMono, level, stripLeft, stripRight, fadeGain, tails);
        // 11. Per channel: the bus, then chorus, echo and reverb, then the
        // output stage.
        const float busLeft = f.swellGain * (stripLeft * b.dryBusGain + f.harmony[0]);
        const ChannelTerms termsLeft = runChannelEffects(e, e.left, fx, 0, busLeft, f, fadeGain);
        const OutputSample outLeft = outputStage(outputScale * mixChannelTerms(termsLeft, fadeGain, tailOutput),
                                                 b.limiterThreshold, b.limiterKnee);
        if (io.outLeft != nullptr) io.outLeft[n] = outLeft.value;
        const float busRight = f.swellGain * (stripRight * b.dryBusGain + f.harmony[1]);
        const ChannelTerms termsRight = runChannelEffects(e, e.right, fx, 1, busRight, f, fadeGain);
        const OutputSample outRight = outputStage(outputScale * mixChannelTerms(termsRight, fadeGain, tailOutput),
                                                  b.limiterThreshold, b.limiterKnee);
        if (io.outRight != nullptr) io.outRight[n] = outRight.value;
        // 12. Diagnostics frame.
        if (recording)
            e.diagnostics.appendDiagnosticsFrame(
                inLeft, inRight, outLeft.value, outRight.value, outLeft.limited + outRight.limited,
                capture != nullptr ? stage.clamped[n - stage.chunkStart] : 0u,
                outLeft.invalid + outRight.invalid, std::max(std::fabs(inLeft), std::fabs(inRight)),
                std::max(outLeft.prelimit, outRight.prelimit));
    }
    e.transitionGain = fadeGain;
    e.tailGain = tailGain;
}

template <int Voice>
void renderSamples(SignalEngine& e, const ChannelIo& io, int frames, bool recording) {
    renderSampleLoop<Voice>(e, io, frames, recording);
}

#if defined(__x86_64__)
template <int Voice>
[[gnu::target("avx2,fma")]] void renderSamplesWide(SignalEngine& e, const ChannelIo& io, int frames,
                                                   bool recording) {
    renderSampleLoop<Voice>(e, io, frames, recording);
}

bool processorHasWideVectors() { return qor::processorHasAvx2Fma(); }
#else
template <int Voice>
void renderSamplesWide(SignalEngine& e, const ChannelIo& io, int frames, bool recording) {
    renderSampleLoop<Voice>(e, io, frames, recording);
}

bool processorHasWideVectors() { return false; }
#endif

template <int Voice>
void renderSamplesFor(SignalEngine& e, const ChannelIo& io, int frames, bool recording) {
    if (e.wideVectors)
        renderSamplesWide<Voice>(e, io, frames, recording);
    else
        renderSamples<Voice>(e, io, frames, recording);
}

}  // namespace

bool engineWideVectors() {
    static const bool wide = processorHasWideVectors();
    return wide;
}

void processEngine(SignalEngine& e, const qor::ProcessBlock& block, const HostControls& controls) {
    const int frames = std::max(block.frames, 0);
    // A reset that waited for the fade out; the output fades in after it.
    if (e.resetAfterFade && e.transitionGain <= 0.0f && e.tailGain <= 0.0f) {
        resetEngine(e, controls);
        e.transitionGain = 0.0f;
    }
    e.streaming = true;
    // 1. Diagnostics start: the staging slot is open for this block only
    // when the session runs now.
    const bool recording = e.diagnostics.isRecording();
    if (recording) e.diagnostics.beginDiagnosticsBlock(static_cast<uint32_t>(frames));
    // 2. Page and slot controls: a factory sound or a slot edit.
    e.hostControls = controls;
    if (updateSoundGrid(e.grid, controls.page, controls.slots, e.currentSettings, e.transitionFlag))
        publishSettings(e);
    e.presetSlot = e.grid.presetSlot;
    // 3.
    followTransition(e);
    // 4.
    e.block.smoothingStep = smoothingStep(frames, e.sampleRate);
    smoothSettings(e, e.block.smoothingStep);
    // 5.
    chooseProfile(e);
    // 6.
    chooseCabSlot(e);
    // 7.
    computeBlockValues(e);
    computeBlockCoefficients(e);
    beginEffectBlocks(e, block);
    // 8.
    if (recording) writeDiagnosticsHeader(e, block);
    // 9.
    const ChannelIo io = resolveChannels(block);
    switch (e.block.voice) {
        case 0: renderSamplesFor<0>(e, io, frames, recording); break;
        case 2: renderSamplesFor<2>(e, io, frames, recording); break;
        default: renderSamplesFor<1>(e, io, frames, recording); break;
    }
    // 10.
    if (recording)
        e.diagnostics.endDiagnosticsBlock(e.effects.harmony.tracker.detectedNote, diagnosticsGate(e));
}

}  // namespace gnasher
