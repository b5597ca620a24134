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

#include "tools/device-cost/CostSession.h"

namespace {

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
    using namespace gnasher;
    const std::string path = argv[1], configuration = argv[2];
    const double seconds = std::atof(argv[3]);
    if (!isCostConfiguration(configuration)) {
        std::fprintf(stderr, "unknown configuration %s\n", configuration.c_str());
        return 2;
    }
    CostSession s;
    if (!s.open(path, configuration)) return 1;
    if (configuration != "default") std::printf("sound %s\n", s.sound.c_str());

    // 220 Hz repeats exactly every 2400 frames at 48 kHz: the signal is one
    // table made before the render, and the output sums cover only the last
    // 24000 frames, so neither adds to the difference of two lengths.
    constexpr int kPeriod = 2400;
    constexpr long kSummed = 24000;
    const std::vector<float> sine = costSine(kPeriod);
    const long blocks = std::lround(seconds * kCostRate / kCostBlock);
    long frame = 0, summed = 0;
    int phase = 0;
    double sum[2] = {0.0, 0.0}, squares[2] = {0.0, 0.0};
    const auto start = std::chrono::steady_clock::now();
    for (long b = 0; b < blocks; ++b) {
        for (int i = 0; i < kCostBlock; ++i) {
            s.in[0][i] = sine[static_cast<size_t>(phase)];
            s.in[1][i] = sine[static_cast<size_t>(phase)];
            if (++phase == kPeriod) phase = 0;
        }
        s.host.process(s.inPointers, s.outPointers, kCostBlock);
        frame += kCostBlock;
        if (frame <= blocks * kCostBlock - kSummed) continue;
        summed += kCostBlock;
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
    s.close();
    return 0;
}
