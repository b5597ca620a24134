/*
 * Loads amp captures of one fixed file size and network shape into CaptureWeights, and builds such
 * files. loadCaptureFile runs the whole path: readCaptureBytes fetches the bytes,
 * checkCaptureBytes tests size, header, CRC, shape, rate and weights in that order, and
 * reportCaptureVerdict turns the verdict into a warning. Weights are stored only after the last
 * test, so a rejected file leaves the target as it was. In the other direction buildCaptureFile
 * writes header and weights, and sealCaptureFile then adds the CRC.
 */
#include "capture/CaptureFile.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "framework/LittleEndian.h"
#include "resources/RegularFile.h"
#include "resources/ResourcePaths.h"

namespace gnasher {

namespace {

using qor::le::read16;
using qor::le::read32;
using qor::le::write16;
using qor::le::write32;

constexpr std::array<std::uint32_t, 256> makeCrcTable() {
    std::array<std::uint32_t, 256> table{};
    for (std::uint32_t i = 0; i < 256; ++i) {
        std::uint32_t c = i;
        // Shifts out the low bit and folds in the reflected CRC-32 polynomial when that bit was
        // set.
        for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        table[i] = c;
    }
    return table;
}

constexpr std::array<std::uint32_t, 256> kCrcTable = makeCrcTable();

// Works on the raw running value, without the starting ones or the final inversion, so captureCrc
// can continue it across two separate ranges.
std::uint32_t crcUpdate(std::uint32_t crc, const std::uint8_t* bytes, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) crc = kCrcTable[(crc ^ bytes[i]) & 0xFF] ^ (crc >> 8);
    return crc;
}

// An exponent field of all ones means infinity or NaN. Testing the bits also works under compiler
// options that assume finite math, where a floating-point test may be folded away.
bool isFiniteBits(float value) {
    std::uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return (bits & 0x7F800000u) != 0x7F800000u;
}

// Visits every weight as (file position, compute position); unpacking and
// packing are the two directions of this one map.
template <typename Visit>
void forEachWeight(Visit&& visit) {
    // The compute order groups values by kind across the layers, while the file keeps each layer's
    // values together. Each base is the previous one plus the size of the block between them, and
    // the sequence must match the layout of CaptureWeights, which is indexed as one run of floats.
    const int convBias = kCaptureChannels + kCaptureConvWeightCount;
    const int inputMix = convBias + kCaptureLayers * 3;
    const int residualWeights = inputMix + kCaptureLayers * 3;
    const int residualBias = residualWeights + kCaptureLayers * 9;
    const int headWeights = residualBias + kCaptureLayers * 3;
    int file = 0;
    for (int ch = 0; ch < 3; ++ch) visit(file++, ch);
    for (int layer = 0; layer < kCaptureLayers; ++layer) {
        const int k = kCaptureLayerShapes[layer].kernel;
        const int conv = kCaptureChannels + captureConvOffset(layer);
        // The file steps through taps fastest, the compute order through outputs fastest. With a
        // kernel of 6, out 1, in 2, tap 4 is value (1 * 3 + 2) * 6 + 4 = 34 of the layer's file
        // block and slot (4 * 3 + 2) * 3 + 1 = 43 of its compute block.
        for (int out = 0; out < 3; ++out)
            for (int in = 0; in < 3; ++in)
                for (int tap = 0; tap < k; ++tap) visit(file++, conv + (tap * 3 + in) * 3 + out);
        for (int out = 0; out < 3; ++out) visit(file++, convBias + layer * 3 + out);
        for (int out = 0; out < 3; ++out) visit(file++, inputMix + layer * 3 + out);
        // The 3 by 3 matrix is transposed: out 0, in 1 is the second value in the file but slot 3
        // in compute order.
        for (int out = 0; out < 3; ++out)
            for (int in = 0; in < 3; ++in) visit(file++, residualWeights + layer * 9 + in * 3 + out);
        for (int out = 0; out < 3; ++out) visit(file++, residualBias + layer * 3 + out);
    }
    for (int in = 0; in < 3; ++in)
        for (int tap = 0; tap < kCaptureHeadTaps; ++tap) visit(file++, headWeights + tap * 3 + in);
    // The literal 48 is 16 taps times 3 inputs; with another kCaptureHeadTaps these two values
    // would overlap the head weights or leave a gap.
    visit(file++, headWeights + 48);
    visit(file++, headWeights + 49);
}

}  // namespace

