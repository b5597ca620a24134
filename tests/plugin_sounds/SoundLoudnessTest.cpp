// Every grid sound through the built plug-in file, picked with the page and
// slot parameters as a host would: a fixed plucked-string riff must come out
// finite and audible, and its loudness (ITU-R BS.1770 integrated loudness)
// must be even: the sounds of one family close together and the families
// close to each other, so that switching sounds live does not startle the
// player.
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
#include "tests/support/Loudness.h"
#include "tools/render/DemoRiff.h"

namespace gnasher {
namespace {

constexpr float kRate = 48000.0f;
constexpr int kBlock = 256;
// Loudness spread within one family, and between the families' means.
constexpr double kFamilySpreadLu = 1.5;
constexpr double kFamilyMeansSpanLu = 3.0;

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
    double lufs = 0.0;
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
        std::vector<std::vector<float>> in(2, std::vector<float>(kBlock)), out, played(2);
        for (size_t at = 0; at + kBlock <= riff.size(); at += kBlock) {
            std::copy_n(riff.begin() + static_cast<long>(at), kBlock, in[0].begin());
            in[1] = in[0];
            host.process(in, out, kBlock);
            for (size_t c = 0; c < 2; ++c)
                for (float v : out[c]) {
                    if (!std::isfinite(v)) level.finite = false;
                    played[c].push_back(std::isfinite(v) ? v : 0.0f);
                }
        }
        level.lufs = testing::integratedLoudness(played, kRate);
        return level;
    }

    VstHost host;
    int currentPage = 0;
};

TEST_F(SoundCheck, EveryGridSoundIsAudibleAndFamiliesAreEvenInLevel) {
    // The render tool's demo riff: a clean arpeggio, then palm-muted power
    // chords, so that clean and driven sounds are measured on what they play.
    // The balance is a property of the sound data, the same on every processor
    // up to rounding, and is checked on the processor itself; under the
    // emulator every third sound plays the riff's first 1.5 s and must come out
    // finite and audible.
    std::vector<float> riff = demoRiff(kRate);
    if (testing::kUnderEmulator) riff.resize(static_cast<size_t>(1.5f * kRate));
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
        for (const Level& l : levels) std::fprintf(f, "%d %d %.2f\n", l.sound, l.family, l.lufs);
        std::fclose(f);
    }
    double lowest = 1e9, highest = -1e9, lowestMean = 1e9, highestMean = -1e9;
    for (int row = 0; row < kFamilyCount; ++row) {
        double lo = 1e9, hi = -1e9, sum = 0.0;
        int count = 0;
        std::string line;
        for (const Level& l : levels) {
            if (l.family != row) continue;
            EXPECT_TRUE(l.finite) << soundName(l.sound);
            EXPECT_GT(l.lufs, -50.0) << soundName(l.sound) << " is silent";
            lo = std::min(lo, l.lufs);
            hi = std::max(hi, l.lufs);
            sum += l.lufs;
            ++count;
            char item[48];
            std::snprintf(item, sizeof item, " %s %.1f", soundName(l.sound), l.lufs);
            line += item;
        }
        const double mean = sum / count;
        lowest = std::min(lowest, lo);
        highest = std::max(highest, hi);
        lowestMean = std::min(lowestMean, mean);
        highestMean = std::max(highestMean, mean);
        std::printf("%-9s mean %5.1f LUFS, spread %4.1f LU (%.1f .. %.1f):%s\n", kFamilyNames[row], mean, hi - lo, lo,
                    hi, line.c_str());
        if (!testing::kUnderEmulator) {
            EXPECT_LE(hi - lo, kFamilySpreadLu) << kFamilyNames[row];
        }
    }
    std::printf("all sounds: %.1f .. %.1f LUFS; family means %.1f .. %.1f LUFS\n", lowest, highest, lowestMean,
                highestMean);
    if (!testing::kUnderEmulator) {
        EXPECT_LE(highestMean - lowestMean, kFamilyMeansSpanLu);
    }
}

// The meter itself, on signals whose loudness the standard fixes: a 997 Hz
// tone at -20 dBFS in both channels reads -20 LUFS at any rate, in one channel
// 3 dB less. Blocks of silence are gated away, but the three blocks that
// straddle each edge of the 3 s tone (a quarter, half and three quarters of
// it) count: 30 of 33 blocks' worth of power. A passage 30 dB down falls
// below the relative gate (only the three blocks into it count), one 6 dB
// down stays inside it and every block counts.
TEST(LoudnessMeter, ReadsTheStandardsCalibrationTones) {
    auto tone = [](double rate, double seconds, double dbfs) {
        std::vector<float> v(static_cast<size_t>(rate * seconds));
        for (size_t n = 0; n < v.size(); ++n)
            v[n] = static_cast<float>(std::pow(10.0, dbfs / 20.0) * std::sin(2.0 * M_PI * 997.0 * double(n) / rate));
        return v;
    };
    auto join = [](std::vector<float> a, const std::vector<float>& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    const std::vector<float> silence(48000 * 4, 0.0f);
    const std::vector<float> loud = tone(48000.0, 3.0, -20.0), quiet = tone(48000.0, 3.0, -50.0),
                             lower = tone(48000.0, 3.0, -26.0);
    const double edges = 10.0 * std::log10(30.0 / 33.0) - 20.0;
    const double intoQuiet = 10.0 * std::log10(28.5 / 30.0) - 20.0;
    const double bothLower = 10.0 * std::log10(0.5 * (1.0 + std::pow(10.0, -0.6))) - 20.0;
    const struct { const char* what; std::vector<std::vector<float>> channels; double rate, lufs; } cases[] = {
        {"both channels", {loud, loud}, 48000.0, -20.0},
        {"one channel", {loud, std::vector<float>(loud.size(), 0.0f)}, 48000.0, -23.01},
        {"at 44.1 kHz", {tone(44100.0, 3.0, -20.0), tone(44100.0, 3.0, -20.0)}, 44100.0, -20.0},
        {"at 96 kHz", {tone(96000.0, 3.0, -20.0), tone(96000.0, 3.0, -20.0)}, 96000.0, -20.0},
        {"silence around it", {join(join(silence, loud), silence), join(join(silence, loud), silence)}, 48000.0, edges},
        {"a passage 30 dB down", {join(loud, quiet), join(loud, quiet)}, 48000.0, intoQuiet},
        {"a passage 6 dB down", {join(loud, lower), join(loud, lower)}, 48000.0, bothLower},
    };
    for (const auto& c : cases)
        EXPECT_NEAR(testing::integratedLoudness(c.channels, c.rate), c.lufs, 0.05) << c.what;
}

}  // namespace
}  // namespace gnasher
