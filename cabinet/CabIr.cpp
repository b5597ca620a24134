/*
 * Turns a cabinet recording into the direct taps and partition spectra that the convolver reads.
 * Data runs one way: read and check the file, cut to the onset, resample to the host rate with a
 * fade, scale to a common level, then split and transform. The slot is cleared first and marked
 * loaded last, so a rejected input leaves it unloaded with no partitions. The split relies on the
 * length limits being kept, since the resampling buffer and the slot's arrays have fixed sizes.
 */
#include "cabinet/CabIr.h"

#include "cabinet/WavReader.h"
#include "resources/ResourcePaths.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace gnasher {
namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kMinFileRate = 8000.0;
constexpr double kMaxFileRate = 384000.0;
constexpr size_t kMinFileSamples = 8;
constexpr double kExaminedSeconds = 0.25;
constexpr double kSilencePeak = 0.000001;
constexpr double kOnsetFraction = 0.015;
constexpr size_t kKeptBeforeOnset = 3;
constexpr double kLongestSeconds = 0.022;
constexpr size_t kShortestResponse = 8;
constexpr double kFadeSeconds = 0.0028;
constexpr int kKernelHalfWidth = 12;
constexpr double kLevelFrequencies[] = {150, 220, 310, 440, 620, 880, 1240, 1750, 2500, 3500, 4900};

// The limit value 1 avoids 0/0 where a position falls exactly on a file sample, as happens
// throughout at step 1.
double sinc(double v) { return std::fabs(v) < 1e-10 ? 1.0 : std::sin(v) / v; }

// First sample at or above the onset threshold, less the samples kept before
// it; n when none is (cannot happen once the peak is known).
size_t onsetStart(const float* x, size_t n, double peak) {
    size_t a = 0;
    while (a < n && std::fabs(static_cast<double>(x[a])) < kOnsetFraction * peak) ++a;
    // Taking the maximum first keeps the unsigned subtraction from wrapping: an onset at 1 gives
    // 0, one at 10 gives 7.
    return std::max(a, kKeptBeforeOnset) - kKeptBeforeOnset;
}

// Hann-windowed sinc interpolation at the host rate, with the fade-out.
void resample(const float* x, size_t start, size_t n, double step, size_t length, double hostRate,
              float* r) {
    // When the file rate is higher, the sinc is widened to cut off at the host's Nyquist
    // frequency: 96 kHz to 48 kHz has step 2 and lambda 0.5.
    const double lambda = std::min(1.0 / step, 1.0);
    // At least 2, because the fade divides by fade - 1.
    const size_t fade = std::max<size_t>(
        std::min<size_t>(length / 3, static_cast<size_t>(hostRate * kFadeSeconds)), 2);
    for (size_t i = 0; i < length; ++i) {
        const double pos = static_cast<double>(start) + static_cast<double>(i) * step;
        const long b = static_cast<long>(pos);
        double acc = 0.0;
        for (long j = b - (kKernelHalfWidth - 1); j <= b + kKernelHalfWidth; ++j) {
            if (j < static_cast<long>(start) || j >= static_cast<long>(n)) continue;
            const double d = pos - static_cast<double>(j);
            if (std::fabs(d) >= kKernelHalfWidth) continue;
            acc += sinc(lambda * kPi * d) * (lambda * static_cast<double>(x[j])) *
                   (0.5 + 0.5 * std::cos(kPi * d / kKernelHalfWidth));
        }
        // The fade runs from exactly 1 at length - fade to exactly 0 at the last sample, so the
        // response ends without a jump.
        const double gain =
            i < length - fade
                ? 1.0
                : 0.5 - 0.5 * std::cos(kPi * static_cast<double>(length - 1 - i) /
                                       static_cast<double>(fade - 1));
        // The factor step makes up for the changed number of samples: at step 2 half as many
        // remain, each weighing double.
        r[i] = static_cast<float>(step * acc * gain);
    }
}

// Gain that brings the response's magnitude at the level frequencies to the
// common level; 0 when the response has (almost) nothing there.
float levelGain(const float* r, size_t length, double hostRate) {
    double maxP = 0.0, sumP = 0.0;
    for (double f : kLevelFrequencies) {
        const double omega = 2.0 * kPi * f / hostRate;
        double re = 0.0, im = 0.0;
        for (size_t i = 0; i < length; ++i) {
            re += r[i] * std::cos(omega * static_cast<double>(i));
            im -= r[i] * std::sin(omega * static_cast<double>(i));
        }
        const double p = re * re + im * im;
        maxP = std::max(maxP, p);
        sumP += p;
    }
    if (sumP < 1e-10) return 0.0f;
    const double count = static_cast<double>(std::size(kLevelFrequencies));
    // The smaller gain wins: the strongest level frequency ends at a magnitude of at most 2, and
    // their RMS at most 0.82.
    return static_cast<float>(std::min(2.0 / std::sqrt(maxP), 0.82 / std::sqrt(sumP / count)));
}

