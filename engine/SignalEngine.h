#pragma once
// The whole state of the signal chain, held inline in the plug-in object.
// Only the delay lines grow, and only in prepareEngine.
#include "cabinet/CabIr.h"
#include "cabinet/Fft128.h"
#include "capture/CaptureSlot.h"
#include "diagnostics/DiagnosticsRecorder.h"
#include "engine/CapturePath.h"
#include "engine/ChainForms.h"
#include "engine/ChannelStrip.h"
#include "engine/Effects.h"
#include "dsp/Primitives.h"
#include "framework/ProcessBlock.h"
#include "sounds/PatchSettings.h"
#include "sounds/SoundGrid.h"

#include <array>
#include <atomic>
#include <cstdint>

namespace gnasher {

// The page index and the five slot-knob values as the host parameters give
// them (real values). The plug-in reads them; the engine keeps the copy.
struct HostControls {
    int page = 0;
    std::array<float, 5> slots{};
};

// What a block's coefficients were last designed from: the smoothed
// settings and a few more values, by their bits; `valid` false before the
// first design.
struct DesignInputs {
    bool valid = false;
    PatchSettings settings{};
    std::array<uint32_t, 6> values{};
};

// Values derived once per block and used by several stages.
struct BlockValues {
    float smoothingStep = 0.0f;   // a: 20 ms time constant per block
    int requestedProfile = 0;     // p from the target "Profile"
    int voice = 1;                // amp voice 0..2
    int cabType = 1;              // cab type 0..2
    float outputGain = 1.0f;
    float limiterThreshold = 0.76f;
    float limiterKnee = 0.22f;
    float fadeStep = 0.0f;
    float irMix = 0.0f;           // m, 0 when the slot is not loaded
    float dryBusGain = 1.0f;      // 1 - 0.126 x "Harm Mix"
};

using SharedSettings = std::array<std::atomic<float>, kSettingCount>;

struct SignalEngine {
    SignalEngine();
    SignalEngine(const SignalEngine&) = delete;
    SignalEngine& operator=(const SignalEngine&) = delete;

    // 1. Patch state.
    PatchSettings currentSettings = kInitialSettings;   // what the grid and restore write
    PatchSettings smoothedSettings = kInitialSettings;  // continuous controls read these
    PatchSettings targetSettings = kInitialSettings;    // stepped choices read these
    SharedSettings publishedSettings{};                 // copy for other threads
    std::atomic<uint32_t> settingsRevision{0};          // odd while a copy is in progress
    SharedSettings pendingSettings{};                   // restored, applied at the next reset
    // Restore generations. A restore makes pendingSequence odd while it
    // writes pendingSettings and even again after (two steps per restore);
    // a reset that applies an even sequence stores it in appliedSequence once
    // it has published. They differ while a restore waits for its reset.
    std::atomic<uint32_t> pendingSequence{0};
    std::atomic<uint32_t> appliedSequence{0};
    bool transitionFlag = false;  // a sound change is fading out
    float transitionGain = 1.0f;
    float tailGain = 1.0f;        // the echo and reverb tails' fade: only a reset's fades them
    bool resetAfterFade = false;  // a reset waits for the output to fade out
    bool streaming = false;       // a block ran since the last reset

    // 2. Rate.
    float sampleRate = 44100.0f;

    // 3. Captures: profiles 1 to 5.
    std::array<CaptureSlot, kCaptureProfiles> captures;
    uint32_t activeProfile = 0;  // 0 = no capture running

    // 4. Cabinet: the eight impulse responses, "Bog57" ... "User".
    std::array<CabIrSlot, kCabSlotCount> cabSlots{};
    std::atomic<uint32_t> irLoadedMask{0};  // bit k: slot k holds a usable response
    int activeCabSlot = -1;                 // -1 = no convolution

    // 5. The tables of the convolution's 128-point FFT.
    FftTables fftTables;

    // 6. The two strips.
    ChannelStrip left, right;
    StripPairState stripStates;  // both strips' filter states, side by side

