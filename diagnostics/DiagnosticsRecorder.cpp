/*
 * Starts and ends recording sessions and carries audio blocks from the callback to the recorder
 * thread. Within a callback, begin resets the staging slot, each appended frame adds to it, and a
 * full slot or the end of the block copies it into the ring. The two threads share the ring
 * through writeIndex, advanced here, and readIndex, advanced by the recorder.
 */
#include "diagnostics/DiagnosticsRecorder.h"

#include <chrono>
#include <cmath>
#include <exception>
#include <filesystem>

#include "resources/RegularFile.h"
#include "resources/ResourcePaths.h"

namespace gnasher {

namespace {

// Only a regular file switches diagnostics on: opening a FIFO left there
// would block the resume.
bool markerExists(const std::string& path) { return isReadableRegularFile(path); }

}  // namespace

uint64_t diagnosticsNowUs() {
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(
        std::chrono::steady_clock::now().time_since_epoch());
    return static_cast<uint64_t>(ns.count()) / 1000u;
}

std::string diagnosticsRoot(const std::string& folder) {
    // A trailing slash counts as a level: "/a/b/c" gives "/a", but "/a/b/c/" gives "/a/b".
    const std::filesystem::path grandparent =
        std::filesystem::path(folder).parent_path().parent_path();
    if (grandparent.empty()) return {};
    return (grandparent / "Gnasher Diagnostics").string();
}

DiagnosticsRecorder::~DiagnosticsRecorder() { stopDiagnostics(); }

uint32_t wholeHertz(double sampleRate) {
    // The conversion itself is undefined outside 0..2^32; such rates never
    // come from the host binding, which refuses them.
    if (!(sampleRate >= 0.0)) return 0;
    if (sampleRate >= 4294967295.0) return UINT32_MAX;
    return static_cast<uint32_t>(sampleRate);
}

void DiagnosticsRecorder::updateDiagnostics(int32_t maxBlockSize, double sampleRate) {
    updateDiagnosticsAt(resourcePath("Diagnostics.on"), pluginFolder(), maxBlockSize, sampleRate);
}

void DiagnosticsRecorder::updateDiagnosticsAt(const std::string& markerPath,
                                              const std::string& folder, int32_t maxBlockSize,
                                              double sampleRate) {
    const bool marker = markerExists(markerPath);
    const uint32_t rate = wholeHertz(sampleRate);
    // A repeated prepare with the same whole rate and block size keeps the session. After the
    // recorder has ended by itself, running is false and a new session starts.
    if (marker && running.load(std::memory_order_acquire) && sessionRate == rate &&
        hostMaxFrames == maxBlockSize)
        return;
    stopDiagnostics();
    if (!marker) return;
    std::string root = diagnosticsRoot(folder);
    if (root.empty()) return;

    // Holds the root for now; the recorder thread replaces it with the session folder it makes.
    sessionPath = std::move(root);
    hostMaxFrames = maxBlockSize;
    sessionRate = rate;
    writeIndex.store(0, std::memory_order_relaxed);
    readIndex.store(0, std::memory_order_relaxed);
    droppedFrames.store(0, std::memory_order_relaxed);
    frameCounter = 0;
    lastCallbackStartUs = 0;
    stopRequested.store(false, std::memory_order_relaxed);
    try {
        ring.reset(new DiagnosticsSlot[kDiagnosticsRingSlots]);
        // Set before the thread exists, because recorderMain clears it on ending and a later store
        // here could undo that.
        running.store(true, std::memory_order_release);
        thread = std::thread(recorderMain, std::ref(*this));
    } catch (const std::exception& e) {
        running.store(false, std::memory_order_release);
        pluginWarning("Gnasher diagnostics could not start: %s", e.what());
    }
}

// The join must come before the ring is freed: the recorder still drains published slots after the
// stop request.
void DiagnosticsRecorder::stopDiagnostics() {
    running.store(false, std::memory_order_release);
    stopRequested.store(true, std::memory_order_release);
    if (thread.joinable()) thread.join();
    ring.reset();
}

void DiagnosticsRecorder::beginDiagnosticsBlock(uint32_t callbackFrames) {
    const uint64_t now = diagnosticsNowUs();
    DiagnosticsSlot& s = staging;
    s.start_us = now;
    s.frame = frameCounter;
    s.callback_gap_us = lastCallbackStartUs != 0 ? now - lastCallbackStartUs : 0;
    s.callback_work_us = 0;
    s.frames = 0;
    s.callback_frames = callbackFrames;
    s.note = -1;
    s.input_peak = s.output_peak = s.prelimit_peak = s.gate = 0.0f;
    s.limiter_samples = s.amp_input_clamps = s.invalid_samples = 0;
    s.final_part = 0;
    lastCallbackStartUs = now;
}

void DiagnosticsRecorder::endDiagnosticsBlock(int32_t note, float gate) {
    DiagnosticsSlot& s = staging;
    s.note = note;
    s.gate = gate;
    s.callback_work_us = diagnosticsNowUs() - s.start_us;
    s.final_part = 1;
    // Only this last part carries the note, gate and work time. A callback of 600 frames gives
    // slots of 256, 256 and 88.
    if (s.frames > 0) pushDiagnosticsSlot();
}

void DiagnosticsRecorder::pushDiagnosticsSlot() {
    const uint32_t n = writeIndex.load(std::memory_order_relaxed);
    const uint32_t r = readIndex.load(std::memory_order_acquire);
    DiagnosticsSlot& s = staging;
    // The indices run on and wrap at 2^32, so the unsigned difference is the number of unread
    // slots; at 512 the new slot is dropped, since the recorder may be reading the old ones.
    if (n - r > kDiagnosticsRingSlots - 1) {
        droppedFrames.fetch_add(s.frames, std::memory_order_relaxed);
    } else {
        ring[n % kDiagnosticsRingSlots] = s;
        // Release order makes the copied slot visible before its index.
        writeIndex.store(n + 1, std::memory_order_release);
    }
    // Dropped frames count too, so a loss shows as a jump in the next slot's frame.
    frameCounter += s.frames;
    s.frame = frameCounter;
    s.frames = 0;
    s.input_peak = s.output_peak = s.prelimit_peak = 0.0f;
    s.limiter_samples = s.amp_input_clamps = s.invalid_samples = 0;
}

std::FILE* DiagnosticsRecorder::openSessionFile(const char* name, const char* mode) const {
    return std::fopen((std::filesystem::path(sessionPath) / name).c_str(), mode);
}

}  // namespace gnasher
