// The shipped cabinet responses: each loads at the common host rates and
// has the shape of a guitar cabinet; no two are alike.
#include "cabinet/CabIr.h"
#include "CabTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <filesystem>
#include <memory>
#include <vector>

namespace gnasher {
namespace {

// Gives the path in the source tree, not in any copied plug-in folder.
std::string factoryFile(const std::string& name) {
    return std::string(GNASHER_SOURCE_DIR) + "/content/CabIR/" + name + ".wav";
}

// Sums the Fourier series at the one frequency f, which need not fall on a transform bin. The
// added 1e-12 keeps the logarithm finite: silence gives -240 dB.
double magnitudeDb(const std::vector<double>& r, double f, double rate) {
    std::complex<double> h = 0.0;
    for (size_t i = 0; i < r.size(); ++i)
        h += r[i] * std::polar(1.0, -2.0 * 3.14159265358979323846 * f / rate * static_cast<double>(i));
    return 20.0 * std::log10(std::abs(h) + 1e-12);
}

// Steps upwards by 2 % at a time, so from must be above zero or the loop would not advance; 75 to
// 160 Hz takes 39 points.
double maxDb(const std::vector<double>& r, double from, double to, double rate) {
    double best = -1e9;
    for (double f = from; f <= to; f *= 1.02) best = std::max(best, magnitudeDb(r, f, rate));
    return best;
}

TEST(FactoryResponses, LoadAtEveryCommonRateAndSoundLikeCabinets) {
    FftTables tables;
    buildFftTables(tables);
    auto slot = std::make_unique<CabIrSlot>();
    std::vector<std::vector<double>> responses;
    // The last slot is left out, so only the slots before it need a shipped file.
    for (int k = 0; k < kCabSlotCount - 1; ++k) {
        const std::string name = kCabSlotNames[k];
        SCOPED_TRACE(name);
        for (double rate : {44100.0, 48000.0, 96000.0, 192000.0}) {
            loadCabIrFile(*slot, factoryFile(name), tables, rate);
            ASSERT_EQ(slot->loaded, 1) << rate;
            // The count doubles from 48 to 96 kHz, but 35 is expected at 192 kHz, not 64.
            EXPECT_EQ(slot->partitionCount, rate == 44100.0 ? 15u : rate == 48000.0 ? 16u : rate == 96000.0 ? 32u : 35u);
        }
        // The rate loop left the slot prepared for 192 kHz; the measurements below assume 48 kHz.
        loadCabIrFile(*slot, factoryFile(name), tables, 48000.0);
        const std::vector<double> r = cabtest::preparedResponse(*slot, tables);
        const double resonance = maxDb(r, 75.0, 160.0, 48000.0);
        const double presence = maxDb(r, 1500.0, 5000.0, 48000.0);
        EXPECT_GT(resonance - magnitudeDb(r, 45.0, 48000.0), 5.0) << "bass roll-off below the resonance";
        EXPECT_GT(presence - magnitudeDb(r, 10000.0, 48000.0), 12.0) << "roll-off above the presence";
        EXPECT_GT(presence - magnitudeDb(r, 15000.0, 48000.0), 20.0);
        // The onset is at the start: most of the energy lies in the first 2 ms.
        double early = 0.0, total = 0.0;
        // 96 samples are 2 ms at 48 kHz. Here total gathers only the energy after them, hence the
        // sum of both in the check.
        for (size_t i = 0; i < r.size(); ++i) (i < 96 ? early : total) += r[i] * r[i];
        EXPECT_GT(early / (early + total), 0.5);
        responses.push_back(r);
    }
    for (size_t a = 0; a < responses.size(); ++a)
        for (size_t b = a + 1; b < responses.size(); ++b) {
            // A pair passes when it differs by more than 1.5 dB at one of these frequencies at
            // least.
            double difference = 0.0;
            for (double f : {120.0, 300.0, 700.0, 1500.0, 2500.0, 3500.0, 5000.0, 7000.0})
                difference = std::max(difference, std::fabs(magnitudeDb(responses[a], f, 48000.0) -
                                                            magnitudeDb(responses[b], f, 48000.0)));
            EXPECT_GT(difference, 1.5) << kCabSlotNames[a] << " and " << kCabSlotNames[b];
        }
}

TEST(FactoryResponses, NoUserResponseShips) {
    EXPECT_FALSE(std::filesystem::exists(factoryFile("User")));
}

}  // namespace
}  // namespace gnasher
