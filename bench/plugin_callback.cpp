// The plug-in file's audio callback through our host library: 48 kHz,
// 128-frame blocks, the patch a fresh instance starts with, a plucked string
// on both inputs. The plug-in folder is a temporary one (QOR_PLUGIN_FOLDER)
// holding the factory cabinet responses and a random-weight capture for each
// of the five profiles, so captures really run.
//   BM_PluginCallback: time per frame (items = frames, ns_per_frame counter).
//   BM_PluginCallbackAllEffects: everything on: the factory sound "LowFi" (a
//   capture profile, a cabinet response, note hold), then every effect turned
//   on through the page and slot controls (harmony, shimmer, swell, chorus,
//   echo, reverb).
//   BM_PluginFixedRender: exactly one second (375 blocks) in one iteration,
//   for instruction counts with
//     valgrind --tool=callgrind --toggle-collect='qor::processReplacing*'
//       build/bench/bench_plugin_callback --benchmark_filter=FixedRender
//   (instructions per frame = collected / 48000).
#include "engine/CapturePath.h"
#include "host/VstHost.h"
#include "tests/support/PluckedString.h"
#include "tests/support/RandomCaptures.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Made before main: the plug-in file resolves its folder once, when first used.
struct ContentFolder {
    std::string path;
    ContentFolder() {
        char pattern[] = "/tmp/gnasher-bench-folder-XXXXXX";
        if (!mkdtemp(pattern)) return;
        path = pattern;
        const fs::path content = fs::path(path) / "Content";
        fs::create_directories(content / "CabIR");
        fs::create_directories(content / "Captures");
        for (const auto& entry : fs::directory_iterator(fs::path(GNASHER_SOURCE_DIR) / "content" / "CabIR"))
            fs::copy_file(entry.path(), content / "CabIR" / entry.path().filename());
        for (int p = 1; p <= gnasher::kCaptureProfiles; ++p)
            gnasher::testing::writeRandomCaptureFile(content / gnasher::kCaptureFiles[p - 1], static_cast<std::uint32_t>(p));
        setenv("QOR_PLUGIN_FOLDER", path.c_str(), 1);
    }
    ~ContentFolder() {
        std::error_code ignored;
        if (!path.empty()) fs::remove_all(path, ignored);
    }
};
ContentFolder contentFolder;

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

    // Turns a setting through its page and slot: the knob sweeps 0 to 1 (which
    // catches it) and then goes to the value.
    void set(int page, int32_t slot, float value) {
        host.setParameter(1, static_cast<float>(page) / 12.0f);
        block();
        for (float v : {0.0f, 1.0f, value}) {
            host.setParameter(slot, v);
            block();
        }
    }

    void everyEffectOn() {
        constexpr int kPreset2 = 1, kMix = 2, kChorus = 10, kDelay = 11, kReverb = 12;
        constexpr int32_t a = 2, c = 4, d = 5, e = 6;  // slot parameter indexes
        // Preset2 with slot B at 0.5 (column 6): slot A down to family 7 picks "LowFi".
        host.setParameter(1, static_cast<float>(kPreset2) / 12.0f);
        block();
        host.setParameter(a, 0.0f);
        for (int i = 0; i < 20; ++i) block();  // the sound change fades out and in
        set(kMix, c, 0.7f);     // Harm Mix
        set(kMix, d, 0.7f);     // Cho Mix
        set(kChorus, e, 0.03f); // Fade In
        set(kDelay, a, 0.7f);   // Dly Mix
        set(kReverb, a, 0.7f);  // Rev Mix
        set(kReverb, e, 0.7f);  // Oct Mix
        host.suspend();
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

// One block an iteration, reported as time per frame.
void callbackBlocks(benchmark::State& state, bool allEffects) {
    CallbackRun run;
    if (!run.host.isOpen()) {
        state.SkipWithError("plug-in file did not load");
        return;
    }
    if (allEffects) run.everyEffectOn();
    for (auto _ : state) {
        run.block();
        benchmark::DoNotOptimize(run.outLeft.data());
    }
    state.SetItemsProcessed(state.iterations() * kFrames);
    state.counters["ns_per_frame"] = benchmark::Counter(static_cast<double>(state.iterations() * kFrames),
                                                        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// Exactly one second (375 blocks) in the one iteration.
void fixedRender(benchmark::State& state, bool allEffects) {
    CallbackRun run;
    if (allEffects) run.everyEffectOn();
    for (auto _ : state) {
        for (int i = 0; i < 375; ++i) run.block();
        benchmark::DoNotOptimize(run.outLeft.data());
    }
    state.SetItemsProcessed(state.iterations() * 375 * kFrames);
}

void BM_PluginCallback(benchmark::State& state) { callbackBlocks(state, false); }
BENCHMARK(BM_PluginCallback);

void BM_PluginCallbackAllEffects(benchmark::State& state) { callbackBlocks(state, true); }
BENCHMARK(BM_PluginCallbackAllEffects);

void BM_PluginFixedRender(benchmark::State& state) { fixedRender(state, false); }
BENCHMARK(BM_PluginFixedRender)->Iterations(1);

// The same second with every effect on. Its 45 set-up blocks go through the
// callback too: instructions per frame = collected / 53760.
void BM_PluginFixedRenderAllEffects(benchmark::State& state) { fixedRender(state, true); }
BENCHMARK(BM_PluginFixedRenderAllEffects)->Iterations(1);

}  // namespace
