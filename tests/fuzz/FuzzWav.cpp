// The WAV reader of the cabinet responses on any bytes: in memory, and as a
// file (an in-memory file, read through the reader's window), which must
// agree with the bytes, whole and in the cabinet loader's extent.
#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "cabinet/WavReader.h"

namespace {

int fileOfBytes(const uint8_t* data, size_t size) {
    static const int fd = memfd_create("fuzzwav", MFD_CLOEXEC);
    if (fd < 0 || ftruncate(fd, 0) != 0) __builtin_trap();
    for (size_t at = 0; at < size;) {
        const ssize_t n = pwrite(fd, data + at, size - at, static_cast<off_t>(at));
        if (n <= 0) __builtin_trap();
        at += static_cast<size_t>(n);
    }
    return fd;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::vector<unsigned char> bytes(data, data + size);
    gnasher::WavData wav;
    const bool accepted = gnasher::parseWavBytes(bytes, wav);
    if (accepted) {
        size_t length = wav.channels.empty() ? 0 : wav.channels[0].size();
        for (const auto& channel : wav.channels)
            if (channel.size() != length) __builtin_trap();  // all channels of one length
    }
    const std::string path = "/proc/self/fd/" + std::to_string(fileOfBytes(data, size));
    for (const gnasher::WavExtent extent : {gnasher::WavExtent{}, gnasher::WavExtent{1, 0.25}}) {
        gnasher::WavData fromMemory, fromFile;
        const bool inMemory = gnasher::parseWavBytes(bytes, fromMemory, extent);
        if (inMemory != accepted) __builtin_trap();
        if (gnasher::readWavFile(path, fromFile, extent) != inMemory) __builtin_trap();
        if (fromFile.sampleRate != fromMemory.sampleRate) __builtin_trap();
        // Bit for bit: a NaN sample must come out as the same NaN.
        if (fromFile.channels.size() != fromMemory.channels.size()) __builtin_trap();
        for (size_t c = 0; c < fromFile.channels.size(); ++c) {
            const auto& a = fromFile.channels[c];
            const auto& b = fromMemory.channels[c];
            if (a.size() != b.size() || (!a.empty() && std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) != 0))
                __builtin_trap();
        }
    }
    return 0;
}
