#include "cabinet/WavReader.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

namespace gnasher {
namespace {

uint32_t read16(const unsigned char* p) { return static_cast<uint32_t>(p[0] | (p[1] << 8)); }

uint32_t read32(const unsigned char* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

struct WavFormat {
    uint32_t format = 0;
    uint32_t channels = 0;
    uint32_t rate = 0;
    uint32_t bits = 0;
};

bool readWholeFile(const std::string& path, std::vector<unsigned char>& bytes) {
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) return false;
    bytes.clear();
    unsigned char buffer[16384];
    bool ok = true;
    for (;;) {
        const size_t got = std::fread(buffer, 1, sizeof buffer, file);
        bytes.insert(bytes.end(), buffer, buffer + got);
        if (got < sizeof buffer) {
            ok = !std::ferror(file);
            break;
        }
    }
    std::fclose(file);
    return ok;
}

// Finds the format values and the sample bytes; sizes are 64-bit so that a
// chunk size near 4 GiB cannot wrap the walk.
bool walkChunks(const std::vector<unsigned char>& bytes, WavFormat& fmt, uint64_t& dataStart,
                uint64_t& dataSize) {
    const uint64_t size = bytes.size();
    const unsigned char* base = bytes.data();
    uint64_t header = 12;
    for (;;) {
        if (header + 8 > size) return false;
        const unsigned char* id = base + header;
        const uint64_t length = read32(id + 4);
        const uint64_t body = header + 8;
        const uint64_t rest = size - body;
        if (std::memcmp(id, "fmt ", 4) == 0 && length >= 16 && rest >= 16) {
            const unsigned char* f = base + body;
            fmt.format = read16(f);
            fmt.channels = read16(f + 2);
            fmt.rate = read32(f + 4);
            fmt.bits = read16(f + 14);
            if (length >= 26 && fmt.format == 0xFFFE && rest >= 26) fmt.format = read16(f + 24);
        } else if (std::memcmp(id, "data", 4) == 0) {
            dataStart = body;
            dataSize = length < rest ? length : rest;
            return true;
        }
        header = body + length + (length & 1);
    }
}

float decodeSample(const unsigned char* p, uint32_t bits, bool isFloat) {
    if (isFloat) {
        float v;
        std::memcpy(&v, p, 4);
        return v;
    }
    switch (bits) {
        case 8: return (static_cast<float>(p[0]) - 128.0f) / 128.0f;
        case 16: return static_cast<float>(static_cast<int16_t>(read16(p))) / 32768.0f;
        case 24: {
            const uint32_t raw = static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
                                 (static_cast<uint32_t>(p[2]) << 16);
            const int32_t value = static_cast<int32_t>(raw << 8) >> 8;
            return static_cast<float>(value) / 8388608.0f;
        }
        default: return static_cast<float>(static_cast<int32_t>(read32(p))) * (1.0f / 2147483648.0f);
    }
}

}  // namespace

bool parseWavBytes(const std::vector<unsigned char>& bytes, WavData& wav) {
    wav.sampleRate = 44100.0;
    wav.channels.clear();
    if (bytes.size() < 12 || std::memcmp(bytes.data(), "RIFF", 4) != 0 ||
        std::memcmp(bytes.data() + 8, "WAVE", 4) != 0 || bytes.size() < 20)
        return false;

    WavFormat fmt;
    uint64_t dataStart = 0, dataSize = 0;
    if (!walkChunks(bytes, fmt, dataStart, dataSize)) return false;
    if (fmt.channels < 1 || fmt.channels > 16 || fmt.rate == 0) return false;
    const bool isFloat = fmt.format == 3 && fmt.bits == 32;
    const bool isInteger =
        fmt.format == 1 && (fmt.bits == 8 || fmt.bits == 16 || fmt.bits == 24 || fmt.bits == 32);
    if (!isFloat && !isInteger) return false;

    wav.sampleRate = static_cast<double>(fmt.rate);
    const uint64_t sampleBytes = fmt.bits / 8;
    const uint64_t frameSize = fmt.channels * sampleBytes;
    const uint64_t frames = dataSize / frameSize;
    wav.channels.assign(fmt.channels, std::vector<float>(frames));
    const unsigned char* p = bytes.data() + dataStart;
    for (uint64_t i = 0; i < frames; ++i)
        for (uint32_t c = 0; c < fmt.channels; ++c, p += sampleBytes)
            wav.channels[c][i] = decodeSample(p, fmt.bits, isFloat);
    return frames >= 1;
}

bool readWavFile(const std::string& path, WavData& wav) {
    std::vector<unsigned char> bytes;
    if (!readWholeFile(path, bytes)) {
        wav.sampleRate = 44100.0;
        wav.channels.clear();
        return false;
    }
    return parseWavBytes(bytes, wav);
}

}  // namespace gnasher
