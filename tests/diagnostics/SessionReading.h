#pragma once
// Helpers of the diagnostics tests: a scratch folder laid out like a card
// (plug-in folder, content folder, marker), a producer that plays host
// callbacks into a recorder, and readers for the session files.
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "diagnostics/DiagnosticsRecorder.h"

namespace gnasher::testing {

namespace fs = std::filesystem;

// The temporary folder, unless its file system is too small for a session
// (the recorder keeps 512 MiB free); the working directory then.
inline fs::path roomyFolder() {
    std::error_code ec;
    const fs::path tmp = fs::temp_directory_path(ec);
    const auto space = fs::space(tmp, ec);
    return !ec && space.available >= (2ull << 30) ? tmp : fs::current_path();
}

// <tmp>/card/Plugins/Amp is the plug-in folder, so the diagnostics root is
// <tmp>/card/Gnasher Diagnostics.
struct ScratchCard {
    fs::path base;
    fs::path card;
    fs::path pluginFolder;
    fs::path marker;
    fs::path root;

    explicit ScratchCard(const fs::path& under = roomyFolder()) {
        std::string pattern = (under / "gnasher-diag-XXXXXX").string();
        base = mkdtemp(pattern.data());
        setCard(base / "card");
    }
    ~ScratchCard() {
        std::error_code ignored;
        fs::remove_all(base, ignored);
    }
    ScratchCard(const ScratchCard&) = delete;
    ScratchCard& operator=(const ScratchCard&) = delete;

    void setCard(const fs::path& at) {
        card = at;
        pluginFolder = card / "Plugins" / "Amp";
        marker = pluginFolder / "Content" / "Diagnostics.on";
        root = card / "Gnasher Diagnostics";
        fs::create_directories(marker.parent_path());
    }
    void placeMarker() const { std::ofstream(marker) << "on\n"; }
    void removeMarker() const { fs::remove(marker); }

    void update(DiagnosticsRecorder& r, int32_t maxBlock, double rate) const {
        r.updateDiagnosticsAt(marker.string(), pluginFolder.string(), maxBlock, rate);
    }

    std::vector<fs::path> sessions() const {
        std::vector<fs::path> found;
        std::error_code ec;
        if (!fs::is_directory(root, ec)) return found;
        for (const auto& entry : fs::directory_iterator(root))
            if (entry.path().filename().string().rfind("Session-", 0) == 0)
                found.push_back(entry.path());
        std::sort(found.begin(), found.end());
        return found;
    }
};

// The header fields the pipeline writes for a callback.
struct CallbackHeader {
    uint32_t revision = 2;
    uint32_t epoch = 1;
    int32_t page = 0;
    int32_t presetSlot = -1;
    float setting0 = 0.5f;
};

// Frame value of the test signal: distinct per frame and channel.
inline float testSample(uint64_t frame, int channel) {
    return static_cast<float>(((frame * 7 + static_cast<uint64_t>(channel) * 3) % 2001)) / 1000.0f - 1.0f;
}

// Plays one host callback of n frames through the producer steps, like the
// pipeline does; frameBase numbers the test signal.
inline void produceCallback(DiagnosticsRecorder& r, uint32_t n, uint64_t frameBase,
                            const CallbackHeader& h = {}, int32_t note = 40, float gate = 0.75f) {
    if (!r.isRecording()) return;
    r.beginDiagnosticsBlock(n);
    DiagnosticsSlot& s = r.staging;
    s.revision = h.revision;
    s.epoch = h.epoch;
    s.page = h.page;
    s.preset_slot = h.presetSlot;
    s.tempo = 120.0;
    s.transport_frame = static_cast<double>(frameBase);
    s.playing = 1;
    s.k2 = 0.25f;
    s.settings.fill(0.125f);
    s.settings[0] = h.setting0;
    for (uint32_t i = 0; i < n; ++i) {
        const uint64_t f = frameBase + i;
        r.appendDiagnosticsFrame(testSample(f, 0), testSample(f, 1), testSample(f, 2),
                                 testSample(f, 3), 0, 0, 0, 0.1f, 0.2f);
    }
    r.endDiagnosticsBlock(note, gate);
}

// Waits (bounded) until the recorder has taken every published slot or ended.
inline bool waitUntil(const std::function<bool()>& done, int timeoutMs = 10000) {
    for (int waited = 0; waited < timeoutMs; waited += 5) {
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return done();
}

inline bool drained(const DiagnosticsRecorder& r) {
    return r.readIndex.load() == r.writeIndex.load();
}

inline std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

inline std::vector<std::string> splitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

inline std::vector<std::string> splitCsv(const std::string& line) {
    std::vector<std::string> fields;
    std::istringstream in(line);
    for (std::string field; std::getline(in, field, ',');) fields.push_back(field);
    return fields;
}

// blocks.csv as rows of fields (header dropped).
inline std::vector<std::vector<std::string>> readRows(const fs::path& csv) {
    std::vector<std::vector<std::string>> rows;
    const auto lines = splitLines(readFile(csv));
    for (size_t i = 1; i < lines.size(); ++i) rows.push_back(splitCsv(lines[i]));
    return rows;
}

inline uint32_t le32(const std::string& bytes, size_t at) {
    return static_cast<uint32_t>(static_cast<unsigned char>(bytes[at])) |
           static_cast<uint32_t>(static_cast<unsigned char>(bytes[at + 1])) << 8 |
           static_cast<uint32_t>(static_cast<unsigned char>(bytes[at + 2])) << 16 |
           static_cast<uint32_t>(static_cast<unsigned char>(bytes[at + 3])) << 24;
}

inline int16_t le16s(const std::string& bytes, size_t at) {
    return static_cast<int16_t>(static_cast<uint16_t>(static_cast<unsigned char>(bytes[at])) |
                                static_cast<uint16_t>(static_cast<unsigned char>(bytes[at + 1])) << 8);
}

// Output of a shell command (for Python's wave module).
inline std::string commandOutput(const std::string& command) {
    std::string out;
    if (std::FILE* p = popen(command.c_str(), "r")) {
        char buffer[256];
        while (std::fgets(buffer, sizeof buffer, p)) out += buffer;
        pclose(p);
    }
    return out;
}

// "channels width rate frames" of a WAV file as Python's wave module reads it.
inline std::string waveModuleView(const fs::path& wav) {
    return commandOutput("python3 -c \"import sys, wave; w = wave.open(sys.argv[1]); "
                         "print(w.getnchannels(), w.getsampwidth(), w.getframerate(), "
                         "w.getnframes())\" '" + wav.string() + "' 2>&1");
}

inline size_t countOf(const std::string& text, const std::string& piece) {
    size_t n = 0;
    for (size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1)) ++n;
    return n;
}

}  // namespace gnasher::testing
