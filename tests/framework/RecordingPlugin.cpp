/*
 * Provides a plug-in that logs the framework's calls and can be told to fail. The open function
 * stores its options in a global, then has the host run the entry, whose factory builds the
 * plug-in; the constructor reads those options and publishes the new object through lastCreated.
 * From then on each callback appends to the object's own lists, which a test reads through the
 * returned pointer. Options must be set before the entry runs, and they stay in force for later
 * creations.
 */
#include "RecordingPlugin.h"

#include <new>

#include <stdexcept>

#if defined(__x86_64__)
#include <xmmintrin.h>
#endif

namespace testplugin {

Options nextOptions;
// Does not own the object. It becomes null when the newest plug-in is destroyed; destroying an
// older one leaves it alone.
RecordingPlugin* lastCreated = nullptr;
// Neither counter is reset here, so a test that follows others should compare differences.
int destroyedCount = 0;
int constructedCount = 0;

namespace {

qor::ParameterInfo parameter(qor::ParameterKind kind, const char* id, const char* name, float minimum, float maximum,
                             float defaultValue) {
    qor::ParameterInfo info;
    info.kind = kind;
    info.id = id;
    info.name = name;
    info.minimum = minimum;
    info.maximum = maximum;
    info.defaultValue = defaultValue;
    return info;
}

// On x86-64 and 32-bit Arm the register also holds sticky exception flags, so two raw readings can
// differ after arithmetic even when the modes are the same.
unsigned readControlState() {
#if defined(__x86_64__)
    return _mm_getcsr();
#elif defined(__aarch64__)
    uint64_t fpcr;
    asm volatile("mrs %0, fpcr" : "=r"(fpcr));
    return static_cast<unsigned>(fpcr);
#elif defined(__arm__) && defined(__ARM_FP)
    uint32_t fpscr;
    asm volatile("vmrs %0, fpscr" : "=r"(fpscr));
    return fpscr;
#else
    return 0;
#endif
}

}  // namespace

unsigned BlockCopy::read() { return readControlState(); }

RecordingPlugin::RecordingPlugin() {
    // Thrown before any counting, and the destructor doesn't run for a half-built object, so
    // neither counter nor lastCreated changes.
    if (nextOptions.throwOnConstruction) throw std::runtime_error("construction failed");
    description.effectName = nextOptions.effectName;
    description.vendorName = "Tests";
    description.uniqueId = qor::vst::fourCharacters('T', 'e', 's', 't');
    description.version = 7;
    description.sendsMidi = nextOptions.sendsMidi;
    description.tailSize = 10;
    addParameter(parameter(qor::ParameterKind::Continuous, "gain", "Gain", -12.0f, 12.0f, 0.0f));
    auto unitParameter = parameter(qor::ParameterKind::Continuous, "time", "Time", 0.0f, 1000.0f, 250.0f);
    unitParameter.unit = "ms";
    addParameter(unitParameter);
    addParameter(parameter(qor::ParameterKind::Integer, "steps", "Steps", 1.0f, 8.0f, 4.0f));
    addParameter(parameter(qor::ParameterKind::Toggle, "bypass", "Bypass", 0.0f, 1.0f, 0.0f));
    addParameter(qor::makeListParameter("mode", "Mode with a very long name indeed", {"One", "Two", "Three"}, 1));
    if (nextOptions.withPrograms) {
        description.programs.push_back({"Quiet", {-12.0f, 100.0f, 1.0f, 0.0f, 0.0f}});
        // Gives values for only the first two of the five parameters, where "Quiet" lists all five
        // in the order they were added.
        description.programs.push_back({"A program name longer than twenty-four", {12.0f, 900.0f}});
    }
    payload = {1, 2, 3, 4, 5};
    ++constructedCount;
    lastCreated = this;
}

RecordingPlugin::~RecordingPlugin() {
    ++destroyedCount;
    if (lastCreated == this) lastCreated = nullptr;
}

void RecordingPlugin::prepare(int32_t maxBlockSize, double rate) {
    // Logged before the possible throw, so failed prepares also appear in calls.
    calls.push_back({"prepare", maxBlockSize, rate});
    if (failingPrepares > 0) {
        --failingPrepares;
        throw std::bad_alloc();
    }
}

void RecordingPlugin::reset() { calls.push_back({"reset", 0, 0.0}); }

void RecordingPlugin::process(const qor::ProcessBlock& block) {
    calls.push_back({"process", block.frames, block.sampleRate});
    BlockCopy copy;
    // This copies the record but not the buffers it points to, so the MIDI events and outputs are
    // copied separately below.
    copy.block = block;
    copy.midi.assign(block.midiEvents, block.midiEvents + block.midiEventCount);
    for (int32_t k = 0; k < block.numOutputs; ++k) {
        const float* channel = block.outputs[k];
        // A null output becomes an empty vector, which keeps the index equal to the channel
        // number.
        copy.outputsOnEntry.emplace_back(channel, channel == nullptr ? channel : channel + block.frames);
    }
    copy.controlState = readControlState();
    // The volatile read keeps the product from being computed at compile time. 1e-40 is below the
    // smallest normal float, so it is zero only when denormals are flushed.
    volatile float tiny = 1e-30f;
    copy.denormalProduct = tiny * 1e-10f;
    blocks.push_back(std::move(copy));
    for (const qor::MidiMessage& message : midiToSend) sendMidi(message);
    // Comes last, so a failing call has already recorded its block and queued its MIDI.
    if (throwInProcess) throw std::runtime_error("process failed");
}

void RecordingPlugin::parameterChanged(int32_t index, float realValue) { changes.emplace_back(index, realValue); }

void RecordingPlugin::saveState(std::vector<uint8_t>& out) { out = payload; }

void RecordingPlugin::loadState(const uint8_t* data, size_t size) {
    ++loadStateCalls;
    loadedPayload.assign(data, data + size);
}

std::vector<std::string> RecordingPlugin::callNames() const {
    std::vector<std::string> names;
    for (const Call& call : calls) names.push_back(call.what);
    return names;
}

qor::vst::EffectRecord* entry(qor::vst::HostCallback hostCallback) {
    return qor::createEffect(hostCallback, []() -> qor::Plugin* { return new RecordingPlugin(); });
}

RecordingPlugin* open(gnasher::VstHost& host, Options options) {
    nextOptions = options;
    if (!host.openEntry(&entry)) return nullptr;
    return lastCreated;
}

}  // namespace testplugin
