// Cost per sample of the cabinet convolution for the longest response at
// 48 kHz (1,056 samples), next to a plain direct-form FIR of the same length;
// and per stereo frame of both strips' convolutions in one call, for every
// form of the kernels this processor runs (so each form shows what it pays).
#include "cabinet/CabConvolver.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

using namespace gnasher;

constexpr size_t kLength = 1056;
constexpr int kBlock = 256;

std::vector<float> response(size_t length) {
    std::mt19937 rng(1);
    std::normal_distribution<float> g(0.0f, 1.0f);
    std::vector<float> r(length);
    for (size_t i = 0; i < length; ++i) r[i] = 0.3f * g(rng) * std::exp(-static_cast<float>(i) / 300.0f);
    return r;
}

std::vector<float> input() {
    std::mt19937 rng(2);
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    std::vector<float> x(kBlock);
    for (float& v : x) v = u(rng);
    return x;
}

void partitionedConvolution(benchmark::State& state) {
    const size_t length = static_cast<size_t>(state.range(0));
    FftTables tables;
    buildFftTables(tables);
    auto slot = std::make_unique<CabIrSlot>();
    const std::vector<float> h = response(length);
    setCabIrResponse(*slot, h.data(), h.size(), tables);
    auto conv = std::make_unique<CabConvolver>();
    const std::vector<float> x = input();
    for (auto _ : state) {
        float sum = 0.0f;
        for (float v : x) sum += convolveCabSample(*conv, *slot, tables, v);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kBlock);
    state.counters["ns_per_sample"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * kBlock, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// The textbook filter: a history ring stored twice, one product per tap.
void directFir(benchmark::State& state) {
    const size_t length = static_cast<size_t>(state.range(0));
    const std::vector<float> h = response(length);
    std::vector<float> ring(2 * length, 0.0f);
    size_t index = 0;
    const std::vector<float> x = input();
    for (auto _ : state) {
        float sum = 0.0f;
        for (float v : x) {
            index = index == 0 ? length - 1 : index - 1;
            ring[index] = v;
            ring[index + length] = v;
            const float* past = ring.data() + index;
            float acc = 0.0f;
            for (size_t k = 0; k < length; ++k) acc += h[k] * past[k];
            sum += acc;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kBlock);
    state.counters["ns_per_sample"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * kBlock, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// Both strips through one form's pair entry, as the strip pair calls it,
// through its single entry twice (what the pair entry must beat), or through
// its run entry in the strips' stretches of 64 frames.
enum class Entry { pair, single, run };

void pairedConvolution(benchmark::State& state, const CabKernelVariant* form, Entry entry) {
    FftTables tables;
    buildFftTables(tables);
    auto slot = std::make_unique<CabIrSlot>();
    const std::vector<float> h = response(kLength);
    setCabIrResponse(*slot, h.data(), h.size(), tables);
    auto left = std::make_unique<CabConvolver>();
    auto right = std::make_unique<CabConvolver>();
    const std::vector<float> x = input();
    std::vector<float> xRight(x.size()), outLeft(x.size()), outRight(x.size());
    for (size_t i = 0; i < x.size(); ++i) xRight[i] = -x[i];
    for (auto _ : state) {
        float sum = 0.0f;
        if (entry == Entry::run) {
            for (size_t i = 0; i < x.size(); i += 64) {
                const int n = static_cast<int>(std::min<size_t>(64, x.size() - i));
                form->convolvePairRun(*left, *right, *slot, tables, x.data() + i, xRight.data() + i, n,
                                      outLeft.data() + i, outRight.data() + i);
            }
            sum = outLeft.back() + outRight.back();
        } else {
            for (float v : x) {
                float y[2];
                if (entry == Entry::pair) {
                    form->convolvePair(*left, *right, *slot, tables, v, -v, y);
                } else {
                    y[0] = form->convolveSample(*left, *slot, tables, v);
                    y[1] = form->convolveSample(*right, *slot, tables, -v);
                }
                sum += y[0] + y[1];
            }
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kBlock);
    state.counters["ns_per_frame"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * kBlock, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

const bool kPairsRegistered = [] {
    for (const CabKernelVariant& form : cabKernelVariants()) {
        for (Entry entry : {Entry::pair, Entry::single, Entry::run}) {
            const char* entryName = entry == Entry::pair ? "/pair" : entry == Entry::single ? "/single" : "/run";
            const std::string name = std::string("stripsConvolution/1056/") + form.name + entryName;
            benchmark::RegisterBenchmark(name.c_str(), pairedConvolution, &form, entry);
        }
    }
    return true;
}();

}  // namespace

BENCHMARK(partitionedConvolution)->Arg(64)->Arg(128)->Arg(kLength)->Arg(2304);
BENCHMARK(directFir)->Arg(kLength);
