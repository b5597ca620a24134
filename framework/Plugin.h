#pragma once
// qor::Plugin: the framework base of a plug-in. It owns everything the host
// interface needs (identity, channel counts, parameters, programs, sample rate
// and block size, MIDI queues, the state chunk buffer, the prepare and reset
// flags) and knows nothing about sound. The plug-in class derives from it,
// implements the virtual operations, describes itself and registers its
// parameters; the rest is the format bindings' (framework/Binding.h).
#include <array>
#include <atomic>
#include <cstdint>
#include <limits>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "framework/Parameters.h"
#include "framework/ProcessBlock.h"
#include "framework/VstAbi.h"

namespace qor {

constexpr int32_t kMidiQueueCapacity = 1024;

struct MidiQueue {
    std::array<MidiMessage, kMidiQueueCapacity> messages{};
    int32_t count = 0;
};

struct Program {
    std::string name;
    std::vector<float> values;  // real values, in parameter order
};

// What the plug-in class states about itself in its constructor; the
// bindings hand it to hosts.
struct PluginDescription {
    const char* effectName = nullptr;
    const char* vendorName = nullptr;
    int32_t uniqueId = 0;
    int32_t version = 0;
    bool isInstrument = false;
    int32_t numInputs = 2;
    int32_t numOutputs = 2;
    bool acceptsMidi = false;
    bool sendsMidi = false;
    int32_t tailSize = 0;
    double lowestSampleRate = 0.0;  // the plug-in narrows the rates it serves
    double highestSampleRate = std::numeric_limits<double>::max();
    std::vector<Program> programs;
};

// What a format binding keeps of its host and the stream: the plug-in class
// sees it only through the operations it is called with.
struct HostState {
    vst::EffectRecord* effect = nullptr;
    vst::HostCallback hostCallback = nullptr;
    int32_t currentProgram = 0;
    double sampleRate = 44100.0;
    int32_t maxBlockSize = 128;
    int32_t initialDelay = 0;
    bool prepared = false;
    bool prepareFailed = false;  // the last prepare threw: silence until a resume
    std::atomic<bool> resetRequested{false};
    MidiQueue midiIn;
    MidiQueue midiOut;
    // Host-side records for outgoing MIDI, built in place so sending allocates nothing.
    std::array<vst::MidiEvent, kMidiQueueCapacity> midiOutEvents{};
    std::array<vst::Event*, kMidiQueueCapacity> midiOutPointers{};
    vst::SizedEventList<kMidiQueueCapacity> midiOutList{};
};

class Plugin {
public:
    Plugin();
    virtual ~Plugin();
    Plugin(const Plugin&) = delete;
    Plugin& operator=(const Plugin&) = delete;

    // ---- virtual operations: the boundary to the plug-in class ----
    virtual void prepare(int32_t maxBlockSize, double sampleRate);
    virtual void reset();
    // The reset a program change or a restored state left pending, run on the
    // audio thread before the next block. The default resets at once; a
    // plug-in may first fade out what is playing.
    virtual void runPendingReset();
    virtual void process(const ProcessBlock& block) = 0;
    virtual void parameterChanged(int32_t index, float realValue);
    virtual void saveState(std::vector<uint8_t>& out);
    virtual void loadState(const uint8_t* data, size_t size);
    virtual bool formatParameter(uint32_t index, std::string& out, float realValue);
    // A factory preset by the plug-in's own number, for formats whose hosts
    // list presets from the plug-in's data (the VST program list stays as it
    // is). Any host thread; it takes effect at the next block. The default
    // knows none and answers false.
    virtual bool loadFactoryPreset(int32_t index);

