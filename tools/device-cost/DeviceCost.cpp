// gnasher-device-cost: renders the device-cost signal through the plug-in
// file with our own host, for instruction counts under qemu-user (see
// measure.sh beside this file) and for plain timings on the build machine.
//
//   gnasher-device-cost PLUGIN CONFIGURATION SECONDS
//
// CONFIGURATION is "default" (a fresh instance), "capture" (page Preset2,
// slot A at 0: the sound "LowFi", with a capture and a cabinet response) or
// "all-on" (that, plus Harm Mix and Cho Mix 0.7, Fade In 0.03, Dly Mix,
// Rev Mix and Oct Mix 0.7, each knob swept 0 -> 1 -> value so that it
// catches, then a suspend and resume). The signal is a 220 Hz sine at 0.5 on
// both inputs, at 48 kHz in 128-frame blocks.
//
// Prints the plug-in file's load address (for the per-function profile), the
// time per frame of the render, and sums of the output's last 24000 frames
// (to compare builds).
#include <dlfcn.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "host/VstHost.h"

namespace {

constexpr int kBlock = 128;
constexpr float kRate = 48000.0f;
constexpr int kPageCount = 13;
constexpr int kPageParameter = 1;
constexpr int kSlotAParameter = 2;  // slots A..E are 2..6

struct Session {
    gnasher::VstHost host;
    std::vector<std::vector<float>> in = std::vector<std::vector<float>>(2, std::vector<float>(kBlock));
    std::vector<std::vector<float>> out = std::vector<std::vector<float>>(2, std::vector<float>(kBlock));
    float* inPointers[2] = {in[0].data(), in[1].data()};
    float* outPointers[2] = {out[0].data(), out[1].data()};

    void silentBlock() {
        for (auto& channel : in) std::fill(channel.begin(), channel.end(), 0.0f);
        host.process(inPointers, outPointers, kBlock);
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

void* loadAddress(const std::string& path) {
    void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (library == nullptr) return nullptr;
    Dl_info info{};
    void* symbol = dlsym(library, "VSTPluginMain");
    void* base = symbol != nullptr && dladdr(symbol, &info) != 0 ? info.dli_fbase : nullptr;
    dlclose(library);
    return base;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s PLUGIN default|capture|all-on SECONDS\n", argv[0]);
        return 2;
    }
    const std::string path = argv[1], configuration = argv[2];
    const double seconds = std::atof(argv[3]);
    if (configuration != "default" && configuration != "capture" && configuration != "all-on") {
        std::fprintf(stderr, "unknown configuration %s\n", configuration.c_str());
        return 2;
    }
    Session s;
    if (!s.host.open(path)) {
        std::fprintf(stderr, "cannot open %s: %s\n", path.c_str(), s.host.lastError().c_str());
        return 1;
    }
    s.host.setSampleRate(kRate);
    s.host.setBlockSize(kBlock);
    s.host.resume();
    s.host.startProcess();
    if (configuration != "default") {
        // Preset2, slot A: one family away first, so that the move to 0 changes the step.
        s.page(1);
        s.slot(0, 0.5f);
        s.slot(0, 0.0f);
        std::printf("sound %s\n", s.host.parameterDisplay(kSlotAParameter + 1).c_str());
    }
    if (configuration == "all-on") {
        s.sweep(2, 2, 0.7f);    // Mix: Harm Mix
        s.sweep(2, 3, 0.7f);    // Mix: Cho Mix
        s.sweep(3, 2, 0.03f);   // Input: Fade In
        s.sweep(11, 0, 0.7f);   // Delay: Dly Mix
        s.sweep(12, 0, 0.7f);   // Reverb: Rev Mix
        s.sweep(12, 4, 0.7f);   // Reverb: Oct Mix
        s.host.stopProcess();
        s.host.suspend();
        s.host.resume();
        s.host.startProcess();
    }

    // 220 Hz repeats exactly every 2400 frames at 48 kHz: the signal is one
    // table made before the render, and the output sums cover only the last
    // 24000 frames, so neither adds to the difference of two lengths.
    constexpr int kPeriod = 2400;
    constexpr long kSummed = 24000;
    std::vector<float> sine(kPeriod);
    for (int i = 0; i < kPeriod; ++i)
        sine[static_cast<size_t>(i)] = static_cast<float>(0.5 * std::sin(2.0 * M_PI * 220.0 * i / kRate));
    const long blocks = std::lround(seconds * kRate / kBlock);
    long frame = 0, summed = 0;
    int phase = 0;
    double sum[2] = {0.0, 0.0}, squares[2] = {0.0, 0.0};
    const auto start = std::chrono::steady_clock::now();
    for (long b = 0; b < blocks; ++b) {
        for (int i = 0; i < kBlock; ++i) {
            s.in[0][i] = sine[static_cast<size_t>(phase)];
            s.in[1][i] = sine[static_cast<size_t>(phase)];
            if (++phase == kPeriod) phase = 0;
        }
        s.host.process(s.inPointers, s.outPointers, kBlock);
        frame += kBlock;
        if (frame <= blocks * kBlock - kSummed) continue;
        summed += kBlock;
        for (int ch = 0; ch < 2; ++ch)
            for (float y : s.out[ch]) {
                sum[ch] += y;
                squares[ch] += static_cast<double>(y) * y;
            }
    }
    const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

    std::printf("load-address %p\n", loadAddress(path));
    std::printf("frames %ld\n", frame);
    std::printf("ns-per-frame %.1f\n", frame > 0 ? elapsed * 1e9 / static_cast<double>(frame) : 0.0);
    for (int ch = 0; ch < 2; ++ch)
        std::printf("output %d (last %ld frames) sum %.9g rms %.9g\n", ch, summed, sum[ch],
                    summed > 0 ? std::sqrt(squares[ch] / static_cast<double>(summed)) : 0.0);
    s.host.stopProcess();
    s.host.suspend();
    s.host.close();
    return 0;
}
