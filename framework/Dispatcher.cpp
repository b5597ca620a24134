// The host's requests other than parameter access and audio.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "framework/Binding.h"

namespace qor {

namespace {

// Answers the host's numbered requests: the dispatcher finds the plug-in behind the effect record
// and hands the opcode to one switch, whose cases read or change the plug-in and its host state.
// Work for the audio side is left in that state: queued MIDI, a cleared prepared flag or a reset
// request, which the audio callback picks up at its next block. Text goes out through copyText,
// cut to the limits below. Exceptions stop at the outer callbacks, and a request that cannot be
// served mostly answers 0.
constexpr size_t kParamTextMax = 31;
constexpr size_t kProgramNameMax = 24;
constexpr size_t kEffectNameMax = 32;
constexpr size_t kVendorTextMax = 64;
// Shown as the single program of a plug-in whose description lists none, so that the current name
// and the indexed name agree.
constexpr const char* kDefaultProgramName = "Default";

// Copies at most `maxChars` characters and always the terminating zero.
void copyText(void* destination, const char* source, size_t maxChars) {
    if (destination == nullptr) return;
    char* out = static_cast<char*>(destination);
    size_t length = 0;
    // A null source leaves the length at 0, so the host gets an empty string rather than its
    // buffer's old contents.
    if (source != nullptr) {
        while (length < maxChars && source[length] != '\0') ++length;
        // Exactly `length` bytes are copied and the zero goes after them, so the destination needs
        // room for maxChars + 1 bytes.
        std::memcpy(out, source, length);
    }
    out[length] = '\0';
}

void copyText(void* destination, const std::string& source, size_t maxChars) {
    copyText(destination, source.c_str(), maxChars);
}

// After a failed prepare a resume is the one place that tries again; the
// engine is reset only once it is prepared.
void resume(Plugin& plugin) {
    HostState& host = Binding::host(plugin);
    // Events queued before the resume belong to the stream that stopped; left in place they would
    // sound in the first new block.
    host.midiIn.count = 0;
    // A new sample rate or block size clears `prepared`, so the next resume prepares again; with
    // nothing changed the resume goes straight to the reset.
    if ((!host.prepared || host.prepareFailed) && !Binding::runPrepare(plugin, host.maxBlockSize)) return;
    plugin.reset();
}

void setProgram(Plugin& plugin, intptr_t value) {
    HostState& host = Binding::host(plugin);
    const PluginDescription& described = Binding::description(plugin);
    // An index outside the list changes nothing: the current program, the parameters and the
    // pending reset stay as they were.
    if (described.programs.empty() || value < 0 || value >= static_cast<intptr_t>(described.programs.size())) return;
    host.currentProgram = static_cast<int32_t>(value);
    const Program& program = described.programs[static_cast<size_t>(value)];
    // Stops at the shorter of the two lists: with 5 parameters and a program of 3 values,
    // parameters 3 and 4 keep what they had.
    for (size_t i = 0; i < static_cast<size_t>(plugin.parameterCount()) && i < program.values.size(); ++i) {
        const auto index = static_cast<int32_t>(i);
        // Programs store values in each parameter's own units, while the setter takes the
        // normalized form, hence the conversion through that parameter's info.
        plugin.setParameterNormalized(index, toNormalized(plugin.parameterInfo(index), program.values[i]));
    }
    // Only requests the reset: runBlock takes the flag at the start of a block and runs it there.
    // Stored after the loop, so a block that sees the flag also finds the new values in place.
    host.resetRequested.store(true);
}

const char* currentProgramName(const Plugin& plugin) {
    const HostState& host = Binding::host(plugin);
    const PluginDescription& described = Binding::description(plugin);
    if (described.programs.empty()) return kDefaultProgramName;
    // Checked here as well as in setProgram, because the index is kept in the host state apart
    // from the list it points into.
    if (host.currentProgram < 0 || host.currentProgram >= static_cast<int32_t>(described.programs.size()))
        return "";
    return described.programs[static_cast<size_t>(host.currentProgram)].name.c_str();
}

intptr_t programNameIndexed(const Plugin& plugin, int32_t index, void* data) {
    const PluginDescription& described = Binding::description(plugin);
    if (index < 0) return 0;
    if (described.programs.empty()) {
        // Without programs, index 0 alone exists and carries the default name; a higher index
        // answers 0, which ends a host's enumeration.
        if (index != 0) return 0;
        copyText(data, kDefaultProgramName, kProgramNameMax);
        return 1;
    }
    if (index >= static_cast<int32_t>(described.programs.size())) return 0;
    copyText(data, described.programs[static_cast<size_t>(index)].name, kProgramNameMax);
    return 1;
}

intptr_t stringToParameter(Plugin& plugin, int32_t index, const char* text) {
    if (!plugin.validParameter(index) || text == nullptr) return 0;
    const ParameterInfo& info = plugin.parameterInfo(index);
    float real = 0.0f;
    if (info.kind == ParameterKind::List) {
        bool found = false;
        // Labels must match exactly, case included, and the first match wins. The value is the
        // label's position: with labels "Off" and "On", the text "On" gives 1.0.
        for (size_t i = 0; i < info.labels.size() && !found; ++i) {
            if (info.labels[i] == text) {
                real = static_cast<float>(i);
                found = true;
            }
        }
        if (!found) return 0;
    } else {
        char* end = nullptr;
        const double parsed = std::strtod(text, &end);
        // strtod leaves `end` at the start when it finds no number. Text after a number is
        // ignored, so "12 dB" sets 12.
        if (end == text) return 0;
        real = static_cast<float>(parsed);
    }
    return plugin.setParameterReal(index, real) ? 1 : 0;  // a non-finite number sets nothing
}

// Bytes in the whole message, status included.
uint8_t midiLength(uint8_t status) {
    // The mask joins 0xC0 and 0xD0, program change and channel pressure, which carry one data
    // byte: 0xD3 & 0xE0 is 0xC0, so 2. A note-on 0x91 gives 0x80, so 3.
    if (status < 0xF0) return (status & 0xE0) == 0xC0 ? 2 : 3;
    // System messages have no common pattern: song position has two data bytes, time code and song
    // select one, and the rest count as the status byte alone.
    if (status == 0xF2) return 3;
    if (status == 0xF1 || status == 0xF3) return 2;
    return 1;
}

// Appends to the queue, so several lists sent before one block add up; runBlock empties it after
// processing. Order is kept as received, since gatherMidi sorts by frame later.
void queueEvents(Plugin& plugin, const vst::EventList* list) {
    HostState& host = Binding::host(plugin);
    if (list == nullptr) return;
    // The list really holds numEvents pointers, more than the two it declares:
    // index them through a plain pointer, not the declared array.
    const vst::Event* const* events = list->events;
    for (int32_t i = 0; i < list->numEvents; ++i) {
        const vst::Event* event = events[i];
        if (event == nullptr || event->type != vst::eventType::Midi) continue;
        // A full queue drops this event and the rest of the list; the events already queued stay.
        if (host.midiIn.count >= kMidiQueueCapacity) return;
        const auto* midi = reinterpret_cast<const vst::MidiEvent*>(event);
        MidiMessage& message = host.midiIn.messages[static_cast<size_t>(host.midiIn.count++)];
        // Clamped before the cast: -1 would turn into 4294967295, which gatherMidi would then move
        // to the block's last frame instead of its first. The upper bound waits for gatherMidi,
        // where the block's length is known.
        message.frame = static_cast<uint32_t>(midi->deltaFrames < 0 ? 0 : midi->deltaFrames);
        message.status = midi->midiData[0];
        message.data1 = midi->midiData[1];
        message.data2 = midi->midiData[2];
        message.length = midiLength(message.status);
    }
}

intptr_t pinProperties(int32_t index, void* data, int32_t channels, const char* prefix) {
    if (index < 0 || data == nullptr || index >= channels) return 0;
    auto* pin = static_cast<vst::PinProperties*>(data);
    // Cleared first, so that fields not set below reach the host as zero.
    std::memset(pin, 0, sizeof(vst::PinProperties));
    char text[32];
    // Pins are numbered from 1 for the user: index 0 with prefix "In" gives the label "In 1" and
    // the short label "In1".
    std::snprintf(text, sizeof text, "%s %d", prefix, index + 1);
    copyText(pin->label, text, sizeof pin->label - 1);
    std::snprintf(text, sizeof text, "%s%d", prefix, index + 1);
    copyText(pin->shortLabel, text, sizeof pin->shortLabel - 1);
    // The stereo flag goes on the even pin of a pair that has a right-hand partner. With 3
    // channels, pin 0 gets it, pin 1 is its partner and pin 2 stands alone as mono.
    const bool stereoPairStart = index + 1 < channels && index % 2 == 0;
    pin->flags = stereoPairStart ? (vst::pinFlag::IsActive | vst::pinFlag::IsStereo) : vst::pinFlag::IsActive;
    return 1;
}

intptr_t parameterProperties(const Plugin& plugin, int32_t index, void* data) {
    if (!plugin.validParameter(index) || data == nullptr) return 0;
    const ParameterInfo& info = plugin.parameterInfo(index);
    auto* properties = static_cast<vst::ParameterProperties*>(data);
    std::memset(properties, 0, sizeof(vst::ParameterProperties));
    copyText(properties->label, info.name, sizeof properties->label - 1);
    copyText(properties->shortLabel, info.name, sizeof properties->shortLabel - 1);
    // Lists count as integers because their value is a label index. Kinds not named here keep
    // flags of 0 from the memset.
    if (info.kind == ParameterKind::Integer || info.kind == ParameterKind::List) {
        properties->flags = vst::parameterFlag::UsesIntegerMinMax | vst::parameterFlag::UsesIntStep;
        properties->minInteger = static_cast<int32_t>(info.minimum);
        properties->maxInteger = static_cast<int32_t>(info.maximum);
        properties->stepInteger = 1;
        properties->largeStepInteger = 1;
    } else if (info.kind == ParameterKind::Toggle) {
        properties->flags = vst::parameterFlag::IsSwitch;
    }
    return 1;
}

// Answers 1 for yes, -1 for no and 0 for a capability it does not know.
intptr_t canDo(const Plugin& plugin, const char* text) {
    const PluginDescription& described = Binding::description(plugin);
    if (text == nullptr) return 0;
    const intptr_t receives = described.isInstrument || described.acceptsMidi ? 1 : -1;
    const intptr_t sends = described.sendsMidi ? 1 : -1;
    const std::string capability = text;
    if (capability == "receiveVstEvents" || capability == "receiveVstMidiEvent") return receives;
    if (capability == "sendVstEvents" || capability == "sendVstMidiEvent") return sends;
    if (capability == "receiveVstTimeInfo") return 1;
    if (capability == "bypass" || capability == "offline") return -1;
    return 0;
}

intptr_t getChunk(Plugin& plugin, void* data) {
    if (data == nullptr) return 0;
    // Held by reference because the host is given a pointer into this very vector; a local copy
    // would be destroyed on return and leave that pointer dangling. The plug-in keeps ownership of
    // the bytes.
    const std::vector<uint8_t>& chunk = Binding::buildChunk(plugin);
    *static_cast<void**>(data) = const_cast<uint8_t*>(chunk.data());
    return static_cast<intptr_t>(chunk.size());
}

void closeEffect(vst::EffectRecord* effect, Plugin* plugin) {
    delete plugin;  // virtual: runs the plug-in class's whole destructor
    effect->object = nullptr;
    delete effect;
}

intptr_t dispatch(vst::EffectRecord* effect, Plugin& plugin, int32_t opcode, int32_t index, intptr_t value,
                  void* data, float opt) {
    using namespace vst::op;
    HostState& host = Binding::host(plugin);
    const PluginDescription& described = Binding::description(plugin);
    // Worked out for every opcode, though `index` means a program or a pin in some; only the
    // parameter cases look at it.
    const bool badParameter = !plugin.validParameter(index);
    switch (opcode) {
        case Close:
            // Nothing may touch `plugin`, `host`, `described` or `effect` after this call, since
            // all of them refer to what it deletes.
            closeEffect(effect, &plugin);
            return 0;
        case SetProgram:
            setProgram(plugin, value);
            return 0;
        case GetProgram:
            return host.currentProgram;
        case GetProgramName:
            copyText(data, currentProgramName(plugin), kProgramNameMax);
            return 0;
        case GetParamLabel:
            if (!badParameter) copyText(data, plugin.parameterInfo(index).unit, kParamTextMax);
            return 0;
        case GetParamDisplay:
            if (!badParameter && data != nullptr) copyText(data, plugin.parameterText(index), kParamTextMax);
            return 0;
        case GetParamName:
            if (!badParameter) copyText(data, plugin.parameterInfo(index).name, kParamTextMax);
            return 0;
        case SetSampleRate:  // no rate of zero, below, not finite or beyond what the plug-in serves
            if (!Binding::servesSampleRate(plugin, static_cast<double>(opt))) return 0;
            host.sampleRate = static_cast<double>(opt);
            // Preparation is put off to the next resume or, failing that, the next block, so a
            // rate and a block size set in a row cost one preparation.
            host.prepared = false;
            return 0;
        case SetBlockSize:
            // A size of zero or below is stored as given; runBlock then prepares with the length
            // of the block it received.
            host.maxBlockSize = static_cast<int32_t>(value);
            host.prepared = false;
            return 0;
        case MainsChanged:
            // Switching off (value 0) needs no work, as the queue and the engine are cleared when
            // it is switched on again.
            if (value != 0) resume(plugin);
            return 0;
        case GetChunk:
            return getChunk(plugin, data);
        case SetChunk:  // a negative size would read far past the host's data
            if (value < 0) return 0;
            return Binding::loadChunk(plugin, static_cast<const uint8_t*>(data), static_cast<size_t>(value)) ? 1 : 0;
        case ProcessEvents:
            queueEvents(plugin, static_cast<const vst::EventList*>(data));
            return 1;
        case CanBeAutomated:
            return badParameter ? 0 : (plugin.parameterInfo(index).automatable ? 1 : 0);
        case String2Parameter:
            return stringToParameter(plugin, index, static_cast<const char*>(data));
        case GetProgramNameIndexed:
            return programNameIndexed(plugin, index, data);
        case GetInputProperties:
            return pinProperties(index, data, described.numInputs, "In");
        case GetOutputProperties:
            return pinProperties(index, data, described.numOutputs, "Out");
        case GetPlugCategory:
            return described.isInstrument ? vst::category::Synth : vst::category::Effect;
        case GetEffectName:
            copyText(data, described.effectName, kEffectNameMax);
            return 1;
        case GetVendorString:
            copyText(data, described.vendorName, kVendorTextMax);
            return 1;
        case GetProductString:
            copyText(data, described.effectName, kVendorTextMax);
            return 1;
        case GetVendorVersion:
            return described.version;
        case CanDo:
            return canDo(plugin, static_cast<const char*>(data));
        case GetTailSize:
            return described.tailSize;
        case GetParameterProperties:
            return parameterProperties(plugin, index, data);
        case GetVstVersion:
            return vst::kInterfaceVersion;
        case SetProcessPrecision:
            // Accepts only 0, single precision, because the audio callback works on float buffers.
            return value == 0 ? 1 : 0;
        case GetNumMidiInputChannels:
            return described.isInstrument || described.acceptsMidi ? 16 : 0;
        case GetNumMidiOutputChannels:
            return described.sendsMidi ? 16 : 0;
        default:
            return 0;
    }
}

}  // namespace

intptr_t dispatcher(vst::EffectRecord* effect, int32_t opcode, int32_t index, intptr_t value, void* ptr,
                    float opt) {
    Plugin* plugin = pluginOf(effect);
    // Opcodes outside 1 to 79 are answered with 0 before any plug-in code runs.
    if (plugin == nullptr || opcode < 1 || opcode > 79) return 0;
    try {
        return dispatch(effect, *plugin, opcode, index, value, ptr, opt);
    } catch (...) {
        return 0;  // string and vector work may throw; the host must never see it
    }
}

void setParameterCallback(vst::EffectRecord* effect, int32_t index, float value) {
    Plugin* plugin = pluginOf(effect);
    if (plugin == nullptr) return;
    try {
        plugin->setParameterNormalized(index, value);
    } catch (...) {
    }
}

float getParameterCallback(vst::EffectRecord* effect, int32_t index) {
    Plugin* plugin = pluginOf(effect);
    return plugin == nullptr ? 0.0f : plugin->parameterValue(index);
}

}  // namespace qor
