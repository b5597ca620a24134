#include "tools/render/AudioFiles.h"

#include <sndfile.h>

#include <algorithm>
#include <cmath>

namespace gnasher {

bool readAudioFile(const std::string& path, Audio& audio, std::string& error) {
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (!file) {
        error = sf_strerror(nullptr);
        return false;
    }
    if (info.channels < 1 || info.samplerate < 1) {
        sf_close(file);
        error = "no audio channels";
        return false;
    }
    const size_t channels = static_cast<size_t>(info.channels);
    std::vector<float> interleaved(4096 * channels);
    audio.sampleRate = info.samplerate;
    audio.channels.assign(channels, {});
    for (;;) {
        const sf_count_t got = sf_readf_float(file, interleaved.data(), 4096);
        if (got <= 0) break;
        for (sf_count_t i = 0; i < got; ++i) {
            for (size_t c = 0; c < channels; ++c) audio.channels[c].push_back(interleaved[i * channels + c]);
        }
    }
    const int status = sf_error(file);
    if (status != SF_ERR_NO_ERROR) error = sf_error_number(status);
    sf_close(file);
    return status == SF_ERR_NO_ERROR;
}

bool writeWavFile(const std::string& path, const Audio& audio, SampleFormat format, std::string& error) {
    SF_INFO info{};
    info.samplerate = static_cast<int>(std::lround(audio.sampleRate));
    info.channels = static_cast<int>(audio.channels.size());
    info.format = SF_FORMAT_WAV | (format == SampleFormat::Pcm16   ? SF_FORMAT_PCM_16
                                   : format == SampleFormat::Pcm24 ? SF_FORMAT_PCM_24
                                                                   : SF_FORMAT_FLOAT);
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    if (!file) {
        error = sf_strerror(nullptr);
        return false;
    }
    // Clip rather than wrap: libsndfile scales floats to integers as they come.
    sf_command(file, SFC_SET_CLIPPING, nullptr, SF_TRUE);
    const size_t channels = audio.channels.size();
    const size_t frames = audio.frames();
    std::vector<float> interleaved(4096 * channels);
    bool ok = true;
    for (size_t start = 0; start < frames && ok; start += 4096) {
        const size_t n = std::min<size_t>(4096, frames - start);
        for (size_t i = 0; i < n; ++i) {
            for (size_t c = 0; c < channels; ++c) interleaved[i * channels + c] = audio.channels[c][start + i];
        }
        ok = sf_writef_float(file, interleaved.data(), static_cast<sf_count_t>(n)) == static_cast<sf_count_t>(n);
    }
    if (!ok) error = sf_strerror(file);
    if (sf_close(file) != 0 && ok) {
        ok = false;
        error = "cannot finish the file";
    }
    return ok;
}

void resample(Audio& audio, double rate) {
    if (audio.sampleRate == rate || audio.frames() == 0) {
        audio.sampleRate = rate;
        return;
    }
    const double step = audio.sampleRate / rate;
    const size_t inFrames = audio.frames();
    const size_t outFrames = static_cast<size_t>(std::floor((inFrames - 1) / step)) + 1;
    for (auto& channel : audio.channels) {
        std::vector<float> out(outFrames);
        auto at = [&](long i) { return i < 0 || i >= static_cast<long>(inFrames) ? 0.0f : channel[i]; };
        for (size_t k = 0; k < outFrames; ++k) {
            const double position = k * step;
            const long i = static_cast<long>(position);
            const float t = static_cast<float>(position - i);
            const float y0 = at(i - 1), y1 = at(i), y2 = at(i + 1), y3 = at(i + 2);
            // Catmull-Rom through the four neighbours.
            const float c1 = 0.5f * (y2 - y0);
            const float c2 = y0 - 2.5f * y1 + 2.0f * y2 - 0.5f * y3;
            const float c3 = 0.5f * (y3 - y0) + 1.5f * (y1 - y2);
            out[k] = ((c3 * t + c2) * t + c1) * t + y1;
        }
        channel = std::move(out);
    }
    audio.sampleRate = rate;
}

}  // namespace gnasher
