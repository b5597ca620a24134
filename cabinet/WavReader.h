#pragma once
// The WAV subset the cabinet responses are read from: integer PCM of 8, 16,
// 24 or 32 bits, 32-bit float, plain or extensible format header.
#include <string>
#include <vector>

namespace gnasher {

struct WavData {
    double sampleRate = 44100.0;
    std::vector<std::vector<float>> channels;  // all of the same length
};

// Reads the whole file; false when it is missing, unreadable or not of the
// accepted subset. A data size larger than the file is limited to the bytes
// present; a partial last frame is dropped.
bool readWavFile(const std::string& path, WavData& wav);

// The same rules on bytes already in memory.
bool parseWavBytes(const std::vector<unsigned char>& bytes, WavData& wav);

}  // namespace gnasher
