/*
 * Moves sound between files and separate float channels through libsndfile, converts sample rates
 * with soxr and chooses an output format from a path's extension. Streamed output goes through
 * AudioWriter in the order reserve, open, write, finish: it owns the libsndfile handle, while its
 * OutputFile owns the descriptor and a temporary file beside the target. Only a successful finish
 * renames that file to the target, so a failed render leaves an earlier file there as it was.
 * Failures come back as false, with a reason in most cases, but resample throws.
 */
#include "tools/render/AudioFiles.h"

#include <fcntl.h>
#include <soxr.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <stdexcept>

namespace gnasher {
namespace {

std::string lowerCase(std::string s) {
    // tolower is undefined for negative values other than EOF, and plain char may be signed, hence
    // the detour through unsigned char.
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// The text after the last dot in lower case: "take.WAV" gives "wav". Empty when there is no dot,
// when the last dot belongs to a folder ("a.b/take") or when nothing follows it ("take.").
std::string extensionOf(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    const size_t dot = path.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash) || dot + 1 == path.size()) return "";
    return lowerCase(path.substr(dot + 1));
}

int sampleFormatCode(SampleFormat f) {
    return f == SampleFormat::Pcm16 ? SF_FORMAT_PCM_16 : f == SampleFormat::Pcm24 ? SF_FORMAT_PCM_24 : SF_FORMAT_FLOAT;
}

const char* sampleFormatName(SampleFormat f) {
    return f == SampleFormat::Pcm16 ? "pcm16" : f == SampleFormat::Pcm24 ? "pcm24" : "float";
}

// The major types libsndfile writes, in its own order: extension and code.
struct MajorType {
    std::string extension;
    std::string name;
    int code;
};

std::vector<MajorType> majorTypes() {
    std::vector<MajorType> types;
    int count = 0;
    sf_command(nullptr, SFC_GET_FORMAT_MAJOR_COUNT, &count, sizeof count);
    for (int i = 0; i < count; ++i) {
        SF_FORMAT_INFO info{};
        // The format field goes in as a list index and comes back as the format code.
        info.format = i;
        if (sf_command(nullptr, SFC_GET_FORMAT_MAJOR, &info, sizeof info) != 0 || !info.extension) continue;
        types.push_back({lowerCase(info.extension), info.name ? info.name : info.extension, info.format});
    }
    return types;
}

std::vector<int> subtypes() {
    std::vector<int> codes;
    int count = 0;
    sf_command(nullptr, SFC_GET_FORMAT_SUBTYPE_COUNT, &count, sizeof count);
    for (int i = 0; i < count; ++i) {
        SF_FORMAT_INFO info{};
        info.format = i;
        if (sf_command(nullptr, SFC_GET_FORMAT_SUBTYPE, &info, sizeof info) == 0) codes.push_back(info.format);
    }
    return codes;
}

// Names people give such files beside libsndfile's own extensions: the
// extension libsndfile lists for the type, and the encoding the name implies.
struct Alias {
    // What the user types, compared in lower case. It must not equal the extension of an earlier
    // entry, or outputFormatFor would translate twice in its one pass.
    const char* name;
    const char* extension;
    // 0 when the name implies no encoding, which leaves the choice to the general order in
    // outputFormatFor.
    int subtype;
};
constexpr Alias kAliases[] = {
    {"aif", "aiff", 0},
    {"ogg", "oga", SF_FORMAT_VORBIS},
    {"opus", "oga", SF_FORMAT_OPUS},
    {"mp3", "m1a", SF_FORMAT_MPEG_LAYER_III},
};

// Asks libsndfile whether the combination can be written, without touching a file. Channels and
// rate take part because some formats limit them.
bool holds(int format, int channels, int sampleRate) {
    SF_INFO info{};
    info.format = format;
    info.channels = channels;
    info.samplerate = sampleRate;
    return sf_format_check(&info) != 0;
}

}  // namespace

// Reads the whole file into memory, one vector per channel. On a read error it returns false, but
// audio keeps the frames read up to then.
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
    // The header's frame count only reserves room; the loop below reads until nothing more comes,
    // so the real length decides.
    if (info.frames > 0)
        for (auto& c : audio.channels) c.reserve(static_cast<size_t>(info.frames));
    for (;;) {
        const sf_count_t got = sf_readf_float(file, interleaved.data(), 4096);
        if (got <= 0) break;
        for (sf_count_t i = 0; i < got; ++i) {
            for (size_t c = 0; c < channels; ++c) audio.channels[c].push_back(interleaved[i * channels + c]);
        }
    }
    // The status has to be taken before sf_close, which ends the handle. It tells a read error
    // from a plain end of file, as both stop the loop.
    const int status = sf_error(file);
    if (status != SF_ERR_NO_ERROR) error = sf_error_number(status);
    sf_close(file);
    return status == SF_ERR_NO_ERROR;
}

