/*
 * Turns patch settings into the constants of one block for the swell, chorus and echo, and returns
 * their states to the start. Swell and chorus blocks depend on the settings and rate alone. The
 * echo block also advances EchoTimeState, so it must be begun once per block, in order.
 */
#include "engine/TimeEffects.h"
#include "sounds/SettingUnits.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace gnasher {

// Samples per beat times the division's beats: at 48000 Hz, 120 bpm and one beat, 24000. The
// finite test comes first because clamp would let NaN through.
float echoTargetSamples(float rate, bool tempoValid, double tempo, float divSetting) {
    float bpm = 120.0f;
    if (tempoValid && std::isfinite(tempo)) bpm = std::clamp(static_cast<float>(tempo), 30.0f, 300.0f);
    const float division = echoDivision(divSetting).beats;
    return rate * 60.0f / bpm * division;
}

void resetSwell(SwellState& s) { s = SwellState{}; }

void resetChorusLfo(ChorusLfoState& s) { s = ChorusLfoState{}; }

void resetEchoTime(EchoTimeState& s) { s = EchoTimeState{}; }

void resetEchoChannel(EchoChannel& c) {
    c.filters = EchoFilters{};
    clearDelayLine(c.echoLine);
}

void resetChorusChannel(ChorusChannel& c) { clearDelayLine(c.chorusLine); }

SwellBlock beginSwellBlock(const PatchSettings& smoothed, float rate) {
    SwellBlock b;
    const float fadeIn = smoothed[setting::FadeIn];
    // Full depth comes at a setting of 1/16; 1/32 gives 0.5.
    b.swellDepth = std::clamp(16.0f * fadeIn, 0.0f, 1.0f);
    // The added 3 ms keeps the divisor above zero when the fade time is zero.
    b.swellRise = 1.0f - std::exp(-1.0f / (rate * (fadeInSeconds(fadeIn) + 0.003f)));
    return b;
}

ChorusBlock beginChorusBlock(const PatchSettings& smoothed, float rate) {
    ChorusBlock b;
    const float lfoRate = smoothed[setting::Rate];
    b.lfoStep = chorusRateHz(lfoRate) / rate;
    b.chorusBase = rate * 0.012f;
    b.chorusDepth = rate * (smoothed[setting::Depth] * 0.006f + 0.0005f);
    const float chorusMix = smoothed[setting::ChoMix];
    if (chorusMix > 0.0001f) {
        b.chorusDry = 1.0f - 0.46f * chorusMix;
        b.chorusWet = chorusMix * 0.76f;
    }
    // The LFO step is in cycles per sample, so full width puts the second channel half a cycle
    // away.
    b.lfoOffset[1] = 0.5f * smoothed[setting::Width];
    return b;
}

EchoBlock beginEchoBlock(EchoTimeState& s, const PatchSettings& smoothed, const PatchSettings& target,
                         const EchoTiming& t) {
    const float rate = t.rate;
    const int frames = t.frames;
    EchoBlock b;
    const float pingPong = smoothed[setting::PingPong];
    if (smoothed[setting::DlyMix] > 0.001f) {
        b.echoInput[0] = 1.0f;
        b.echoInput[1] = 1.0f - 0.72f * pingPong;
    }
    b.pingPong = pingPong;
    b.feedback = smoothed[setting::Repeats] * 0.86f;
    b.darkCoefficient = onePoleCoefficient(8500.0f * smoothed[setting::Dark] + 2000.0f, rate);
    b.repeatLowCoefficient = onePoleCoefficient(static_cast<float>(repeatLowHz(smoothed[setting::RptLow])), rate);
    b.wetEchoLevel = smoothed[setting::DlyMix] * smoothed[setting::DlyRev] * 0.81f;

    const float echoTarget = echoTargetSamples(rate, t.tempoValid, t.tempo, target[setting::Div]);
    // Zero means no time yet: the first block after a reset starts on the target without gliding.
    if (s.echoTime == 0.0f) s.echoTime = echoTarget;
    const float previous = s.echoTime;
    s.echoTime += 0.16f * t.smoothingStep * (echoTarget - s.echoTime);
    b.echoDelay[0] = s.echoTime;
    b.echoDelay[1] = 0.997f * s.echoTime;
    for (int c = 0; c < 2; ++c) b.echoTaps[c] = splitDelay(b.echoDelay[c]);
    b.echoGliding = s.echoTime != previous && frames > 0;
    if (b.echoGliding) {
        const float scale[2] = {1.0f, 0.997f};
        s.echoGlideSample = 0;
        for (int c = 0; c < 2; ++c) {
            b.echoGlideStart[c] = scale[c] * previous;
            // A straight line across the block. From 24000 towards 12000 with smoothingStep 1, the
            // new time is 22080, so 480 frames step by -4 on channel 0. The frames test above
            // prevents division by zero.
            b.echoGlideStep[c] = (b.echoDelay[c] - b.echoGlideStart[c]) / static_cast<float>(frames);
        }
    }
    return b;
}

}  // namespace gnasher
