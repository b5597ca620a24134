#pragma once
// One record of the diagnostics queue: up to 256 frames of dry and processed
// audio with the statistics of the host callback they came from. The field
// names are the column names of the session files.
#include <array>
#include <cmath>
#include <cstdint>

#include "sounds/PatchSettings.h"

namespace gnasher {

constexpr uint32_t kDiagnosticsSlotFrames = 256;
constexpr uint32_t kDiagnosticsRingSlots = 512;

struct DiagnosticsSlot {
    uint64_t start_us = 0;
    uint64_t frame = 0;
    uint64_t callback_gap_us = 0;
    uint64_t callback_work_us = 0;
    uint32_t frames = 0;
    uint32_t revision = 0;
    uint32_t epoch = 0;
    uint32_t callback_frames = 0;
    int32_t page = 0;
    int32_t preset_slot = -1;
    int32_t profile = 0;
    int32_t cab = -1;
    int32_t note = -1;
    double tempo = 0.0;
    double transport_frame = 0.0;
    uint8_t playing = 0;
    uint8_t host_recording = 0;
    uint8_t final_part = 0;
    float input_peak = 0.0f;
    float output_peak = 0.0f;
    float prelimit_peak = 0.0f;
    float gate = 0.0f;
    uint32_t limiter_samples = 0;
    uint32_t amp_input_clamps = 0;
    uint32_t invalid_samples = 0;
    float k2 = 0.0f;
    float k3 = 0.0f;
    float shift_k1 = 0.0f;
    float shift_k2 = 0.0f;
    float shift_k3 = 0.0f;
    PatchSettings settings{};
    // Frame i: dry left, dry right, processed left, processed right.
    std::array<std::array<int16_t, 4>, kDiagnosticsSlotFrames> audio{};
};

// A float sample as a 16-bit sample: non-finite gives 0, the range is clipped
// symmetrically so -32768 never appears.
inline int16_t diagnosticsSample(float x) {
    if (!std::isfinite(x)) return 0;
    if (x < -1.0f) return -32767;
    if (x > 1.0f) return 32767;
    return static_cast<int16_t>(x * 32767.0f);
}

}  // namespace gnasher
