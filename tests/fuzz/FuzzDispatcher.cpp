// Random sequences of host requests with valid buffers: any opcode from 0 to
// 127 (close only as the last call), odd indexes and values, sample rates and
// block sizes, chunk restores of the plug-in's own saved bytes, and blocks of
// audio in between.
#include <cmath>
#include <limits>

#include "tests/fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace gnasher;
    namespace vst = qor::vst;
    static const float kOpts[] = {0.0f, 1.0f, 44100.0f, 48000.0f, 96000.0f, 192000.0f, 8000.0f, -1.0f,
                                  std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()};
    fuzz::ByteReader in{data, size};
    VstHost host;
    if (!host.openEntry(VSTPluginMain)) return 0;
    std::vector<uint8_t> saved;
    for (int step = 0; step < 64 && !in.empty(); ++step) {
        const uint8_t what = in.take<uint8_t>();
        if (what >= 200) {  // audio or a parameter, not a request
            if (what < 230) fuzz::renderBlock(host, 1 + in.take<uint16_t>() % 4096);
            else host.setParameter(in.take<int8_t>(), in.take<float>());
            continue;
        }
        const int32_t opcode = what % 128;
        if (opcode == vst::op::Close) continue;
        const int32_t index = in.take<int8_t>();
        intptr_t value = in.take<int32_t>();
        const float opt = kOpts[in.take<uint8_t>() % std::size(kOpts)];
        alignas(16) uint8_t buffer[1024] = {};
        void* ptr = (in.take<uint8_t>() & 1) ? buffer : nullptr;
        if (opcode == vst::op::SetChunk && ptr != nullptr) {
            // The chunk bytes a host hands back are ones it got from the plug-in.
            if (saved.empty()) continue;
            value = static_cast<intptr_t>(saved.size());
            ptr = saved.data();
        }
        if (opcode == vst::op::SetBlockSize) value %= 8192;  // a host passes frames it will process
        host.dispatch(opcode, index, value, ptr, opt);
        if (opcode == vst::op::GetChunk) saved = host.getChunk();
    }
    fuzz::renderBlock(host, 64);
    return 0;
}
