#pragma once
// Lv2Instance: one LV2 plug-in instance driven the way an LV2 host drives it,
// without lilv (so it also runs where lilv is not built, as on the ARM
// targets): the URID map and the options feature (sample rate and block
// lengths), the descriptor's calls, control values held by the host, and the
// state interface's save and restore.
//
//     gnasher::Lv2Instance lv2(48000.0, 256);
//     if (!lv2.open(soPath, bundlePath, uri, defaults)) FAIL() << lv2.lastError();
//     lv2.activate();
//     lv2.setControl(1, 4.0f);                 // control port 1 after the audio ports
//     lv2.run(inL, inR, outL, outR, 256);
//     std::vector<uint8_t> chunk = lv2.saveProperty(chunkKey);
//
// An instance made by another loader (lilv) is taken over with attach().
#include <lv2/core/lv2.h>
#include <lv2/options/options.h>
#include <lv2/urid/urid.h>

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace gnasher {

class Lv2Instance {
public:
    // `maxBlock` 0 offers no block length option at all.
    Lv2Instance(double sampleRate, int32_t maxBlock);
    ~Lv2Instance();
    Lv2Instance(const Lv2Instance&) = delete;
    Lv2Instance& operator=(const Lv2Instance&) = delete;

    // dlopen the file, find descriptor `uri` and instantiate it. `controlDefaults`
    // are the control ports' initial values (the description's defaults).
    bool open(const std::string& libraryPath, const std::string& bundlePath, const std::string& uri,
              const std::vector<float>& controlDefaults, uint32_t audioInputs = 2, uint32_t audioOutputs = 2);
    // Takes over an instance another loader created with features().
    void attach(const LV2_Descriptor* descriptor, LV2_Handle handle, const std::vector<float>& controlDefaults,
                uint32_t audioInputs = 2, uint32_t audioOutputs = 2);
    // Cleans up the instance (unless attached: its loader frees it) and unloads.
    void close();
    const std::string& lastError() const { return lastError_; }
    const LV2_Descriptor* descriptor() const { return descriptor_; }
    LV2_Handle handle() const { return handle_; }

    const LV2_Feature* const* features() const { return featureList_.data(); }
    LV2_URID map(const char* uri);
    const char* unmap(LV2_URID urid);

    void activate();
    void deactivate();
    // Control value of control port `index` (0 = the first after the audio
    // ports); the plug-in reads it at the next run.
    void setControl(uint32_t index, float value);
    float control(uint32_t index) const { return controls_.at(index); }
    uint32_t controlCount() const { return static_cast<uint32_t>(controls_.size()); }
    // The latency output port's value (frames) after the last run.
    float latency() const { return latency_; }
    // Connects the buffers and runs one block.
    void run(const float* inL, const float* inR, float* outL, float* outR, uint32_t frames);

    // ---- state interface ----
    bool hasStateInterface() const;
    // Saves the state; every stored property by key, with its type.
    struct Property {
        std::vector<uint8_t> value;
        LV2_URID type = 0;
        uint32_t flags = 0;
    };
    std::map<LV2_URID, Property> saveState();
    // Restores these properties; the interface's answer (0 = success).
    int restoreState(const std::map<LV2_URID, Property>& properties);

private:
    // Holds the instance `handle` of `descriptor` and connects its ports.
    void adopt(const LV2_Descriptor* descriptor, LV2_Handle handle, bool attached,
               const std::vector<float>& controlDefaults, uint32_t audioInputs, uint32_t audioOutputs);
    void connectAll();

    double sampleRate_;
    int32_t maxBlock_;
    void* library_ = nullptr;
    const LV2_Descriptor* descriptor_ = nullptr;
    LV2_Handle handle_ = nullptr;
    bool attached_ = false;
    bool active_ = false;
    uint32_t audioInputs_ = 2, audioOutputs_ = 2;
    std::vector<float> controls_;
    float latency_ = -1.0f;
    std::string lastError_;

    std::mutex mapMutex_;
    std::vector<std::string> uris_;  // URID k is uris_[k - 1]
    LV2_URID_Map mapFeatureData_{};
    LV2_URID_Unmap unmapFeatureData_{};
    int32_t blockLength_ = 0;
    float rateOption_ = 0.0f;
    std::vector<LV2_Options_Option> options_;
    LV2_Feature mapFeature_{}, unmapFeature_{}, optionsFeature_{};
    std::vector<const LV2_Feature*> featureList_;
};

}  // namespace gnasher
