/*
 * Formats audio slots, per-block values and system readings onto streams that the caller passes in
 * and keeps. No state is held between calls, so order is the caller's duty: the CSV headers come
 * before their rows, while the WAV header can be rewritten whenever the frame count grows. A
 * snapshot opens each system file, hands on the chosen lines with their path in front, and closes
 * it again. Only the audio writer reports how much was written.
 */
#include "diagnostics/SessionFiles.h"

#include <bit>
#include <cstring>

#include "framework/LittleEndian.h"

namespace gnasher {

namespace {

// The audio array is written as it lies in memory.
static_assert(std::endian::native == std::endian::little, "session audio is little-endian");
// One frame is 8 bytes, four 16-bit samples; writeSlotAudio's element size and the byte counts in
// writeWavHeader rest on it.
static_assert(sizeof(DiagnosticsSlot::audio[0]) == 8);

using qor::le::write16;
using qor::le::write32;

// One system file read line by line, at most 255 characters of each line;
// the rest of a longer line is skipped.
class SourceFile {
public:
    // A path that cannot be opened leaves file_ null, which nextLine treats as an empty file, so a
    // reading the device lacks adds no line.
    explicit SourceFile(const char* path) : file_(std::fopen(path, "r")) {}
    ~SourceFile() {
        if (file_) std::fclose(file_);
    }
    SourceFile(const SourceFile&) = delete;
    SourceFile& operator=(const SourceFile&) = delete;
    // The next line's first 255 characters, always ending in a line feed;
    // null at the end of the file.
    const char* nextLine() {
        // fgets counts the terminating zero in its size, so this stores at most 255 characters.
        // The result points into piece_ and holds only until the next call.
        if (!file_ || !std::fgets(piece_, kPieceCharacters + 1, file_)) return nullptr;
        const std::size_t length = std::strlen(piece_);
        if (length > 0 && piece_[length - 1] == '\n') return piece_;
        // A longer line (or the file's last, unended one): its reading ends
        // here, so the next reading starts a line of its own.
        for (int c = std::fgetc(file_); c != EOF && c != '\n'; c = std::fgetc(file_)) {
        }
        // length is at most 255, so the line feed lands at index 255 or below and the zero at 256
        // or below, the array's last element. A line of exactly 255 characters loses nothing: the
        // loop above consumed just its line feed.
        piece_[length] = '\n';
        piece_[length + 1] = '\0';
        return piece_;
    }

private:
    std::FILE* file_;
    static constexpr int kPieceCharacters = 255;
    char piece_[kPieceCharacters + 2];  // the piece, an added line feed, the terminating zero
};

void printReading(std::FILE* file, const char* path, const char* text) {
    std::fprintf(file, "  %s %s", path, text);
}

constexpr unsigned kThermalAndClockSources = 8;

}  // namespace

void writeWavHeader(std::FILE* file, uint32_t frames, uint32_t sessionRate) {
    if (!file) return;
    unsigned char h[kWavHeaderBytes];
    const uint32_t dataBytes = 8u * frames;  // modulo 2^32; the frame cap keeps it exact
    std::memcpy(h, "RIFF", 4);
    // The RIFF size leaves out the first 8 bytes of the file, hence 44 - 8 = 36 on top of the
    // audio: 48000 frames give 384000 data bytes and 384036 here.
    write32(h + 4, dataBytes + 36u);
    std::memcpy(h + 8, "WAVEfmt ", 8);
    // The format chunk: 16 bytes, PCM, four channels; at 48000 Hz the byte rate is 384000, with 8
    // bytes per frame and 16 bits per sample.
    write32(h + 16, 16);
    write16(h + 20, 1);
    write16(h + 22, 4);
    write32(h + 24, sessionRate);
    write32(h + 28, sessionRate * 8u);
    write16(h + 32, 8);
    write16(h + 34, 16);
    std::memcpy(h + 36, "data", 4);
    write32(h + 40, dataBytes);
    // rewind also clears the stream's error flag, so a caller that checks ferror must do so before
    // this call.
    std::rewind(file);
    std::fwrite(h, 1, sizeof h, file);
    std::fseek(file, 0, SEEK_END);
}

uint32_t writeSlotAudio(std::FILE* file, const DiagnosticsSlot& slot, uint32_t count) {
    if (count > slot.frames) count = slot.frames;
    if (count == 0) return 0;
    return static_cast<uint32_t>(std::fwrite(slot.audio.data(), 8, count, file));
}

// The 30 names must keep the order of writeBlockRow's arguments; nothing ties the two together at
// compile time.
void writeBlocksHeader(std::FILE* file) {
    if (!file) return;
    std::fputs(
        "start_us,frame,frames,callback_frames,callback_gap_us,callback_work_us,final_part,page,"
        "preset_slot,profile,cab,epoch,note,gate,tempo,transport_frame,playing,host_recording,"
        "input_peak,output_peak,prelimit_peak,limiter_samples,amp_input_clamps,invalid_samples,"
        "queue_dropped_frames,k2,k3,shift_k1,shift_k2,shift_k3\n",
        file);
}

void writeBlockRow(std::FILE* file, const DiagnosticsSlot& s, uint32_t queueDroppedFrames) {
    if (!file) return;
    // The peaks use %.7g to keep significant digits: 0.00001234 prints as 1.234e-05, where %.4f
    // would give 0.0000.
    std::fprintf(file,
                 "%llu,%llu,%u,%u,%llu,%llu,%d,%d,%d,%d,%d,%u,%d,%.4f,%.3f,%.0f,%d,%d,%.7g,%.7g,"
                 "%.7g,%u,%u,%u,%u,%.5f,%.5f,%.5f,%.5f,%.5f\n",
                 static_cast<unsigned long long>(s.start_us),
                 static_cast<unsigned long long>(s.frame), s.frames, s.callback_frames,
                 static_cast<unsigned long long>(s.callback_gap_us),
                 static_cast<unsigned long long>(s.callback_work_us), int{s.final_part}, s.page,
                 s.preset_slot, s.profile, s.cab, s.epoch, s.note, double{s.gate}, s.tempo,
                 s.transport_frame, int{s.playing}, int{s.host_recording}, double{s.input_peak},
                 double{s.output_peak}, double{s.prelimit_peak}, s.limiter_samples,
                 s.amp_input_clamps, s.invalid_samples, queueDroppedFrames, double{s.k2},
                 double{s.k3}, double{s.shift_k1}, double{s.shift_k2}, double{s.shift_k3});
}

void writePatchHeader(std::FILE* file) {
    if (!file) return;
    std::fputs("frame,revision", file);
    for (unsigned i = 0; i < kSettingCount; ++i) std::fprintf(file, ",setting_%u", i);
    std::fputs("\n", file);
}

void writePatchRow(std::FILE* file, const DiagnosticsSlot& s) {
    if (!file) return;
    // writeBlockRow prints the same frame value for this slot, so rows of the two tables can be
    // matched on it.
    std::fprintf(file, "%llu,%u", static_cast<unsigned long long>(s.frame), s.revision);
    for (float v : s.settings) std::fprintf(file, ",%.7g", double{v});
    std::fputs("\n", file);
}

void writeBanner(std::FILE* file, uint32_t sessionRate, int32_t hostMaxFrames, bool audioOpen,
                 bool blocksOpen, bool patchOpen) {
    if (!file) return;
    std::fprintf(file,
                 "Purrvex Gnash 2.7.0 | %u Hz | 4 PCM16 channels dry L/R wet L/R | host max %d\n"
                 "Initial files open: audio=%d blocks=%d patch=%d\n",
                 sessionRate, hostMaxFrames, audioOpen ? 1 : 0, blocksOpen ? 1 : 0,
                 patchOpen ? 1 : 0);
}

void writeAudioStoppedMessage(std::FILE* file) {
    if (file) std::fputs("Audio recording hit a write error or the 30-minute cap.\n", file);
}

void writeFreeSpaceMessage(std::FILE* file) {
    if (file) std::fputs("Stopped diagnostics to keep 512 MiB free on the card.\n", file);
}

void writeFinalLine(std::FILE* file, uint32_t framesWritten, uint32_t droppedFrames) {
    if (!file) return;
    std::fprintf(file, "Audio frames written: %u | Queue dropped frames: %u\n", framesWritten,
                 droppedFrames);
}

void copyFirstLine(std::FILE* file, const char* path) {
    SourceFile source(path);
    if (const char* line = source.nextLine()) printReading(file, path, line);
}

void copyMatchingLines(std::FILE* file, const char* path, const char* prefix) {
    SourceFile source(path);
    const std::size_t length = std::strlen(prefix);
    while (const char* line = source.nextLine())
        if (std::strncmp(line, prefix, length) == 0) printReading(file, path, line);
}

void writeHardwareSnapshot(std::FILE* file, uint64_t elapsedUs, uint32_t droppedFrames) {
    if (!file) return;
    std::fprintf(file, "\n[%llu us] queued drops %u\n", static_cast<unsigned long long>(elapsedUs),
                 droppedFrames);
    // These counters are cumulative, so the load over an interval is the difference between two
    // snapshots.
    copyFirstLine(file, "/proc/stat");
    copyFirstLine(file, "/proc/self/stat");
    copyMatchingLines(file, "/proc/meminfo", "MemAvailable:");
    copyMatchingLines(file, "/proc/self/status", "VmRSS:");
    // The file is opened afresh for each prefix, so VmRSS and Threads come from two readings a
    // moment apart.
    copyMatchingLines(file, "/proc/self/status", "Threads:");
    copyFirstLine(file, "/proc/loadavg");
    // Playback (pcm0p) and capture (pcm0c) of sound card 0, device 0, subdevice 0; a stream on
    // another card does not show.
    copyMatchingLines(file, "/proc/asound/card0/pcm0p/sub0/status", "");
    copyMatchingLines(file, "/proc/asound/card0/pcm0c/sub0/status", "");
    char path[120];
    // i numbers thermal zones and CPUs alike without pairing them. The longest path has 53
    // characters, well within the buffer.
    for (unsigned i = 0; i < kThermalAndClockSources; ++i) {
        std::snprintf(path, sizeof path, "/sys/class/thermal/thermal_zone%u/temp", i);
        copyFirstLine(file, path);
        std::snprintf(path, sizeof path, "/sys/devices/system/cpu/cpu%u/cpufreq/scaling_cur_freq", i);
        copyFirstLine(file, path);
    }
}

}  // namespace gnasher
