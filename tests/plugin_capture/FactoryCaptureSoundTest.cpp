// The factory captures through the built plug-in file with the factory
// content: every factory capture loads (no missing or invalid capture line),
// a factory sound of its profile plays it, and the profiles sound distinct:
// the harmonic distortion of a 220 Hz tone at a quiet and a loud level.
#include "host/VstHost.h"
#include "sounds/FactorySounds.h"
#include "tests/capture/FactoryCaptures.h"
#include "tests/support/Levels.h"
#include "tests/support/ProfileSounds.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace gnasher {
namespace {

using testing::GridPosition;
using testing::soundWithProfile;

constexpr float kRate = 48000.0f;
constexpr int kBlock = 256;
constexpr float kTone = 220.0f;

// Harmonic distortion: the power of harmonics 2 to 10 over the fundamental's,
// as an amplitude ratio, from a Hann-windowed stretch of whole periods.
double harmonicDistortion(const std::vector<float>& x) {
    const double pi = 3.14159265358979323846;
    const std::size_t n = x.size();
    auto power = [&](double frequency) {
        // Three neighbouring bins catch the window's spread.
        double sum = 0.0;
        for (int d = -1; d <= 1; ++d) {
            const double w = 2.0 * pi * (frequency / kRate + d / static_cast<double>(n));
            double re = 0.0, im = 0.0;
            for (std::size_t i = 0; i < n; ++i) {
                const double hann = 0.5 - 0.5 * std::cos(2.0 * pi * static_cast<double>(i) / static_cast<double>(n));
                re += hann * x[i] * std::cos(w * static_cast<double>(i));
                im -= hann * x[i] * std::sin(w * static_cast<double>(i));
            }
            sum += re * re + im * im;
        }
        return sum;
    };
    const double fundamental = power(kTone);
    double harmonics = 0.0;
    for (int k = 2; k <= 10; ++k) harmonics += power(kTone * k);
    return std::sqrt(harmonics / (fundamental + 1e-30));
}

struct Played {
    std::string printed;              // the plug-in's standard error while it loaded
    std::vector<std::vector<float>> tones;  // left output, one per level
};

// One instance of the built file: loads the content, selects the sound and
// plays a 220 Hz tone at each level, keeping the last 0.4 s of each.
Played play(const GridPosition& position, const std::vector<float>& levels) {
    Played played;
    VstHost host;
    ::testing::internal::CaptureStderr();
    const bool opened = host.open(GNASHER_PLUGIN_PATH);
    if (opened) {
        host.setSampleRate(kRate);
        host.setBlockSize(kBlock);
        host.resume();
    }
    played.printed = ::testing::internal::GetCapturedStderr();
    if (!opened) {
        ADD_FAILURE() << host.lastError();
        return played;
    }
    std::vector<std::vector<float>> in(2, std::vector<float>(kBlock, 0.0f)), out;
    host.setParameter(1, testing::pageParameter(position));
    host.process(in, out, kBlock);
    host.setParameter(2, position.slotA);
    host.setParameter(3, position.slotB);
    host.process(in, out, kBlock);
    const int frames = static_cast<int>(1.2f * kRate) / kBlock * kBlock;
    const int kept = static_cast<int>(0.4f * kRate);
    for (float level : levels) {
        host.suspend();  // every tone from silence, with the sound taken without a fade
        host.resume();
        std::vector<float> left;
        for (int at = 0; at < frames; at += kBlock) {
            for (int i = 0; i < kBlock; ++i) {
                const float t = static_cast<float>(at + i) / kRate;
                in[0][static_cast<std::size_t>(i)] = level * std::sin(2.0f * 3.14159265f * kTone * t);
            }
            in[1] = in[0];
            host.process(in, out, kBlock);
            left.insert(left.end(), out[0].begin(), out[0].end());
        }
        played.tones.emplace_back(left.end() - kept, left.end());
    }
    host.close();
    return played;
}

TEST(FactoryCaptures, FactorySoundsPlayTheCapturesAndProfilesSoundDistinct) {
    const std::vector<float> levels = {0.03f, 0.3f};
    std::vector<std::vector<double>> figures;
    for (const FactoryCapture& capture : kFactoryCaptures) {
        SCOPED_TRACE(capture.name);
        const GridPosition position = soundWithProfile(capture.profile);
        ASSERT_GE(position.sound, 0);
        const Played played = play(position, levels);
        EXPECT_EQ(played.printed.find(capture.file), std::string::npos) << played.printed;
        EXPECT_EQ(played.printed.find("invalid A2-Lite"), std::string::npos) << played.printed;
        std::vector<double> thd;
        for (const auto& tone : played.tones) {
            EXPECT_GT(testing::rms(tone), 1e-4) << "silent";
            thd.push_back(harmonicDistortion(tone));
        }
        std::printf("profile %d (%s, sound %s): harmonic distortion %.1f %% at %.2f, %.1f %% at %.2f\n",
                    capture.profile, capture.name, soundName(position.sound), 100.0 * thd[0], levels[0],
                    100.0 * thd[1], levels[1]);
        figures.push_back(thd);
    }
    // Every pair of profiles differs in distortion by at least a quarter at
    // one level or the other.
    for (std::size_t a = 0; a < figures.size(); ++a)
        for (std::size_t b = a + 1; b < figures.size(); ++b) {
            double apart = 0.0;
            for (std::size_t l = 0; l < levels.size(); ++l)
                apart = std::max(apart, std::fabs(std::log((figures[a][l] + 1e-4) / (figures[b][l] + 1e-4))));
            EXPECT_GT(apart, std::log(1.25)) << kFactoryCaptures[a].name << " and " << kFactoryCaptures[b].name;
        }
}

}  // namespace
}  // namespace gnasher
