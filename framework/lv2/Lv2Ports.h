#pragma once
// The LV2 edition's port layout and state keys, shared by the binding, the
// tool that writes the plug-in's description and the hosts of the tests.
//
// Ports: the audio inputs, then the audio outputs, then one control input per
// host parameter in the parameter table's order, carrying the parameter's
// real value, then the latency output. The state holds one property, the framework's state chunk
// (byte for byte what a VST host saves), and a preset may instead name a
// factory preset by number.
#include <cstdint>
#include <string>

namespace qor::lv2 {

inline uint32_t firstOutputPort(int32_t numInputs) { return static_cast<uint32_t>(numInputs); }
inline uint32_t firstControlPort(int32_t numInputs, int32_t numOutputs) {
    return static_cast<uint32_t>(numInputs + numOutputs);
}
// After the controls: one control output reporting the plug-in's latency in
// frames (the VST edition's initial delay), so that hosts compensate it.
inline uint32_t latencyPort(int32_t numInputs, int32_t numOutputs, int32_t numParameters) {
    return firstControlPort(numInputs, numOutputs) + static_cast<uint32_t>(numParameters);
}

// Keys under the plug-in's URI.
inline std::string chunkKey(const std::string& pluginUri) { return pluginUri + "#chunk"; }
inline std::string factoryPresetKey(const std::string& pluginUri) { return pluginUri + "#factoryPreset"; }

// Audio port symbols and names, as the VST edition names its pins.
inline std::string audioPortSymbol(bool input, int index) {
    return std::string(input ? "in_" : "out_") + std::to_string(index + 1);
}
inline std::string audioPortName(bool input, int index) {
    return std::string(input ? "In " : "Out ") + std::to_string(index + 1);
}

// The URI of the plug-in this library holds.
const char* pluginUri();

}  // namespace qor::lv2
