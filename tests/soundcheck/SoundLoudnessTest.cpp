// Every grid sound through the built plug-in file, picked with the page and
// slot parameters as a host would: a fixed plucked-string riff must come out
// finite and audible, and the sounds of one family must sit within a few dB
// of each other so that switching sounds live does not startle the player.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "host/VstHost.h"
#include "sounds/FactorySounds.h"
#include "tests/support/Emulator.h"
#include "tests/support/PluckedString.h"

namespace gnasher {
namespace {

constexpr float kRate = 48000.0f;
constexpr int kBlock = 256;
constexpr float kRiffSeconds = 1.5f;
constexpr double kFamilySpreadDb = 6.0;

// Power chords and a single note, each a pair of plucked strings.
std::vector<float> testRiff() {
    const int frames = static_cast<int>(kRate * kRiffSeconds);
    std::vector<float> riff(static_cast<size_t>(frames), 0.0f);
    const struct { float start, root, fifth; } notes[] = {
        {0.0f, 82.41f, 123.47f}, {0.375f, 98.0f, 146.83f}, {0.75f, 110.0f, 164.81f}, {1.125f, 164.81f, 0.0f}};
    for (const auto& note : notes) {
        const int at = static_cast<int>(note.start * kRate);
        for (float f : {note.root, note.fifth}) {
            if (f <= 0.0f) continue;
            const std::vector<float> s = testing::pluckedString(kRate, kRiffSeconds - note.start, f, 0.22f, 10.0f);
            for (size_t n = 0; n < s.size() && at + n < riff.size(); ++n) riff[at + n] += s[n];
        }
    }
    return riff;
}

// A plug-in folder whose "Content" is the factory content of the source tree,
// set before the plug-in file is loaded (it resolves its folder once).
std::string factoryPluginFolder() {
    namespace fs = std::filesystem;
    const fs::path folder = fs::path(GNASHER_BINARY_DIR) / "soundcheck-plugin";
    fs::create_directories(folder);
    const fs::path content = folder / "Content";
    const fs::path source = fs::path(GNASHER_SOURCE_DIR) / "content";
    std::error_code ignored;
    fs::remove(content, ignored);
    if (fs::exists(source)) fs::create_directory_symlink(source, content, ignored);
    else fs::create_directories(content);
    return folder.string();
}

struct Level {
    int sound = -1;
    int family = -1;
    double db = 0.0;
    bool finite = true;
};

class SoundCheck : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("QOR_PLUGIN_FOLDER", factoryPluginFolder().c_str(), 1);
        ASSERT_TRUE(host.open(GNASHER_PLUGIN_PATH)) << host.lastError();
        host.setSampleRate(kRate);
        host.setBlockSize(kBlock);
        host.resume();
    }

    void silentBlock() {
        std::vector<std::vector<float>> in(2, std::vector<float>(kBlock, 0.0f)), out;
        host.process(in, out, kBlock);
    }

    // Picks the sound at (family row, column) with the preset page and slots A and B.
    void select(int row, int column) {
        const int page = row < 7 ? 0 : 1;
        if (page != currentPage) {
            host.setParameter(1, static_cast<float>(page) / 12.0f);
            silentBlock();  // the page change itself edits nothing
            currentPage = page;
        }
        host.setParameter(2, static_cast<float>(row % 7) / 6.0f);
        host.setParameter(3, static_cast<float>(column) / 11.0f);
        silentBlock();
        // Start the riff from silence: a suspend and resume clears every tail
        // and takes the new sound without a fade.
        host.suspend();
        host.resume();
    }

    Level render(int row, int column, const std::vector<float>& riff) {
        Level level;
        level.sound = kSoundGrid[row][column];
        level.family = row;
        double sum = 0.0;
        std::vector<std::vector<float>> in(2, std::vector<float>(kBlock)), out;
        for (size_t at = 0; at + kBlock <= riff.size(); at += kBlock) {
            std::copy_n(riff.begin() + static_cast<long>(at), kBlock, in[0].begin());
            in[1] = in[0];
            host.process(in, out, kBlock);
            for (const auto& channel : out)
                for (float v : channel) {
                    if (!std::isfinite(v)) level.finite = false;
                    else sum += static_cast<double>(v) * v;
                }
        }
        const double frames = static_cast<double>(riff.size() / kBlock * kBlock);
        level.db = 10.0 * std::log10(sum / (2.0 * frames) + 1e-30);
        return level;
    }

    VstHost host;
    int currentPage = 0;
};

TEST_F(SoundCheck, EveryGridSoundIsAudibleAndFamiliesAreEvenInLevel) {
    const std::vector<float> riff = testRiff();
    std::vector<Level> levels;
    for (int row = 0; row < kFamilyCount; ++row) {
        // Every column on the processor itself, every third under the emulator.
        for (int column = 0; column < kGridColumns; column += testing::kUnderEmulator ? 3 : 1) {
            select(row, column);
            EXPECT_EQ(host.parameterDisplay(3), soundName(kSoundGrid[row][column])) << row << " " << column;
            levels.push_back(render(row, column, riff));
        }
    }

    // The levels for the sound designer (tools/sounds/update_level_corrections.py).
    const std::string report = std::string(GNASHER_BINARY_DIR) + "/sound-levels.txt";
    if (FILE* f = std::fopen(report.c_str(), "w")) {
        for (const Level& l : levels) std::fprintf(f, "%d %d %.2f\n", l.sound, l.family, l.db);
        std::fclose(f);
    }
    double lowest = 1e9, highest = -1e9;
    for (int row = 0; row < kFamilyCount; ++row) {
        double lo = 1e9, hi = -1e9;
        std::string line;
        for (const Level& l : levels) {
            if (l.family != row) continue;
            EXPECT_TRUE(l.finite) << soundName(l.sound);
            EXPECT_GT(l.db, -50.0) << soundName(l.sound) << " is silent";
            lo = std::min(lo, l.db);
            hi = std::max(hi, l.db);
            char item[48];
            std::snprintf(item, sizeof item, " %s %.1f", soundName(l.sound), l.db);
            line += item;
        }
        lowest = std::min(lowest, lo);
        highest = std::max(highest, hi);
        std::printf("%-9s spread %4.1f dB (%.1f .. %.1f):%s\n", kFamilyNames[row], hi - lo, lo, hi, line.c_str());
        EXPECT_LE(hi - lo, kFamilySpreadDb) << kFamilyNames[row];
    }
    std::printf("all sounds: %.1f .. %.1f dB RMS\n", lowest, highest);
}

}  // namespace
}  // namespace gnasher
