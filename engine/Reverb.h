#pragma once
// Four-line feedback delay network spread over both channels, fed through a
// per-channel pre-delay, with early reflections taken from the chorus lines;
// and the shimmer, an octave-up copy of the dry guitar fed into it.
#include "engine/DelayTap.h"
#include "engine/GrainSync.h"
#include "engine/PitchShift.h"
#include "dsp/Primitives.h"
#include "sounds/PatchSettings.h"

namespace gnasher {

// The "Tail Hi" low-pass states of one channel's two network lines.
struct ReverbFilters {
    float tailA = 0.0f;
    float tailB = 0.0f;
};

// One channel's reverb (held in each strip): its pre-delay, its two lines of
// the network and their "Tail Hi" states.
struct ReverbChannel {
    DelayLine preDelayLine, reverbLineA, reverbLineB;
    ReverbFilters filters;
};

// A channel's reverb as a pass holds it: cursors on its lines and a copy of
// its states, handed back by closeReverb.
struct ReverbCursors {
    LineCursor preDelayLine, reverbLineA, reverbLineB;
    ReverbFilters filters;
};

inline ReverbCursors openReverb(ReverbChannel& c) {
    return {openLine(c.preDelayLine), openLine(c.reverbLineA), openLine(c.reverbLineB), c.filters};
}

inline void closeReverb(ReverbChannel& c, const ReverbCursors& r) {
    closeLine(c.preDelayLine, r.preDelayLine);
    closeLine(c.reverbLineA, r.reverbLineA);
    closeLine(c.reverbLineB, r.reverbLineB);
    c.filters = r.filters;
}

// The shimmer's line (the dry guitar, less its lows), its octave reader
// (read by readShifted) and its two one-pole states. Its grain is fitted to the line every 40 ms: twice the
// lag at which the line repeats best, which for a note is a whole number of
// its periods and for a chord the lag at which its notes meet in phase again.
struct ShimmerState {
    DelayLine shimmerLine;
    float phase = 0.18f;
    float ratio = 2.0f;
    float crossfade = 1.0f;
    float previousPhase = 0.0f;
    float previousRatio = 2.0f;
    float grain = 0.0f;  // 0 after reset: the base grain is taken at once
    float inverseGrain = 0.0f;
    float previousGrain = 0.0f;
    float previousInverseGrain = 0.0f;
    float grainTarget = 0.0f;
    int untilFit = 0;  // samples to the next fit of the grain
    float inputState = 0.0f;
    float outputState = 0.0f;
};

struct ReverbBlock {
    float halfDecay = 0.0f;  // 0.5 x decay gain: the Hadamard mix's scale
    float tailCoefficient = 0.0f;
    float preDelay = 1.0f;
    float tapA = 0.0f, tapB = 0.0f, tapC = 0.0f, tapD = 0.0f;
    float earlyDelay[2] = {0.0f, 0.0f};
    // The same delays split once per block (kept inside their lines by the engine).
    DelayTap preDelayTap, networkTaps[4], earlyTaps[2];
    float reverbLevel = 0.0f;
    float earlyLevel = 0.0f;
    float octaveMix = 0.0f;  // the shimmer's share of the reverb's input
};

// The shimmer's values of this block, beside its state above.
struct ShimmerBlock {
    bool shimmerActive = false;
    float shimmerGrain = 0.0f;  // the base grain, until the first fit
    float shimmerCrossfadeStep = 0.0f;
    int shimmerFitInterval = 1;
    int shimmerShortestLag = 0, shimmerLongestLag = 0;  // half grains searched
    int shimmerFitWindow = 0, shimmerFitStride = 1;
    float shimmerInputCoefficient = 0.0f;
    float shimmerOutputCoefficient = 0.0f;
};

// The four network taps of one sample, after their "Tail Hi" low-passes.
struct ReverbTaps {
    float a = 0.0f, b = 0.0f, c = 0.0f, d = 0.0f;
};

// Terms one channel hands to the output stage, already at their levels.
struct ReverbTerms {
    float early = 0.0f;
    float reverb = 0.0f;
};

// Decay gain per pass of the network for a "Decay" setting: the tail falls by
// 60 dB in "Decay" x 9.65 + 0.35 seconds.
float reverbDecayGain(float decaySetting);

// Back to silence: lines zero, filter states 0.
void resetReverbChannel(ReverbChannel& c);

// Back to silence: the reader and states at their start, the line zero.
void resetShimmer(ShimmerState& s);

// Fits the shimmer's grain to what its line holds now (kept when it is silent).
void fitShimmerGrain(ShimmerState& s, const ShimmerBlock& b);

ReverbBlock beginReverbBlock(const PatchSettings& smoothed, float rate);
// Active while both the reverb's send and "Oct Mix" are up.
ShimmerBlock beginShimmerBlock(const PatchSettings& smoothed, float rate);

// The shimmer signal of this sample; always writes shimmerLine (zeros while
// inactive, so it restarts from silence).
[[gnu::always_inline]] inline float processShimmer(ShimmerState& s, const ShimmerBlock& b, float dryMono) {
    DelayLine& shimmerLine = s.shimmerLine;
    if (!b.shimmerActive) {
        writeDelayLine(shimmerLine, 0.0f);
        return 0.0f;
    }
    if (s.grainTarget <= 0.0f) s.grainTarget = b.shimmerGrain;
    if (--s.untilFit <= 0) {
        s.untilFit = b.shimmerFitInterval;
        fitShimmerGrain(s, b);
    }
    const float y = readShiftedLanes(s, shimmerLine, 2.0f, s.grainTarget, b.shimmerCrossfadeStep);
    s.inputState += b.shimmerInputCoefficient * (dryMono - s.inputState);
    writeDelayLine(shimmerLine, dryMono - s.inputState);
    s.outputState += b.shimmerOutputCoefficient * (y - s.outputState);
    return 1.42f * s.outputState;
}

// The four network taps of this sample through their "Tail Hi" low-passes;
// `Channel` is a ReverbChannel or a pass's ReverbCursors.
template <class Channel>
inline ReverbTaps readReverbTaps(Channel& left, Channel& right, const ReverbBlock& b) {
    const float k = b.tailCoefficient;
    ReverbFilters& l = left.filters;
    ReverbFilters& r = right.filters;
    l.tailA += k * (readDelayTap(left.reverbLineA, b.networkTaps[0]) - l.tailA);
    l.tailB += k * (readDelayTap(left.reverbLineB, b.networkTaps[1]) - l.tailB);
    r.tailA += k * (readDelayTap(right.reverbLineA, b.networkTaps[2]) - r.tailA);
    r.tailB += k * (readDelayTap(right.reverbLineB, b.networkTaps[3]) - r.tailB);
    return {l.tailA, l.tailB, r.tailA, r.tailB};
}

// One sample's inputs of a channel's pre-delay. `send` scales what enters it
// from the bus and the shimmer (the sound-change fade); the echo's share is
// tail and enters unscaled. While `across` < 1 the pre-delay read moves from
// `preDelayFrom` (a sound change's) to the block's.
struct ReverbInput {
    float chorus = 0.0f;
    float wetEcho = 0.0f;
    float swellGain = 1.0f;
    float shimmer = 0.0f;
    float send = 1.0f;
    float preDelayFrom = 1.0f;
    float across = 1.0f;
};

// One channel's pre-delay, network writes and reverb output (before its
// level), after its echo write.
// Always inlined: the chain's per-instruction-set files include it, and an
// out-of-line copy built for AVX2 could be the one the linker keeps for all.
template <class Channel>
[[gnu::always_inline]] inline float processReverbNetwork(int channel, Channel& lines, const ReverbBlock& b,
                                                         const ReverbTaps& t, const ReverbInput& x) {
    const float chorus = x.chorus, wetEcho = x.wetEcho, swellGain = x.swellGain, shimmer = x.shimmer;
    const float send = x.send, across = x.across;
    auto& preDelayLine = lines.preDelayLine;
    auto& lineA = lines.reverbLineA;
    auto& lineB = lines.reverbLineB;
    float pd = readDelayTap(preDelayLine, b.preDelayTap);
    if (across < 1.0f) {
        const float from = readDelayLine(preDelayLine, x.preDelayFrom);
        pd = from + (pd - from) * across;
    }
    writeDelayLine(preDelayLine, send * chorus + 0.31f * wetEcho + send * (swellGain * shimmer * b.octaveMix));
    const float h = b.halfDecay;
    if (channel == 0) {
        writeDelayLine(lineA, h * (t.a + t.b + t.c + t.d) + 0.3f * pd);
        writeDelayLine(lineB, h * (t.a - t.b + t.c - t.d) + 0.24f * pd);
        return 0.68f * t.a + 0.81f * t.b - 0.37f * t.d;
    }
    writeDelayLine(lineA, h * (t.a + t.b - t.c - t.d) + 0.3f * pd);
    writeDelayLine(lineB, h * (t.a - t.b - t.c + t.d) + 0.24f * pd);
    return 0.68f * t.c + 0.81f * t.d - 0.37f * t.b;
}

// One channel after its echo write, at the block's levels: the early
// reflection, then the network. chorusLine must already hold this sample.
inline ReverbTerms processReverbChannel(int channel, ReverbChannel& reverb, const DelayLine& chorusLine,
                                        const ReverbBlock& b, const ReverbTaps& t, const ReverbInput& x) {
    const float early = readDelayTap(chorusLine, b.earlyTaps[channel]);
    const float out = processReverbNetwork(channel, reverb, b, t, x);
    return {b.earlyLevel * early, b.reverbLevel * out};
}

}  // namespace gnasher
