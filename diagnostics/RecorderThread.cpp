// The recorder thread: waits for the first published slot, makes the session
// folder, drains the queue into the session files, takes a snapshot and
// flushes every second, syncs every five, and ends on a stop request (after
// writing every published slot) or when the card runs low on space.
#include <locale.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <string>
#include <system_error>
#include <thread>

#include "diagnostics/DiagnosticsRecorder.h"
#include "diagnostics/SessionFiles.h"
#include "resources/ResourcePaths.h"

namespace gnasher {

namespace {

namespace fs = std::filesystem;

constexpr uintmax_t kFreeSpaceFloor = 536870912;  // 512 MiB
constexpr uint64_t kSnapshotUs = 1000000;
constexpr uint64_t kSyncUs = 5000000;
constexpr int kSessionNameAttempts = 100;

void sleepTick() { std::this_thread::sleep_for(std::chrono::milliseconds(10)); }

// The files use "." as decimal point whatever locale the host set: this
// thread formats its numbers under a C numeric locale of its own.
class CNumericLocale {
public:
    CNumericLocale() {
        locale_t base = duplocale(LC_GLOBAL_LOCALE);
        if (base == locale_t{}) return;
        locale_ = newlocale(LC_NUMERIC_MASK, "C", base);
        if (locale_ == locale_t{}) {
            freelocale(base);
            return;
        }
        uselocale(locale_);
    }
    ~CNumericLocale() {
        if (locale_ == locale_t{}) return;
        uselocale(LC_GLOBAL_LOCALE);
        freelocale(locale_);
    }
    CNumericLocale(const CNumericLocale&) = delete;
    CNumericLocale& operator=(const CNumericLocale&) = delete;

private:
    locale_t locale_{};
};

// Waits for the first slot; false when a stop came first.
bool waitForFirstSlot(DiagnosticsRecorder& r) {
    while (r.writeIndex.load(std::memory_order_acquire) == 0) {
        if (r.stopRequested.load(std::memory_order_acquire)) return false;
        sleepTick();
    }
    return true;
}

std::string sessionStamp() {
    return std::to_string(static_cast<long long>(std::time(nullptr))) + "-" +
           std::to_string(diagnosticsNowUs());
}

// Makes the session folder below the root and points sessionPath at it.
bool makeSessionFolder(DiagnosticsRecorder& r) {
    const fs::path root = r.sessionPath;
    std::error_code ignored;
    fs::create_directories(root, ignored);
    const std::string stamp = sessionStamp();
    for (int i = 0; i < kSessionNameAttempts; ++i) {
        const fs::path folder = root / ("Session-" + stamp + "-" + std::to_string(i));
        r.sessionPath = folder.string();
        std::error_code ec;
        if (fs::create_directory(folder, ec)) return true;
        if (ec) return false;
    }
    return false;
}

struct SessionFiles {
    std::FILE* audio = nullptr;
    std::FILE* blocks = nullptr;
    std::FILE* patch = nullptr;
    std::FILE* hardware = nullptr;
};

void flushAndSync(std::FILE* file) {
    if (file && std::fflush(file) == 0) fsync(fileno(file));
}

struct Session {
    explicit Session(DiagnosticsRecorder& r) : recorder(r) {}

    DiagnosticsRecorder& recorder;
    SessionFiles files;
    uint64_t startUs = 0;
    uint32_t capFrames = 0;
    uint32_t readPosition = 0;
    uint32_t framesWritten = 0;
    bool audioStopped = false;
    uint32_t lastRevision = 0xFFFFFFFFu;
    uint64_t nextSnapshotUs = 0;
    uint64_t lastFlushUs = 0;
    uint64_t nextSyncUs = 0;

    void open() {
        files.audio = recorder.openSessionFile("audio-dry-wet.wav", "wb+");
        // Unbuffered, so that the frames a write reports are the frames on the
        // card: a buffered write would count frames whose later flush fails,
        // and the header would claim audio the file does not hold.
        if (files.audio) std::setvbuf(files.audio, nullptr, _IONBF, 0);
        files.blocks = recorder.openSessionFile("blocks.csv", "w");
        files.patch = recorder.openSessionFile("patch-values.csv", "w");
        files.hardware = recorder.openSessionFile("hardware.txt", "w");
        startUs = diagnosticsNowUs();
        capFrames = diagnosticsCapFrames(recorder.sessionRate);
        writeWavHeader(files.audio, 0, recorder.sessionRate);
        writeBlocksHeader(files.blocks);
        writePatchHeader(files.patch);
        writeBanner(files.hardware, recorder.sessionRate, recorder.hostMaxFrames,
                    files.audio != nullptr, files.blocks != nullptr, files.patch != nullptr);
        nextSnapshotUs = startUs;
        lastFlushUs = startUs;
        nextSyncUs = startUs + kSyncUs;
    }