// Returns 0 or the code of the first failed check. On success info->firstWeight points into bytes,
// so it lasts only as long as that buffer.
int parseCaptureHeader(const std::uint8_t* bytes, std::size_t size, CaptureInfo* info) {
    if (!bytes || !info || size < 80) return 1;
    if (read32(bytes) != kCaptureMagic) return 2;
    if (read16(bytes + 4) != 1) return 3;
    const std::uint32_t length = read32(bytes + 8);
    if (length < 80 || length > size) return 4;
    const std::uint32_t offset = read32(bytes + 12);
    if (offset > length) return 5;
    const std::uint32_t count = read32(bytes + 16);
    // In 64 bits: a count near 2^30 must not wrap the end of the weight block.
    if (count >= (1u << 30) || std::uint64_t{offset} + 4 * std::uint64_t{count} > length) return 5;
    // This tests the address, not the offset, so the same file can pass or fail depending on where
    // its buffer starts.
    if (reinterpret_cast<std::uintptr_t>(bytes + offset) % 4 != 0) return 6;
    *info = CaptureInfo{};
    info->firstWeight = bytes + offset;
    info->weightCount = count;
    info->sampleRate = qor::le::readDouble(bytes + 36);
    // The first check promised only 80 bytes, so the declared length is tested again before each
    // further group of reads. A failure from here on leaves info partly filled.
    if (length < 84) return 5;
    if (bytes[80] != 3) return 8;
    if (length < 88) return 5;
    info->inputChannels = bytes[84];
    info->outputChannels = bytes[86];
    if (bytes[87] != 0 || bytes[86] == 0) return 9;
    if (length < 106) return 5;
    info->channels = read16(bytes + 94);
    info->headChannels = read16(bytes + 96);
    info->headTaps = read16(bytes + 98);
    info->layerCount = bytes[101];
    return 0;
}

// Needs a length of at least 28, or length - 28 would wrap to a huge count; both callers ensure 32
// or more.
std::uint32_t captureCrc(const std::uint8_t* bytes, std::size_t length) {
    // Bytes 24..27 hold the CRC itself and are left out, not zeroed.
    std::uint32_t crc = crcUpdate(0xFFFFFFFFu, bytes, 24);
    crc = crcUpdate(crc, bytes + 28, length - 28);
    return ~crc;
}

// Covers only the declared length, so bytes beyond it can change without a mismatch.
int checkCaptureCrc(const std::uint8_t* bytes, std::size_t size) {
    if (!bytes || size < 32) return 1;
    const std::uint32_t length = read32(bytes + 8);
    if (length < 32 || length > size) return 4;
    return captureCrc(bytes, length) == read32(bytes + 24) ? 0 : 7;
}

int checkCaptureShape(const CaptureInfo* info) {
    if (!info) return 1;
    const bool supported = info->weightCount == kCaptureWeightCount && info->inputChannels == 1 &&
                           info->outputChannels == 1 && info->channels == 3 &&
                           info->headChannels == 3 && info->layerCount == kCaptureLayers &&
                           info->headTaps == kCaptureHeadTaps;
    return supported ? 0 : 9;
}

// The count is checked before the first write because forEachWeight has no bounds checks of its
// own.
int unpackCaptureWeights(CaptureWeights& weights, const float* values, std::size_t count) {
    if (!values || count != kCaptureWeightCount) return -1;
    float* target = reinterpret_cast<float*>(&weights);
    forEachWeight([&](int file, int compute) { target[compute] = values[file]; });
    return 0;
}

std::vector<float> packCaptureWeights(const CaptureWeights& weights) {
    std::vector<float> values(kCaptureWeightCount);
    const float* source = reinterpret_cast<const float*>(&weights);
    forEachWeight([&](int file, int compute) { values[file] = source[compute]; });
    return values;
}

// On failure bytes is empty and fileSize is 0. A file of 10000 bytes gives true, its first 7980
// bytes and fileSize 10000, which lets checkCaptureBytes still refuse it.
bool readCaptureBytes(const std::string& path, std::vector<std::uint8_t>& bytes, std::uint64_t& fileSize) {
    bytes.clear();
    fileSize = 0;
    const RegularFile file(path);
    if (!file.isOpen()) return false;
    // The size check needs only the size: a file of another size is read no
    // further than a capture's length (the capture tool shows its fields).
    bytes.resize(static_cast<std::size_t>(std::min<std::uint64_t>(file.size, kCaptureFileSize)));
    if (!readFileAt(file, 0, bytes.data(), bytes.size())) {
        std::vector<std::uint8_t>().swap(bytes);
        return false;
    }
    fileSize = file.size;
    return true;
}

CaptureCheck checkCaptureBytes(CaptureWeights& weights, const std::vector<std::uint8_t>& bytes) {
    return checkCaptureBytes(weights, bytes, bytes.size());
}

