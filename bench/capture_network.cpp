// The capture network step per 48 kHz sample, and the same as a fraction of
// this processor's fused multiply-add peak measured in the same run with an
// independent-accumulator loop (one step does 1,719 multiply-adds a sample).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <random>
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

// Multiply-adds per nanosecond, the best of a few short runs.
double measureFmaPeak() {
    double best = 0.0;
    for (int run = 0; run < 5; ++run) {
        const auto start = std::chrono::steady_clock::now();
        const double count = fmaPeakLoop(4000000);
        const double ns = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count();
        best = std::max(best, count / ns);
    }
    return best;
}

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

    const double peak = measureFmaPeak();
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        runCaptureNetwork(net.runner, input.data(), output.data(), chunk);
        benchmark::DoNotOptimize(output.data());
    }
    const double ns = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count();
    const double samples = static_cast<double>(state.iterations()) * chunk;
    const double nsPerSample = ns / samples;
    state.counters["ns_per_sample"] = nsPerSample;
    state.counters["peak_fma_per_ns"] = peak;
    state.counters["floor_ns_per_sample"] = kFmaPerSample / peak;
    state.counters["fraction_of_peak"] = (kFmaPerSample / nsPerSample) / peak;
}

void bestStep(benchmark::State& state) { networkStep(state, bestCaptureNetworkStep()); }
void portableStep(benchmark::State& state) { networkStep(state, runCaptureNetworkPortable); }
BENCHMARK(bestStep)->Arg(64)->Arg(58)->Arg(16);
BENCHMARK(portableStep)->Arg(64);

}  // namespace
