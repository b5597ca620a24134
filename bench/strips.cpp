// The two amplifier strips alone, at 48 kHz with the initial patch (amp voice
// 1, no capture, acoustic or body path, no cabinet response): time per stereo
// frame of every registered form, to set against the whole chain's budget.
#include "engine/ChannelStrip.h"
#include "tests/support/PluckedString.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace {

constexpr float kRate = 48000.0f;

// Both strips with the initial patch's coefficients and a plucked string.
struct StripBench {
    gnasher::StripCoefficients c;
    gnasher::ChannelStrip left, right;
    gnasher::StripPairState states;
    std::vector<float> input = gnasher::testing::pluckedString(kRate, 1.0f, 110.0f);
    size_t position = 0;
    float sum = 0.0f;

    StripBench() {
        gnasher::computeStripCoefficients(c, gnasher::kInitialSettings, {1, 1, kRate, false, 0.0f, 0.0f});
        gnasher::loadStripCoefficients(left, c);
        gnasher::loadStripCoefficients(right, c);
    }
    // The position of the next block of `frames`, wrapping to the start.
    size_t next(int frames) {
        if (position + static_cast<size_t>(frames) > input.size()) position = 0;
        const size_t at = position;
        position += static_cast<size_t>(frames);
        return at;
    }
};

void countFrames(benchmark::State& state, int frames) {
    state.SetItemsProcessed(state.iterations() * frames);
    state.counters["ns_per_frame"] = benchmark::Counter(static_cast<double>(state.iterations() * frames),
                                                        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_StripPair(benchmark::State& state, const gnasher::StripVariant* form) {
    constexpr int kFrames = 128;
    StripBench b;
    const gnasher::StripPairFunction pair = form->pair[1];
    for (auto _ : state) {
        const size_t at = b.next(kFrames);
        for (int n = 0; n < kFrames; ++n) {
            const float x = b.input[at + static_cast<size_t>(n)];
            gnasher::StripFrame frame{x, -x, 0.0f};
            pair(b.left, b.right, b.states, b.c, frame);
            b.sum += frame.outLeft + frame.outRight;
        }
        benchmark::DoNotOptimize(b.sum);
    }
    countFrames(state, kFrames);
}

// The same in runs of 64 frames (processStripRun), as the pipeline calls it.
void BM_StripRun(benchmark::State& state, const gnasher::StripVariant* form) {
    constexpr int kFrames = 64;
    StripBench b;
    const gnasher::StripRunFunction run = form->run[1];
    float negated[kFrames], outLeft[kFrames], outRight[kFrames], level[kFrames];
    for (auto _ : state) {
        const size_t at = b.next(kFrames);
        for (int n = 0; n < kFrames; ++n) negated[n] = -b.input[at + static_cast<size_t>(n)];
        run(b.left, b.right, b.states, b.c,
            {b.input.data() + at, negated, nullptr, outLeft, outRight, level, kFrames});
        for (int n = 0; n < kFrames; ++n) b.sum += outLeft[n] + outRight[n];
        benchmark::DoNotOptimize(b.sum);
    }
    countFrames(state, kFrames);
}

const bool registered = [] {
    for (const gnasher::StripVariant& form : gnasher::stripVariants()) {
        benchmark::RegisterBenchmark((std::string("BM_StripPair/") + form.name).c_str(), BM_StripPair, &form);
        benchmark::RegisterBenchmark((std::string("BM_StripRun/") + form.name).c_str(), BM_StripRun, &form);
    }
    return true;
}();

}  // namespace