// Writes directly to path, without the temporary file that AudioWriter uses. Each channel must
// hold at least audio.frames() samples.
bool writeWavFile(const std::string& path, const Audio& audio, SampleFormat format, std::string& error) {
    SF_INFO info{};
    info.samplerate = static_cast<int>(std::lround(audio.sampleRate));
    info.channels = static_cast<int>(audio.channels.size());
    info.format = SF_FORMAT_WAV | sampleFormatCode(format);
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
    // Closing completes the header and can fail on its own; an earlier write error keeps its more
    // exact message.
    if (sf_close(file) != 0 && ok) {
        ok = false;
        error = "cannot finish the file";
    }
    return ok;
}

// Converts each channel in place as a mono stream, so the channels must be equally long. An empty
// sound only gets the new rate.
void resample(Audio& audio, double rate) {
    if (audio.sampleRate == rate || audio.frames() == 0) {
        audio.sampleRate = rate;
        return;
    }
    const size_t inFrames = audio.frames();
    // Rounded to the nearest frame: 1000 frames from 44100 to 48000 Hz are 1088.4, so 1088. Should
    // soxr deliver fewer, the rest stays at the zeros the vector starts with.
    const size_t outFrames = static_cast<size_t>(std::llround(inFrames * rate / audio.sampleRate));
    const soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_I, SOXR_FLOAT32_I);
    const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_VHQ, 0);
    for (auto& channel : audio.channels) {
        std::vector<float> out(outFrames, 0.0f);
        size_t done = 0;
        const soxr_error_t failure = soxr_oneshot(audio.sampleRate, rate, 1, channel.data(), inFrames, nullptr,
                                                  out.data(), outFrames, &done, &io, &quality, nullptr);
        if (failure) throw std::runtime_error(std::string("sample rate conversion failed: ") + failure);
        channel = std::move(out);
    }
    audio.sampleRate = rate;
}

// Picks container and encoding for a path. A requested sample format is used or refused, never
// replaced, so pcm16 for "take.ogg" is an error. Without one, the first encoding that fits wins.
bool outputFormatFor(const std::string& path, const SampleFormat* sampleFormat, int channels, int sampleRate,
                     int& format, std::string& error) {
    std::string extension = extensionOf(path);
    int impliedSubtype = 0;
    for (const Alias& a : kAliases) {
        if (extension == a.name) {
            extension = a.extension;
            impliedSubtype = a.subtype;
        }
    }
    const std::vector<MajorType> types = majorTypes();
    // When several types share an extension, the first in libsndfile's list is taken.
    const auto type = std::find_if(types.begin(), types.end(), [&](const MajorType& t) { return t.extension == extension; });
    if (extension.empty() || type == types.end()) {
        error = "cannot tell the file type of '" + path + "' from its extension (" + writableExtensions() + ")";
        return false;
    }
    if (sampleFormat) {
        format = type->code | sampleFormatCode(*sampleFormat);
        if (holds(format, channels, sampleRate)) return true;
        error = "'" + path + "' (" + type->name + ") cannot hold " + sampleFormatName(*sampleFormat) + " samples";
        return false;
    }
    std::vector<int> candidates;
    // Goes first, so that "take.opus" becomes Opus and not whichever encoding the shared "oga"
    // type lists first.
    if (impliedSubtype) candidates.push_back(impliedSubtype);
    for (int s : {SF_FORMAT_PCM_24, SF_FORMAT_PCM_16, SF_FORMAT_FLOAT}) candidates.push_back(s);
    // Last resort for types that hold none of the three common encodings. Repeats among the
    // candidates only cost another check.
    for (int s : subtypes()) candidates.push_back(s);
    for (int s : candidates) {
        if (holds(type->code | s, channels, sampleRate)) {
            format = type->code | s;
            return true;
        }
    }
    error = "libsndfile cannot write " + std::to_string(channels) + " channels to '" + path + "' (" + type->name + ")";
    return false;
}

