#pragma once
// Reading and writing audio files through libsndfile, and converting the
// sample rate through libsoxr.
#include <sndfile.h>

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

// Converts every channel to `rate` with libsoxr's very-high-quality filter
// (its stop band removes what lies above the lower of the two Nyquist
// frequencies); a no-op when the rates already agree. The result holds
// round(frames * rate / old rate) frames.
void resample(Audio& audio, double rate);

// The libsndfile format (major type and sample encoding) for a file name,
// chosen by its extension (case does not matter) from the types libsndfile
// writes. `sampleFormat` is the encoding asked for, when it was asked for:
// an encoding the file type cannot hold is then refused; without one, the
// first of 24-bit, 16-bit, float and the type's compressed encodings that it
// can hold. False with `error` for an unknown extension or encoding.
bool outputFormatFor(const std::string& path, const SampleFormat* sampleFormat, int channels, int sampleRate,
                     int& format, std::string& error);

// The extensions outputFormatFor knows, e.g. "wav, aiff, flac, ...".
std::string writableExtensions();

// An output file written while the render runs. It is created at once under
// a temporary name in the target's folder, so that an unwritable place is
// found before any work; commit() gives it its name, and an output that is
// never committed leaves nothing behind (an older file of that name stays).
class OutputFile {
public:
    OutputFile() = default;
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;
    ~OutputFile() { discard(); }

    // Creates the temporary file; false with `error` (the system's reason)
    // when the folder is not writable or the name is a folder.
    bool create(const std::string& path, std::string& error);
    // The open file descriptor, until commit() or discard().
    int descriptor() const { return fd_; }
    // Closes the descriptor (unless `closed` says another owner did) and
    // renames the file to its target.
    bool commit(std::string& error, bool closed = false);
    void discard();

private:
    std::string target_, temporary_;
    int fd_ = -1;
};

// An audio output streamed block by block: libsndfile on an OutputFile.
class AudioWriter {
public:
    ~AudioWriter();
    // Creates the file (see OutputFile), before the format is known.
    bool reserve(const std::string& path, std::string& error);
    // Starts the audio stream in the reserved file; `format` as given by
    // outputFormatFor.
    bool open(int format, int channels, double sampleRate, std::string& error);
    // `interleaved` holds frames * channels samples.
    bool write(const float* interleaved, size_t frames);
    bool finish(std::string& error);

private:
    OutputFile file_;
    SNDFILE* sound_ = nullptr;
    bool failed_ = false;
};

}  // namespace gnasher
