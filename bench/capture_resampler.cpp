// The capture's conversion between the host rate and 48 kHz per host sample,
// without the network (an identity step stands in for it), at the common
// host rates; 48 kHz runs no conversion and is the reference.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

#include "capture/CaptureSlot.h"

namespace {

using namespace gnasher;

void identityStep(CaptureRunner&, const float* input, float* output, int n) {
    for (int i = 0; i < n; ++i) output[i] = input[i];
}

void conversion(benchmark::State& state) {
    const double rate = static_cast<double>(state.range(0));
    auto slot = std::make_unique<CaptureSlot>();
    // No file: the slot stays unloaded, but the rate fields and kernels are set.
    std::FILE* quiet = std::freopen("/dev/null", "w", stderr);
    prepareCapture(*slot, "Captures/none.a2cap", rate);
    (void)quiet;
    slot->runner.network = identityStep;
    const int chunk = slot->chunkCapacity;
    std::vector<float> in(static_cast<size_t>(chunk)), out(static_cast<size_t>(chunk));
    for (int i = 0; i < chunk; ++i) in[static_cast<size_t>(i)] = 0.3f * std::sin(0.37f * static_cast<float>(i));
    long samples = 0;
    for (auto _ : state) {
        processCapture(*slot, in.data(), out.data(), chunk);
        benchmark::DoNotOptimize(out.data());
        samples += chunk;
    }
    state.counters["ns_per_host_sample"] =
        benchmark::Counter(static_cast<double>(samples) * 1e-9, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["latency_samples"] = slot->latency;
}
BENCHMARK(conversion)->Arg(44100)->Arg(48000)->Arg(88200)->Arg(96000);

}  // namespace
