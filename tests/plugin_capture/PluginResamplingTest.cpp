// The capture path at 44.1 kHz through the plug-in file: the network runs
// at 48 kHz, and its conversion must not image the signal. Sines at -20 dBFS
// through the JC-style clean sound, chorus, echo and reverb off.
#include "tests/support/SoundCheck.h"

#include <algorithm>
#include <cstdio>

namespace gnasher {
namespace {

using testing::Edits;
using testing::SoundRig;
using testing::Spectrum;
using testing::Stereo;
namespace edit = testing::edit;

// Energy of the harmonics against everything else from 20 Hz to 20 kHz (dB),
// and the strongest line between the harmonics relative to the fundamental.
struct Aliasing {
    double ratio = 0.0, worst = 0.0;
    double image = 0.0;  // the line at |F - 3.9 kHz| (the 48 kHz images folded back), dBc
    double low = 0.0;    // the strongest line from 20 to 200 Hz, dBc
};

Aliasing measure(float rate, double f0) {
    SoundRig rig(rate, "GlassTap", {{edit::ChoMix, 0.0f}, {edit::DlyRev, 0.0f}});
    const size_t count = static_cast<size_t>(2.0 * rate);
    std::vector<float> in(count);
    for (size_t i = 0; i < count; ++i) in[i] = static_cast<float>(0.1 * std::sin(2.0 * M_PI * f0 * i / rate));
    const Stereo out = rig.render(in);
    const size_t from = static_cast<size_t>(1.0 * rate);
    const Spectrum s(out, from, count - from, rate);
    std::vector<bool> harmonic(s.power.size(), false);
    for (double f = f0; f < 20000.0; f += f0)
        for (size_t k = s.bin(f) - s.lobe; k <= s.bin(f) + s.lobe; ++k) harmonic[k] = true;
    double signal = 0.0, alias = 0.0, worst = 0.0, fundamental = 0.0, low = 0.0;
    for (size_t k = s.bin(f0) - s.lobe; k <= s.bin(f0) + s.lobe; ++k) fundamental = std::max(fundamental, s.power[k]);
    for (size_t k = s.bin(20.0); k < s.bin(20000.0); ++k) {
        if (harmonic[k]) {
            signal += s.power[k];
        } else {
            alias += s.power[k];
            worst = std::max(worst, s.power[k]);
            if (k < s.bin(200.0)) low = std::max(low, s.power[k]);
        }
    }
    double image = 0.0;
    const size_t imageBin = s.bin(std::fabs(f0 - 3900.0));
    for (size_t k = imageBin - s.lobe; k <= imageBin + s.lobe; ++k) image = std::max(image, s.power[k]);
    return {10.0 * std::log10(signal / alias), 10.0 * std::log10(worst / fundamental),
            10.0 * std::log10(image / fundamental), 10.0 * std::log10(std::max(low, 1e-300) / fundamental)};
}

// Was 49 and 23 dB at 44.1 kHz (spurs at |F - 3.9 kHz| up to -24 dBc) against
// 94 and 82 dB at 48 kHz. Then the filters' single-precision rounding, lifted
// by their low centres, left lines below 200 Hz at -83 dBc at both rates; with
// the recursion in double they are far below. The tones divide neither rate:
// a tone that divides 48 kHz puts every alias of the network on a harmonic
// there, where no ratio can see it.
TEST(PluginResampling, At44kTheCaptureAliasesNoMoreThanAt48k) {
    const std::vector<double> tones = testing::kUnderEmulator ? std::vector<double>{4987.0}
                                                               : std::vector<double>{2063.0, 4987.0};
    for (double f0 : tones) {
        const Aliasing at44 = measure(44100.0f, f0), at48 = measure(48000.0f, f0);
        std::printf("[aliasing] %.0f Hz: 44.1 kHz %.1f dB (worst line %.1f dBc, image %.1f dBc, below 200 Hz "
                    "%.1f dBc), 48 kHz %.1f dB (%.1f dBc, below 200 Hz %.1f dBc)\n",
                    f0, at44.ratio, at44.worst, at44.image, at44.low, at48.ratio, at48.worst, at48.low);
        EXPECT_GE(at44.ratio, at48.ratio - 3.0) << f0;
        EXPECT_LT(at44.image, -100.0) << f0;
        EXPECT_LT(at44.worst, -100.0) << f0;
        EXPECT_LT(at44.low, -115.0) << f0;
        EXPECT_LT(at48.low, -115.0) << f0;
    }
}

// The conversion's delay is told to the host; at 48 kHz there is none.
TEST(PluginResampling, InitialDelayIsTheConversionLatency) {
    for (auto [rate, delay] : {std::pair{44100.0f, 39}, std::pair{48000.0f, 0}, std::pair{96000.0f, 80}}) {
        testing::PluginRig rig(rate);
        EXPECT_EQ(rig.host.effect()->initialDelay, delay) << rate;
        EXPECT_LE(delay, rate * 0.001f);
    }
}

}  // namespace
}  // namespace gnasher
