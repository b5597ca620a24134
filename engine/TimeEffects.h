#pragma once
// Level-driven swell, stereo chorus and the tempo-synced ping-pong echo.
// Per sample the pipeline first steps the swell and the chorus LFO and reads
// both echo returns, then runs each channel's chorus and echo on its bus.
#include "engine/DelayTap.h"
#include "dsp/Primitives.h"
#include "sounds/PatchSettings.h"

namespace gnasher {

// The swell's level, which follows the playing level.
struct SwellState {
    float swellLevel = 0.0f;
};

// The chorus LFO's phase, shared by both channels' chorus.
struct ChorusLfoState {
    float lfoPhase = 0.0f;
};

// The echo time of both channels.
struct EchoTimeState {
    float echoTime = 0.0f;  // smoothed, samples; 0 = take the target at once
    // Each channel's delay at this sample while the echo time glides: it
    // moves sample by sample across the block, as a tape's head would, since
    // a delay that jumped at every block edge would click.
    float echoGlide[2] = {0.0f, 0.0f};
    int echoGlideSample = 0;  // samples of the block glided so far
};

// Per-channel echo filter states.
struct EchoFilters {
    float dark = 0.0f;
    float repeatLow = 0.0f;
};

// One channel's echo (held in each strip): its line and the "Dark" and
// "Rpt Low" states of its returns.
struct EchoChannel {
    DelayLine echoLine;
    EchoFilters filters;
};

// One channel's chorus (held in each strip); its line also gives the
// reverb's early reflections.
struct ChorusChannel {
    DelayLine chorusLine;
};

// Each effect's values of this block, beside its state above.
struct SwellBlock {
    float swellDepth = 0.0f;
    float swellRise = 0.0f;
};

struct ChorusBlock {
    float lfoStep = 0.0f;
    float chorusBase = 0.0f;
    float chorusDepth = 0.0f;
    float chorusDry = 1.0f;  // bus share; 1 with the chorus off
    float chorusWet = 0.0f;  // tap share; 0 with the chorus off
    float lfoOffset[2] = {0.0f, 0.0f};
};

struct EchoBlock {
    float echoInput[2] = {0.0f, 0.0f};  // chorus share entering each line
    float echoDelay[2] = {0.0f, 0.0f};
    DelayTap echoTaps[2];  // the same delays split once per block
    bool echoGliding = false;  // the echo time moved since the last block
    float echoGlideStart[2] = {0.0f, 0.0f};
    float echoGlideStep[2] = {0.0f, 0.0f};
    float feedback = 0.0f;
    float pingPong = 0.0f;
    float darkCoefficient = 0.0f;
    float repeatLowCoefficient = 0.0f;
    float wetEchoLevel = 0.0f;
};

struct ChorusEcho {
    float chorus = 0.0f;   // the main signal of the output stage
    float wetEcho = 0.0f;  // echo term of the output stage and reverb send
};

// Samples of one echo repeat: rate x 60 / tempo x division. The host tempo is
// clamped to 30..300 bpm and taken as 120 when the host gives none.
float echoTargetSamples(float rate, bool tempoValid, double tempo, float divSetting);

void resetSwell(SwellState& s);
void resetChorusLfo(ChorusLfoState& s);
void resetEchoTime(EchoTimeState& s);
// Back to silence: line zero, filter states 0.
void resetEchoChannel(EchoChannel& c);
void resetChorusChannel(ChorusChannel& c);

SwellBlock beginSwellBlock(const PatchSettings& smoothed, float rate);
ChorusBlock beginChorusBlock(const PatchSettings& smoothed, float rate);
// What the echo's block values take from the block besides its settings:
// the rate, the block smoothing step, the host's tempo (valid or not) and the
// block's length.
struct EchoTiming {
    float rate = 48000.0f;
    float smoothingStep = 0.0f;
    bool tempoValid = false;
    double tempo = 0.0;
    int frames = 0;
};
// Also glides the echo time toward the block's target with 0.16 of the
// block smoothing step, reached at the block's last sample.
EchoBlock beginEchoBlock(EchoTimeState& s, const PatchSettings& smoothed, const PatchSettings& target,
                         const EchoTiming& t);

// Swell gain of this sample (also updates the swell level).
inline float stepSwell(SwellState& s, const SwellBlock& b, float level) {
    if (level < 0.0018f)
        s.swellLevel *= 0.995f;
    else
        s.swellLevel += b.swellRise * (1.0f - s.swellLevel);
    return 1.0f - b.swellDepth * (1.0f - s.swellLevel);
}

inline void stepChorusLfo(ChorusLfoState& s, const ChorusBlock& b) {
    s.lfoPhase += b.lfoStep;
    if (s.lfoPhase >= 1.0f) s.lfoPhase -= 1.0f;
}

inline void stepEchoGlide(EchoTimeState& s, const EchoBlock& b) {
    if (!b.echoGliding) return;
    // From the start each time: a running sum would drift by a fraction of
    // a sample over a block and jump back at the next one.
    const float k = static_cast<float>(++s.echoGlideSample);
    s.echoGlide[0] = b.echoGlideStart[0] + b.echoGlideStep[0] * k;
    s.echoGlide[1] = b.echoGlideStart[1] + b.echoGlideStep[1] * k;
}

// One channel's echo tap at this sample: the gliding delay while the echo
// time moves, else the block's.
template <class Line>
inline float readEchoTap(const Line& echoLine, const EchoBlock& b, const EchoTimeState& s,
                         int channel) {
    return b.echoGliding ? readDelayLine(echoLine, s.echoGlide[channel]) : readDelayTap(echoLine, b.echoTaps[channel]);
}

// A tap through "Dark", less its "Rpt Low" part.
inline float filterEchoReturn(EchoFilters& f, const EchoBlock& b, float tap) {
    f.dark += b.darkCoefficient * (tap - f.dark);
    f.repeatLow += b.repeatLowCoefficient * (f.dark - f.repeatLow);
    return f.dark - f.repeatLow;
}

// One channel's echo return: the line read through "Dark", less its "Rpt Low" part.
template <class Line>
inline float readEchoReturn(const Line& echoLine, EchoFilters& f, const EchoBlock& b,
                            const EchoTimeState& s, int channel) {
    return filterEchoReturn(f, b, readEchoTap(echoLine, b, s, channel));
}

// One sample's inputs of a channel's chorus and echo. `send` scales what
// enters the lines from the bus (the sound-change fade, so that no jump of
// the patch is recorded and replayed later); the echo's own repeats
// recirculate unscaled, so a tail rings on through a sound change.
struct ChorusEchoInput {
    float bus = 0.0f;
    float ownReturn = 0.0f;    // this channel's echo return
    float otherReturn = 0.0f;  // the other channel's, for the ping-pong
    float send = 1.0f;
    float wetEchoLevel = 0.0f;  // the echo's level of this sample
    float lfoPhase = 0.0f;      // the chorus LFO's phase of this sample
    int channel = 0;            // 0 left, 1 right
};

// Chorus and echo write of one channel on its bus.
// Always inlined: the chain's per-instruction-set files include it, and an
// out-of-line copy built for AVX2 could be the one the linker keeps for all.
template <class Line>
[[gnu::always_inline]] inline ChorusEcho processChorusEcho(Line& chorusLine, Line& echoLine, const ChorusBlock& chorus,
                                                           const EchoBlock& echo, const ChorusEchoInput& x) {
    const float bus = x.bus, ownReturn = x.ownReturn, otherReturn = x.otherReturn, send = x.send;
    const int channel = x.channel;
    float p = x.lfoPhase + chorus.lfoOffset[channel];
    if (p >= 1.0f) p -= 1.0f;
    const float w = 1.0f - 4.0f * std::fabs(p - 0.5f);
    const float delay = chorus.chorusBase + chorus.chorusDepth * w * (1.5f - 0.5f * w * w);
    const float tap = readDelayLine(chorusLine, delay);
    ChorusEcho out;
    out.chorus = bus * chorus.chorusDry + chorus.chorusWet * tap;
    writeDelayLine(chorusLine, send * bus);
    const float input = out.chorus * echo.echoInput[channel];
    writeDelayLine(echoLine, send * input + echo.feedback * (ownReturn + echo.pingPong * (otherReturn - ownReturn)));
    out.wetEcho = x.wetEchoLevel * ownReturn;
    return out;
}

}  // namespace gnasher
