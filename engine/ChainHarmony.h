/*
 * Fills the stretch's two harmony channels from a pitch tracker on the dry mono and two voices
 * that read the harmony line behind its writes. The tracker is stepped first and sets how far the
 * voices may go before the next analysis. That span is then rendered as one run, or sample by
 * sample while a voice reads too near the write position. Voices and gain live in local copies
 * until the end, so the copies in the state are stale inside the loop.
 */
#pragma once
// The chain's harmony pass (ChainKernel.h).
#include "engine/ChainLanes.h"
#include "engine/SignalEngine.h"

namespace gnasher {

namespace chain {

// Per-sample step 6 (the harmony parts) with the harmony line's write (8).
template <class Form>
inline void harmonyPass(HarmonyState& h, const HarmonyBlock& b, int length, Stretch& s) {
    if (!b.active) {
        for (int i = 0; i < length; ++i) {
            s.harmony[0][i] = 0.0f;
            s.harmony[1][i] = 0.0f;
        }
        // The line is still written while the harmony is off, so the voices find recent input, not
        // a gap, once it is active again.
        LineCursor line = openLine(h.harmonyLine);
        writeRun(line, s.harmonyInput, length);
        closeLine(h.harmonyLine, line);
        return;
    }
    DelayLine& line = h.harmonyLine;
    PitchVoice voices[2] = {h.voices[0], h.voices[1]};
    float voiceGain = h.voiceGain;
    // Runs between the tracker's analyses (at most one a stretch): within
    // one the voices' targets hold and the line writes may go ahead of the
    // reads (readShiftedRun).
    int fed = 0;  // samples whose tracker step is done
    for (int i = 0; i < length;) {
        if (fed == i) {
            // Must be at least 1, or fed would not pass i. With 21 at i = 0 and length 64, samples
            // 0 to 19 are fed as one run, stopping just short of the analysis sample.
            const int ahead = samplesToAnalysis(h.tracker);
            if (ahead == 1) {
                harmonyTrackerSample(h, voices, b, s.dryMono[i]);
                fed = i + 1;
            } else {
                fed = i + std::min(length - i, ahead - 1);
                feedPitchTracker(h.tracker, s.dryMono + i, fed - i);
            }
        }
        const bool voiced = b.fixedMode || h.tracker.detectedNote >= 0;
        for (; i < fed;) {
            const int count = fed - i;
            // Both voices read the same line, so the one with the larger reach decides. The test
            // is repeated after each single sample, as count shrinks and the rest may then fit.
            if (shiftRunFits(line,
                             std::max(runGrainReach(voices[0], h.grainTarget), runGrainReach(voices[1], h.grainTarget)),
                             count)) {
                float gains[kChainStretch];
                // Where GCC runs such loops in vectors, the targets first,
                // then the gain's recursion.
                constexpr bool targetsFirst = Form::Lanes::width == 1;
                if constexpr (targetsFirst)
                    for (int k = 0; k < count; ++k) gains[k] = harmonyGainTarget(voiced, s.level[i + k]);
                const float rise = b.gainRise, fall = b.gainFall;
#pragma GCC unroll 4
                for (int k = 0; k < count; ++k) {
                    const float gainTarget = targetsFirst ? gains[k] : harmonyGainTarget(voiced, s.level[i + k]);
                    // One-pole smoothing with separate rise and fall rates: from 0.2 towards 1 at
                    // rise 0.1 the gain becomes 0.28.
                    voiceGain += (gainTarget > voiceGain ? rise : fall) * (gainTarget - voiceGain);
                    gains[k] = voiceGain;
                }
                // Taken before writeRun moves the position on, since the reads count from where
                // the run's first sample goes.
                const int start = line.writePosition;
                LineCursor cursor = openLine(line);
                writeRun(cursor, s.harmonyInput + i, count);
                closeLine(line, cursor);
                float y[2][kChainStretch + 3];
                for (int v = 0; v < 2; ++v)
                    readShiftedRun(voices[v], {line, start, count, y[v]}, voices[v].targetRatio, h.grainTarget,
                                   b.crossfadeStep);
                for (int k = 0; k < count; ++k) {
                    const HarmonyParts p = harmonyMix(b, y[0][k], y[1][k], gains[k]);
                    s.harmony[0][i + k] = p.left;
                    s.harmony[1][i + k] = p.right;
                }
                i = fed;
            } else {
                const HarmonyParts p = harmonyVoicesSample(h, voices, voiceGain, b, s.level[i], voiced);
                s.harmony[0][i] = p.left;
                s.harmony[1][i] = p.right;
                // Written after the voices have read, the reverse of the run above.
                writeDelayLine(line, s.harmonyInput[i]);
                ++i;
            }
        }
    }
    h.voices[0] = voices[0];
    h.voices[1] = voices[1];
    h.voiceGain = voiceGain;
}

}  // namespace chain
}  // namespace gnasher
