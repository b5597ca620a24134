#include "cabinet/WavReader.h"

#include "framework/LittleEndian.h"
#include "resources/RegularFile.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace gnasher {
namespace {

using qor::le::read16;
using qor::le::read32;

struct WavFormat {
    uint32_t format = 0;
    uint32_t channels = 0;
    uint32_t rate = 0;
    uint32_t bits = 0;
};

// The bytes being parsed: in memory, or a file seen through a window that is
// refilled from the file where the parse next looks. A file's chunk walk and
// its kept frames thus cost one buffer of fixed size, whatever the file's.
struct ByteSource {
    const unsigned char* memory = nullptr;
    const RegularFile* file = nullptr;
    uint64_t size = 0;
    std::vector<unsigned char> window;
    uint64_t windowStart = 0;
    size_t windowLength = 0;
};

constexpr size_t kWindowBytes = 65536;

ByteSource memorySource(const std::vector<unsigned char>& bytes) {
    ByteSource s;
    s.memory = bytes.data();
    s.size = bytes.size();
    return s;
}

// `count` bytes at `offset`, which the caller has checked lie in the source
// (count at most kWindowBytes for a file); null on a read error.
const unsigned char* bytesAt(ByteSource& s, uint64_t offset, size_t count) {
    if (!s.file) return s.memory + offset;
    if (offset >= s.windowStart && offset + count <= s.windowStart + s.windowLength)
        return s.window.data() + (offset - s.windowStart);
    const size_t length = static_cast<size_t>(std::min<uint64_t>(kWindowBytes, s.size - offset));
    if (length < count) return nullptr;
    s.window.resize(kWindowBytes);
    s.windowStart = offset;
    s.windowLength = 0;
    if (!readFileAt(*s.file, offset, s.window.data(), length)) return nullptr;
    s.windowLength = length;
    return s.window.data();
}

enum class Walk { Found, NotFound, ReadError };

// Zero bytes read as empty chunks without a name, 8 bytes each. A run of them
// (a hole in a sparse file, a zero-filled card) is stepped over a window at a
// time rather than a header at a time; the result is the same header.
bool skipEmptyHeaders(ByteSource& s, uint64_t& header) {
    while (header + 8 <= s.size) {
        if (s.file) {
            // A hole is not even read: its headers are all empty.
            const uint64_t data = nextDataAt(*s.file, header);
            header += (data - header) / 8 * 8;
            if (header + 8 > s.size) break;
        }
        const size_t span = static_cast<size_t>(std::min<uint64_t>(kWindowBytes, s.size - header) / 8 * 8);
        const unsigned char* p = bytesAt(s, header, span);
        if (!p) return false;
        size_t i = 0;
        for (uint64_t word = 0; i < span; i += 8) {
            std::memcpy(&word, p + i, 8);
            if (word != 0) break;
        }
        header += i;
        if (i < span) break;
    }
    return true;
}

// Finds the format values and the sample bytes; sizes are 64-bit so that a
// chunk size near 4 GiB cannot wrap the walk.
Walk walkChunks(ByteSource& s, WavFormat& fmt, uint64_t& dataStart, uint64_t& dataSize) {
    const uint64_t size = s.size;
    uint64_t header = 12;
    for (;;) {
        if (header + 8 > size) return Walk::NotFound;
        const unsigned char* h = bytesAt(s, header, 8);
        if (!h) return Walk::ReadError;
        static constexpr unsigned char kEmpty[8] = {};
        if (std::memcmp(h, kEmpty, 8) == 0) {
            if (!skipEmptyHeaders(s, header)) return Walk::ReadError;
            continue;
        }
        const bool isFmt = std::memcmp(h, "fmt ", 4) == 0;
        const bool isData = std::memcmp(h, "data", 4) == 0;
        const uint64_t length = read32(h + 4);
        const uint64_t body = header + 8;
        const uint64_t rest = size - body;
        if (isFmt && length >= 16 && rest >= 16) {
            const unsigned char* f = bytesAt(s, body, 16);
            if (!f) return Walk::ReadError;
            fmt.format = read16(f);
            fmt.channels = read16(f + 2);
            fmt.rate = read32(f + 4);
            fmt.bits = read16(f + 14);
            if (length >= 26 && fmt.format == 0xFFFE && rest >= 26) {
                const unsigned char* sub = bytesAt(s, body + 24, 2);
                if (!sub) return Walk::ReadError;
                fmt.format = read16(sub);
            }
        } else if (isData) {
            dataStart = body;
            dataSize = length < rest ? length : rest;
            return Walk::Found;
        }
        header = body + length + (length & 1);
    }
}

float decodeSample(const unsigned char* p, uint32_t bits, bool isFloat) {
    if (isFloat) return qor::le::readFloat(p);
    switch (bits) {
        case 8: return (static_cast<float>(p[0]) - 128.0f) / 128.0f;
        case 16: return static_cast<float>(static_cast<int16_t>(read16(p))) / 32768.0f;
        case 24: {
            const int32_t value = static_cast<int32_t>(qor::le::read24(p) << 8) >> 8;
            return static_cast<float>(value) / 8388608.0f;
        }
        default: return static_cast<float>(static_cast<int32_t>(read32(p))) * (1.0f / 2147483648.0f);
    }
}

// The frames of `frames` that the extent keeps at this rate.
uint64_t keptFrames(uint64_t frames, double rate, double seconds) {
    const double wanted = rate * seconds;
    if (!(wanted >= 0.0)) return 0;
    if (wanted >= static_cast<double>(frames)) return frames;
    return static_cast<uint64_t>(wanted);
}

bool parseSource(ByteSource& s, WavData& wav, const WavExtent& extent) {
    wav.sampleRate = 44100.0;
    wav.channels.clear();
    if (s.size < 20) return false;
    const unsigned char* head = bytesAt(s, 0, 12);
    if (!head || std::memcmp(head, "RIFF", 4) != 0 || std::memcmp(head + 8, "WAVE", 4) != 0) return false;

    WavFormat fmt;
    uint64_t dataStart = 0, dataSize = 0;
    if (walkChunks(s, fmt, dataStart, dataSize) != Walk::Found) return false;
    if (fmt.channels < 1 || fmt.channels > 16 || fmt.rate == 0) return false;
    const bool isFloat = fmt.format == 3 && fmt.bits == 32;
    const bool isInteger =
        fmt.format == 1 && (fmt.bits == 8 || fmt.bits == 16 || fmt.bits == 24 || fmt.bits == 32);
    if (!isFloat && !isInteger) return false;

    wav.sampleRate = static_cast<double>(fmt.rate);
    const uint64_t sampleBytes = fmt.bits / 8;
    const uint64_t frameSize = fmt.channels * sampleBytes;
    const uint64_t frames = dataSize / frameSize;
    const uint64_t kept = keptFrames(frames, wav.sampleRate, extent.seconds);
    const uint32_t keptChannels = static_cast<uint32_t>(std::min<size_t>(fmt.channels, extent.channels));
    wav.channels.assign(keptChannels, std::vector<float>(static_cast<size_t>(kept)));
    // Whole frames at a time, as many as the window holds (a frame is at
    // most 64 bytes).
    const uint64_t batch = s.file ? kWindowBytes / frameSize : std::max<uint64_t>(kept, 1);
    for (uint64_t first = 0; first < kept; first += batch) {
        const uint64_t count = std::min(batch, kept - first);
        const unsigned char* p = bytesAt(s, dataStart + first * frameSize, static_cast<size_t>(count * frameSize));
        if (!p) {
            wav.channels.clear();
            return false;
        }
        for (uint64_t i = first; i < first + count; ++i, p += frameSize)
            for (uint32_t c = 0; c < keptChannels; ++c)
                wav.channels[c][static_cast<size_t>(i)] = decodeSample(p + c * sampleBytes, fmt.bits, isFloat);
    }
    return frames >= 1;
}

}  // namespace

bool parseWavBytes(const std::vector<unsigned char>& bytes, WavData& wav, const WavExtent& extent) {
    ByteSource s = memorySource(bytes);
    return parseSource(s, wav, extent);
}

bool readWavFile(const std::string& path, WavData& wav, const WavExtent& extent) {
    const RegularFile file(path);
    if (!file.isOpen()) {
        wav.sampleRate = 44100.0;
        wav.channels.clear();
        return false;
    }
    ByteSource s;
    s.file = &file;
    s.size = file.size;
    return parseSource(s, wav, extent);
}

}  // namespace gnasher
