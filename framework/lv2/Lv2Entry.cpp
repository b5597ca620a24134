// The LV2 binding: the library's one export, lv2_descriptor, and the
// descriptor's entries, which drive the same virtual operations of
// qor::Plugin as the VST binding does.
//
//   instantiate  builds the plug-in, takes the host's rate and maximum block
//                length and prepares (files are read here)
//   activate     prepares if needed and resets, as a VST resume does
//   run          takes changed control ports as parameter changes, runs a
//                pending reset and processes the whole block
//   state        save writes the framework's state chunk, restore reads it
//                (or a factory preset's number)
#include <lv2/buf-size/buf-size.h>
#include <lv2/core/lv2.h>
#include <lv2/options/options.h>
#include <lv2/state/state.h>
#include <lv2/urid/urid.h>
#include <lv2/atom/atom.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <vector>

#include "framework/FlushToZero.h"
#include "framework/Binding.h"
#include "framework/lv2/Lv2Ports.h"
#include "resources/ResourcePaths.h"

namespace qor::lv2 {

namespace {

// Used when the host names no block length: LV2 hosts rarely run longer
// blocks, and a longer one is still processed whole.
constexpr int32_t kFallbackMaxBlock = 4096;

struct Instance {
    Plugin* plugin = nullptr;
    std::vector<const float*> inputs;
    std::vector<float*> outputs;
    std::vector<const float*> controls;
    float* latency = nullptr;  // the latency output port, in frames
    // The value each control port had when last taken; a port whose value
    // differs at the start of a block is a parameter change.
    std::vector<float> lastControl;
    LV2_URID atomChunk = 0;
    LV2_URID atomInt = 0;
    LV2_URID chunkKey = 0;
    LV2_URID presetKey = 0;
};

const LV2_URID_Map* findMap(const LV2_Feature* const* features) {
    for (int i = 0; features != nullptr && features[i] != nullptr; ++i)
        if (std::strcmp(features[i]->URI, LV2_URID__map) == 0) return static_cast<const LV2_URID_Map*>(features[i]->data);
    return nullptr;
}

const LV2_Options_Option* findOptions(const LV2_Feature* const* features) {
    for (int i = 0; features != nullptr && features[i] != nullptr; ++i)
        if (std::strcmp(features[i]->URI, LV2_OPTIONS__options) == 0)
            return static_cast<const LV2_Options_Option*>(features[i]->data);
    return nullptr;
}

// bufsz:maxBlockLength, else bufsz:nominalBlockLength, else the fallback.
int32_t hostBlockLength(const LV2_URID_Map* map, const LV2_Options_Option* options) {
    if (map == nullptr || options == nullptr) return kFallbackMaxBlock;
    const LV2_URID maxKey = map->map(map->handle, LV2_BUF_SIZE__maxBlockLength);
    const LV2_URID nominalKey = map->map(map->handle, LV2_BUF_SIZE__nominalBlockLength);
    const LV2_URID intType = map->map(map->handle, LV2_ATOM__Int);
    int32_t nominal = 0;
    for (const LV2_Options_Option* o = options; o->key != 0 || o->value != nullptr; ++o) {
        if (o->context != LV2_OPTIONS_INSTANCE || o->type != intType || o->size != sizeof(int32_t) || o->value == nullptr)
            continue;
        const int32_t value = *static_cast<const int32_t*>(o->value);
        if (value <= 0) continue;
        if (o->key == maxKey) return value;
        if (o->key == nominalKey) nominal = value;
    }
    return nominal > 0 ? nominal : kFallbackMaxBlock;
}

void cleanup(LV2_Handle handle) {
    auto* instance = static_cast<Instance*>(handle);
    delete instance->plugin;
    delete instance;
}

LV2_Handle instantiate(const LV2_Descriptor*, double rate, const char* bundlePath,
                       const LV2_Feature* const* features) {
    auto* instance = new (std::nothrow) Instance;
    if (instance == nullptr) return nullptr;
    try {
        if (bundlePath != nullptr && *bundlePath != '\0') gnasher::setHostGivenPluginFolder(bundlePath);
        const LV2_URID_Map* map = findMap(features);
        if (map == nullptr) {  // the description requires it: state needs URIDs
            delete instance;
            return nullptr;
        }
        instance->atomChunk = map->map(map->handle, LV2_ATOM__Chunk);
        instance->atomInt = map->map(map->handle, LV2_ATOM__Int);
        instance->chunkKey = map->map(map->handle, chunkKey(pluginUri()).c_str());
        instance->presetKey = map->map(map->handle, factoryPresetKey(pluginUri()).c_str());
        instance->plugin = createPlugin();
        if (instance->plugin == nullptr) {
            delete instance;
            return nullptr;
        }
        Plugin& plugin = *instance->plugin;
        HostState& host = Binding::host(plugin);
        const PluginDescription& described = Binding::description(plugin);
        instance->inputs.assign(static_cast<size_t>(described.numInputs), nullptr);
        instance->outputs.assign(static_cast<size_t>(described.numOutputs), nullptr);
        instance->controls.assign(static_cast<size_t>(plugin.parameterCount()), nullptr);
        instance->lastControl.resize(static_cast<size_t>(plugin.parameterCount()));
        // Ports start out at their defaults: a port left there is no change,
        // so a state restored before the first block keeps its values.
        for (int32_t i = 0; i < plugin.parameterCount(); ++i)
            instance->lastControl[static_cast<size_t>(i)] = plugin.parameterInfo(i).defaultValue;
        // A rate the plug-in does not serve, or a failed prepare, refuses the
        // instance: an LV2 host cannot change the rate of a live one.
        if (!Binding::servesSampleRate(plugin, rate)) {
            cleanup(instance);
            return nullptr;
        }
        host.sampleRate = rate;
        host.maxBlockSize = hostBlockLength(map, findOptions(features));
        if (!Binding::runPrepare(plugin, host.maxBlockSize)) {
            cleanup(instance);
            return nullptr;
        }
        return instance;
    } catch (...) {
        cleanup(instance);
        return nullptr;
    }
}

void connectPort(LV2_Handle handle, uint32_t port, void* data) {
    Instance& instance = *static_cast<Instance*>(handle);
    const PluginDescription& described = Binding::description(*instance.plugin);
    const uint32_t outputs = firstOutputPort(described.numInputs);
    const uint32_t controls = firstControlPort(described.numInputs, described.numOutputs);
    if (port < outputs)
        instance.inputs[port] = static_cast<const float*>(data);
    else if (port < controls)
        instance.outputs[port - outputs] = static_cast<float*>(data);
    else if (port - controls < instance.controls.size())
        instance.controls[port - controls] = static_cast<const float*>(data);
    else if (port == latencyPort(described.numInputs, described.numOutputs, instance.plugin->parameterCount()))
        instance.latency = static_cast<float*>(data);
}

// As a VST resume: prepare when due, then reset.
void activate(LV2_Handle handle) {
    Plugin& plugin = *static_cast<Instance*>(handle)->plugin;
    HostState& host = Binding::host(plugin);
    try {
        if ((!host.prepared || host.prepareFailed) && !Binding::runPrepare(plugin, host.maxBlockSize)) return;
        plugin.reset();
        host.midiIn.count = 0;
    } catch (...) {
    }
}

void deactivate(LV2_Handle) {}

void takeControls(Instance& instance) {
    for (size_t i = 0; i < instance.controls.size(); ++i) {
        const float* port = instance.controls[i];
        if (port == nullptr) continue;
        const float value = *port;
        if (!std::isfinite(value) || value == instance.lastControl[i]) continue;
        instance.lastControl[i] = value;
        instance.plugin->setParameterReal(static_cast<int32_t>(i), value);
    }
}

bool isInput(const float* channel, const std::vector<const float*>& inputs) {
    return std::find(inputs.begin(), inputs.end(), channel) != inputs.end();
}

void runBlock(Instance& instance, int32_t frames) {
    Plugin& plugin = *instance.plugin;
    HostState& host = Binding::host(plugin);
    const PluginDescription& described = Binding::description(plugin);
    takeControls(instance);
    if (instance.latency != nullptr) *instance.latency = static_cast<float>(host.initialDelay);
    // A failed prepare is never retried here (it would allocate on the audio
    // thread): the blocks stay silent until activate prepares again.
    if (!host.prepared || host.prepareFailed) {
        for (float* channel : instance.outputs)
            if (channel != nullptr) std::fill(channel, channel + frames, 0.0f);
        return;
    }
    if (host.resetRequested.exchange(false)) plugin.runPendingReset();
    if (frames > host.maxBlockSize) host.maxBlockSize = frames;

    ProcessBlock block;
    block.inputs = instance.inputs.data();
    block.outputs = instance.outputs.data();
    block.numInputs = described.numInputs;
    block.numOutputs = described.numOutputs;
    block.frames = frames;
    block.sampleRate = host.sampleRate;
    block.midiEvents = host.midiIn.messages.data();
    block.midiEventCount = 0;
    // Outputs shared with an input (processing in place) keep the input.
    for (float* channel : instance.outputs)
        if (channel != nullptr && !isInput(channel, instance.inputs)) std::fill(channel, channel + frames, 0.0f);
    host.midiOut.count = 0;
    plugin.process(block);
    host.midiOut.count = 0;  // this edition has no MIDI output port
}

void run(LV2_Handle handle, uint32_t frames) {
    if (frames < 1 || frames > 0x7fffffffu) return;
    FlushToZeroScope flushToZero;
    try {
        runBlock(*static_cast<Instance*>(handle), static_cast<int32_t>(frames));
    } catch (...) {
        // Nothing may escape into the host's audio thread.
    }
}

LV2_State_Status saveState(LV2_Handle handle, LV2_State_Store_Function store, LV2_State_Handle state, uint32_t,
                           const LV2_Feature* const*) {
    Instance& instance = *static_cast<Instance*>(handle);
    try {
        const std::vector<uint8_t>& chunk = Binding::buildChunk(*instance.plugin);
        return store(state, instance.chunkKey, chunk.data(), chunk.size(), instance.atomChunk,
                     LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE);
    } catch (...) {
        return LV2_STATE_ERR_UNKNOWN;
    }
}

LV2_State_Status restoreState(LV2_Handle handle, LV2_State_Retrieve_Function retrieve, LV2_State_Handle state,
                              uint32_t, const LV2_Feature* const*) {
    Instance& instance = *static_cast<Instance*>(handle);
    try {
        size_t size = 0;
        uint32_t type = 0;
        uint32_t flags = 0;
        bool found = false;
        if (const void* data = retrieve(state, instance.chunkKey, &size, &type, &flags)) {
            if (type != instance.atomChunk) return LV2_STATE_ERR_BAD_TYPE;
            if (!Binding::loadChunk(*instance.plugin, static_cast<const uint8_t*>(data), size))
                return LV2_STATE_ERR_UNKNOWN;
            found = true;
        }
        if (const void* data = retrieve(state, instance.presetKey, &size, &type, &flags)) {
            if (type != instance.atomInt || size != sizeof(int32_t)) return LV2_STATE_ERR_BAD_TYPE;
            int32_t preset = 0;
            std::memcpy(&preset, data, sizeof preset);
            if (!instance.plugin->loadFactoryPreset(preset)) return LV2_STATE_ERR_UNKNOWN;
            found = true;
        }
        return found ? LV2_STATE_SUCCESS : LV2_STATE_ERR_NO_PROPERTY;
    } catch (...) {
        return LV2_STATE_ERR_UNKNOWN;
    }
}

const LV2_State_Interface kStateInterface = {&saveState, &restoreState};

const void* extensionData(const char* uri) {
    if (uri != nullptr && std::strcmp(uri, LV2_STATE__interface) == 0) return &kStateInterface;
    return nullptr;
}

const LV2_Descriptor kDescriptor = {GNASHER_LV2_URI, &instantiate, &connectPort, &activate,
                                    &run,            &deactivate, &cleanup,     &extensionData};

}  // namespace

}  // namespace qor::lv2

extern "C" __attribute__((visibility("default"))) const LV2_Descriptor* lv2_descriptor(uint32_t index) {
    return index == 0 ? &qor::lv2::kDescriptor : nullptr;
}

#if GNASHER_STATIC_CXX_RUNTIME
namespace __gnu_cxx {
void __freeres() noexcept;
}

// As in the VST file: the C++ runtime linked into this file gives back its
// exception pool when the host unloads the file.
__attribute__((destructor)) static void releaseRuntimePool() { __gnu_cxx::__freeres(); }
#endif
