/*
 * Opens an effect through its entry function, wraps its dispatcher and function pointers in typed
 * calls, and answers what the effect asks of its host. open() and openEntry() both lead to
 * finishOpen(), which checks the record, registers it and sends Open; later requests mostly go
 * through dispatch(). Calls in the other direction arrive at the static hostCallback(), which
 * looks up the owning host and passes them to answer(). Counters and sent MIDI events gathered
 * there record what the plug-in did. close() sends Close before it unloads the library, and it
 * also runs before a new effect is opened.
 */
#include "host/VstHost.h"

#include <dlfcn.h>

#include <algorithm>
#include <cstring>
#include <utility>

namespace gnasher {

namespace {

// Text queries hand the plug-in a zeroed buffer of this size and force its last byte to zero, so
// the result ends within the buffer.
constexpr size_t kTextBufferSize = 256;

// Which host owns which effect record. The plug-in's callbacks carry only the
// record; during creation they carry null, and then the host being opened on
// this thread answers.
std::mutex registryMutex;
std::vector<std::pair<vst::EffectRecord*, VstHost*>> registry;
// One pointer per thread keeps hosts that open plug-ins on different threads at the same time from
// answering for each other.
thread_local VstHost* openingHost = nullptr;

// A record that is not registered yet also falls through to openingHost, which covers a plug-in
// that passes its new record before the entry function has returned. Outside that call the result
// for an unknown record is null.
VstHost* hostFor(vst::EffectRecord* effect) {
    if (effect != nullptr) {
        std::lock_guard<std::mutex> lock(registryMutex);
        for (const auto& [record, host] : registry)
            if (record == effect) return host;
    }
    return openingHost;
}

void registerHost(vst::EffectRecord* effect, VstHost* host) {
    std::lock_guard<std::mutex> lock(registryMutex);
    registry.emplace_back(effect, host);
}

void unregisterHost(vst::EffectRecord* effect) {
    std::lock_guard<std::mutex> lock(registryMutex);
    std::erase_if(registry, [effect](const auto& entry) { return entry.first == effect; });
}

}  // namespace

VstHost::VstHost() = default;

VstHost::~VstHost() { close(); }

bool VstHost::open(const std::string& path) {
    close();
    library_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (library_ == nullptr) {
        const char* error = dlerror();
        lastError_ = "cannot load " + path + ": " + (error != nullptr ? error : "unknown error");
        return false;
    }
    void* symbol = dlsym(library_, "VSTPluginMain");
    // The second name is tried only when the first is not exported.
    if (symbol == nullptr) symbol = dlsym(library_, "main");
    if (symbol == nullptr) {
        lastError_ = path + " exports neither VSTPluginMain nor main";
        close();
        return false;
    }
    return finishOpen(reinterpret_cast<vst::EntryFunction>(symbol));
}

bool VstHost::openEntry(vst::EntryFunction entry) {
    close();
    return finishOpen(entry);
}

bool VstHost::finishOpen(vst::EntryFunction entry) {
    // The pointer is set just around the entry call, because a plug-in may call back, for instance
    // for the version, before its record is known here.
    openingHost = this;
    vst::EffectRecord* record = entry(&VstHost::hostCallback);
    openingHost = nullptr;
    if (record == nullptr) {
        lastError_ = "the entry point returned no effect";
        close();
        return false;
    }
    if (record->magic != vst::kEffectMagic || record->dispatcher == nullptr) {
        lastError_ = "the entry point returned a malformed effect record";
        // effect_ is still null, so close() sends nothing to the record and only unloads the
        // library, if there is one.
        close();  // not ours to free: the record may not even be one
        return false;
    }
    // Both steps must come before Open. dispatch() does nothing without effect_, and callbacks
    // made during Open find this host through the registry, since openingHost is null again.
    effect_ = record;
    registerHost(record, this);
    dispatch(vst::op::Open);
    return true;
}

void VstHost::close() {
    if (effect_ != nullptr) {
        vst::EffectRecord* record = effect_;
        // The dispatcher is called directly because dispatch() refuses Close. The record stays
        // registered during the call so that callbacks made while closing still find this host.
        record->dispatcher(record, vst::op::Close, 0, 0, nullptr, 0.0f);
        effect_ = nullptr;  // freed by the plug-in
        // Only the pointer's value is compared here, so it does not matter that the record is
        // gone.
        unregisterHost(record);
    }
    // The library goes last, since the dispatcher's code is in it. After openEntry() there is none
    // to unload.
    if (library_ != nullptr) {
        dlclose(library_);
        library_ = nullptr;
    }
}

// A result of 0 can be the plug-in's own answer or mean that no effect is open; the wrappers below
// inherit this.
intptr_t VstHost::dispatch(int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt) {
    if (effect_ == nullptr || opcode == vst::op::Close) return 0;  // close() is the one way to close
    return effect_->dispatcher(effect_, opcode, index, value, ptr, opt);
}

void VstHost::setParameter(int32_t index, float value) {
    if (effect_ != nullptr && effect_->setParameter != nullptr) effect_->setParameter(effect_, index, value);
}

float VstHost::getParameter(int32_t index) {
    if (effect_ == nullptr || effect_->getParameter == nullptr) return 0.0f;
    return effect_->getParameter(effect_, index);
}

// The arrays must hold a pointer for each channel the effect announces, which the overload below
// arranges.
void VstHost::process(float** inputs, float** outputs, int32_t frames) {
    if (effect_ != nullptr && effect_->processReplacing != nullptr)
        effect_->processReplacing(effect_, inputs, outputs, frames);
}

void VstHost::process(const std::vector<std::vector<float>>& inputs, std::vector<std::vector<float>>& outputs,
                      int32_t frames, float poison) {
    // Without an effect the caller's outputs keep their old contents.
    if (effect_ == nullptr) return;
    // A negative channel count is taken as 0, as the cast to size_t would otherwise make it huge.
    const auto inputCount = static_cast<size_t>(std::max(effect_->numInputs, 0));
    const auto outputCount = static_cast<size_t>(std::max(effect_->numOutputs, 0));
    // The plug-in may read every input channel it announced: pad with silence.
    std::vector<std::vector<float>> paddedInputs(inputCount, std::vector<float>(static_cast<size_t>(frames), 0.0f));
    // Copying stops at the shorter length, and surplus channels are dropped. With 2 announced
    // inputs, 256 frames and one given channel of 100 samples, the first input gets those and 156
    // zeros, and the second is silent.
    for (size_t c = 0; c < inputCount && c < inputs.size(); ++c)
        std::copy_n(inputs[c].begin(), std::min(inputs[c].size(), paddedInputs[c].size()), paddedInputs[c].begin());
    // Filling with the poison value lets the caller recognise samples that the plug-in did not
    // write.
    outputs.assign(outputCount, std::vector<float>(static_cast<size_t>(frames), poison));
    std::vector<float*> inPointers, outPointers;
    // Pointers are collected only once the channels have their final size, so none of them can go
    // stale.
    for (auto& channel : paddedInputs) inPointers.push_back(channel.data());
    for (auto& channel : outputs) outPointers.push_back(channel.data());
    process(inPointers.data(), outPointers.data(), frames);
}

void VstHost::setSampleRate(float rate) {
    // The value is stored first so that a plug-in asking for the rate while it handles the opcode
    // gets the new one. finishOpen() does not send the rate, so one set before opening is only
    // seen if the plug-in asks.
    sampleRate_.store(rate);
    dispatch(vst::op::SetSampleRate, 0, 0, nullptr, rate);
}

void VstHost::setBlockSize(int32_t frames) {
    // The same order as for the sample rate, and for the same reason.
    blockSize_.store(frames);
    dispatch(vst::op::SetBlockSize, 0, frames);
}

std::string VstHost::readText(int32_t opcode, int32_t index) {
    char buffer[kTextBufferSize] = {};
    dispatch(opcode, index, 0, buffer);
    buffer[kTextBufferSize - 1] = '\0';
    return buffer;
}

std::string VstHost::effectName() { return readText(vst::op::GetEffectName); }
std::string VstHost::vendorString() { return readText(vst::op::GetVendorString); }
std::string VstHost::productString() { return readText(vst::op::GetProductString); }
std::string VstHost::parameterName(int32_t index) { return readText(vst::op::GetParamName, index); }
std::string VstHost::parameterLabel(int32_t index) { return readText(vst::op::GetParamLabel, index); }
std::string VstHost::parameterDisplay(int32_t index) { return readText(vst::op::GetParamDisplay, index); }
std::string VstHost::programName() { return readText(vst::op::GetProgramName); }

std::string VstHost::programNameIndexed(int32_t index, intptr_t* result) {
    char buffer[kTextBufferSize] = {};
    const intptr_t answer = dispatch(vst::op::GetProgramNameIndexed, index, -1, buffer);
    // The raw answer is passed on because an empty name alone does not show whether the plug-in
    // handled the request.
    if (result != nullptr) *result = answer;
    buffer[kTextBufferSize - 1] = '\0';
    return buffer;
}

intptr_t VstHost::canDo(const std::string& capability) {
    // The dispatcher takes a mutable pointer, so it gets a copy and the caller's string cannot be
    // altered.
    std::string text = capability;
    return dispatch(vst::op::CanDo, 0, 0, text.data());
}

bool VstHost::setParameterText(int32_t index, const std::string& text) {
    std::string copy = text;
    return dispatch(vst::op::String2Parameter, index, 0, copy.data()) != 0;
}

intptr_t VstHost::parameterProperties(int32_t index, vst::ParameterProperties& out) {
    // Clearing the struct first keeps values from an earlier query out of fields that the plug-in
    // leaves unwritten.
    out = vst::ParameterProperties{};
    return dispatch(vst::op::GetParameterProperties, index, 0, &out);
}

intptr_t VstHost::inputProperties(int32_t index, vst::PinProperties& out) {
    out = vst::PinProperties{};
    return dispatch(vst::op::GetInputProperties, index, 0, &out);
}

intptr_t VstHost::outputProperties(int32_t index, vst::PinProperties& out) {
    out = vst::PinProperties{};
    return dispatch(vst::op::GetOutputProperties, index, 0, &out);
}

std::vector<uint8_t> VstHost::getChunk(bool bank) {
    void* data = nullptr;
    // The plug-in puts the address of its own memory into data and returns the size. The bytes are
    // copied at once, so the result does not depend on how long that memory lives. Index 0 asks
    // for the bank and 1 for the program, as in setChunk().
    const intptr_t size = dispatch(vst::op::GetChunk, bank ? 0 : 1, 0, &data);
    if (size <= 0 || data == nullptr) return {};
    const auto* bytes = static_cast<const uint8_t*>(data);
    return std::vector<uint8_t>(bytes, bytes + size);
}

bool VstHost::setChunk(const std::vector<uint8_t>& chunk, bool bank) {
    std::vector<uint8_t> copy = chunk;
    // An empty chunk is still sent, with size 0 and a null pointer.
    return dispatch(vst::op::SetChunk, bank ? 0 : 1, static_cast<intptr_t>(copy.size()),
                    copy.empty() ? nullptr : copy.data()) != 0;
}

vst::MidiEvent VstHost::midiEvent(int32_t deltaFrames, uint8_t status, uint8_t data1, uint8_t data2) {
    // Value initialisation zeroes the fields that are not set below.
    vst::MidiEvent event{};
    event.type = vst::eventType::Midi;
    event.byteSize = sizeof(vst::MidiEvent);
    event.deltaFrames = deltaFrames;
    event.midiData[0] = status;
    event.midiData[1] = data1;
    event.midiData[2] = data2;
    return event;
}

intptr_t VstHost::sendEvents(const std::vector<vst::MidiEvent>& events) {
    // The list is valid for this call and the next audio call only; the
    // plug-in copies what it needs.
    std::vector<vst::MidiEvent> copies = events;
    // The list ends in an array of pointers, so its storage is sized by hand with room for at
    // least two. One event gives two slots, the second null, while numEvents says 1.
    const size_t slots = std::max<size_t>(copies.size(), 2);
    std::vector<uint8_t> storage(offsetof(vst::EventList, events) + slots * sizeof(vst::Event*), 0);
    auto* list = reinterpret_cast<vst::EventList*>(storage.data());
    list->numEvents = static_cast<int32_t>(copies.size());
    list->reserved = 0;
    for (size_t i = 0; i < copies.size(); ++i) list->events[i] = reinterpret_cast<vst::Event*>(&copies[i]);
    return dispatch(vst::op::ProcessEvents, 0, 0, list);
}

void VstHost::setTimeInfo(const vst::TimeRecord& time) {
    time_ = time;
    // The flag is raised after the copy, so GetTime does not hand out time_ before it has first
    // been filled.
    timeValid_.store(true);
}

// GetTime then answers 0, although time_ keeps its contents.
void VstHost::clearTimeInfo() { timeValid_.store(false); }

std::vector<vst::MidiEvent> VstHost::sentMidi() const {
    // The lock is shared with answer(), which may be appending. The caller gets a copy, and the
    // collected events stay in place.
    std::lock_guard<std::mutex> lock(sentMutex_);
    return sent_;
}

intptr_t VstHost::hostCallback(vst::EffectRecord* effect, int32_t opcode, int32_t index, intptr_t value,
                               void* ptr, float opt) {
    VstHost* host = hostFor(effect);
    // With no host to ask, the version is still answered, so a plug-in that checks it can go on;
    // other requests get 0.
    if (host == nullptr) return opcode == vst::hostOp::Version ? vst::kInterfaceVersion : 0;
    if (effect == nullptr) host->nullEffectCalls_.fetch_add(1);
    return host->answer(opcode, index, value, ptr, opt);
}

intptr_t VstHost::answer(int32_t opcode, int32_t, intptr_t value, void* ptr, float) {
    switch (opcode) {
        case vst::hostOp::Version:
            versionRequests_.fetch_add(1);
            return versionAnswer_;
        case vst::hostOp::GetTime:
            timeRequests_.fetch_add(1);
            lastTimeMask_.store(value);
            // The plug-in receives the address of the host's own record, so a later setTimeInfo()
            // changes what that pointer shows. The requested mask is recorded but does not filter
            // the fields.
            return timeValid_.load() ? reinterpret_cast<intptr_t>(&time_) : 0;
        case vst::hostOp::UpdateDisplay:
            displayUpdates_.fetch_add(1);
            return 1;
        case vst::hostOp::ProcessEvents: {
            // The call is counted even when the list is null.
            outgoingEventCalls_.fetch_add(1);
            const auto* list = static_cast<const vst::EventList*>(ptr);
            if (list == nullptr) return 0;
            std::lock_guard<std::mutex> lock(sentMutex_);
            for (int32_t i = 0; i < list->numEvents; ++i) {
                const vst::Event* event = list->events[i];
                // Events of other types are skipped without changing the answer. MIDI events are
                // copied whole, as the list belongs to the plug-in.
                if (event != nullptr && event->type == vst::eventType::Midi)
                    sent_.push_back(*reinterpret_cast<const vst::MidiEvent*>(event));
            }
            return 1;
        }
        case vst::hostOp::CurrentId:
            // While the entry function runs, effect_ is not set yet and the answer is 0.
            return effect_ != nullptr ? effect_->uniqueID : 0;
        case vst::hostOp::GetSampleRate:
            // The cast drops any fraction, so 44100.5 is reported as 44100.
            return static_cast<intptr_t>(sampleRate_.load());
        case vst::hostOp::GetBlockSize:
            return blockSize_.load();
        case vst::hostOp::GetCurrentProcessLevel:
            return 0;
        case vst::hostOp::GetVendorString:
            // The plug-in's buffer must have room for the text and its terminator: 8 bytes here,
            // 18 for the product string below.
            if (ptr != nullptr) std::strcpy(static_cast<char*>(ptr), "Purrvex");
            return ptr != nullptr ? 1 : 0;
        case vst::hostOp::GetProductString:
            if (ptr != nullptr) std::strcpy(static_cast<char*>(ptr), "Gnasher test host");
            return ptr != nullptr ? 1 : 0;
        case vst::hostOp::GetVendorVersion:
            return 1;
        default:
            // Zero tells the plug-in that the request is not supported.
            return 0;
    }
}

}  // namespace gnasher
