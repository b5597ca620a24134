// The capture network step per 48 kHz sample, and the same as a fraction of
// this processor's fused multiply-add peak measured in the same run with an
// independent-accumulator loop (one step does 1,719 multiply-adds a sample).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "capture/CaptureNetwork.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace {

using namespace gnasher;

// 1,404 convolution, 198 residual, 69 input-mix and 48 head terms.
constexpr double kFmaPerSample = 1404 + 198 + 69 + 48;

#if defined(__x86_64__) || defined(__i386__)
// Twelve independent 8-lane chains: enough to cover the latency of two FMA
// units, so this runs at the processor's peak rate.
__attribute__((target("avx2,fma"))) double fmaPeakLoop(long iterations) {
    __m256 acc[12];
    for (int i = 0; i < 12; ++i) acc[i] = _mm256_set1_ps(0.5f + 0.01f * static_cast<float>(i));
    const __m256 m = _mm256_set1_ps(0.999f), c = _mm256_set1_ps(0.001f);
    for (long k = 0; k < iterations; ++k)
        for (int i = 0; i < 12; ++i) acc[i] = _mm256_fmadd_ps(acc[i], m, c);
    __m256 sum = acc[0];
    for (int i = 1; i < 12; ++i) sum = _mm256_add_ps(sum, acc[i]);
    float lanes[8];
    _mm256_storeu_ps(lanes, sum);
    benchmark::DoNotOptimize(lanes);
    return static_cast<double>(iterations) * 12 * 8;
}
#else
double fmaPeakLoop(long iterations) {
    float acc[16];
    for (int i = 0; i < 16; ++i) acc[i] = 0.5f;
    for (long k = 0; k < iterations; ++k)
        for (float& a : acc) a = std::fma(a, 0.999f, 0.001f);
    benchmark::DoNotOptimize(acc);
    return static_cast<double>(iterations) * 16;
}
#endif

void fmaPeak(benchmark::State& state) {
    double count = 0.0;
    for (auto _ : state) count += fmaPeakLoop(100000);
    state.counters["fma_per_ns"] = benchmark::Counter(count * 1e-9, benchmark::Counter::kIsRate);
}
BENCHMARK(fmaPeak);

struct Network {
    std::unique_ptr<CaptureWeights> weights = std::make_unique<CaptureWeights>();
    std::unique_ptr<CaptureState> state = std::make_unique<CaptureState>();
    CaptureRunner runner;
};

void networkStep(benchmark::State& state, CaptureNetworkStep step) {
    Network net;
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> u(-0.25f, 0.25f);
    float* w = reinterpret_cast<float*>(net.weights.get());
    for (int i = 0; i < kCaptureWeightCount; ++i) w[i] = u(rng);
    clearCaptureState(*net.state);
    net.runner.weights = net.weights.get();
    net.runner.state = net.state.get();
    net.runner.network = step;
    const int chunk = static_cast<int>(state.range(0));
    std::vector<float> input(kCaptureMaxChunk), output(kCaptureMaxChunk);
    for (float& x : input) x = u(rng);

    // Rounds of network steps, each followed by a slice of the peak loop, so
    // that both see the same load of a shared machine.
    constexpr int kStepsPerRound = 200;
    double networkNs = 0.0, peakNs = 0.0, peakCount = 0.0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < kStepsPerRound; ++i) {
            runCaptureNetwork(net.runner, input.data(), output.data(), chunk);
            benchmark::DoNotOptimize(output.data());
        }
        const auto middle = std::chrono::steady_clock::now();
        peakCount += fmaPeakLoop(20000);
        const auto end = std::chrono::steady_clock::now();
        const double ns = std::chrono::duration<double, std::nano>(middle - start).count();
        networkNs += ns;
        peakNs += std::chrono::duration<double, std::nano>(end - middle).count();
        state.SetIterationTime(ns * 1e-9);
    }
    const double samples = static_cast<double>(state.iterations()) * kStepsPerRound * chunk;
    const double nsPerSample = networkNs / samples;
    const double peak = peakCount / peakNs;
    state.counters["ns_per_sample"] = nsPerSample;
    state.counters["peak_fma_per_ns"] = peak;
    state.counters["floor_ns_per_sample"] = kFmaPerSample / peak;
    state.counters["fraction_of_peak"] = (kFmaPerSample / nsPerSample) / peak;
}

// Every form this processor runs, best first. 64: blocks of 64 or more at
// 48 kHz; 63: a 44.1 kHz chunk of 58 host samples; 36 and 16: the tail chunks
// of smaller blocks. The portable form only at 64, briefly.
const bool registered = [] {
    for (const CaptureNetworkVariant& variant : captureNetworkVariants()) {
        auto* b = benchmark::RegisterBenchmark((std::string("step/") + variant.name).c_str(), networkStep,
                                               variant.step);
        b->UseManualTime()->Arg(64);
        if (std::string(variant.name) == "portable")
            b->Iterations(3);
        else
            b->Arg(63)->Arg(36)->Arg(16);
    }
    return true;
}();

}  // namespace