    // ---- parameters ----
    int32_t parameterCount() const { return static_cast<int32_t>(parameters.size()); }
    bool validParameter(int32_t index) const { return index >= 0 && index < parameterCount(); }
    // The description of a valid parameter.
    const ParameterInfo& parameterInfo(int32_t index) const { return parameters[static_cast<size_t>(index)]; }
    float parameterValue(int32_t index) const;  // normalized; 0 for a bad index
    float parameterReal(int32_t index) const;   // toReal of the normalized value
    // The setParameter callback: clamp, store, parameterChanged. A value that
    // is not finite is ignored.
    void setParameterNormalized(int32_t index, float value);
    // String entry: map, clamp, store, parameterChanged. A value that is not
    // finite is ignored. True when the value was stored.
    bool setParameterReal(int32_t index, float real);
    // The text the host shows: formatParameter, or the default text.
    std::string parameterText(int32_t index);

protected:
    // ---- for the plug-in class ----
    // Identity, channels, capabilities and programs: set in the constructor.
    PluginDescription description;
    // Parameters are registered in the constructor, in host order.
    int32_t addParameter(const ParameterInfo& info);
    // Asks the host to refresh its parameter display (skipped without a host).
    void requestDisplayUpdate();
    // Sets the delay the host is told of (the effect record's initial
    // delay); call it from prepare, before the host reads it after switching
    // processing on.
    void setInitialDelay(int32_t frames);
    // Queues a MIDI message for the host after the current block; false when
    // the queue is full.
    bool sendMidi(const MidiMessage& message);

private:
    // The bindings (framework/Binding.h) reach what follows; tests through
    // their own accessor.
    friend struct Binding;
    friend struct PluginTestAccess;

    // ---- state chunk (framework layer) ----
    // The chunk for a host, built into the calling thread's own buffer: the
    // bytes stay as they are until the same thread asks again, while other
    // threads (a host's autosave beside its user interface) get theirs. Any
    // non-audio thread.
    const std::vector<uint8_t>& buildChunk();
    // The chunk written into `out` (its capacity kept).
    void writeChunk(std::vector<uint8_t>& out);
    bool loadChunk(const uint8_t* data, size_t size);

    // ---- preparation ----
    // True for a rate the plug-in serves: finite, above 0 and within
    // lowestSampleRate..highestSampleRate. The host's other rates are refused
    // and the previous rate stays.
    bool servesSampleRate(double rate) const;
    // Runs prepare for the current rate and `blockSize`. A prepare that throws
    // (memory or a thread refused, anything) leaves prepareFailed set: every
    // block then writes silence, and only a resume prepares again. True when
    // prepare succeeded.
    bool runPrepare(int32_t blockSize);

    bool storeParameter(int32_t index, float normalized);

    HostState host;
    std::vector<ParameterInfo> parameters;
    // Normalized values, one heap cell each so that a cell's address never
    // moves; any host thread reads and writes them without a lock.
    std::vector<std::unique_ptr<std::atomic<float>>> parameterValues;
    // The chunks handed to hosts, one buffer per calling thread. A thread new
    // to the plug-in takes over the buffer asked for least recently, so a
    // host that saves from ever new threads holds at most this many.
    struct ChunkBuffer {
        std::thread::id owner;
        uint64_t lastRequest = 0;  // 0: never used
        std::vector<uint8_t> bytes;
    };
    static constexpr size_t kChunkBufferCount = 8;
    std::array<ChunkBuffer, kChunkBufferCount> chunkBuffers;
    uint64_t chunkRequests = 0;
    std::mutex chunkLock;  // guards the two above; control threads only
    ChunkBuffer& chunkBufferFor(std::thread::id caller);
};

// The four entries the effect record points at.
intptr_t dispatcher(vst::EffectRecord* effect, int32_t opcode, int32_t index, intptr_t value, void* ptr,
                    float opt);
void setParameterCallback(vst::EffectRecord* effect, int32_t index, float value);
float getParameterCallback(vst::EffectRecord* effect, int32_t index);
void processReplacing(vst::EffectRecord* effect, float** inputs, float** outputs, int32_t frames);

// What the entry point does: check the host's version, build the plug-in with
// `factory` and its effect record. Returns null when the host is too old or
// anything fails; never throws.
vst::EffectRecord* createEffect(vst::HostCallback hostCallback, Plugin* (*factory)());

// The plug-in object behind a record, or null.
Plugin* pluginOf(vst::EffectRecord* effect);

// Defined by the plug-in: builds the one plug-in object of this library.
Plugin* createPlugin();

}  // namespace qor
