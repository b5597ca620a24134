#pragma once
// The per-block record the audio callback adapter hands to process(), and one
// queued MIDI message.
#include <cstdint>

namespace qor {

struct MidiMessage {
    uint32_t frame = 0;  // offset within the block
    uint8_t status = 0;
    uint8_t data1 = 0;
    uint8_t data2 = 0;
    uint8_t length = 0;  // meaningful bytes, 1 to 3
};
static_assert(sizeof(MidiMessage) == 8);

struct ProcessBlock {
    const float* const* inputs = nullptr;
    float* const* outputs = nullptr;
    int32_t numInputs = 0;
    int32_t numOutputs = 0;
    int32_t frames = 0;
    const MidiMessage* midiEvents = nullptr;
    int32_t midiEventCount = 0;
    double sampleRate = 44100.0;
    bool hasTimeInfo = false;
    bool playing = false;
    bool recording = false;
    bool cycleActive = false;
    bool tempoValid = false;
    bool ppqValid = false;
    double tempo = 120.0;
    double ppqPosition = 0.0;
    double barStartPosition = 0.0;
    double cycleStart = 0.0;
    double cycleEnd = 0.0;
    double samplePosition = 0.0;
    int32_t timeSigNumerator = 4;
    int32_t timeSigDenominator = 4;
};

}  // namespace qor