CaptureCheck checkCaptureBytes(CaptureWeights& weights, const std::vector<std::uint8_t>& bytes,
                               std::uint64_t fileSize) {
    CaptureCheck check;
    // Keeps what check.info already holds, so a refusal after the header still returns the fields
    // read.
    const auto fail = [&](CaptureVerdict verdict, std::string reason) {
        check.verdict = verdict;
        check.reason = std::move(reason);
        return check;
    };
    // A wrong size counts as Missing, not Invalid. Once it passes, the reads at fixed positions
    // below are in range.
    if (fileSize != kCaptureFileSize || bytes.size() != kCaptureFileSize)
        return fail(CaptureVerdict::Missing, "file is " + std::to_string(fileSize) + " bytes, not 7980");
    const std::uint8_t* data = bytes.data();
    if (read32(data + 12) != kCaptureWeightsOffset)
        return fail(CaptureVerdict::Invalid, "weights offset " + std::to_string(read32(data + 12)) + ", not 496");
    // Indexed by the code of parseCaptureHeader. Entry 7 is empty because that code belongs to
    // checkCaptureCrc.
    static const char* const headerReasons[] = {
        "", "too short", "wrong magic", "wrong version", "total length out of range",
        "a field or the weight block lies beyond the total length", "weight block not aligned", "",
        "architecture is not 3", "reserved flag set or no output channel"};
    if (const int code = parseCaptureHeader(data, kCaptureFileSize, &check.info))
        return fail(CaptureVerdict::Invalid, std::string("header: ") + headerReasons[code]);
    if (checkCaptureCrc(data, bytes.size()) != 0) return fail(CaptureVerdict::Invalid, "CRC mismatch");
    if (checkCaptureShape(&check.info) != 0)
        return fail(CaptureVerdict::Invalid, "unsupported network shape");
    if (check.info.sampleRate != kCaptureRate)
        return fail(CaptureVerdict::Invalid, "sample rate is not 48000");
    std::vector<float> values(kCaptureWeightCount);
    // Stays inside the buffer because the header check bounded offset + 4 * count by the declared
    // length and the shape check fixed count to kCaptureWeightCount.
    std::memcpy(values.data(), data + kCaptureWeightsOffset, values.size() * sizeof(float));
    for (std::size_t i = 0; i < values.size(); ++i)
        if (!isFiniteBits(values[i]))
            return fail(CaptureVerdict::InvalidWeights, "weight " + std::to_string(i) + " is not finite");
    if (unpackCaptureWeights(weights, values.data(), values.size()) != 0)
        return fail(CaptureVerdict::InvalidWeights, "wrong weight count");
    check.verdict = CaptureVerdict::Valid;
    return check;
}

// Missing also covers a file of the wrong size; it is the one message that names the path.
void reportCaptureVerdict(CaptureVerdict verdict, const std::string& relativePath) {
    switch (verdict) {
        case CaptureVerdict::Valid: break;
        case CaptureVerdict::Missing:
            pluginWarning("Gnasher: missing A2-Lite capture %s; native amp active", relativePath.c_str());
            break;
        case CaptureVerdict::Invalid: pluginWarning("Gnasher: invalid A2-Lite capture; native amp active"); break;
        case CaptureVerdict::InvalidWeights:
            pluginWarning("Gnasher: invalid A2-Lite weights; native amp active");
            break;
    }
}

bool loadCaptureFile(CaptureWeights& weights, const std::string& relativePath) {
    std::vector<std::uint8_t> bytes;
    std::uint64_t fileSize = 0;
    const CaptureVerdict verdict = readCaptureBytes(resourcePath(relativePath), bytes, fileSize)
                                       ? checkCaptureBytes(weights, bytes, fileSize).verdict
                                       : CaptureVerdict::Missing;
    reportCaptureVerdict(verdict, relativePath);
    return verdict == CaptureVerdict::Valid;
}

// Expects kCaptureWeightCount floats in file order, as packCaptureWeights returns them. Bytes not
// written stay zero, among them the flag at 87 that parseCaptureHeader requires to be zero.
std::vector<std::uint8_t> buildCaptureFile(const float* fileOrderValues) {
    std::vector<std::uint8_t> bytes(kCaptureFileSize, 0);
    std::uint8_t* p = bytes.data();
    write32(p, kCaptureMagic);
    write16(p + 4, 1);
    write32(p + 8, kCaptureFileSize);
    write32(p + 12, kCaptureWeightsOffset);
    write32(p + 16, kCaptureWeightCount);
    qor::le::writeDouble(p + 36, kCaptureRate);
    p[80] = 3;
    p[84] = 1;
    p[86] = 1;
    write16(p + 94, 3);
    write16(p + 96, 3);
    write16(p + 98, kCaptureHeadTaps);
    p[101] = kCaptureLayers;
    std::memcpy(p + kCaptureWeightsOffset, fileOrderValues, kCaptureWeightCount * sizeof(float));
    // Must come last, since the CRC covers the header and weights written above.
    sealCaptureFile(bytes);
    return bytes;
}

void sealCaptureFile(std::vector<std::uint8_t>& bytes) {
    if (bytes.size() < 32) return;
    std::uint32_t length = read32(bytes.data() + 8);
    // An unusable length field makes the CRC cover the whole buffer, but the field itself is not
    // corrected, so checkCaptureCrc still answers 4 for such bytes.
    if (length < 32 || length > bytes.size()) length = static_cast<std::uint32_t>(bytes.size());
    write32(bytes.data() + 24, captureCrc(bytes.data(), length));
}

}  // namespace gnasher
