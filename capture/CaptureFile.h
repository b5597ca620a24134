#pragma once
// The capture file: a fixed 7,980-byte layout of header fields, a CRC-32 and
// 1,871 float weights. Reading validates everything and unpacks the weights
// into the order the network step reads them.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "capture/CaptureShape.h"

namespace gnasher {

constexpr std::size_t kCaptureFileSize = 7980;
constexpr std::uint32_t kCaptureMagic = 0x50433241;  // "A2CP"
constexpr std::uint32_t kCaptureWeightsOffset = 496;

// The weights in compute order: for one tap the three weights of one input
// channel lie together.
struct CaptureWeights {
    float inputWeights[kCaptureChannels];
    float convWeights[kCaptureConvWeightCount];  // per layer [tap][in][out]
    float convBias[kCaptureLayers][kCaptureChannels];
    float inputMix[kCaptureLayers][kCaptureChannels];
    float residualWeights[kCaptureLayers][kCaptureChannels][kCaptureChannels];  // [in][out]
    float residualBias[kCaptureLayers][kCaptureChannels];
    float headWeights[kCaptureHeadTaps][kCaptureChannels];  // [tap][in]
    float headBias;
    float headScale;
};
static_assert(sizeof(CaptureWeights) == kCaptureWeightCount * sizeof(float));

struct CaptureInfo {
    const std::uint8_t* firstWeight = nullptr;
    std::uint32_t weightCount = 0;
    double sampleRate = 0.0;
    std::uint8_t inputChannels = 0;
    std::uint8_t outputChannels = 0;
    std::uint16_t channels = 0;
    std::uint16_t headChannels = 0;
    std::uint8_t layerCount = 0;
    std::uint16_t headTaps = 0;
};

// Reads Captures/... under the content folder; prints the reason on failure.
bool loadCaptureFile(CaptureWeights& weights, const std::string& relativePath);

int parseCaptureHeader(const std::uint8_t* bytes, std::size_t size, CaptureInfo* info);
int checkCaptureCrc(const std::uint8_t* bytes, std::size_t size);
int checkCaptureShape(const CaptureInfo* info);
int unpackCaptureWeights(CaptureWeights& weights, const float* values, std::size_t count);

// The outcome of the checks, as the loader reports it.
enum class CaptureVerdict { Valid, Missing, Invalid, InvalidWeights };

struct CaptureCheck {
    CaptureVerdict verdict = CaptureVerdict::Missing;
    std::string reason;  // for people: which check failed
    CaptureInfo info;
};

// The file's first 7,980 bytes (all of a file of the right size) and its
// size; false when it is missing, not a regular file or cannot be read.
bool readCaptureBytes(const std::string& path, std::vector<std::uint8_t>& bytes, std::uint64_t& fileSize);
// Every check of the loader after reading, in its order, for a file of
// fileSize bytes whose first bytes these are.
CaptureCheck checkCaptureBytes(CaptureWeights& weights, const std::vector<std::uint8_t>& bytes,
                               std::uint64_t fileSize);
// The same for a whole file in memory.
CaptureCheck checkCaptureBytes(CaptureWeights& weights, const std::vector<std::uint8_t>& bytes);
// The one line the plug-in prints for a failed verdict.
void reportCaptureVerdict(CaptureVerdict verdict, const std::string& relativePath);

// Writing, for the capture tool and for tests.
std::uint32_t captureCrc(const std::uint8_t* bytes, std::size_t length);
// A valid file from 1,871 weights in file order.
std::vector<std::uint8_t> buildCaptureFile(const float* fileOrderValues);
// Stores the CRC of the bytes covered by totalLength.
void sealCaptureFile(std::vector<std::uint8_t>& bytes);
// The file-order list of a compute-order capture (the inverse of unpacking).
std::vector<float> packCaptureWeights(const CaptureWeights& weights);

}  // namespace gnasher
