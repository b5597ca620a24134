#pragma once
// Pieces shared by the fuzz targets: the plug-in created in this process
// through its own entry point and our host library, and a reader that takes
// values off the fuzzer's bytes.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "host/VstHost.h"

extern "C" qor::vst::EffectRecord* VSTPluginMain(qor::vst::HostCallback hostCallback);

namespace gnasher::fuzz {

// Takes values off the front of the input; zeros once it runs out.
struct ByteReader {
    const uint8_t* data;
    size_t size;
    bool empty() const { return size == 0; }
    template <class T>
    T take() {
        T value{};
        const size_t n = size < sizeof(T) ? size : sizeof(T);
        std::memcpy(&value, data, n);
        data += n;
        size -= n;
        return value;
    }
};

// Renders `frames` frames of a quiet tone; the outputs are checked by the
// sanitizers only (a crash or a bad access is the fault looked for).
inline void renderBlock(VstHost& host, int32_t frames) {
    static float inL[4096], inR[4096], outL[4096], outR[4096];
    if (frames < 1) frames = 1;
    if (frames > 4096) frames = 4096;
    for (int32_t i = 0; i < frames; ++i) inL[i] = inR[i] = 0.25f * static_cast<float>((i % 64) - 32) / 32.0f;
    float* inputs[2] = {inL, inR};
    float* outputs[2] = {outL, outR};
    host.process(inputs, outputs, frames);
}

}  // namespace gnasher::fuzz
