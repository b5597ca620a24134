#pragma once
// Lv2Host: a small LV2 host of our own on liblilv. It loads one bundle into a
// lilv world, describes the plug-in's ports and presets as a host lists them,
// instantiates the plug-in through lilv and drives it through Lv2Instance;
// presets and saved states are applied with lilv's state functions, as hosts
// do.
//
//     gnasher::Lv2Host host;
//     if (!host.load(bundleFolder, uri)) FAIL() << host.lastError();
//     gnasher::Lv2Instance& lv2 = host.instantiate(48000.0, 256);
//     lv2.activate();
//     host.applyPreset(host.presets()[0].uri);
//     lv2.run(inL, inR, outL, outR, 256);
#include <lilv/lilv.h>

#include <memory>
#include <string>
#include <vector>

#include "host/Lv2Instance.h"

namespace gnasher {

struct Lv2PortInfo {
    uint32_t index = 0;
    std::string symbol, name;
    bool audio = false, input = false, control = false;
    float minimum = 0.0f, maximum = 0.0f, defaultValue = 0.0f;
    bool integer = false, enumeration = false, toggled = false;
    std::vector<std::pair<float, std::string>> scalePoints;
};

struct Lv2PresetInfo {
    std::string uri, label, bank;  // bank: the bank's label, empty when none
};

class Lv2Host {
public:
    Lv2Host();
    ~Lv2Host();
    Lv2Host(const Lv2Host&) = delete;
    Lv2Host& operator=(const Lv2Host&) = delete;

    // Loads the bundle folder (with or without the trailing slash) and finds
    // plug-in `uri` in it.
    bool load(const std::string& bundleFolder, const std::string& uri);
    const std::string& lastError() const { return lastError_; }

    std::string name() const;
    const std::vector<Lv2PortInfo>& ports() const { return ports_; }
    // The control ports' defaults, in port order.
    std::vector<float> controlDefaults() const;
    const std::vector<Lv2PresetInfo>& presets() const { return presets_; }
    std::string libraryPath() const;
    std::string bundlePath() const;

    // A new instance through lilv (the previous one is freed). Null on failure.
    Lv2Instance* instantiate(double sampleRate, int32_t maxBlock);
    Lv2Instance* instance() { return instance_.get(); }

    // Applies a preset (its state and port values) to the instance.
    bool applyPreset(const std::string& presetUri);
    // The instance's state as a host saves it (lilv's Turtle text), and back.
    std::string saveStateText();
    bool restoreStateText(const std::string& text);

private:
    void readPorts();
    void readPresets();
    void freeInstance();
    static void setPortValue(const char* symbol, void* self, const void* value, uint32_t size, uint32_t type);
    static const void* getPortValue(const char* symbol, void* self, uint32_t* size, uint32_t* type);

    LilvWorld* world_ = nullptr;
    const LilvPlugin* plugin_ = nullptr;
    LilvInstance* lilvInstance_ = nullptr;
    std::unique_ptr<Lv2Instance> instance_;
    std::vector<Lv2PortInfo> ports_;
    std::vector<Lv2PresetInfo> presets_;
    std::string lastError_;
    uint32_t firstControl_ = 0;
};

}  // namespace gnasher
