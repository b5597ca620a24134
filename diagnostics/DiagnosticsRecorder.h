#pragma once
// The diagnostics session of one plug-in object: a marker file in the content
// folder switches it on at prepare; the audio thread hands every rendered
// frame to a single-producer single-consumer ring that a recorder thread of
// its own drains into the session files.
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>

#include "diagnostics/DiagnosticsSlot.h"

namespace gnasher {

struct DiagnosticsRecorder {
    std::unique_ptr<DiagnosticsSlot[]> ring;
    DiagnosticsSlot staging;
    std::atomic<uint32_t> writeIndex{0};
    std::atomic<uint32_t> readIndex{0};
    std::atomic<uint32_t> droppedFrames{0};
    std::atomic<bool> stopRequested{false};
    std::atomic<bool> running{false};
    uint64_t frameCounter = 0;         // audio thread only
    uint64_t lastCallbackStartUs = 0;  // audio thread only
    uint32_t sessionRate = 44100;
    int32_t hostMaxFrames = 0;
    std::string sessionPath;
    std::thread thread;

    DiagnosticsRecorder() = default;
    DiagnosticsRecorder(const DiagnosticsRecorder&) = delete;
    DiagnosticsRecorder& operator=(const DiagnosticsRecorder&) = delete;
    ~DiagnosticsRecorder();

    // Session control, on the thread that runs prepare (never during a
    // callback). The marker is resourcePath("Diagnostics.on"); the root lies
    // two levels above pluginFolder().
    void updateDiagnostics(int32_t maxBlockSize, double sampleRate);
    // The same decision with the marker file and plug-in folder given.
    void updateDiagnosticsAt(const std::string& markerPath, const std::string& folder,
                             int32_t maxBlockSize, double sampleRate);
    void stopDiagnostics();

    // Producer steps, audio thread only. A callback runs them only when
    // isRecording() held at its start.
    bool isRecording() const { return running.load(std::memory_order_acquire); }
    void beginDiagnosticsBlock(uint32_t callbackFrames);
    void appendDiagnosticsFrame(float dryLeft, float dryRight, float wetLeft, float wetRight,
                                uint32_t limited, uint32_t clampFlag, uint32_t invalid,
                                float inputLevel, float prelimitLevel);
    void endDiagnosticsBlock(int32_t note, float gate);
    void pushDiagnosticsSlot();

    // Recorder thread: a file of the session folder, or null.
    std::FILE* openSessionFile(const char* name, const char* mode) const;
};

// Once per frame, inline in the per-sample loop: peaks keep their value when
// the candidate is not a number.
inline void DiagnosticsRecorder::appendDiagnosticsFrame(float dryLeft, float dryRight, float wetLeft,
                                                        float wetRight, uint32_t limited,
                                                        uint32_t clampFlag, uint32_t invalid,
                                                        float inputLevel, float prelimitLevel) {
    if (staging.frames >= kDiagnosticsSlotFrames) pushDiagnosticsSlot();
    DiagnosticsSlot& s = staging;
    s.limiter_samples += limited;
    s.amp_input_clamps += clampFlag;
    s.invalid_samples += invalid;
    if (prelimitLevel > s.prelimit_peak) s.prelimit_peak = prelimitLevel;
    if (inputLevel > s.input_peak) s.input_peak = inputLevel;
    const float wet = std::fmax(std::fabs(wetLeft), std::fabs(wetRight));
    if (wet > s.output_peak) s.output_peak = wet;
    s.audio[s.frames] = {diagnosticsSample(dryLeft), diagnosticsSample(dryRight),
                         diagnosticsSample(wetLeft), diagnosticsSample(wetRight)};
    s.frames += 1;
}

// The body of the recorder thread; returns when the session ends.
void recorderMain(DiagnosticsRecorder& recorder);

// Audio frames a session records at most: 30 minutes, within the WAV sizes.
uint32_t diagnosticsCapFrames(uint32_t sessionRate);

// A rate in whole hertz, the fraction dropped; rates beyond 32 bits give the
// largest value and NaN or negative ones 0.
uint32_t wholeHertz(double sampleRate);

// "Gnasher Diagnostics" two levels above the plug-in folder; empty when that
// grandparent is empty (no session then).
std::string diagnosticsRoot(const std::string& folder);

// Monotonic clock in whole microseconds.
uint64_t diagnosticsNowUs();

}  // namespace gnasher
