// Harmony voices and the shimmer's octave in tune through the plug-in file.
// A voice is isolated as the harmony-on render minus the harmony-off render
// (the dry bus scaled as the mix scales it), with both voices set to the one
// interval measured; the shimmer term as Oct Mix on minus off.
#include "tests/support/SoundCheck.h"

#include <cstdio>

namespace gnasher {
namespace {

using testing::Edits;
using testing::noteHz;
using testing::SoundRig;
using testing::Spectrum;
using testing::Stereo;
namespace edit = testing::edit;

constexpr double kNoteSeconds = 1.0, kAnalysisStart = 0.4;

// A held tone of eight harmonics, faded in over 5 ms.
std::vector<float> harmonicTone(double f0, double rate, size_t count) {
    std::vector<float> x(count, 0.0f);
    for (size_t i = 0; i < count; ++i) {
        double v = 0.0;
        for (int k = 1; k <= 8; ++k)
            if (k * f0 < 0.45 * rate) v += std::sin(2.0 * M_PI * k * f0 * static_cast<double>(i) / rate + 0.7 * k * k) / k;
        x[i] = static_cast<float>(0.12 * v * std::min(1.0, static_cast<double>(i) / (0.005 * rate)));
    }
    return x;
}

Stereo render(float rate, const char* sound, Edits edits, const std::vector<float>& in) {
    SoundRig rig(rate, sound, edits);
    return rig.render(in);
}

struct VoiceCase {
    const char* sound;
    const char* label;
    Edits voice;                  // both voices on the measured interval
    int (*interval)(int note);    // intended semitones for a played note
};

// "DMinPentD": D natural minor, voice step 2, voice 1 four degrees up.
int fourDegreesUpInDMinor(int note) {
    static const int degrees[7] = {0, 2, 3, 5, 7, 8, 10};
    const int rel = ((note - 2) % 12 + 12) % 12;
    int deg = 0;
    for (int j = 1; j < 7; ++j)
        if (std::abs(degrees[j] - rel) < std::abs(degrees[deg] - rel)) deg = j;
    const int t = deg + 4, k = t % 7;
    return degrees[k] - rel + 12 * ((t - k) / 7);
}

float shiftCode(int semitones) { return static_cast<float>(semitones + 25) / 49.0f; }

// Held notes E2, G3 (the +7 voice once split in two lines there) and E5,
// each voice within +-5 cents and no other line within 20 dB of it.
TEST(PluginTuning, HarmonyVoicesLandOnTheirIntervals) {
    const VoiceCase cases[] = {
        {"Float5", "fixed +7", {{edit::Shift1, shiftCode(7)}, {edit::Shift2, shiftCode(7)}}, [](int) { return 7; }},
        {"FunSyntFm", "fixed -12", {{edit::Shift1, shiftCode(-12)}, {edit::Shift2, shiftCode(-12)}},
         [](int) { return -12; }},
        {"DMinPentD", "diatonic +4 degrees", {{edit::Degree1, 19.0f / 29.0f}, {edit::Degree2, 19.0f / 29.0f}},
         fourDegreesUpInDMinor},
    };
    // Under the emulator (many times slower) one rate and the outer notes.
    const std::vector<int> notes = testing::kUnderEmulator ? std::vector<int>{40, 76} : std::vector<int>{40, 55, 76};
    const std::vector<float> rates = testing::kUnderEmulator ? std::vector<float>{44100.0f}
                                                              : std::vector<float>{44100.0f, 96000.0f};
    for (float rate : rates) {
        const size_t perNote = static_cast<size_t>(kNoteSeconds * rate);
        std::vector<float> in;
        for (int note : notes) {
            const auto tone = harmonicTone(noteHz(note), rate, perNote);
            in.insert(in.end(), tone.begin(), tone.end());
        }
        for (const VoiceCase& c : cases) {
            Edits base = testing::quietOutput();
            base[edit::DlyRev] = 0.0f;
            base[edit::ChoMix] = 0.0f;
            for (const auto& [k, v] : c.voice) base[k] = v;
            Edits on = base, off = base;
            on[edit::HarmMix] = 0.5f;
            off[edit::HarmMix] = 0.0f;
            Stereo voice = render(rate, c.sound, on, in);
            const Stereo dry = render(rate, c.sound, off, in);
            for (size_t i = 0; i < in.size(); ++i) {
                voice.left[i] -= (1.0f - 0.126f * 0.5f) * dry.left[i];
                voice.right[i] -= (1.0f - 0.126f * 0.5f) * dry.right[i];
            }
            for (size_t n = 0; n < notes.size(); ++n) {
                const size_t from = n * perNote + static_cast<size_t>(kAnalysisStart * rate);
                const Spectrum s(voice, from, perNote - static_cast<size_t>(kAnalysisStart * rate), rate);
                const double intended = noteHz(notes[n]) * std::exp2(c.interval(notes[n]) / 12.0);
                double linePower = 0.0;
                const double line = s.peak(intended, 150.0, &linePower);
                const double cents = 1200.0 * std::log2(line / intended);
                const double second = s.secondLine(intended, 100.0, line, linePower);
                std::printf("[tuning] %.0f Hz %-10s %-20s note %d: %+.2f cents, next line %.1f dB\n", rate, c.sound,
                            c.label, notes[n], cents, second);
                EXPECT_LE(std::fabs(cents), 5.0) << c.sound << " " << c.label << " note " << notes[n] << " at " << rate;
                EXPECT_LT(second, -20.0) << c.sound << " " << c.label << " note " << notes[n] << " at " << rate;
            }
        }
    }
}

// Sines through the shimmer: the octave line carries at least 80 % of the
// shimmer term within +-5 cents (330 Hz once came out as lines at 641 and
// 686 Hz, 82 Hz 66 cents sharp); so does a held A5 power chord.
TEST(PluginTuning, ShimmerOctaveIsAnOctave) {
    const float rate = 44100.0f;
    std::vector<std::vector<double>> inputs = {{82.41}, {330.0}, {1000.0}, {110.0, 164.81, 220.0}};
    if (testing::kUnderEmulator) inputs = {{330.0}, {110.0, 164.81, 220.0}};
    for (const auto& tones : inputs) {
        const size_t count = static_cast<size_t>(2.0 * rate);
        std::vector<float> in(count);
        for (size_t i = 0; i < count; ++i) {
            double v = 0.0;
            for (size_t t = 0; t < tones.size(); ++t)
                v += std::sin(2.0 * M_PI * tones[t] * static_cast<double>(i) / rate + static_cast<double>(t));
            in[i] = static_cast<float>(0.2 * v / std::sqrt(static_cast<double>(tones.size())));
        }
        Edits base = testing::quietOutput();
        base[edit::HarmMix] = 0.0f;
        base[edit::ChoMix] = 0.0f;
        base[edit::Decay] = 0.0f;  // a short tail: the term is steady within the render
        Edits off = base;
        off[edit::OctMix] = 0.0f;
        Stereo term = render(rate, "FunSyntFm", base, in);
        const Stereo without = render(rate, "FunSyntFm", off, in);
        for (size_t i = 0; i < count; ++i) {
            term.left[i] -= without.left[i];
            term.right[i] -= without.right[i];
        }
        const size_t from = static_cast<size_t>(1.0 * rate);
        const Spectrum s(term, from, count - from, rate);
        double octave = 0.0;
        for (double f : tones) {
            const double line = s.peak(2.0 * f, 60.0);
            const double cents = 1200.0 * std::log2(line / (2.0 * f));
            EXPECT_LE(std::fabs(cents), 5.0) << f;
            octave += s.energyNear(2.0 * f, 5.0);
        }
        const double share = octave / s.energyBetween(20.0, 0.5 * rate);
        std::printf("[shimmer] %.1f Hz (%zu tones): %.1f %% on the octave\n", tones[0], tones.size(), 100.0 * share);
        EXPECT_GE(share, 0.8) << tones[0];
    }
}

}  // namespace
}  // namespace gnasher
