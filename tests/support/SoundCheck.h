#pragma once
// The sound checks through the plug-in file: a factory sound picked as a
// player picks it, its settings edited through the state chunk, and a
// spectrum that reads lines to a fraction of a cent and aliases 100 dB down.
#include "plugin/ManyfoldGnasher.h"
#include "sounds/FactorySounds.h"
#include "sounds/SoundGrid.h"
#include "tests/support/Emulator.h"
#include "tests/support/PluginRig.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace gnasher::testing {

// Settings edited by the checks (their index in the patch).
namespace edit {
constexpr int OutVol = 4, HarmMix = 1, DlyRev = 3, Decay = 24, Trim = 29, ChoMix = 30, OctMix = 39, Shift1 = 55,
              Shift2 = 56, Degree1 = 58, Degree2 = 59;
}

using Edits = std::map<int, float>;

// The output 26 dB down, far from the limiter, so that one render minus
// another leaves only the term under test.
inline Edits quietOutput() { return {{edit::OutVol, 0.0f}, {edit::Trim, 0.0f}}; }

// One plug-in at `rate` playing the named factory sound with `edits`.
struct SoundRig : PluginRig {
    SoundRig(float rate, const std::string& sound, const Edits& edits) : PluginRig(rate, 512) {
        pickSound(sound);
        std::vector<uint8_t> chunk = host.getChunk();
        EXPECT_GE(chunk.size(), 240u);
        const size_t payload = chunk.size() - 240;
        for (const auto& [index, value] : edits)
            std::memcpy(chunk.data() + payload + 4 * static_cast<size_t>(index), &value, 4);
        EXPECT_TRUE(host.setChunk(chunk));
        restart();
    }

    void pickSound(const std::string& name) {
        for (int page = 0; page <= 1; ++page)
            for (int a = 0; a <= 6; ++a)
                for (int b = 0; b <= 11; ++b) {
                    const float slotA = static_cast<float>(a) / 6.0f, slotB = static_cast<float>(b) / 11.0f;
                    const int s = selectedSound(page, slotA, slotB);
                    if (s < 0 || soundName(s) == nullptr || name != soundName(s)) continue;
                    host.setParameter(param::Page, static_cast<float>(page) / 12.0f);
                    idleBlock();
                    // Away and back, so that both selectors count as moved.
                    host.setParameter(param::ControlA, slotA < 0.5f ? 1.0f : 0.0f);
                    host.setParameter(param::ControlB, slotB < 0.5f ? 1.0f : 0.0f);
                    idleBlock();
                    host.setParameter(param::ControlA, slotA);
                    host.setParameter(param::ControlB, slotB);
                    for (int i = 0; i < 64; ++i) idleBlock();  // the sound change fades through
                    return;
                }
        ADD_FAILURE() << "no sound " << name;
    }
};

// ---- spectrum ----

inline void fft(std::vector<std::complex<double>>& a) {
    const size_t n = a.size();
    for (size_t i = 1, j = 0; i < n; ++i) {
        size_t bit = n >> 1;
        for (; j & bit; bit >>= 1) j ^= bit;
        j ^= bit;
        if (i < j) std::swap(a[i], a[j]);
    }
    for (size_t len = 2; len <= n; len <<= 1) {
        const std::complex<double> w = std::polar(1.0, -2.0 * M_PI / static_cast<double>(len));
        for (size_t i = 0; i < n; i += len) {
            std::complex<double> u = 1.0;
            for (size_t k = 0; k < len / 2; ++k, u *= w) {
                const std::complex<double> t = a[i + k + len / 2] * u;
                a[i + k + len / 2] = a[i + k] - t;
                a[i + k] += t;
            }
        }
    }
}

// Power spectrum of both channels (Kaiser window, beta 20: side lobes far
// below any line measured here), zero-padded by 4 or more.
struct Spectrum {
    std::vector<double> power;
    double binHz = 0.0;
    int lobe = 0;  // main-lobe half width in bins

    Spectrum(const Stereo& s, size_t from, size_t count, double rate) {
        size_t size = 1;
        while (size < 4 * count) size <<= 1;
        binHz = rate / static_cast<double>(size);
        lobe = static_cast<int>(std::ceil(8.0 * rate / static_cast<double>(count) / binHz));
        power.assign(size / 2, 0.0);
        const double beta = 20.0, norm = std::cyl_bessel_i(0.0, beta);
        for (const auto* channel : {&s.left, &s.right}) {
            std::vector<std::complex<double>> a(size);
            for (size_t i = 0; i < count; ++i) {
                const double r = 2.0 * static_cast<double>(i) / static_cast<double>(count - 1) - 1.0;
                a[i] = (*channel)[from + i] * std::cyl_bessel_i(0.0, beta * std::sqrt(1.0 - r * r)) / norm;
            }
            fft(a);
            for (size_t k = 0; k < size / 2; ++k) power[k] += std::norm(a[k]);
        }
    }

    size_t bin(double hz) const { return static_cast<size_t>(std::lround(hz / binHz)); }

    // The strongest line within +-cents of `hz`: its frequency (interpolated).
    double peak(double hz, double cents, double* powerOut = nullptr) const {
        size_t lo = std::max<size_t>(bin(hz * std::exp2(-cents / 1200.0)), 1);
        size_t hi = bin(hz * std::exp2(cents / 1200.0));
        size_t best = lo;
        for (size_t k = lo; k <= hi; ++k)
            if (power[k] > power[best]) best = k;
        const double a = std::log(power[best - 1] + 1e-300), b = std::log(power[best] + 1e-300),
                     c = std::log(power[best + 1] + 1e-300);
        const double curve = a - 2.0 * b + c;
        const double shift = curve < 0.0 ? 0.5 * (a - c) / curve : 0.0;
        if (powerOut) *powerOut = power[best];
        return (static_cast<double>(best) + shift) * binHz;
    }

    // Strongest other line within +-cents of `hz`, outside the main lobe of
    // the line at `line`, relative to `linePower` (dB; -300 when none).
    double secondLine(double hz, double cents, double line, double linePower) const {
        const size_t lo = std::max<size_t>(bin(hz * std::exp2(-cents / 1200.0)), 1);
        const size_t hi = bin(hz * std::exp2(cents / 1200.0));
        const size_t centre = bin(line);
        double worst = 0.0;
        for (size_t k = lo; k <= hi; ++k) {
            if (k + lobe >= centre && k <= centre + lobe) continue;
            if (power[k] >= power[k - 1] && power[k] >= power[k + 1]) worst = std::max(worst, power[k]);
        }
        return worst > 0.0 ? 10.0 * std::log10(worst / linePower) : -300.0;
    }

    // Energy of the bins within +-cents of `hz`, widened by the main lobe.
    double energyNear(double hz, double cents) const {
        double e = 0.0;
        const size_t lo = bin(hz * std::exp2(-cents / 1200.0)) - lobe, hi = bin(hz * std::exp2(cents / 1200.0)) + lobe;
        for (size_t k = lo; k <= hi; ++k) e += power[k];
        return e;
    }

    double energyBetween(double fromHz, double toHz) const {
        double e = 0.0;
        for (size_t k = bin(fromHz); k < std::min(bin(toHz), power.size()); ++k) e += power[k];
        return e;
    }
};

inline double noteHz(int note) { return 440.0 * std::exp2((note - 69) / 12.0); }

}  // namespace gnasher::testing
