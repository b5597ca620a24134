// The built plug-in file with capture files in a temporary plug-in folder
// (named by QOR_PLUGIN_FOLDER before the file is first loaded): factory sounds
// of profiles 1 to 5 play their captures; a missing or damaged capture prints
// its line once per prepare and the sound plays the built-in amp.
#include "capture/CaptureFile.h"
#include "engine/CapturePath.h"
#include "host/VstHost.h"
#include "tests/support/Levels.h"
#include "tests/support/PluckedString.h"
#include "tests/support/ProfileSounds.h"
#include "tests/support/RandomCaptures.h"
#include "tests/support/TemporaryPluginFolder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace gnasher {
namespace {

namespace fs = std::filesystem;
using testing::GridPosition;
using testing::rms;
using testing::soundWithProfile;

// Made before main: the plug-in file resolves its folder once, when first used.
testing::TemporaryPluginFolder folder("gnasher-plugin-capture");

std::string capturePath(int profile) { return folder.path + "/Content/" + kCaptureFiles[profile - 1]; }

void writeAllCaptures(std::uint32_t seed) {
    for (int p = 1; p <= kCaptureProfiles; ++p)
        ASSERT_TRUE(testing::writeRandomCaptureFile(capturePath(p), seed + static_cast<std::uint32_t>(p))) << p;
}

// One instance from the built file playing the sound at `position` for a
// plucked string at 48 kHz; `stderrText` receives what it printed.
std::vector<float> play(const GridPosition& position, std::string* stderrText = nullptr, int prepares = 1) {
    constexpr float kRate = 48000.0f;
    constexpr int kBlock = 100;  // the capture runs on 64 and 36 frames
    VstHost host;
    ::testing::internal::CaptureStderr();
    if (!host.open(GNASHER_PLUGIN_PATH)) ADD_FAILURE() << host.lastError();
    host.setBlockSize(kBlock);
    // Each switch-on after a change of rate prepares; the last at 48 kHz.
    for (int i = prepares - 1; i >= 0; --i) {
        host.setSampleRate(i % 2 == 0 ? kRate : 44100.0f);
        host.resume();
        if (i > 0) host.suspend();
    }
    const std::string printed = ::testing::internal::GetCapturedStderr();
    if (stderrText) *stderrText = printed;
    // Select the sound, then let its fade finish.
    host.setParameter(1, testing::pageParameter(position));
    const std::vector<float> input = testing::pluckedString(kRate, 0.6f, 110.0f);
    std::vector<std::vector<float>> in(2, std::vector<float>(kBlock)), out;
    std::vector<float> result;
    for (size_t start = 0; start + kBlock <= input.size(); start += kBlock) {
        if (start == 2 * kBlock) {
            host.setParameter(2, position.slotA);
            host.setParameter(3, position.slotB);
        }
        for (int c = 0; c < 2; ++c) std::copy(input.begin() + start, input.begin() + start + kBlock, in[c].begin());
        host.process(in, out, kBlock);
        if (start >= 4800) result.insert(result.end(), out[0].begin(), out[0].end());
    }
    host.close();
    return result;
}

bool allFinite(const std::vector<float>& v) {
    for (float x : v)
        if (!std::isfinite(x)) return false;
    return true;
}

std::string missingLine(int profile) {
    return std::string("[plugin] Gnasher: missing A2-Lite capture ") + kCaptureFiles[profile - 1] +
           "; native amp active\n";
}

TEST(PluginCapture, EveryProfilePlaysItsCapture) {
    for (int p = 1; p <= kCaptureProfiles; ++p) {
        const GridPosition position = soundWithProfile(p);
        ASSERT_GE(position.sound, 0) << "no factory sound runs profile " << p;
        writeAllCaptures(100);
        std::string printed;
        const std::vector<float> first = play(position, &printed);
        EXPECT_EQ(printed, "") << p;
        writeAllCaptures(200);
        const std::vector<float> second = play(position);
        ASSERT_FALSE(first.empty());
        EXPECT_TRUE(allFinite(first)) << p;
        EXPECT_GT(rms(first), 1e-3) << p;
        // Another capture in the same file gives another sound.
        EXPECT_NE(first, second) << "profile " << p << " does not play its capture";
        // The same capture again gives the same sound.
        writeAllCaptures(100);
        EXPECT_EQ(play(position), first) << p;
    }
}

TEST(PluginCapture, MissingOrDamagedCaptureFallsBackToTheBuiltInAmp) {
    for (int p : {1, 4, 5}) {
        const GridPosition position = soundWithProfile(p);
        ASSERT_GE(position.sound, 0);
        writeAllCaptures(100);
        const std::vector<float> withCapture = play(position);
        fs::remove(capturePath(p));
        std::string printed;
        const std::vector<float> missing = play(position, &printed, 3);
        // One line per prepare: three switch-ons, each after a change of rate.
        EXPECT_EQ(printed, missingLine(p) + missingLine(p) + missingLine(p)) << p;
        EXPECT_TRUE(allFinite(missing));
        EXPECT_GT(rms(missing), 1e-3) << p;
        EXPECT_NE(missing, withCapture) << p;

        // A damaged file says so and plays the same fallback.
        std::FILE* f = std::fopen(capturePath(p).c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::vector<std::uint8_t> bytes(kCaptureFileSize, 0x41);
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
        const std::vector<float> damaged = play(position, &printed);
        EXPECT_EQ(printed, "[plugin] Gnasher: invalid A2-Lite capture; native amp active\n") << p;
        EXPECT_EQ(damaged, missing) << p;
    }
}

}  // namespace
}  // namespace gnasher