std::string writableExtensions() {
    std::vector<std::string> names;
    for (const MajorType& t : majorTypes()) names.push_back(t.extension);
    for (const Alias& a : kAliases) names.push_back(a.name);
    std::string list;
    for (size_t i = 0; i < names.size(); ++i) {
        // Keeps the first of equal names, since several types can share an extension.
        if (std::find(names.begin(), names.begin() + static_cast<long>(i), names[i]) != names.begin() + static_cast<long>(i))
            continue;
        list += (list.empty() ? "" : ", ") + names[i];
    }
    return list;
}

// Drops any unfinished earlier file, then makes a temporary one in the target's folder. Being on
// the same file system is what lets commit rename it into place.
bool OutputFile::create(const std::string& path, std::string& error) {
    discard();
    struct stat st {};
    // Caught here because the rename in commit would otherwise fail only after the work is done. A
    // path that does not exist passes.
    if (stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
        error = "it is a folder";
        return false;
    }
    std::string pattern = path + ".partial-XXXXXX";
    fd_ = mkstemp(pattern.data());
    if (fd_ < 0) {
        error = std::strerror(errno);
        return false;
    }
    // mkstemp makes the file private; the finished file gets the usual mode.
    const mode_t mask = umask(0);
    // umask can only be read by setting it, so the old value goes back at once.
    umask(mask);
    // With a mask of 022 this gives 0644.
    fchmod(fd_, 0666 & ~mask);
    target_ = path;
    temporary_ = pattern;
    return true;
}

// Closes the descriptor, unless closed says the caller has done so, then renames the temporary
// file over the target. Closing first lets a late write error stop the rename.
bool OutputFile::commit(std::string& error, bool closed) {
    if (temporary_.empty()) {
        error = "no file to finish";
        return false;
    }
    const int fd = fd_;
    // Cleared before close, so that discard cannot close the same descriptor again.
    fd_ = -1;
    if (!closed && fd >= 0 && close(fd) != 0) {
        error = std::strerror(errno);
        discard();
        return false;
    }
    if (std::rename(temporary_.c_str(), target_.c_str()) != 0) {
        // Read before discard, whose unlink may change errno.
        error = std::strerror(errno);
        discard();
        return false;
    }
    // With no name left, a later discard cannot remove anything.
    temporary_.clear();
    return true;
}

// Can be called repeatedly and does nothing when no file is pending.
void OutputFile::discard() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
    if (!temporary_.empty()) unlink(temporary_.c_str());
    temporary_.clear();
}

AudioWriter::~AudioWriter() {
    // Runs before the members are destroyed, so libsndfile lets go of the descriptor before file_
    // goes.
    if (sound_) sf_close(sound_);
}

bool AudioWriter::reserve(const std::string& path, std::string& error) { return file_.create(path, error); }

bool AudioWriter::open(int format, int channels, double sampleRate, std::string& error) {
    if (file_.descriptor() < 0) {
        error = "no file reserved";
        return false;
    }
    SF_INFO info{};
    info.samplerate = static_cast<int>(std::lround(sampleRate));
    info.channels = channels;
    info.format = format;
    // SF_FALSE leaves the descriptor open after sf_close; closing it stays with file_.
    sound_ = sf_open_fd(file_.descriptor(), SFM_WRITE, &info, SF_FALSE);
    if (!sound_) {
        error = sf_strerror(nullptr);
        file_.discard();
        return false;
    }
    // Clip rather than wrap: libsndfile scales floats to integers as they come.
    sf_command(sound_, SFC_SET_CLIPPING, nullptr, SF_TRUE);
    return true;
}

// One short write sets failed_, and later calls then return false at once; finish gives the
// reason.
bool AudioWriter::write(const float* interleaved, size_t frames) {
    if (!sound_ || failed_) return false;
    failed_ = sf_writef_float(sound_, interleaved, static_cast<sf_count_t>(frames)) != static_cast<sf_count_t>(frames);
    return !failed_;
}

bool AudioWriter::finish(std::string& error) {
    if (!sound_) {
        error = "the file is not open";
        return false;
    }
    // Has to be asked while the handle still exists.
    if (failed_) error = sf_strerror(sound_);
    const bool closed = sf_close(sound_) == 0;
    sound_ = nullptr;
    if (!failed_ && !closed) error = "cannot finish the file";
    if (failed_ || !closed) {
        file_.discard();
        return false;
    }
    return file_.commit(error);
}

}  // namespace gnasher
