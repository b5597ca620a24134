// The plug-in file's audio callback through our host library: 48 kHz,
// 128-frame blocks, the patch a fresh instance starts with, a plucked string
// on both inputs.
//   BM_PluginCallback: time per frame (items = frames, ns_per_frame counter).
//   BM_PluginFixedRender: exactly one second (375 blocks) in one iteration,
//   for instruction counts with
//     valgrind --tool=callgrind --toggle-collect='qor::processReplacing*'
//       build/bench/bench_plugin_callback --benchmark_filter=FixedRender
//   (instructions per frame = collected / 48000).
#include "host/VstHost.h"
#include "tests/support/PluckedString.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

constexpr int kFrames = 128;
constexpr float kRate = 48000.0f;

struct CallbackRun {
    gnasher::VstHost host;
    std::vector<float> input = gnasher::testing::pluckedString(kRate, 1.0f, 110.0f);
    std::vector<float> outLeft = std::vector<float>(kFrames), outRight = std::vector<float>(kFrames);
    size_t position = 0;

    CallbackRun() {
        if (!host.open(GNASHER_PLUGIN_PATH)) return;
        host.setSampleRate(kRate);
        host.setBlockSize(kFrames);
        host.resume();
    }

    void block() {
        if (position + kFrames > input.size()) position = 0;
        float* inputs[2] = {input.data() + position, input.data() + position};
        float* outputs[2] = {outLeft.data(), outRight.data()};
        host.process(inputs, outputs, kFrames);
        position += kFrames;
    }
};

void BM_PluginCallback(benchmark::State& state) {
    CallbackRun run;
    if (!run.host.isOpen()) {
        state.SkipWithError("plug-in file did not load");
        return;
    }
    for (auto _ : state) {
        run.block();
        benchmark::DoNotOptimize(run.outLeft.data());
    }
    state.SetItemsProcessed(state.iterations() * kFrames);
    state.counters["ns_per_frame"] = benchmark::Counter(static_cast<double>(state.iterations() * kFrames),
                                                        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_PluginCallback);

void BM_PluginFixedRender(benchmark::State& state) {
    CallbackRun run;
    for (auto _ : state) {
        for (int i = 0; i < 375; ++i) run.block();
        benchmark::DoNotOptimize(run.outLeft.data());
    }
    state.SetItemsProcessed(state.iterations() * 375 * kFrames);
}
BENCHMARK(BM_PluginFixedRender)->Iterations(1);

}  // namespace