// The spectra keep their old contents; with a partition count of 0 the convolver starts no block
// work that would read them.
void clearSlot(CabIrSlot& slot) {
    std::fill(std::begin(slot.directTaps), std::end(slot.directTaps), 0.0f);
    slot.partitionCount = 0;
    slot.hermitianPartitions = 0;
    slot.loaded = 0;
}

}  // namespace

void setCabIrResponse(CabIrSlot& slot, const float* response, size_t length, const FftTables& tables) {
    clearSlot(slot);
    if (length < kShortestResponse || length > static_cast<size_t>(kCabMaxResponse)) return;
    // Rounds up to whole blocks, less the one the direct taps cover: 64 samples give 0 partitions,
    // 65 give 1, 2304 give 35.
    slot.partitionCount = static_cast<uint32_t>(((length + 63) >> 6) - 1);
    for (size_t k = 0; k < static_cast<size_t>(kCabDirectTaps); ++k)
        slot.directTaps[k] = k < length ? response[k] : 0.0f;
    for (uint32_t p = 0; p < slot.partitionCount; ++p) {
        float* spectrum = slot.partitionSpectra[p];
        std::fill(spectrum, spectrum + kFftFloats, 0.0f);
        const size_t first = static_cast<size_t>(kCabPartitionSize) * (p + 1);
        // Samples go into the real parts of the first 64 values; the zero upper half leaves room
        // for the overlap of a 64-sample input block.
        for (size_t k = 0; k < static_cast<size_t>(kCabPartitionSize) && first + k < length; ++k)
            spectrum[2 * k] = response[first + k];
        fft128(tables, spectrum, false);
        // Counts only an unbroken run from partition 0: if 0 and 1 pass, 2 fails and 3 passes, the
        // count stays 2.
        if (slot.hermitianPartitions == p && hermitianSpectrum(spectrum)) ++slot.hermitianPartitions;
    }
    slot.loaded = 1;
}

void loadCabIrFile(CabIrSlot& slot, const std::string& path, const FftTables& tables,
                   double hostRate) {
    clearSlot(slot);
    // Only the first channel's examined part is used: the rest of a long
    // recording given as a response is neither read nor held.
    WavData wav;
    if (!readWavFile(path, wav, WavExtent{1, kExaminedSeconds})) return;
    if (wav.sampleRate < kMinFileRate || wav.sampleRate > kMaxFileRate) return;
    if (wav.channels.empty() || wav.channels[0].size() < kMinFileSamples) return;
    if (!(hostRate > 0.0)) return;

    const std::vector<float>& x = wav.channels[0];
    const size_t n = std::min(x.size(), static_cast<size_t>(wav.sampleRate * kExaminedSeconds));
    double peak = 0.0;
    for (size_t j = 0; j < n; ++j) {
        // Checked per sample because std::max would keep the old peak on a NaN and let it through
        // to the resampling.
        if (!std::isfinite(x[j])) return;
        peak = std::max(peak, std::fabs(static_cast<double>(x[j])));
    }
    // Past this point the peak sample itself meets the onset threshold, so start is below n.
    if (peak < kSilencePeak) return;

    const size_t start = onsetStart(x.data(), n, peak);
    const double step = wav.sampleRate / hostRate;
    // The shortest limit wins: 11,025 samples at 44.1 kHz with start 25 and an equal host rate
    // allow 11,000, but 22 ms allows 970. At a 192 kHz host, 22 ms would be 4,224, so the 2,304
    // cap applies.
    const size_t length =
        std::min({static_cast<size_t>(static_cast<double>(n - start) / step),
                  static_cast<size_t>(hostRate * kLongestSeconds), static_cast<size_t>(kCabMaxResponse)});
    if (length < kShortestResponse) return;

    float r[kCabMaxResponse] = {};
    resample(x.data(), start, n, step, length, hostRate, r);
    const float gain = levelGain(r, length, hostRate);
    if (gain == 0.0f) return;

    for (size_t i = 0; i < length; ++i) r[i] *= gain;
    setCabIrResponse(slot, r, length, tables);
}

void loadCabIr(CabIrSlot& slot, const std::string& name, const FftTables& tables, double hostRate) {
    loadCabIrFile(slot, resourcePath("CabIR/" + name + ".wav"), tables, hostRate);
}

}  // namespace gnasher
