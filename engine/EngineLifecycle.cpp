// Construction, preparation for a sample rate, reset, and the publication of
// the patch for other threads.
#include "engine/SignalEngine.h"

#include <algorithm>
#include <thread>

namespace gnasher {
namespace {

void copySettings(PatchSettings& to, const PatchSettings& from) { to = from; }

void sizeStripLines(ChannelStrip& s, float rate) {
    sizeDelayLine(s.echo.echoLine, rate, 4.0f);
    sizeDelayLine(s.reverb.reverbLineA, rate, 0.11f);
    sizeDelayLine(s.reverb.reverbLineB, rate, 0.11f);
    sizeDelayLine(s.chorus.chorusLine, rate, 0.032f);
    sizeDelayLine(s.reverb.preDelayLine, rate, 0.13f);
}

// The restore written as `sequence` (even), or false when a newer restore
// wrote over it during the copy. Acquire loads keep the check after the copy.
bool readPendingSettings(const SignalEngine& e, uint32_t sequence, PatchSettings& out) {
    for (int i = 0; i < kSettingCount; ++i)
        out[static_cast<size_t>(i)] = e.pendingSettings[static_cast<size_t>(i)].load(std::memory_order_acquire);
    return e.pendingSequence.load(std::memory_order_relaxed) == sequence;
}

}  // namespace

SignalEngine::SignalEngine() : chainForm(&chainKernels()) {
    for (auto& v : pendingSettings) v.store(0.0f, std::memory_order_relaxed);
    publishSettings(*this);  // readers see the initial patch; the revision is 2
}

void publishSettings(SignalEngine& e) {
    // Release stores keep the odd revision ahead of every copied value, so a
    // reader that sees a new value also sees the copy in progress.
    e.settingsRevision.fetch_add(1, std::memory_order_acq_rel);
    for (int i = 0; i < kSettingCount; ++i) {
        e.publishedSettings[static_cast<size_t>(i)].store(e.currentSettings[static_cast<size_t>(i)],
                                                          std::memory_order_release);
    }
    e.settingsRevision.fetch_add(1, std::memory_order_release);
}

PatchSettings readPublishedSettings(const SignalEngine& e) {
    PatchSettings copy{};
    for (;;) {
        const uint32_t before = e.settingsRevision.load(std::memory_order_acquire);
        if (before & 1u) continue;
        for (int i = 0; i < kSettingCount; ++i) {
            copy[static_cast<size_t>(i)] = e.publishedSettings[static_cast<size_t>(i)].load(std::memory_order_acquire);
        }
        if (e.settingsRevision.load(std::memory_order_relaxed) == before) return copy;
    }
}

DisplaySnapshot readDisplaySnapshot(const SignalEngine& e) {
    DisplaySnapshot s;
    for (int k = 0; k < kSettingCount; ++k)
        s.published[static_cast<size_t>(k)] = e.publishedSettings[static_cast<size_t>(k)].load(std::memory_order_relaxed);
    s.irLoadedMask = e.irLoadedMask.load(std::memory_order_acquire);
    return s;
}

int engineLatency(const SignalEngine& e) { return e.captureAlignment.length; }

void pickEngineSound(SignalEngine& e, const HostControls& controls, int sound) {
    if (pickSound(e.grid, controls.page, controls.slots, sound, e.currentSettings, e.transitionFlag)) publishSettings(e);
}

void stopEngineDiagnostics(SignalEngine& e) { e.diagnostics.stopDiagnostics(); }

// As for the publication: the odd sequence goes out ahead of every value, so
// a reader that sees a new value also sees that a restore is being written.
void storePendingSettings(SignalEngine& e, const PatchSettings& values) {
    e.pendingSequence.fetch_add(1, std::memory_order_acq_rel);
    for (int i = 0; i < kSettingCount; ++i) {
        e.pendingSettings[static_cast<size_t>(i)].store(values[static_cast<size_t>(i)], std::memory_order_release);
    }
    e.pendingSequence.fetch_add(1, std::memory_order_release);
}

bool restorePending(const SignalEngine& e) {
    return e.pendingSequence.load(std::memory_order_acquire) != e.appliedSequence.load(std::memory_order_acquire);
}

// A restore counts as applied only once the reset that took it has published
// (appliedSequence is stored after the publication): until then the save
// reads the pending copy, which is what that reset is applying.
PatchSettings settingsToSave(const SignalEngine& e) {
    for (;;) {
        const uint32_t pending = e.pendingSequence.load(std::memory_order_acquire);
        if ((pending & 1u) == 0) {
            if (e.appliedSequence.load(std::memory_order_acquire) == pending) return readPublishedSettings(e);
            PatchSettings restored;
            if (readPendingSettings(e, pending, restored)) return restored;
        }
        std::this_thread::yield();  // another thread is writing a restore
    }
}

void prepareEngine(SignalEngine& e, int maxBlockSize, double sampleRate) {
    // 1. Rate.
    e.sampleRate = static_cast<float>(sampleRate);
    // 2. Capture slots, profiles 1 to 5 (each file is read until it loads).
    for (int i = 0; i < kCaptureProfiles; ++i)
        prepareCapture(e.captures[static_cast<size_t>(i)], kCaptureFiles[static_cast<size_t>(i)], sampleRate);
    prepareCaptureAlignment(e.captureAlignment, e.captures[0].latency);  // the same for every slot
    // 3. FFT tables.
    buildFftTables(e.fftTables);
    // 4. The eight impulse responses, each cleared and reloaded for the rate.
    uint32_t loaded = 0;
    for (int k = 0; k < kCabSlotCount; ++k) {
        CabIrSlot& slot = e.cabSlots[static_cast<size_t>(k)];
        loadCabIr(slot, kCabSlotNames[static_cast<size_t>(k)], e.fftTables, sampleRate);
        if (slot.loaded) loaded |= 1u << k;
    }
    // 5. The display reads the mask from other threads.
    e.irLoadedMask.store(loaded, std::memory_order_release);
    // 6. Delay lines, in this order.
    sizeStripLines(e.left, e.sampleRate);
    sizeStripLines(e.right, e.sampleRate);
    sizeDelayLine(e.effects.harmony.harmonyLine, e.sampleRate, 0.075f);
    sizeDelayLine(e.effects.shimmer.shimmerLine, e.sampleRate, 0.07f);
    // The pitch tracker's rate values and the harmony grain, which otherwise
    // only reset sets: a host may process without ever resuming.
    setHarmonyRate(e.effects.harmony, e.sampleRate);
    // 7. Diagnostics session start, keep or stop.
    e.diagnostics.updateDiagnostics(maxBlockSize, sampleRate);
}

void resetEngine(SignalEngine& e, const HostControls& controls) {
    // 1.
    ++e.resetCount;
    // 2. The newest restore, when one waits. One being written meanwhile
    // stays pending: its writer requests another reset after it.
    const uint32_t pending = e.pendingSequence.load(std::memory_order_acquire);
    bool restoring = false;
    if ((pending & 1u) == 0 && pending != e.appliedSequence.load(std::memory_order_relaxed)) {
        PatchSettings restored;
        restoring = readPendingSettings(e, pending, restored);
        if (restoring) e.currentSettings = restored;
    }
    // 3. Strips, their convolvers included.
    resetChannelStrip(e.left);
    resetChannelStrip(e.right);
    resetStripPairState(e.stripStates);
    // 4. No cabinet slot, no capture; the capture input stage's states clear
    // (its post filters and the capture's streaming state clear when a
    // profile next becomes active).
    e.activeCabSlot = -1;
    e.activeProfile = 0;
    clearCaptureInputStates(e.captureInput);
    clearCaptureAlignment(e.captureAlignment);
    // 5. Shimmer line, phase and states, chorus LFO and swell (the echo
    // time of step 9 resets with them; the harmony line with the harmony).
    resetShimmer(e.effects.shimmer);
    resetChorusLfo(e.effects.chorusLfo);
    resetSwell(e.effects.swell);
    resetEchoTime(e.effects.echoTime);
    // 6. Pitch tracker, 7. pitch-shift voices, and the voice gain of step 9,
    // the grain and the interval cache of step 11, and the harmony line of
    // step 5.
    resetHarmony(e.effects.harmony, e.sampleRate);
    // 8. Host controls; no knob is caught and no sound re-applied until one moves.
    e.hostControls = controls;
    resyncSoundGrid(e.grid, controls.page, controls.slots);
    // 9. No fade in progress (harmony voice gain and echo time reset with
    // their effects).
    e.transitionFlag = false;
    e.transitionGain = 1.0f;
    e.tailGain = 1.0f;
    e.effects.spillover = SpilloverState{};
    e.resetAfterFade = false;
    e.streaming = false;
    // 10. No smoothing after a reset.
    copySettings(e.smoothedSettings, e.currentSettings);
    copySettings(e.targetSettings, e.currentSettings);
    // 11. (harmony grain and interval cache reset with the harmony)
    e.presetSlot = -1;
    // 12. Published first, then marked applied: a save in between still
    // returns the restore.
    publishSettings(e);
    if (restoring) e.appliedSequence.store(pending, std::memory_order_release);
}

void requestFadedReset(SignalEngine& e, const HostControls& controls) {
    if (e.streaming)
        e.resetAfterFade = true;
    else
        resetEngine(e, controls);
}

}  // namespace gnasher
