#pragma once
// VstHost: a small VST 2.4 host of our own. It loads a plug-in file with
// dlopen (or takes an entry function directly), offers the plug-in a host
// callback, and wraps the dispatcher, parameter and audio calls.
//
// The host callback answers version 2400, answers the time request with the
// record given to setTimeInfo (or null after clearTimeInfo, the default), and
// records every display-update request and every outgoing event list. It
// accepts calls with a null effect (hosts see them while the plug-in is being
// created).
//
// Text requests pass zeroed 256-byte buffers and read the text whatever the
// call returns, as real hosts do.
//
//     gnasher::VstHost host;
//     if (!host.open(GNASHER_PLUGIN_PATH)) FAIL() << host.lastError();
//     host.setSampleRate(48000.0f);
//     host.setBlockSize(256);
//     host.resume();
//     host.process(inputs, outputs, 256);   // std::vector<std::vector<float>>
//     host.close();                          // also done by the destructor
//
// One VstHost drives one plug-in instance at a time. Counters that the plug-in
// may touch from any thread are atomic.
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "framework/VstAbi.h"

namespace gnasher {

namespace vst = qor::vst;

class VstHost {
public:
    VstHost();
    ~VstHost();
    VstHost(const VstHost&) = delete;
    VstHost& operator=(const VstHost&) = delete;

    // ---- loading ----
    // Loads the file, finds VSTPluginMain (or the older name main) and creates
    // the plug-in. False with lastError() set when anything fails, including a
    // null or malformed effect record.
    bool open(const std::string& path);
    // Creates a plug-in through an entry function linked into this program.
    bool openEntry(vst::EntryFunction entry);
    // Sends close to the plug-in and unloads the file. Safe to call twice.
    void close();
    bool isOpen() const { return effect_ != nullptr; }
    const std::string& lastError() const { return lastError_; }
    // The effect record (null when nothing is open).
    vst::EffectRecord* effect() const { return effect_; }
    // The answer given to the version request (default 2400); a test sets 0
    // to play a host that is too old.
    void setVersionAnswer(intptr_t answer) { versionAnswer_ = answer; }

    // ---- raw calls ----
    intptr_t dispatch(int32_t opcode, int32_t index = 0, intptr_t value = 0, void* ptr = nullptr,
                      float opt = 0.0f);
    void setParameter(int32_t index, float value);
    float getParameter(int32_t index);
    // The host's audio call: processReplacing with the given channel pointers.
    void process(float** inputs, float** outputs, int32_t frames);
    // The same with vectors; `outputs` gets numOutputs channels of `frames`
    // samples (its old contents are overwritten first with `poison`, so
    // channels the plug-in leaves unwritten are visible).
    void process(const std::vector<std::vector<float>>& inputs, std::vector<std::vector<float>>& outputs,
                 int32_t frames, float poison = 0.0f);

    // ---- dispatcher helpers ----
    void resume() { dispatch(vst::op::MainsChanged, 0, 1); }
    void suspend() { dispatch(vst::op::MainsChanged, 0, 0); }
    // Also what the host callback answers to the plug-in's own questions.
    void setSampleRate(float rate);
    void setBlockSize(int32_t frames);
    void startProcess() { dispatch(vst::op::StartProcess); }
    void stopProcess() { dispatch(vst::op::StopProcess); }

    std::string effectName();
    std::string vendorString();
    std::string productString();
    intptr_t vendorVersion() { return dispatch(vst::op::GetVendorVersion); }
    intptr_t vstVersion() { return dispatch(vst::op::GetVstVersion); }
    intptr_t category() { return dispatch(vst::op::GetPlugCategory); }
    intptr_t tailSize() { return dispatch(vst::op::GetTailSize); }
    intptr_t canDo(const std::string& capability);

    std::string parameterName(int32_t index);
    std::string parameterLabel(int32_t index);
    std::string parameterDisplay(int32_t index);
    intptr_t canBeAutomated(int32_t index) { return dispatch(vst::op::CanBeAutomated, index); }
    // effString2Parameter; true when the plug-in took the value.
    bool setParameterText(int32_t index, const std::string& text);
    // effGetParameterProperties into a zeroed record; the call's result.
    intptr_t parameterProperties(int32_t index, vst::ParameterProperties& out);
    intptr_t inputProperties(int32_t index, vst::PinProperties& out);
    intptr_t outputProperties(int32_t index, vst::PinProperties& out);

    intptr_t program() { return dispatch(vst::op::GetProgram); }
    void setProgram(int32_t program) { dispatch(vst::op::SetProgram, 0, program); }
    std::string programName();
    // effGetProgramNameIndexed; `result` receives the call's answer when given.
    std::string programNameIndexed(int32_t index, intptr_t* result = nullptr);

    // effGetChunk (program chunk unless `bank`): a copy of the bytes.
    std::vector<uint8_t> getChunk(bool bank = false);
    // effSetChunk; true when accepted.
    bool setChunk(const std::vector<uint8_t>& chunk, bool bank = false);

    // effProcessEvents with MIDI events; the call's answer.
    intptr_t sendEvents(const std::vector<vst::MidiEvent>& events);
    static vst::MidiEvent midiEvent(int32_t deltaFrames, uint8_t status, uint8_t data1, uint8_t data2);

    // ---- what the host callback records ----
    // The time request is answered with a copy of `time` until cleared. Call
    // these between audio calls, not during one.
    void setTimeInfo(const vst::TimeRecord& time);
    void clearTimeInfo();
    int displayUpdateCount() const { return displayUpdates_.load(); }
    void resetDisplayUpdateCount() { displayUpdates_.store(0); }
    int timeRequestCount() const { return timeRequests_.load(); }
    intptr_t lastTimeRequestMask() const { return lastTimeMask_.load(); }
    int versionRequestCount() const { return versionRequests_.load(); }
    int nullEffectCallCount() const { return nullEffectCalls_.load(); }
    // Every MIDI event of every outgoing event list, in order.
    std::vector<vst::MidiEvent> sentMidi() const;
    int outgoingEventCallCount() const { return outgoingEventCalls_.load(); }

    // The callback handed to the plug-in.
    static intptr_t hostCallback(vst::EffectRecord* effect, int32_t opcode, int32_t index, intptr_t value,
                                 void* ptr, float opt);

private:
    bool finishOpen(vst::EntryFunction entry);
    intptr_t answer(int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt);
    std::string readText(int32_t opcode, int32_t index = 0);

    void* library_ = nullptr;
    vst::EffectRecord* effect_ = nullptr;
    std::string lastError_;
    intptr_t versionAnswer_ = vst::kInterfaceVersion;
    std::atomic<float> sampleRate_{44100.0f};
    std::atomic<int32_t> blockSize_{512};

    vst::TimeRecord time_{};
    std::atomic<bool> timeValid_{false};
    std::atomic<int> displayUpdates_{0};
    std::atomic<int> timeRequests_{0};
    std::atomic<intptr_t> lastTimeMask_{0};
    std::atomic<int> versionRequests_{0};
    std::atomic<int> nullEffectCalls_{0};
    std::atomic<int> outgoingEventCalls_{0};
    mutable std::mutex sentMutex_;
    std::vector<vst::MidiEvent> sent_;
};

}  // namespace gnasher
