// One host block: the block steps in their fixed order, then the chain sample
// by sample, then the output stage with the soft limiter.
#include "engine/ChainKernel.h"
#include "engine/EffectsChain.h"
#include "engine/SignalEngine.h"
#include "sounds/SettingUnits.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <iterator>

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
        spill.wetEchoLevel = last.echo.wetEchoLevel;
        spill.reverbLevel = last.reverb.reverbLevel;
        spill.outputScale = lastOutputScale;
    } else {
        const float k = spill.position;
        spill.wetEchoLevel += (last.echo.wetEchoLevel - spill.wetEchoLevel) * k;
        spill.reverbLevel += (last.reverb.reverbLevel - spill.reverbLevel) * k;
        spill.outputScale += (lastOutputScale - spill.outputScale) * k;
    }
    if (!spill.active || spill.position >= 0.5f) {
        spill.echoDelay[0] = last.echo.echoDelay[0];
        spill.echoDelay[1] = last.echo.echoDelay[1];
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
        e.effects.echoTime.echoTime = 0.0f;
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
    const int p = steppedChoice(e.targetSettings[setting::Profile], kProfileCount);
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
    const int s = steppedChoice(e.targetSettings[setting::IR], kCabSlotCount);
    const float m = cabSlotLoaded(e, s) ? e.smoothedSettings[setting::IRMix] : 0.0f;
    e.block.irMix = m;
    const int slot = m <= 0.0001f ? -1 : s;
    if (slot == e.activeCabSlot) return;
    // A block never mixes two responses, and the new one starts from silence.
    clearConvolution(e);
    setBiquadIdentity(e.left.irLowPass);
    setBiquadIdentity(e.right.irLowPass);
    e.stripStates.irLowPass = {};
    e.activeCabSlot = slot;
}

// Per-block values of the pipeline itself.
void computeBlockValues(SignalEngine& e) {
    using namespace setting;
    const PatchSettings& target = e.targetSettings;
    const PatchSettings& smoothed = e.smoothedSettings;
    BlockValues& b = e.block;
    b.voice = steppedChoice(target[AmpVoice], kAmpVoiceCount);
    b.cabType = steppedChoice(target[Cab], kCabTypeCount);
    b.outputGain = std::pow(10.0f, (trimDb(smoothed[Trim]) + outVolDb(smoothed[OutVol])) / 20.0f);
    const bool family = target[Family] > 0.5f;
    b.limiterThreshold = family ? 0.66f : 0.76f;
    b.limiterKnee = family ? 0.18f : 0.22f;
    b.fadeStep = 1.0f / (e.sampleRate * 0.014f);
    b.dryBusGain = 1.0f - 0.126f * smoothed[HarmMix];
}

