// The audio callback: turns the host's block into one call of process() with a
// complete ProcessBlock, preparing and resetting the plug-in when due.
#include <algorithm>

#include "framework/FlushToZero.h"
#include "framework/Binding.h"

namespace qor {

namespace {

// Stable insertion sort by frame: at most 1024 entries, in place, no allocation.
void sortByFrame(MidiMessage* messages, int32_t count) {
    for (int32_t i = 1; i < count; ++i) {
        const MidiMessage moving = messages[i];
        int32_t j = i;
        while (j > 0 && messages[j - 1].frame > moving.frame) {
            messages[j] = messages[j - 1];
            --j;
        }
        messages[j] = moving;
    }
}

void gatherMidi(Plugin& plugin, ProcessBlock& block) {
    HostState& host = Binding::host(plugin);
    MidiMessage* messages = host.midiIn.messages.data();
    const int32_t count = host.midiIn.count;
    if (count >= 2) sortByFrame(messages, count);
    const auto last = static_cast<uint32_t>(block.frames - 1);
    for (int32_t i = 0; i < count; ++i) messages[i].frame = std::min(messages[i].frame, last);
    block.midiEvents = messages;
    block.midiEventCount = count;
}

constexpr intptr_t kTimeRequestMask = vst::timeFlag::PpqPosValid | vst::timeFlag::TempoValid |
                                      vst::timeFlag::BarsValid | vst::timeFlag::CyclePosValid |
                                      vst::timeFlag::TimeSigValid;
static_assert(kTimeRequestMask == 0x3E00);

// Only fields whose valid bit is set are read: a host may leave the others unfilled.
void gatherTransport(Plugin& plugin, ProcessBlock& block) {
    HostState& host = Binding::host(plugin);
    if (host.hostCallback == nullptr || host.effect == nullptr) return;
    const intptr_t answer =
        host.hostCallback(host.effect, vst::hostOp::GetTime, 0, kTimeRequestMask, nullptr, 0.0f);
    const auto* time = reinterpret_cast<const vst::TimeRecord*>(answer);
    if (time == nullptr) return;
    const int32_t flags = time->flags;
    block.hasTimeInfo = true;
    block.playing = (flags & vst::timeFlag::Playing) != 0;
    block.recording = (flags & vst::timeFlag::Recording) != 0;
    block.cycleActive = (flags & vst::timeFlag::CycleActive) != 0;
    block.tempoValid = (flags & vst::timeFlag::TempoValid) != 0;
    block.ppqValid = (flags & vst::timeFlag::PpqPosValid) != 0;
    if (block.tempoValid) block.tempo = time->tempo;
    if (block.ppqValid) block.ppqPosition = time->ppqPos;
    if (flags & vst::timeFlag::BarsValid) block.barStartPosition = time->barStartPos;
    if (flags & vst::timeFlag::CyclePosValid) {
        block.cycleStart = time->cycleStartPos;
        block.cycleEnd = time->cycleEndPos;
    }
    if (flags & vst::timeFlag::TimeSigValid) {
        block.timeSigNumerator = time->timeSigNumerator;
        block.timeSigDenominator = time->timeSigDenominator;
    }
    block.samplePosition = time->samplePos;
}

bool isInput(const float* channel, float* const* inputs, int32_t numInputs) {
    if (inputs == nullptr) return false;
    for (int32_t i = 0; i < numInputs; ++i)
        if (inputs[i] == channel) return true;
    return false;
}

// Outputs shared with an input (processing in place) keep the input's samples.
void clearOutputs(float* const* inputs, float* const* outputs, int32_t numInputs, int32_t numOutputs,
                  int32_t frames) {
    if (outputs == nullptr) return;
    for (int32_t k = 0; k < numOutputs; ++k) {
        float* channel = outputs[k];
        if (channel == nullptr || isInput(channel, inputs, numInputs)) continue;
        std::fill(channel, channel + frames, 0.0f);
    }
}

// A block the plug-in cannot render: every output, in place or not, is silent.
void silenceOutputs(float* const* outputs, int32_t numOutputs, int32_t frames) {
    if (outputs == nullptr) return;
    for (int32_t k = 0; k < numOutputs; ++k)
        if (outputs[k] != nullptr) std::fill(outputs[k], outputs[k] + frames, 0.0f);
}

void sendQueuedMidi(Plugin& plugin) {
    HostState& host = Binding::host(plugin);
    const int32_t count = host.midiOut.count;
    if (count == 0 || host.hostCallback == nullptr || host.effect == nullptr || !Binding::description(plugin).sendsMidi)
        return;
    for (int32_t i = 0; i < count; ++i) {
        const MidiMessage& message = host.midiOut.messages[static_cast<size_t>(i)];
        vst::MidiEvent& event = host.midiOutEvents[static_cast<size_t>(i)];
        event = vst::MidiEvent{};
        event.type = vst::eventType::Midi;
        event.byteSize = sizeof(vst::MidiEvent);
        event.deltaFrames = static_cast<int32_t>(message.frame);
        event.midiData[0] = message.status;
        event.midiData[1] = message.data1;
        event.midiData[2] = message.data2;
        host.midiOutPointers[static_cast<size_t>(i)] = reinterpret_cast<vst::Event*>(&event);
    }
    host.midiOutList.numEvents = count;
    host.midiOutList.reserved = 0;
    std::copy_n(host.midiOutPointers.begin(), count, host.midiOutList.events);
    host.hostCallback(host.effect, vst::hostOp::ProcessEvents, 0, 0, &host.midiOutList, 0.0f);
    host.midiOut.count = 0;
}

void runBlock(Plugin& plugin, float** inputs, float** outputs, int32_t frames) {
    HostState& host = Binding::host(plugin);
    const PluginDescription& described = Binding::description(plugin);
    // A failed prepare is never retried here (it would allocate on the audio
    // thread at every block): the blocks stay silent until a resume.
    const bool ready = host.prepareFailed
                           ? false
                           : host.prepared ||
                                 Binding::runPrepare(plugin, host.maxBlockSize > 0 ? host.maxBlockSize : frames);
    if (!ready) {
        silenceOutputs(outputs, described.numOutputs, frames);
        host.midiIn.count = 0;
        return;
    }
    if (host.resetRequested.exchange(false)) plugin.runPendingReset();
    if (frames > host.maxBlockSize) host.maxBlockSize = frames;

    ProcessBlock block;
    block.inputs = inputs;
    block.outputs = outputs;
    block.numInputs = described.numInputs;
    block.numOutputs = described.numOutputs;
    block.frames = frames;
    block.sampleRate = host.sampleRate;
    gatherMidi(plugin, block);
    gatherTransport(plugin, block);
    clearOutputs(inputs, outputs, described.numInputs, described.numOutputs, frames);

    host.midiOut.count = 0;
    plugin.process(block);
    host.midiIn.count = 0;
    sendQueuedMidi(plugin);
}

}  // namespace

void processReplacing(vst::EffectRecord* effect, float** inputs, float** outputs, int32_t frames) {
    Plugin* plugin = pluginOf(effect);
    if (frames < 1 || plugin == nullptr) return;
    FlushToZeroScope flushToZero;
    try {
        runBlock(*plugin, inputs, outputs, frames);
    } catch (...) {
        // Nothing may escape into the host's audio thread, and the host never
        // gets back a buffer the block did not finish.
        silenceOutputs(outputs, Binding::description(*plugin).numOutputs, frames);
    }
}

}  // namespace qor