    // 7. Global state: the capture input stage with its post filters; the
    // effects' state outside the strips, one record per effect (Effects.h):
    // the harmony (harmonyLine, pitch tracker, shift voices), the shimmer
    // (shimmerLine, its reader and states), the swell, the chorus LFO, the
    // echo time, and the tails across a sound change.
    CaptureInputStage captureInput;
    CaptureAlignment captureAlignment;  // the strips' inputs, as late as the capture's output
    EffectsState effects;

    // 8. Host control cache.
    HostControls hostControls;
    SoundGridState grid;  // the page and slot controls' catching state

    // 9. Counters.
    uint32_t resetCount = 0;
    int presetSlot = -1;  // the grid's last chosen sound, -1 = none

    // 10. The diagnostics session (started, kept or stopped by prepare).
    DiagnosticsRecorder diagnostics;

    // The form of the chain's effect passes (ChainForms.h): the best the
    // processor runs, chosen at construction; every form gives the same bits.
    const ChainVariant* chainForm = nullptr;

    // Working values of the current block.
    BlockValues block;
    StripCoefficients stripCoefficients;
    DesignInputs stripDesign;
    CaptureCoefficients captureCoefficients;
    DesignInputs captureDesign;
    EffectBlocks effectBlocks;
    DesignInputs reverbDesign;
    ReverbBlock reverbDesigned;  // before its taps are kept inside the lines
};

// Sizes everything for the rate; may allocate and read files. Never runs
// during processEngine.
void prepareEngine(SignalEngine& e, int maxBlockSize, double sampleRate);

// Back to silence with the patch re-read; no allocation, no file access.
// `controls` are the host parameters read by the plug-in for this reset.
void resetEngine(SignalEngine& e, const HostControls& controls);

// Audio thread, before a block: a reset asked for while the stream plays
// (after a restored state). It runs at the first block start after the
// output has faded out, as for a sound change, and the output fades in
// after it; with no block run since the last reset it runs at once.
void requestFadedReset(SignalEngine& e, const HostControls& controls);

// Renders one host block in place in its output buffers. `controls` are the
// host parameters read at the start of this block.
void processEngine(SignalEngine& e, const qor::ProcessBlock& block, const HostControls& controls);

// Publication of currentSettings for other threads: the revision goes odd,
// the 60 values are copied, the revision goes even again. Audio thread only.
void publishSettings(SignalEngine& e);

// Any thread: a consistent copy of the last publication (retries while a
// copy is in progress or the revision moved during the read).
PatchSettings readPublishedSettings(const SignalEngine& e);

// Any non-audio thread (state restore): values that the next resetEngine
// applies; a newer restore supersedes one still waiting. One writer at a
// time: concurrent callers must hold a lock of their own (the plug-in's
// restore lock); the audio thread never waits for it.
void storePendingSettings(SignalEngine& e, const PatchSettings& values);

// True while a restore waits for the reset that applies it.
bool restorePending(const SignalEngine& e);

// Any thread (the host's display): the published settings, each read as one
// value without the revision protocol (a text that combines two settings may
// mix neighbouring publications), and the loaded cabinet responses.
struct DisplaySnapshot {
    PatchSettings published{};
    uint32_t irLoadedMask = 0;
};
DisplaySnapshot readDisplaySnapshot(const SignalEngine& e);

// The output's delay in host samples that prepareEngine set (the capture's
// rate conversion away from 48 kHz; 0 at 48 kHz).
int engineLatency(const SignalEngine& e);

// Audio thread, before processEngine: a factory sound picked at once (a
// host's preset) with `controls` already on its grid cell; it is applied with
// its fade and published.
void pickEngineSound(SignalEngine& e, const HostControls& controls, int sound);

// Ends the diagnostics session: its thread drains the queue and closes the
// session files. Before the engine goes.
void stopEngineDiagnostics(SignalEngine& e);

// Any non-audio thread (state save): the newest restore while it waits for
// its reset or is being applied, so that a host saving before it plays again
// keeps it; else the last publication. Waits (briefly) while a restore is
// being written.
PatchSettings settingsToSave(const SignalEngine& e);

}  // namespace gnasher
