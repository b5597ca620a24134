// The two amplifier strips alone, at 48 kHz with the initial patch (amp voice
// 1, no capture, acoustic or body path, no cabinet response): time per stereo
// frame of every registered form, to set against the whole chain's budget.
#include "engine/ChannelStrip.h"
#include "tests/support/PluckedString.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace {

void BM_StripPair(benchmark::State& state, const gnasher::StripVariant* form) {
    constexpr float kRate = 48000.0f;
    constexpr int kFrames = 128;
    gnasher::StripCoefficients c;
    gnasher::computeStripCoefficients(c, gnasher::kInitialSettings, 1, 1, kRate, false, 0.0f, 0.0f);
    gnasher::ChannelStrip left, right;
    gnasher::StripPairState states;
    gnasher::loadStripCoefficients(left, c);
    gnasher::loadStripCoefficients(right, c);
    const std::vector<float> input = gnasher::testing::pluckedString(kRate, 1.0f, 110.0f);
    const gnasher::StripPairFunction pair = form->pair[1];
    size_t position = 0;
    float sum = 0.0f;
    for (auto _ : state) {
        if (position + kFrames > input.size()) position = 0;
        for (int n = 0; n < kFrames; ++n) {
            float outLeft = 0.0f, outRight = 0.0f;
            const float x = input[position + static_cast<size_t>(n)];
            pair(left, right, states, c, x, -x, 0.0f, outLeft, outRight);
            sum += outLeft + outRight;
        }
        position += kFrames;
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kFrames);
    state.counters["ns_per_frame"] = benchmark::Counter(static_cast<double>(state.iterations() * kFrames),
                                                        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// The same in runs of 64 frames (processStripRun), as the pipeline calls it.
void BM_StripRun(benchmark::State& state, const gnasher::StripVariant* form) {
    constexpr float kRate = 48000.0f;
    constexpr int kFrames = 64;
    gnasher::StripCoefficients c;
    gnasher::computeStripCoefficients(c, gnasher::kInitialSettings, 1, 1, kRate, false, 0.0f, 0.0f);
    gnasher::ChannelStrip left, right;
    gnasher::StripPairState states;
    gnasher::loadStripCoefficients(left, c);
    gnasher::loadStripCoefficients(right, c);
    const std::vector<float> input = gnasher::testing::pluckedString(kRate, 1.0f, 110.0f);
    const gnasher::StripRunFunction run = form->run[1];
    size_t position = 0;
    float sum = 0.0f;
    float negated[kFrames], outLeft[kFrames], outRight[kFrames], level[kFrames];
    for (auto _ : state) {
        if (position + kFrames > input.size()) position = 0;
        for (int n = 0; n < kFrames; ++n) negated[n] = -input[position + static_cast<size_t>(n)];
        run(left, right, states, c, input.data() + position, negated, nullptr, outLeft, outRight, level, kFrames);
        for (int n = 0; n < kFrames; ++n) sum += outLeft[n] + outRight[n];
        position += kFrames;
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kFrames);
    state.counters["ns_per_frame"] = benchmark::Counter(static_cast<double>(state.iterations() * kFrames),
                                                        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

const bool registered = [] {
    for (const gnasher::StripVariant& form : gnasher::stripVariants()) {
        benchmark::RegisterBenchmark((std::string("BM_StripPair/") + form.name).c_str(), BM_StripPair, &form);
        benchmark::RegisterBenchmark((std::string("BM_StripRun/") + form.name).c_str(), BM_StripRun, &form);
    }
    return true;
}();

}  // namespace