    void writeAudio(const DiagnosticsSlot& slot) {
        if (!files.audio || audioStopped) return;
        const uint32_t count = std::min(slot.frames, capFrames - framesWritten);
        const uint32_t written = writeSlotAudio(files.audio, slot, count);
        framesWritten += written;
        if (written != count || framesWritten >= capFrames) {
            audioStopped = true;
            writeAudioStoppedMessage(files.hardware);
        }
    }

    void drainQueue() {
        const uint32_t published = recorder.writeIndex.load(std::memory_order_acquire);
        for (uint32_t k = readPosition; k != published; ++k) {
            const DiagnosticsSlot& slot = recorder.ring[k % kDiagnosticsRingSlots];
            writeAudio(slot);
            writeBlockRow(files.blocks, slot, recorder.droppedFrames.load(std::memory_order_acquire));
            if (files.patch && slot.revision != lastRevision) {
                writePatchRow(files.patch, slot);
                lastRevision = slot.revision;
            }
            readPosition = k + 1;
            recorder.readIndex.store(readPosition, std::memory_order_release);
        }
    }

    // Space an unprivileged writer may still use on the card; false when it
    // cannot be told. Asked through an open session file, so that a session
    // folder deleted or renamed under the recorder (whose files go on taking
    // space until they are closed) does not blind the guard; by the folder's
    // path only when no open file answers.
    bool availableSpace(uintmax_t& available) const {
        for (std::FILE* f : {files.audio, files.blocks, files.patch, files.hardware}) {
            struct statvfs card{};
            if (f && fstatvfs(fileno(f), &card) == 0) {
                available = uintmax_t{card.f_bavail} * card.f_frsize;
                return true;
            }
        }
        std::error_code ec;
        const fs::space_info space = fs::space(recorder.sessionPath, ec);
        available = space.available;
        return !ec;
    }

    // False when the card has too little space left and the session must end.
    bool snapshot(uint64_t now) {
        if (now < nextSnapshotUs) return true;
        uintmax_t available = 0;
        if (availableSpace(available) && available < kFreeSpaceFloor) {
            writeFreeSpaceMessage(files.hardware);
            return false;
        }
        writeHardwareSnapshot(files.hardware, now - startUs,
                              recorder.droppedFrames.load(std::memory_order_acquire));
        nextSnapshotUs = now + kSnapshotUs;
        return true;
    }

    void flush(uint64_t now) {
        if (now - lastFlushUs <= kSnapshotUs - 1) return;
        if (files.audio) {
            writeWavHeader(files.audio, framesWritten, recorder.sessionRate);
            std::fflush(files.audio);
        }
        for (std::FILE* f : {files.blocks, files.patch, files.hardware})
            if (f) std::fflush(f);
        lastFlushUs = now;
    }

    void sync(uint64_t now) {
        if (now < nextSyncUs) return;
        for (std::FILE* f : {files.audio, files.blocks, files.patch, files.hardware})
            flushAndSync(f);
        nextSyncUs = now + kSyncUs;
    }

    bool stopAndDrained() const {
        return recorder.stopRequested.load(std::memory_order_acquire) &&
               readPosition == recorder.writeIndex.load(std::memory_order_acquire);
    }

    void record() {
        for (;;) {
            drainQueue();
            const uint64_t now = diagnosticsNowUs();
            if (!snapshot(now)) return;
            flush(now);
            sync(now);
            if (stopAndDrained()) return;
            sleepTick();
        }
    }

    void close() {
        if (files.audio) {
            writeWavHeader(files.audio, framesWritten, recorder.sessionRate);
            std::fclose(files.audio);
        }
        if (files.blocks) std::fclose(files.blocks);
        if (files.patch) std::fclose(files.patch);
        if (files.hardware) {
            writeFinalLine(files.hardware, framesWritten,
                           recorder.droppedFrames.load(std::memory_order_acquire));
            std::fclose(files.hardware);
        }
    }
};

}  // namespace

uint32_t diagnosticsCapFrames(uint32_t sessionRate) {
    constexpr uint64_t kCapSeconds = 1800;
    constexpr uint64_t kMaxCapFrames = 536870907;  // keeps the WAV sizes below 2^32
    // In 64 bits: a 32-bit product would wrap above 2.39 MHz.
    return static_cast<uint32_t>(std::min(uint64_t{sessionRate} * kCapSeconds, kMaxCapFrames));
}

void recorderMain(DiagnosticsRecorder& recorder) {
    if (!waitForFirstSlot(recorder)) return;
    const CNumericLocale numericLocale;
    if (makeSessionFolder(recorder)) {
        Session session(recorder);
        session.open();
        session.record();
        session.close();
    } else {
        pluginWarning("Gnasher diagnostics could not open a session directory.");
    }
    recorder.running.store(false, std::memory_order_release);
}

}  // namespace gnasher
