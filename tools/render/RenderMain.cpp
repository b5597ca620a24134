// gnasher-render: renders an audio file (or the built-in demo riff) through the
// plug-in file, loaded and driven as a host drives it, into a WAV file.
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>

#include "GnasherVersion.h"
#include "host/VstHost.h"
#include "tools/render/AudioFiles.h"
#include "tools/render/DemoRiff.h"
#include "tools/render/PluginControl.h"
#include "tools/render/Progress.h"
#include "tools/render/RenderOptions.h"
#include "tools/render/SoundCatalog.h"

#ifndef GNASHER_DEFAULT_PLUGIN
#define GNASHER_DEFAULT_PLUGIN ""
#endif
#ifndef GNASHER_INSTALLED_PLUGIN
#define GNASHER_INSTALLED_PLUGIN ""
#endif

namespace gnasher {
namespace {

constexpr double kDefaultRate = 48000.0;
constexpr double kPreRollSeconds = 0.5;  // lets a sound change fade in and the settings settle

int fail(int code, const std::string& message) {
    std::cerr << "gnasher-render: " << message << "\n";
    return code;
}

// An empty file counts as read and leaves `bytes` empty; run() gives that case its own exit code.
bool readFile(const std::string& path, std::vector<uint8_t>& bytes) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

// A single write may take only part of the data, so each round goes on from `done`, and a call
// interrupted by a signal is tried again. No bytes at all is a success.
bool writeAll(int fd, const std::vector<uint8_t>& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

// The plug-in played without --plugin: the one a system install puts beside
// the tool (GNASHER_INSTALLED_PLUGIN, relative to the prefix above the tool's
// bin folder, or absolute), else the one built with it.
std::string defaultPlugin() {
    const std::string installed = GNASHER_INSTALLED_PLUGIN;
    if (!installed.empty()) {
        std::string candidate = installed;
        if (installed[0] != '/') {
            char self[4096];
            // readlink adds no terminating zero, so the string is built from the returned length.
            // On failure `exe` is empty, no slash is found and the candidate is dropped.
            const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
            const std::string exe = n > 0 ? std::string(self, static_cast<size_t>(n)) : "";
            const size_t slash = exe.find_last_of('/');
            // From /usr/bin/tool and lib/plugin.so this makes /usr/bin/../lib/plugin.so, so the
            // installed tree can be moved as a whole.
            candidate = slash == std::string::npos ? "" : exe.substr(0, slash) + "/../" + installed;
        }
        if (!candidate.empty() && access(candidate.c_str(), R_OK) == 0) return candidate;
    }
    return GNASHER_DEFAULT_PLUGIN;
}

// The sound asked for on the command line; `cell` stays invalid when none was.
int resolveSound(const RenderOptions& o, GridCell& cell, std::string& error) {
    // A sound name wins over family and column, and these win over a grid index; the choices that
    // lose are ignored without a message.
    if (!o.sound.empty()) {
        cell = findSound(o.sound);
        if (!cell.valid()) error = "unknown sound '" + o.sound + "' (see --list)";
    } else if (!o.family.empty() || o.column) {
        // A column alone means the first family, and a family alone means column 0. An unknown
        // family leaves a negative row in `cell`, but the error set here makes run() stop before
        // it is used.
        const int row = o.family.empty() ? 0 : findFamily(o.family);
        if (row < 0) error = "unknown family '" + o.family + "' (see --list)";
        cell = {row, o.column.value_or(0)};
    } else if (o.gridIndex) {
        cell = gridCell(*o.gridIndex);
    }
    return error.empty() ? exitCode::Ok : exitCode::UnknownSound;
}

class Progress {
public:
    Progress(bool enabled, size_t total) : enabled_(enabled), total_(total) {}
    void update(size_t done) {
        if (!enabled_) return;
        const double elapsed = seconds();
        // Only renders that take longer than a second get a bar.
        if (elapsed < 1.0 || elapsed - lastDraw_ < 0.1) return;
        lastDraw_ = elapsed;
        draw(done, elapsed);
    }
    void finish() {
        // Without a line drawn before there is nothing to complete, so a short render leaves the
        // terminal untouched.
        if (!enabled_ || lastDraw_ < 0.0) return;
        draw(total_, seconds());
        std::cerr << "\n";
    }

private:
    double seconds() const {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
    }
    void draw(size_t done, double elapsed) {
        // Asked again at every line: the terminal may have been resized.
        const int columns = terminalColumns(STDERR_FILENO);
        // A total of zero counts as complete, which avoids dividing zero by zero.
        const std::string line = progressLine(total_ ? static_cast<double>(done) / total_ : 1.0, elapsed, columns);
        // Blanks over the rest of a longer line before, within the width.
        const size_t clear = std::min(previous_, static_cast<size_t>(std::max(columns - 1, 0)));
        // The carriage return overwrites the line in place. A 55-character line after one of 60
        // gets 5 blanks, or the old end would remain visible.
        std::cerr << "\r" << line << std::string(clear > line.size() ? clear - line.size() : 0, ' ') << std::flush;
        previous_ = line.size();
    }
    bool enabled_;
    size_t total_;
    size_t previous_ = 0;
    // Negative until the first draw: finish() tests for that, and the 0.1 s spacing cannot hold
    // the first line back.
    double lastDraw_ = -1.0;
    // The clock starts at construction, so the object is made just before the render loop; loading
    // and resampling would otherwise distort the time left.
    std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
};

// Taken over all written channels together, so the RMS is one figure for the whole file. `invalid`
// counts the samples that were replaced by zero.
struct Stats {
    float peak = 0.0f;
    double sumSquares = 0.0;
    size_t samples = 0;
    size_t invalid = 0;
};

// Full scale 1.0 is 0 dB and 0.5 is about -6 dB. Silence gives minus infinity, since the logarithm
// of zero has no finite value.
double toDb(double x) { return x > 0.0 ? 20.0 * std::log10(x) : -INFINITY; }

// Runs the whole job in order: options, sound, output files, input, plug-in, settings, render,
// then saving. Each step returns its exit code at the first failure, and the destructors of
// `writer` and `stateFile` then drop the temporary files, so an early return needs no cleanup of
// its own.
int run(int argc, char** argv) {
    RenderOptions o;
    std::string error;
    if (!parseRenderOptions(argc, argv, o, error)) return fail(exitCode::BadOption, error);
    if (o.help) {
        std::cout << renderUsage();
        return exitCode::Ok;
    }
    if (o.version) {
        std::cout << "gnasher-render (" << identity::kName << ") " << identity::kVersionText << "\n";
        return exitCode::Ok;
    }
    if (o.list) {
        printSoundGrid(std::cout);
        return exitCode::Ok;
    }
    GridCell cell;
    if (const int code = resolveSound(o, cell, error)) return fail(code, error);

    // Where the results go is checked before any work: the output's type
    // from its name, and both files created (under a temporary name until
    // the render has finished).
    int outputFormat = 0;
    const SampleFormat* asked = o.format ? &*o.format : nullptr;
    // Neither the input nor the plug-in is open yet, so this check assumes two channels and,
    // without a rate option, 48000 Hz. writer.open() gets the real channel count and rate later.
    if (!outputFormatFor(o.output, asked, 2, static_cast<int>(o.sampleRate.value_or(kDefaultRate)), outputFormat, error))
        return fail(exitCode::BadOption, error);
    AudioWriter writer;
    if (!writer.reserve(o.output, error)) return fail(exitCode::Failed, "cannot write '" + o.output + "': " + error);
    OutputFile stateFile;
    if (!o.saveState.empty() && !stateFile.create(o.saveState, error))
        return fail(exitCode::Failed, "cannot write state file '" + o.saveState + "': " + error);

    // The input, converted to the plug-in's rate.
    Audio audio;
    if (o.input.empty()) {
        audio.sampleRate = o.sampleRate.value_or(kDefaultRate);
        audio.channels.push_back(demoRiff(audio.sampleRate));
    } else {
        if (!readAudioFile(o.input, audio, error))
            return fail(exitCode::InputUnreadable, "cannot read input '" + o.input + "': " + error);
        // Without a rate option the input keeps its own rate and the plug-in is run at that rate.
        resample(audio, o.sampleRate.value_or(audio.sampleRate));
    }
    const double rate = audio.sampleRate;
    std::vector<uint8_t> state;
    if (!o.loadState.empty() && !readFile(o.loadState, state))
        return fail(exitCode::InputUnreadable, "cannot read state file '" + o.loadState + "'");
    // An empty file is a state that was never saved, not a state to ignore.
    if (!o.loadState.empty() && state.empty())
        return fail(exitCode::StateEmpty, "state file '" + o.loadState + "' is empty");

    const std::string pluginPath = o.plugin.empty() ? defaultPlugin() : o.plugin;
    if (pluginPath.empty()) return fail(exitCode::PluginMissing, "no plug-in file given (use --plugin FILE)");
    if (access(pluginPath.c_str(), R_OK) != 0)
        return fail(exitCode::PluginMissing, "plug-in file '" + pluginPath + "' not found");
    VstHost host;
    if (!host.open(pluginPath))
        return fail(exitCode::PluginMissing, "cannot load plug-in '" + pluginPath + "': " + host.lastError());
    vst::EffectRecord* effect = host.effect();
    if (effect->numInputs < 1 || effect->numOutputs < 1)
        return fail(exitCode::PluginMissing, "plug-in '" + pluginPath + "' has no audio inputs or outputs");

    // Rate, block size and saved state are all given before resume(); PluginControl runs its first
    // blocks only after it.
    host.setSampleRate(static_cast<float>(rate));
    host.setBlockSize(o.blockSize);
    if (!state.empty() && !host.setChunk(state))
        return fail(exitCode::InputUnreadable, "the plug-in refused the state in '" + o.loadState + "'");
    host.resume();
    // Every block goes through this object, the silent ones too, so with a tempo set the transport
    // has already moved on when the input begins.
    PluginControl control(host, rate, o.blockSize, o.tempo);

    std::string pageName;
    int page = -1;
    if (!o.page.empty()) {
        page = control.findPage(o.page);
        if (page < 0) return fail(exitCode::BadOption, "unknown page '" + o.page + "'");
    }
    std::string soundText;
    if (cell.valid()) {
        control.selectSound(cell);
        soundText = soundNameAt(cell) + " (" + familyName(cell.row) + ", column " + std::to_string(cell.column) + ")";
        // Without a page option, slot options refer to the page of the chosen sound. A page holds
        // 7 families, so row 9 is on page 1.
        if (page < 0) page = cell.row / 7;
    }
    // Applied in the order given and after the sound, so that a slot option can change a setting
    // of the sound just selected.
    for (const auto& [slot, value] : o.slots) {
        if (page <= 1 && slot <= 1) {
            // On a preset page slots A and B pick the sound.
            const float a = slot == 0 ? value : host.getParameter(parameter::SlotA);
            // The slot that is not named keeps its present position, so an option for slot A
            // followed by one for slot B combine into one choice.
            const float b = slot == 1 ? value : host.getParameter(parameter::SlotA + 1);
            // Rounds to the nearest of 7 families and 12 columns, as the plug-in does. On page 1,
            // a = 0.5 gives int(3.5) = 3 and so row 10, and b = 0.3 gives int(3.8) = 3.
            const GridCell picked{page * 7 + static_cast<int>(a * 6 + 0.5f), static_cast<int>(b * 11 + 0.5f)};
            control.selectSound(picked);
            soundText = soundNameAt(picked) + " (" + familyName(picked.row) + ", column " +
                        std::to_string(picked.column) + ")";
        } else {
            control.turnSlot(page, slot, value);
        }
    }
    // Comes after the last knob movement and before the first recorded frame; at 48 kHz it is
    // 24000 frames.
    control.runSilence(static_cast<size_t>(kPreRollSeconds * rate));

    // Render: the input, then the tail.
    const size_t inputFrames = audio.frames();
    const size_t total = inputFrames + static_cast<size_t>(o.tailSeconds * rate);
    // At most two channels are written, but the plug-in still gets a buffer for each of its
    // outputs below, because it expects a pointer for every one.
    const int outputs = std::min(effect->numOutputs, 2);
    const int inputs = effect->numInputs;
    // Only now are the channel count and the final rate both known.
    if (!writer.open(outputFormat, outputs, rate, error))
        return fail(exitCode::Failed, "cannot write '" + o.output + "': " + error);
    const size_t block = static_cast<size_t>(o.blockSize);
    std::vector<std::vector<float>> in(static_cast<size_t>(inputs), std::vector<float>(block, 0.0f));
    std::vector<std::vector<float>> out(static_cast<size_t>(effect->numOutputs), std::vector<float>(block, 0.0f));
    std::vector<float*> inPointers, outPointers;
    // The pointers stay valid because the buffers are never resized after this.
    for (auto& c : in) inPointers.push_back(c.data());
    for (auto& c : out) outPointers.push_back(c.data());
    std::vector<float> interleaved(block * static_cast<size_t>(outputs));
    static const std::vector<float> kNoInput;

    // An explicit progress option overrides the terminal test, and quiet overrides both.
    const bool showProgress = !o.quiet && o.progress.value_or(isatty(STDERR_FILENO) != 0);
    Progress progress(showProgress, total);
    Stats stats;
    const auto start = std::chrono::steady_clock::now();
    for (size_t done = 0; done < total; done += block) {
        // The last block may be shorter: 1000 frames in blocks of 512 are processed as 512 and
        // 488.
        const size_t n = std::min(block, total - done);
        for (size_t c = 0; c < in.size(); ++c) {
            // A mono input feeds every plug-in input; extra input channels are dropped.
            // (Both choices are lvalues: a temporary on one side would copy the
            // whole channel at every block.)
            const std::vector<float>& source =
                audio.channels.empty() ? kNoInput : audio.channels[std::min(c, audio.channels.size() - 1)];
            // Zeros past the end of the input feed the tail, in which echoes and reverb ring out.
            for (size_t i = 0; i < n; ++i) in[c][i] = done + i < source.size() ? source[done + i] : 0.0f;
        }
        control.process(inPointers.data(), outPointers.data(), static_cast<int>(n));
        for (int c = 0; c < outputs; ++c) {
            for (size_t i = 0; i < n; ++i) {
                float y = out[static_cast<size_t>(c)][i];
                // A single NaN would turn the sum of squares into NaN, so it is replaced before
                // the statistics and the file see it. The render carries on, and the count decides
                // the exit code.
                if (!std::isfinite(y)) {
                    ++stats.invalid;
                    y = 0.0f;
                }
                stats.peak = std::max(stats.peak, std::fabs(y));
                stats.sumSquares += static_cast<double>(y) * y;
                // Frame by frame, as the writer expects: with two channels, frame 3 of channel 1
                // lands at index 7.
                interleaved[i * static_cast<size_t>(outputs) + static_cast<size_t>(c)] = y;
            }
        }
        if (!writer.write(interleaved.data(), n)) break;  // finish() tells why
        stats.samples += n * static_cast<size_t>(outputs);
        progress.update(done + n);
    }
    // Taken before the files are finished, so the speed figure covers the loop alone.
    const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    progress.finish();

    if (!o.saveState.empty()) {
        // The state is fetched while the plug-in is still loaded, and it includes what the sound
        // and slot options changed.
        if (!writeAll(stateFile.descriptor(), host.getChunk()))
            return fail(exitCode::Failed, "cannot write state file '" + o.saveState + "': " + std::strerror(errno));
        if (!stateFile.commit(error))
            return fail(exitCode::Failed, "cannot write state file '" + o.saveState + "': " + error);
    }
    host.suspend();
    host.close();
    if (!writer.finish(error)) return fail(exitCode::Failed, "cannot write '" + o.output + "': " + error);

    if (!o.quiet) {
        // Includes the tail. 60 s of audio rendered in 2 s is reported as 30.0x real time.
        const double seconds = total / rate;
        const double rms = stats.samples ? std::sqrt(stats.sumSquares / stats.samples) : 0.0;
        char length[64], figures[160];
        std::snprintf(length, sizeof length, "%.2f s at %.0f Hz", seconds, rate);
        std::snprintf(figures, sizeof figures, "peak %.1f dBFS, RMS %.1f dBFS, %zu invalid samples, %.1fx real time",
                      toDb(stats.peak), toDb(rms), stats.invalid, elapsed > 0.0 ? seconds / elapsed : 0.0);
        std::cout << o.output << ": " << length << " through " << pluginPath
                  << (soundText.empty() ? "" : ", sound ") << soundText << ": " << figures << "\n";
    }
    // The output is already finished here, so it is kept for inspection even when invalid samples
    // make the run count as failed.
    return stats.invalid ? exitCode::Failed : exitCode::Ok;
}

}  // namespace
}  // namespace gnasher

int main(int argc, char** argv) {
    // Catching here makes sure the stack is unwound, so the destructors in run() remove the
    // temporary files; an uncaught exception may end the process without running them.
    try {
        return gnasher::run(argc, argv);
    } catch (const std::exception& e) {
        return gnasher::fail(gnasher::exitCode::Failed, e.what());
    } catch (...) {
        return gnasher::fail(gnasher::exitCode::Failed, "unexpected failure");
    }
}