// True when coefficients need designing for these inputs, which are then
// kept. A design is a function of its inputs alone, so the same inputs bit
// for bit give the same coefficients: while the settings hold, which is
// most of the time, the block skips the designs' powers, sines and cosines.
// Block step 7 (the effects' per-block values join here).
void computeBlockCoefficients(SignalEngine& e) {
    const float blend = e.activeProfile != 0 ? e.smoothedSettings[setting::Blend] : 0.0f;
    StripCoefficients& c = e.stripCoefficients;
    // (While no IR plays, the IR filters' coefficients stay as last designed
    // either way.)
    const StripDesign d{e.block.voice, e.block.cabType, e.sampleRate, e.activeCabSlot >= 0, e.block.irMix, blend};
    if (takeDesignInputs(e.stripDesign, e.smoothedSettings,
                         {static_cast<uint32_t>(d.voice), static_cast<uint32_t>(d.cabType), bitsOf(d.rate),
                          d.irActive ? 1u : 0u, bitsOf(d.irMix), bitsOf(d.captureBlend)}))
        computeStripCoefficients(c, e.smoothedSettings, d);
    c.cabSlot = e.activeCabSlot >= 0 ? &e.cabSlots[static_cast<size_t>(e.activeCabSlot)] : nullptr;
    c.fftTables = &e.fftTables;
    loadStripCoefficients(e.left, c);
    loadStripCoefficients(e.right, c);
    if (e.activeProfile != 0) {
        if (takeDesignInputs(e.captureDesign, e.smoothedSettings,
                             {e.activeProfile, bitsOf(e.sampleRate), 0u, 0u, 0u, 0u}))
            computeCaptureCoefficients(e.captureCoefficients, e.smoothedSettings,
                                       static_cast<int>(e.activeProfile), e.sampleRate);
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

ChainIo resolveChannels(const qor::ProcessBlock& block) {
    ChainIo io;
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

inline float readInput(const float* channel, int n) {
    const float x = channel != nullptr ? channel[n] : 0.0f;
    return std::isfinite(x) ? x : 0.0f;
}

using chain::kChainStretch;
using chain::Stretch;

// Per-sample step 1: the next chunk of up to the capture's capacity,
// conditioned from the host inputs ahead of the strips, so the capture adds
// no delay; its output scaled and through F1 to F4.
[[gnu::noinline]] void runCaptureChunk(CaptureSlot& capture, CaptureInputStage& stage,
                                              const CaptureCoefficients& c, const ChainIo& io, int n, int frames) {
    stage.chunkStart = n;
    stage.chunkLength = std::min(frames - n, static_cast<int>(capture.chunkCapacity));
    for (int m = 0; m < stage.chunkLength; ++m) {
        const float x = (readInput(io.inLeft, n + m) + readInput(io.inRight, n + m)) * 0.5f;
        stage.input[m] = conditionCaptureInput(stage, c, x, m);
    }
    processCapture(capture, stage.input, stage.output, stage.chunkLength);
    // The capture's output filters over the chunk at once, in place, with
    // their states in registers (the strips' call in between made the
    // sample-by-sample loop reload them).
    Biquad post[4] = {stage.post[0], stage.post[1], stage.post[2], stage.post[3]};
    for (int m = 0; m < stage.chunkLength; ++m) {
        const float o = stage.output[m] * c.outputGain;
        stage.output[m] = processBiquad(post[3], processBiquad(post[2], processBiquad(post[1], processBiquad(post[0], o))));
    }
    for (int k = 0; k < 4; ++k) stage.post[k] = post[k];
}

// A host input channel's stretch, non-finite samples as 0 (the exponent test
// in integers, so the loop runs in vectors).
inline void readInputRun(const float* channel, int start, int length, float* out) {
    if (channel == nullptr) {
        for (int i = 0; i < length; ++i) out[i] = 0.0f;
        return;
    }
    for (int i = 0; i < length; ++i) {
        uint32_t bits;
        std::memcpy(&bits, channel + start + i, sizeof bits);
        bits = (bits & 0x7f800000u) == 0x7f800000u ? 0u : bits;
        std::memcpy(out + i, &bits, sizeof bits);
    }
}

// Per-sample steps 1 to 3 and 5: capture chunk, inputs, capture output and
// the strips; the larger envelope is the sample's level (the dry mono, step
// 4, joins the effect passes). The inputs and their alignment run first
// over the stretch (they depend on nothing the strips or the capture do),
// the strips after them, in runs that lie within one capture chunk.
// What the strip passes of a block read besides the engine: the block's
// strip and capture coefficients, the running capture (none: null), the
// block's inputs and outputs and its length.
struct StripPassBlock {
    const StripCoefficients& strips;
    CaptureSlot* capture;
    const CaptureCoefficients& captureCoefficients;
    const ChainIo& io;
    int frames;
};

template <int Voice, bool Captured>
void stripPassOf(SignalEngine& e, const StripPassBlock& b, int start, int length, Stretch& s) {
    readInputRun(b.io.inLeft, start, length, s.inLeft);
    readInputRun(b.io.inRight, start, length, s.inRight);
    if (e.captureAlignment.length > 0)
        for (int i = 0; i < length; ++i) alignCaptureInputs(e.captureAlignment, s.inLeft[i], s.inRight[i]);
    CaptureInputStage& stage = e.captureInput;
    // The strips in runs that lie within one capture chunk.
    for (int i = 0; i < length;) {
        int run = length - i;
        const float* captureOut = nullptr;
        if constexpr (Captured) {
            const int n = start + i;
            if (n == stage.chunkStart + stage.chunkLength)
                runCaptureChunk(*b.capture, stage, b.captureCoefficients, b.io, n, b.frames);
            // A chunk holds at most kCaptureMaxChunk samples.
            const int offset = n - stage.chunkStart;
            run = std::min(run, stage.chunkLength - offset);
            captureOut = stage.output + offset;
            for (int k = 0; k < run; ++k) s.clamped[i + k] = stage.clamped[offset + k];
        }
        processStripRun<Voice>(e.left, e.right, e.stripStates, b.strips,
                               {s.inLeft + i, s.inRight + i, captureOut, s.strip[0] + i, s.strip[1] + i, s.level + i,
                                run});
        i += run;
    }
}

template <int Voice>
void stripPass(SignalEngine& e, const StripPassBlock& b, int start, int length, Stretch& s) {
    if (b.capture != nullptr)
        stripPassOf<Voice, true>(e, b, start, length, s);
    else
        stripPassOf<Voice, false>(e, b, start, length, s);
}

// Per-sample step 10, taken ahead: what enters the lines from the strips is
// faded, so a jump of the patch while silent is never replayed by a delay;
// the tails' own repeats go on unfaded (the harmony line's input joins the
// effect passes).
inline void fadePass(float& fadeGain, float fadeDelta, float& tailGain, float tailDelta, int length, Stretch& s) {
    s.fadesHeld = fadeGain == 1.0f && fadeDelta > 0.0f && tailGain == 1.0f && tailDelta > 0.0f;
    if (s.fadesHeld) {
        // Both fades held at 1 (clamped there sample by sample), the usual case.
        for (int i = 0; i < length; ++i) s.fade[i] = 1.0f;
        for (int i = 0; i < length; ++i) s.tail[i] = 1.0f;
        return;
    }
    for (int i = 0; i < length; ++i) {
        fadeGain = std::clamp(fadeGain + fadeDelta, 0.0f, 1.0f);
        tailGain = std::clamp(tailGain + tailDelta, 0.0f, 1.0f);
        s.fade[i] = fadeGain;
        s.tail[i] = tailGain;
    }
}

// The tail levels while a sound change fades in (it may end within the stretch).
inline void spilloverPass(SpilloverState& spill, const EffectBlocks& fx, float outputScale, float fadeStep,
                          int length, Stretch& s) {
    const TailLevels block = blockTailLevels(fx);
    for (int i = 0; i < length; ++i) {
        const TailLevels t = spill.active ? stepSpillover(spill, fx, outputScale, fadeStep) : block;
        s.tailWetEcho[i] = t.wetEcho;
        s.tailReverb[i] = t.reverb;
        s.tailOutput[i] = t.output;
        s.across[i] = t.across;
    }
}

// Per-sample step 12: the diagnostics frames of a stretch.
void diagnosticsPass(SignalEngine& e, int length, const Stretch& s) {
    for (int i = 0; i < length; ++i)
        e.diagnostics.appendDiagnosticsFrame(s.inLeft[i], s.inRight[i], s.out[0][i], s.out[1][i], s.limited[i],
                                             s.clamped[i], s.invalid[i],
                                             std::max(std::fabs(s.inLeft[i]), std::fabs(s.inRight[i])),
                                             s.prelimit[i]);
}

// Block step 9 for the block's amp voice, in stretches: the strips, the
// fades and tail levels here, then the effect passes in the chosen form.
template <int Voice>
void renderChain(SignalEngine& e, const ChainVariant& form, const ChainIo& io, int frames, bool recording) {
    const StripCoefficients c = e.stripCoefficients;  // local copy: output stores cannot alias it
    const BlockValues b = e.block;
    const EffectBlocks fx = e.effectBlocks;
    const ChainBlock block{&fx, &b, io, b.outputGain * 0.8f, recording};
    const float fadeDelta = e.transitionFlag || e.resetAfterFade ? -b.fadeStep : b.fadeStep;
    float fadeGain = e.transitionGain;
    // The tails fade only for a reset, which clears their lines.
    const float tailDelta = e.resetAfterFade ? -b.fadeStep : b.fadeStep;
    float tailGain = e.tailGain;
    SpilloverState& spill = e.effects.spillover;
    CaptureSlot* const capture = runningCapture(e);
    const CaptureCoefficients captureCoefficients = e.captureCoefficients;
    const StripPassBlock strips{c, capture, captureCoefficients, io, frames};
    e.captureInput.chunkStart = 0;
    e.captureInput.chunkLength = 0;
    Stretch s;
    // Only the diagnostics frames read the capture's flags.
    if (recording && capture == nullptr) std::fill(std::begin(s.clamped), std::end(s.clamped), 0u);
    for (int start = 0; start < frames; start += kChainStretch) {
        const int length = std::min(frames - start, kChainStretch);
        stripPass<Voice>(e, strips, start, length, s);
        fadePass(fadeGain, fadeDelta, tailGain, tailDelta, length, s);
        const bool spilling = spill.active;
        if (spilling) spilloverPass(spill, fx, block.outputScale, b.fadeStep, length, s);
        form.effects(e, block, spilling, start, length, s);
        if (recording) diagnosticsPass(e, length, s);
    }
    e.transitionGain = fadeGain;
    e.tailGain = tailGain;
}

}  // namespace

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
    const ChainIo io = resolveChannels(block);
    const ChainVariant& form = e.chainForm != nullptr ? *e.chainForm : chainKernels();
    switch (e.block.voice) {
        case 0: renderChain<0>(e, form, io, frames, recording); break;
        case 2: renderChain<2>(e, form, io, frames, recording); break;
        default: renderChain<1>(e, form, io, frames, recording); break;
    }
    // 10.
    if (recording)
        e.diagnostics.endDiagnosticsBlock(e.effects.harmony.tracker.detectedNote, diagnosticsGate(e));
}

}  // namespace gnasher
