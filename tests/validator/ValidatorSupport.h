#pragma once
// Shared pieces of the validator suite: a prepared instance of the built
// plug-in file, test signals, a seeded generator and the per-sample checks
// every rendered block goes through.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "host/VstHost.h"
#include "sounds/PatchSettings.h"

namespace gnasher::validator {

namespace vst = qor::vst;

constexpr int32_t kParameterCount = 7;

// A small, seeded generator: every run sees the same "random" host.
struct Random {
    uint32_t state;
    explicit Random(uint32_t seed) : state(seed) {}
    uint32_t next() {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return state;
    }
    float unit() { return static_cast<float>(next() >> 8) / static_cast<float>(1u << 24); }
    int range(int lo, int hi) { return lo + static_cast<int>(next() % static_cast<uint32_t>(hi - lo + 1)); }
};

// What the output checks found; every sample of every channel goes through add().
struct SampleAudit {
    long samples = 0;
    long nonFinite = 0;
    long subnormal = 0;
    float peak = 0.0f;
    void add(float x) {
        ++samples;
        if (!std::isfinite(x)) {
            ++nonFinite;
            return;
        }
        if (std::fpclassify(x) == FP_SUBNORMAL) ++subnormal;
        peak = std::max(peak, std::fabs(x));
    }
    bool clean() const { return nonFinite == 0 && subnormal == 0; }
    std::string describe() const {
        return std::to_string(samples) + " samples, " + std::to_string(nonFinite) + " not finite, " +
               std::to_string(subnormal) + " subnormal, peak " + std::to_string(peak);
    }
};

// One instance from the built file, prepared for `rate` and switched on.
struct Instance {
    VstHost host;
    explicit Instance(float rate = 48000.0f, int32_t blockSize = 512) {
        if (!host.open(GNASHER_PLUGIN_PATH)) {
            ADD_FAILURE() << host.lastError();
            return;
        }
        host.setSampleRate(rate);
        host.setBlockSize(blockSize);
        host.resume();
    }
    // Runs one block in place of separate buffers: `left`/`right` in, the
    // outputs land in `outLeft`/`outRight` (same length), all audited.
    void run(const float* left, const float* right, float* outLeft, float* outRight, int32_t frames,
             SampleAudit& audit) {
        float* inputs[2] = {const_cast<float*>(left), const_cast<float*>(right)};
        float* outputs[2] = {outLeft, outRight};
        host.process(inputs, outputs, frames);
        for (int32_t i = 0; i < frames; ++i) {
            audit.add(outLeft[i]);
            audit.add(outRight[i]);
        }
    }
};

// Restores `settings` through the host's chunk call: the plug-in's own chunk
// with its last 240 bytes (the settings payload) replaced. The settings play
// from the next block on.
inline bool restoreSettings(VstHost& host, const PatchSettings& settings) {
    std::vector<uint8_t> chunk = host.getChunk();
    if (chunk.size() < sizeof(settings)) return false;
    std::memcpy(chunk.data() + chunk.size() - sizeof(settings), settings.data(), sizeof(settings));
    return host.setChunk(chunk);
}

// The initial settings with every feedback and every effect at its maximum:
// echo repeats, ping-pong, reverb decay, harmony, shimmer, chorus.
inline PatchSettings everythingAtMaximum() {
    PatchSettings s = kInitialSettings;
    for (int i : {setting::Repeats, setting::Decay, setting::PingPong, setting::HarmMix, setting::OctMix,
                  setting::DlyMix, setting::RevMix, setting::ChoMix, setting::Depth, setting::DlyRev, setting::Drive,
                  setting::HiGain, setting::IRMix, setting::TailHi})
        s[static_cast<size_t>(i)] = 1.0f;
    s[setting::RptLow] = 0.0f;
    return s;
}

// Mono test signals, `frames` long.
enum class Signal { Noise, Silence, Dc, FullScale, Tiny, Subnormal };
inline const char* signalName(Signal s) {
    switch (s) {
        case Signal::Noise: return "noise";
        case Signal::Silence: return "silence";
        case Signal::Dc: return "dc";
        case Signal::FullScale: return "full-scale";
        case Signal::Tiny: return "tiny";
        case Signal::Subnormal: return "subnormal";
    }
    return "?";
}
inline std::vector<float> makeSignal(Signal s, size_t frames, uint32_t seed = 7) {
    std::vector<float> v(frames, 0.0f);
    Random random(seed);
    for (size_t i = 0; i < frames; ++i) {
        switch (s) {
            case Signal::Noise: v[i] = 2.0f * random.unit() - 1.0f; break;
            case Signal::Silence: break;
            case Signal::Dc: v[i] = 0.5f; break;
            case Signal::FullScale: v[i] = ((i / 37) % 2) ? 1.0f : -1.0f; break;  // square at the rails
            case Signal::Tiny: v[i] = 1e-9f * (2.0f * random.unit() - 1.0f); break;
            case Signal::Subnormal: v[i] = ((i % 2) ? 1.0f : -1.0f) * 1e-39f; break;
        }
    }
    return v;
}

inline std::vector<float> sine(float rate, size_t frames, float frequency, float amplitude) {
    std::vector<float> v(frames);
    for (size_t i = 0; i < frames; ++i)
        v[i] = amplitude * static_cast<float>(std::sin(6.283185307179586 * frequency * double(i) / rate));
    return v;
}

// The largest sample-to-sample step of `v` over [from, to).
inline float largestStep(const std::vector<float>& v, size_t from, size_t to) {
    float step = 0.0f;
    for (size_t i = std::max<size_t>(from, 1); i < to && i < v.size(); ++i) step = std::max(step, std::fabs(v[i] - v[i - 1]));
    return step;
}

}  // namespace gnasher::validator
