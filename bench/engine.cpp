// The engine's render cost at 48 kHz with 128-frame blocks and the initial
// patch, fed a plucked string.
//   BM_EngineBlock: time per frame (items = frames).
//   BM_EngineBlockAllEffects: the same with every effect on (tracking
//   harmony with note hold, shimmer, swell, chorus, echo, reverb).
//   BM_EngineBlockCapture: a capture running (profile 1, random weights),
//   at 48 kHz (the network on the host samples) and at 44.1 kHz (resampled).
//   BM_EngineChainForm/<form>: BM_EngineBlock and BM_EngineBlockAllEffects
//   with each registered form of the chain's effect passes (ChainForms.h).
//   BM_EngineFixedRender: exactly one second of audio in one iteration, for
//   instruction counts:
//     valgrind --tool=callgrind --toggle-collect="gnasher::processEngine*"
//       build/bench/bench_engine --benchmark_filter=FixedRender
#include "engine/SignalEngine.h"
#include "tests/support/PluckedString.h"
#include "tests/support/RandomCaptures.h"
#include "tests/support/StereoBlock.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kFrames = 128;
constexpr double kRate = 48000.0;

struct Render {
    std::unique_ptr<gnasher::SignalEngine> engine = std::make_unique<gnasher::SignalEngine>();
    gnasher::HostControls controls;
    std::vector<float> input = gnasher::testing::pluckedString(static_cast<float>(kRate), 1.0f, 110.0f);
    std::vector<float> outLeft = std::vector<float>(kFrames), outRight = std::vector<float>(kFrames);
    size_t position = 0;

    explicit Render(const gnasher::PatchSettings* patch = nullptr, double rate = kRate, bool capture = false) {
        if (capture) gnasher::testing::loadRandomCaptures(*engine, {1});
        gnasher::prepareEngine(*engine, kFrames, rate);
        if (patch != nullptr) gnasher::storePendingSettings(*engine, *patch);
        gnasher::resetEngine(*engine, controls);
    }

    void block() {
        if (position + kFrames > input.size()) position = 0;
        const gnasher::testing::StereoBlock s(input.data() + position, input.data() + position, outLeft.data(),
                                              outRight.data(), kFrames, kRate);
        gnasher::processEngine(*engine, s.block, controls);
        position += kFrames;
    }
};

// One block an iteration, reported as time per frame.
void renderBlocks(benchmark::State& state, Render& r) {
    for (auto _ : state) {
        r.block();
        benchmark::DoNotOptimize(r.outLeft.data());
    }
    state.SetItemsProcessed(state.iterations() * kFrames);
    state.counters["ns_per_frame"] = benchmark::Counter(
        static_cast<double>(state.iterations() * kFrames), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_EngineBlock(benchmark::State& state) {
    Render r;
    renderBlocks(state, r);
}
BENCHMARK(BM_EngineBlock);

gnasher::PatchSettings everyEffectOn() {
    using namespace gnasher;
    PatchSettings p = kInitialSettings;
    for (int s : {setting::HarmMix, setting::DlyMix, setting::RevMix, setting::ChoMix, setting::OctMix})
        p[static_cast<size_t>(s)] = 0.7f;
    p[setting::FadeIn] = 0.03f;
    p[setting::Repeats] = 0.6f;
    p[setting::Decay] = 0.8f;
    p[setting::Family] = 1.0f;
    return p;
}

void BM_EngineBlockAllEffects(benchmark::State& state) {
    const gnasher::PatchSettings patch = everyEffectOn();
    Render r(&patch);
    renderBlocks(state, r);
}
BENCHMARK(BM_EngineBlockAllEffects);

void BM_EngineBlockCapture(benchmark::State& state) {
    gnasher::PatchSettings patch = gnasher::kInitialSettings;
    patch[gnasher::setting::Profile] = 0.2f;
    patch[gnasher::setting::Blend] = 1.0f;
    Render r(&patch, static_cast<double>(state.range(0)), true);
    renderBlocks(state, r);
    if (r.engine->activeProfile != 1) state.SkipWithError("the capture does not run");
}
BENCHMARK(BM_EngineBlockCapture)->Arg(48000)->Arg(44100);

// Each form of the chain's effect passes, default and with every effect on.
const bool kChainFormsRegistered = [] {
    for (const gnasher::ChainVariant& form : gnasher::chainVariants()) {
        for (const bool allEffects : {false, true}) {
            const std::string name =
                std::string("BM_EngineChainForm/") + form.name + (allEffects ? "/all_effects" : "/default");
            benchmark::RegisterBenchmark(name.c_str(), [&form, allEffects](benchmark::State& state) {
                const gnasher::PatchSettings patch = allEffects ? everyEffectOn() : gnasher::kInitialSettings;
                Render r(&patch);
                r.engine->chainForm = &form;
                renderBlocks(state, r);
            });
        }
    }
    return true;
}();

void BM_EngineFixedRender(benchmark::State& state) {
    Render r;
    for (auto _ : state) {
        for (int i = 0; i < 375; ++i) r.block();  // 48000 frames
        benchmark::DoNotOptimize(r.outLeft.data());
    }
    state.SetItemsProcessed(state.iterations() * 375 * kFrames);
}
BENCHMARK(BM_EngineFixedRender)->Iterations(1);

}  // namespace
