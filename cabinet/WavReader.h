#pragma once
// The WAV subset the cabinet responses are read from: integer PCM of 8, 16,
// 24 or 32 bits, 32-bit float, plain or extensible format header.
#include <cstddef>
#include <limits>
#include <string>
#include <vector>

namespace gnasher {

struct WavData {
    double sampleRate = 44100.0;
    std::vector<std::vector<float>> channels;  // all of the same length
};

// The part of a file a caller uses: its first channels and its first
// trunc(rate × seconds) frames. A file is judged whole all the same (its
// format and whether it holds a frame); only what is kept is read and decoded.
struct WavExtent {
    std::size_t channels = 16;
    double seconds = std::numeric_limits<double>::infinity();
};

// False when the file is missing, not a regular file, unreadable or not of
// the accepted subset. A data size larger than the file is limited to the
// bytes present; a partial last frame is dropped. Reads the chunk headers
// and the kept frames only, through a buffer of fixed size.
bool readWavFile(const std::string& path, WavData& wav, const WavExtent& extent = {});

// The same rules on bytes already in memory.
bool parseWavBytes(const std::vector<unsigned char>& bytes, WavData& wav, const WavExtent& extent = {});

}  // namespace gnasher
