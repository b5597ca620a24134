// Cost of the diagnostics producer steps on the audio thread: a callback of
// 256 frames converted into the staging slot and copied into the ring, next
// to the same callback when the queue is full (frames only counted), and a
// whole engine block with and without a session.
#include "diagnostics/DiagnosticsRecorder.h"
#include "engine/SignalEngine.h"
#include "tests/support/StereoBlock.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

namespace {

using namespace gnasher;

constexpr uint32_t kFrames = 256;

// A recorder with its ring and no thread; the benchmark plays the consumer.
std::unique_ptr<DiagnosticsRecorder> producerOnly() {
    auto r = std::make_unique<DiagnosticsRecorder>();
    r->ring.reset(new DiagnosticsSlot[kDiagnosticsRingSlots]);
    r->running.store(true);
    return r;
}

void callback(DiagnosticsRecorder& r, const std::vector<float>& x) {
    r.beginDiagnosticsBlock(kFrames);
    for (uint32_t n = 0; n < kFrames; ++n)
        r.appendDiagnosticsFrame(x[n], -x[n], 0.5f * x[n], -0.5f * x[n], 0, 0, 0, std::fabs(x[n]), std::fabs(x[n]));
    r.endDiagnosticsBlock(40, 0.5f);
}

std::vector<float> signal() {
    std::vector<float> x(kFrames);
    for (uint32_t n = 0; n < kFrames; ++n) x[n] = 0.7f * std::sin(0.03f * static_cast<float>(n));
    return x;
}

void producerPublishing(benchmark::State& state) {
    auto r = producerOnly();
    const std::vector<float> x = signal();
    for (auto _ : state) {
        callback(*r, x);
        r->readIndex.store(r->writeIndex.load());  // consumed at once: never full
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kFrames);
}
BENCHMARK(producerPublishing);

void producerQueueFull(benchmark::State& state) {
    auto r = producerOnly();
    const std::vector<float> x = signal();
    r->writeIndex.store(kDiagnosticsRingSlots);
    for (auto _ : state) {
        callback(*r, x);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kFrames);
}
BENCHMARK(producerQueueFull);

// A 256-frame engine block; argument 1 records into a ring nobody drains
// (the benchmark hands the slots back itself).
void engineBlock(benchmark::State& state) {
    auto e = std::make_unique<SignalEngine>();
    prepareEngine(*e, static_cast<int>(kFrames), 48000.0);
    HostControls controls;
    resetEngine(*e, controls);
    const bool recording = state.range(0) != 0;
    if (recording) {
        e->diagnostics.ring.reset(new DiagnosticsSlot[kDiagnosticsRingSlots]);
        e->diagnostics.running.store(true);
    }
    std::vector<float> in = signal(), outL(kFrames), outR(kFrames);
    const testing::StereoBlock s(in.data(), in.data(), outL.data(), outR.data(), static_cast<int>(kFrames), 48000.0);
    for (auto _ : state) {
        processEngine(*e, s.block, controls);
        e->diagnostics.readIndex.store(e->diagnostics.writeIndex.load());
        benchmark::DoNotOptimize(outL.data());
    }
    e->diagnostics.running.store(false);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kFrames);
}
BENCHMARK(engineBlock)->Arg(0)->Arg(1);

}  // namespace
