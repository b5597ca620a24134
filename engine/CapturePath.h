#pragma once
// The capture path: the mono input of a running capture is conditioned (gate,
// compressor, low tightening, drive gain, soft clip), fed to the capture a
// chunk ahead within the block, and its output scaled and equalized (F1 to F4)
// before both strips blend it in.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

#include "capture/CaptureSlot.h"
#include "engine/Filters.h"
#include "dsp/Primitives.h"
#include "sounds/PatchSettings.h"

namespace gnasher {

constexpr int kCaptureProfiles = 5;

// Profiles 1 to 5, in order.
inline constexpr std::array<const char*, kCaptureProfiles> kCaptureFiles = {
    "Captures/jc-a2lite.a2cap", "Captures/deluxe-a2lite.a2cap", "Captures/ac10-a2lite.a2cap",
    "Captures/jcm-a2lite.a2cap", "Captures/5153-a2lite.a2cap"};

struct CaptureInputStage {
    float lowPass = 0.0f;   // s
    float envelope = 0.0f;  // E
    float gate = 0.0f;      // G
    Biquad post[4];         // F1 to F4
    int chunkStart = 0;
    int chunkLength = 0;
    float input[kCaptureMaxChunk] = {};
    float output[kCaptureMaxChunk] = {};  // the chunk's output, scaled and through F1 to F4
    std::uint8_t clamped[kCaptureMaxChunk] = {};  // |y| > 1 before the soft clip
};

struct CaptureCoefficients {
    float inputGain = 1.0f;          // gin
    float inverseGateReference = 0;  // 1 / rho
    float threshold = 0.0f;          // theta
    float outputGain = 1.0f;
    float envelopeRise = 0.0f, envelopeFall = 0.0f;
    float lowPass = 0.0f;
    float gateOpen = 0.0f, gateClose = 0.0f;
    float lowTight = 0.0f;  // 0.75 x "LowTight"
    float comp = 0.0f;      // 5 x "Comp"
    BiquadCoefficients post[4];
};

// The strips' inputs delayed by the capture's conversion latency (host rates
// other than 48 kHz), so that the capture's output meets the input it
// answers and every path carries the one delay the host is told of.
struct CaptureAlignment {
    std::vector<float> left, right;
    int length = 0;  // the latency in host samples; 0 = no delay
    int position = 0;
};

// At prepare: a delay of `latency` samples (may allocate).
void prepareCaptureAlignment(CaptureAlignment& a, int latency);
// At reset: silence in the delay.
void clearCaptureAlignment(CaptureAlignment& a);

// Swaps this sample's inputs for those `length` samples ago.
inline void alignCaptureInputs(CaptureAlignment& a, float& left, float& right) {
    const std::size_t p = static_cast<std::size_t>(a.position);
    const float oldLeft = a.left[p], oldRight = a.right[p];
    a.left[p] = left;
    a.right[p] = right;
    left = oldLeft;
    right = oldRight;
    if (++a.position == a.length) a.position = 0;
}

// For running profile 1..5 at this rate.
void computeCaptureCoefficients(CaptureCoefficients& c, const PatchSettings& smoothed, int profile, float rate);
// The block's coefficients into F1 to F4 (states kept).
void loadCaptureCoefficients(CaptureInputStage& s, const CaptureCoefficients& c);
// When the running profile changes: states 0 and the post filters identity.
void resetCaptureInputStage(CaptureInputStage& s);
// At the engine's reset: the low-pass, envelope and gate.
void clearCaptureInputStates(CaptureInputStage& s);

// Above 0.78 the level bends toward 0.98; below it passes unchanged.
inline float softClipCaptureInput(float y) {
    const float size = std::fabs(y);
    if (size <= 0.78f) return y;
    const float past = size - 0.78f;
    return std::copysign(0.78f + 0.2f * past / (past + 0.2f), y);
}

// Steps 1-7 for one frame's mono input x (finite); returns the value fed to
// the capture and records the clamp flag at `frame` of the chunk.
inline float conditionCaptureInput(CaptureInputStage& s, const CaptureCoefficients& c, float x, int frame) {
    const float magnitude = std::fabs(x);
    s.envelope += (magnitude > s.envelope ? c.envelopeRise : c.envelopeFall) * (magnitude - s.envelope);
    float target = s.envelope * c.inverseGateReference - 0.72f;
    target = target < 0.0f ? 0.0f : (target > 1.0f ? 1.0f : target);
    const float over = s.envelope - c.threshold;
    const float excess = over > 0.0f ? over : 0.0f;
    stepOnePole(s.lowPass, c.lowPass, x);
    s.gate += (target > s.gate ? c.gateOpen : c.gateClose) * (target - s.gate);
    const float y = c.inputGain * (x - c.lowTight * s.lowPass) * s.gate / (1.0f + c.comp * excess);
    s.clamped[frame] = std::fabs(y) > 1.0f ? 1 : 0;
    return softClipCaptureInput(y);
}

}  // namespace gnasher
