// The WAV reader of the cabinet responses on any bytes.
#include <vector>

#include "cabinet/WavReader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::vector<unsigned char> bytes(data, data + size);
    gnasher::WavData wav;
    if (gnasher::parseWavBytes(bytes, wav)) {
        size_t length = wav.channels.empty() ? 0 : wav.channels[0].size();
        for (const auto& channel : wav.channels)
            if (channel.size() != length) __builtin_trap();  // all channels of one length
    }
    return 0;
}
