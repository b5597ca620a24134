#pragma once
// Cabinet impulse responses prepared for the convolution: trimmed to the
// onset, resampled to the host rate, faded out within 22 ms, levelled, and
// split into 64 direct taps and the spectra of 64-sample partitions.
#include "cabinet/Fft128.h"
#include "sounds/PatchSettings.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace gnasher {

// One slot per choice of the IR setting.
inline constexpr int kCabSlotCount = kCabResponseCount;
inline constexpr int kCabDirectTaps = 64;
inline constexpr int kCabPartitionSize = 64;
inline constexpr int kCabMaxPartitions = 35;
inline constexpr int kCabMaxResponse = kCabDirectTaps + kCabMaxPartitions * kCabPartitionSize;  // 2304

// Slot k reads "CabIR/" + name + ".wav" from the content folder; the
// display shows the same names.
inline constexpr const std::array<const char*, kCabSlotCount>& kCabSlotNames = kCabResponseNames;

struct CabIrSlot {
    alignas(16) float directTaps[kCabDirectTaps] = {};
    alignas(16) float partitionSpectra[kCabMaxPartitions][kFftFloats] = {};
    uint32_t partitionCount = 0;
    // How many leading partition spectra are exactly Hermitian
    // (hermitianSpectrum): the products with those need only bins 0 to 64.
    uint32_t hermitianPartitions = 0;
    uint8_t loaded = 0;
};

// Stores a prepared response of 8 to 2,304 samples (already resampled,
// faded and levelled): the direct taps and the partition spectra.
void setCabIrResponse(CabIrSlot& slot, const float* response, size_t length, const FftTables& tables);

// Clears the slot, then loads "CabIR/<name>.wav" through the resource paths.
// A missing or unusable file leaves the slot unloaded and prints nothing.
void loadCabIr(CabIrSlot& slot, const std::string& name, const FftTables& tables, double hostRate);

// The same from an explicit file path.
void loadCabIrFile(CabIrSlot& slot, const std::string& path, const FftTables& tables,
                   double hostRate);

}  // namespace gnasher
