#pragma once
// The device-cost session: our plug-in file in one of the three measured
// configurations, fed by the caller in 128-frame blocks at 48 kHz.
//   "default"  a fresh instance
//   "capture"  page Preset2, slot A at 0: the sound "LowFi", with a capture
//              and a cabinet response
//   "all-on"   that, plus Harm Mix and Cho Mix 0.7 (Mix page), Fade In 0.03,
//              Dly Mix, Rev Mix and Oct Mix 0.7, each knob swept 0 -> 1 ->
//              value so that it catches, then a suspend and resume
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "host/VstHost.h"
#include "sounds/SoundGrid.h"

namespace gnasher {

constexpr int kCostBlock = 128;
constexpr float kCostRate = 48000.0f;

inline bool isCostConfiguration(const std::string& name) {
    return name == "default" || name == "capture" || name == "all-on";
}

// One period of the 220 Hz sine at 0.5 (2400 frames hold 11 whole cycles).
inline std::vector<float> costSine(int frames) {
    std::vector<float> sine(static_cast<size_t>(frames));
    for (int i = 0; i < frames; ++i)
        sine[static_cast<size_t>(i)] = static_cast<float>(0.5 * std::sin(2.0 * M_PI * 220.0 * i / kCostRate));
    return sine;
}

struct CostSession {
    static constexpr int kPageCount = gnasher::kGridPageCount;
    static constexpr int kPageParameter = 1;
    static constexpr int kSlotAParameter = 2;  // slots A..E are 2..6

    VstHost host;
    std::vector<std::vector<float>> in = std::vector<std::vector<float>>(2, std::vector<float>(kCostBlock));
    std::vector<std::vector<float>> out = std::vector<std::vector<float>>(2, std::vector<float>(kCostBlock));
    float* inPointers[2] = {in[0].data(), in[1].data()};
    float* outPointers[2] = {out[0].data(), out[1].data()};
    std::string sound;  // what slot B showed once the sound was chosen

    bool open(const std::string& path, const std::string& configuration) {
        if (!host.open(path)) {
            std::fprintf(stderr, "cannot open %s: %s\n", path.c_str(), host.lastError().c_str());
            return false;
        }
        host.setSampleRate(kCostRate);
        host.setBlockSize(kCostBlock);
        host.resume();
        host.startProcess();
        if (configuration == "default") return true;
        // Preset2, slot A: one family away first, so that the move to 0 changes the step.
        page(1);
        slot(0, 0.5f);
        slot(0, 0.0f);
        sound = host.parameterDisplay(kSlotAParameter + 1);
        if (configuration != "all-on") return true;
        sweep(2, 2, 0.7f);   // Mix: Harm Mix
        sweep(2, 3, 0.7f);   // Mix: Cho Mix
        sweep(3, 2, 0.03f);  // Input: Fade In
        sweep(11, 0, 0.7f);  // Delay: Dly Mix
        sweep(12, 0, 0.7f);  // Reverb: Rev Mix
        sweep(12, 4, 0.7f);  // Reverb: Oct Mix
        host.stopProcess();
        host.suspend();
        host.resume();
        host.startProcess();
        return true;
    }
    void close() {
        host.stopProcess();
        host.suspend();
        host.close();
    }
    void silentBlock() {
        for (auto& channel : in) std::fill(channel.begin(), channel.end(), 0.0f);
        host.process(inPointers, outPointers, kCostBlock);
    }
    void page(int index) {
        host.setParameter(kPageParameter, static_cast<float>(index) / (kPageCount - 1));
        silentBlock();
    }
    void slot(int index, float value) {
        host.setParameter(kSlotAParameter + index, value);
        silentBlock();
    }
    // Passing both ends on the way to the value makes the knob catch it.
    void sweep(int pageIndex, int slotIndex, float value) {
        page(pageIndex);
        for (float v : {0.0f, 1.0f, value}) slot(slotIndex, v);
    }
};

}  // namespace gnasher
