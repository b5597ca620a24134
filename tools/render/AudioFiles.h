#pragma once
// Reading any file libsndfile knows and writing the rendered WAV file.
#include <string>
#include <vector>

namespace gnasher {

struct Audio {
    double sampleRate = 48000.0;
    std::vector<std::vector<float>> channels;  // each the same length
    size_t frames() const { return channels.empty() ? 0 : channels[0].size(); }
};

// False with `error` set when the file cannot be opened or read.
bool readAudioFile(const std::string& path, Audio& audio, std::string& error);

enum class SampleFormat { Pcm16, Pcm24, Float32 };

// Writes a WAV file; samples outside [-1, 1] are clipped for the PCM formats.
bool writeWavFile(const std::string& path, const Audio& audio, SampleFormat format, std::string& error);

// Converts every channel to `rate` (4-point cubic interpolation); a no-op when
// the rates already agree.
void resample(Audio& audio, double rate);

}  // namespace gnasher
