#pragma once
// A plug-in class for framework tests: it records what the framework asks of
// it, so the tests can see the order and arguments of prepare, reset and
// process, the block record, the MIDI and the state of the outputs on entry.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "framework/Plugin.h"
#include "host/VstHost.h"

namespace testplugin {

struct Call {
    std::string what;  // "prepare", "reset", "process"
    int32_t frames = 0;
    double sampleRate = 0.0;
};

struct BlockCopy {
    qor::ProcessBlock block;
    std::vector<qor::MidiMessage> midi;
    std::vector<std::vector<float>> outputsOnEntry;
    unsigned controlState = 0;  // the floating-point control register inside process
    static unsigned read();      // the same, outside
    float denormalProduct = -1.0f;
};

class RecordingPlugin : public qor::Plugin {
public:
    RecordingPlugin();
    ~RecordingPlugin() override;

    void prepare(int32_t maxBlockSize, double sampleRate) override;
    void reset() override;
    void process(const qor::ProcessBlock& block) override;
    void parameterChanged(int32_t index, float realValue) override;
    void saveState(std::vector<uint8_t>& out) override;
    void loadState(const uint8_t* data, size_t size) override;

    std::vector<Call> calls;
    std::vector<BlockCopy> blocks;
    std::vector<std::pair<int32_t, float>> changes;
    std::vector<uint8_t> payload;        // what saveState writes
    std::vector<uint8_t> loadedPayload;  // what loadState received
    int loadStateCalls = 0;
    std::vector<qor::MidiMessage> midiToSend;  // queued by every process call
    bool throwInProcess = false;
    int failingPrepares = 0;  // the next this many prepares throw std::bad_alloc

    std::vector<std::string> callNames() const;
};

// Options for the next plug-in the test entry builds.
struct Options {
    bool withPrograms = false;
    bool sendsMidi = false;
    bool throwOnConstruction = false;
    const char* effectName = "Recording Plug";
};

extern Options nextOptions;
extern RecordingPlugin* lastCreated;
extern int destroyedCount;
extern int constructedCount;

// Entry functions: through the framework's entry (as the file's entry does).
qor::vst::EffectRecord* entry(qor::vst::HostCallback hostCallback);

// Opens a fresh recording plug-in in `host`; returns it.
RecordingPlugin* open(gnasher::VstHost& host, Options options = {});

}  // namespace testplugin
