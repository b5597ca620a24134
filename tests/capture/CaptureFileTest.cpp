/*
 * Checks the path of a capture from a file on disk to unpacked weights, and the stderr line
 * printed when it is refused. The loader tests build a valid 7980-byte image, change some bytes,
 * write it under the content folder and load it by relative path. The later tests call the CRC,
 * header, shape and unpack functions directly, so that each check can be seen by its own result
 * code. All of them share one layout: a header, then 1871 four-byte weights from byte 496 to the
 * end.
 */
#include "capture/CaptureFile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>

#include "CaptureTestSupport.h"
#include "resources/ResourcePaths.h"

namespace gnasher {
namespace {

using testing::randomCaptureWeights;
using testing_support::kWeightScale;
using testing_support::removeContentFile;
using testing_support::writeContentFile;

using Bytes = std::vector<std::uint8_t>;

// The tests compare the whole of stderr with these texts, so wording, punctuation and the final
// newline all count, and so does anything else printed during a load.
const char* const kMissingPrefix = "[plugin] Gnasher: missing A2-Lite capture ";
const char* const kInvalid = "[plugin] Gnasher: invalid A2-Lite capture; native amp active\n";
const char* const kInvalidWeights = "[plugin] Gnasher: invalid A2-Lite weights; native amp active\n";

// Writes the low byte first whatever the host's byte order: 500 is 0x1F4 and is stored as F4 01 00
// 00. The caller must leave four bytes after the offset, as nothing is checked here.
void put32(Bytes& b, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// The copy goes through memcpy because the sample rate sits at byte 36, which is not aligned for a
// double.
void putDouble(Bytes& b, std::size_t at, double v) { std::memcpy(&b[at], &v, 8); }

// Stores the exact bit pattern, so NaN, negative zero and denormals reach the file unchanged.
// Index 0 covers bytes 496 to 499 and index 1870 covers 7976 to 7979, the last four of the file.
void putWeight(Bytes& b, int index, float v) {
    std::uint32_t bits;
    std::memcpy(&bits, &v, 4);
    put32(b, 496 + 4 * static_cast<std::size_t>(index), bits);
}

// The first argument is fixed, so the tests start from the same weights. The temporary array lives
// until the end of the full expression, long enough for the builder to read it.
Bytes validFile() { return buildCaptureFile(randomCaptureWeights(11, kWeightScale).data()); }

std::string missingLine(const std::string& relative) {
    return kMissingPrefix + relative + "; native amp active\n";
}

struct LoadCase {
    const char* name;
    std::function<void(Bytes&)> change;  // then the CRC is stored again when reseal
    // Sealing makes the CRC match the changed bytes. Without it a header case would be refused for
    // its stale CRC with the same message, and its own field would go untested.
    bool reseal;
    const char* expected;  // null: the missing-capture line
    bool loads;
};

// Separates three refusals: a wrong file size counts as a missing capture, a bad header, shape or
// CRC as an invalid one, and a non-finite weight as invalid weights. The infinite weights sit at
// index 0 and 1870, so a scan that skips either end would fail.
TEST(CaptureLoader, VerdictsAndMessages) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const LoadCase cases[] = {
        {"valid", [](Bytes&) {}, false, "", true},
        {"7979 bytes", [](Bytes& b) { b.pop_back(); }, false, nullptr, false},
        {"7981 bytes", [](Bytes& b) { b.push_back(0); }, false, nullptr, false},
        {"empty file", [](Bytes& b) { b.clear(); }, false, nullptr, false},
        {"weights offset 500", [](Bytes& b) { put32(b, 12, 500); }, true, kInvalid, false},
        {"wrong magic", [](Bytes& b) { b[3] = 'Q'; }, true, kInvalid, false},
        {"version 2", [](Bytes& b) { b[4] = 2; }, true, kInvalid, false},
        {"total length 79", [](Bytes& b) { put32(b, 8, 79); }, true, kInvalid, false},
        {"total length above the size", [](Bytes& b) { put32(b, 8, 7981); }, true, kInvalid, false},
        {"weight count 1870", [](Bytes& b) { put32(b, 16, 1870); }, true, kInvalid, false},
        {"weight count wraps in 32 bits", [](Bytes& b) { put32(b, 16, (1u << 30) - 1); }, true, kInvalid, false},
        {"architecture 2", [](Bytes& b) { b[80] = 2; }, true, kInvalid, false},
        {"reserved flag set", [](Bytes& b) { b[87] = 1; }, true, kInvalid, false},
        {"output channels 0", [](Bytes& b) { b[86] = 0; }, true, kInvalid, false},
        {"output channels 2", [](Bytes& b) { b[86] = 2; }, true, kInvalid, false},
        {"input channels 2", [](Bytes& b) { b[84] = 2; }, true, kInvalid, false},
        {"22 layers", [](Bytes& b) { b[101] = 22; }, true, kInvalid, false},
        {"15 head taps", [](Bytes& b) { b[98] = 15; }, true, kInvalid, false},
        {"rate 44100", [](Bytes& b) { putDouble(b, 36, 44100.0); }, true, kInvalid, false},
        {"CRC with its own bytes zeroed",
         [](Bytes& b) {
             // A bitwise CRC-32 over the whole file in which bytes 24 to 27 are fed in as zeros. A
             // zero byte still shifts the register eight times, so this differs from leaving the
             // field out. The loader must refuse this form, and the case is not sealed again
             // because that would overwrite the value stored here.
             std::uint32_t crc = 0xFFFFFFFFu;
             for (std::size_t i = 0; i < b.size(); ++i) {
                 crc ^= (i >= 24 && i < 28) ? 0 : b[i];
                 for (int k = 0; k < 8; ++k) crc = (crc & 1) ? 0xEDB88320u ^ (crc >> 1) : crc >> 1;
             }
             put32(b, 24, ~crc);
         },
         false, kInvalid, false},
        {"flipped weight byte", [](Bytes& b) { b[4000] ^= 0x10; }, false, kInvalid, false},
        {"NaN weight", [nan](Bytes& b) { putWeight(b, 1000, nan); }, true, kInvalidWeights, false},
        {"infinite first weight", [inf](Bytes& b) { putWeight(b, 0, -inf); }, true, kInvalidWeights, false},
        {"infinite last weight", [inf](Bytes& b) { putWeight(b, 1870, inf); }, true, kInvalidWeights, false},
        {"zero, negative and denormal weights",
         [](Bytes& b) {
             // Only non-finite values are refused: both zeros, a negative value and the smallest
             // denormal must load without a message.
             putWeight(b, 5, 0.0f);
             putWeight(b, 6, -0.0f);
             putWeight(b, 7, -2.5f);
             putWeight(b, 8, std::numeric_limits<float>::denorm_min());
         },
         true, "", true},
        {"bytes not read hold anything",
         [](Bytes& b) {
             // These four bytes lie outside the fields the loader checks. Byte 6, for instance,
             // follows the version bytes 4 and 5. Sealing again is still needed because the CRC
             // covers them.
             b[6] = 0xAB;
             b[20] = 0xCD;
             b[50] = 0xEF;
             b[300] = 0x12;
         },
         true, "", true},
    };
    for (const LoadCase& c : cases) {
        // Each case starts from a fresh image, so changes do not add up.
        Bytes bytes = validFile();
        c.change(bytes);
        if (c.reseal) sealCaptureFile(bytes);
        writeContentFile("Captures/case.a2cap", bytes);
        CaptureWeights weights{};
        ::testing::internal::CaptureStderr();
        const bool loaded = loadCaptureFile(weights, "Captures/case.a2cap");
        // The captured text is taken before any expectation runs, and exactly once per capture,
        // since the test library allows only one stderr capture at a time.
        const std::string printed = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(loaded, c.loads) << c.name;
        EXPECT_EQ(printed, c.expected ? std::string(c.expected) : missingLine("Captures/case.a2cap")) << c.name;
    }
}

TEST(CaptureLoader, MissingFileNamesTheRelativePath) {
    // A file left by an earlier run would make the load succeed or fail for another reason.
    removeContentFile("Captures/none.a2cap");
    CaptureWeights weights{};
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(loadCaptureFile(weights, "Captures/none.a2cap"));
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), missingLine("Captures/none.a2cap"));
}

// What may lie in a capture's place: a valid capture with a 1 GiB tail (its
// size is read, not its bytes beyond a capture's length), a FIFO, a device.
// Each is a missing capture, at once.
TEST(CaptureLoader, OversizedFilesFifosAndDevicesAreMissingAtOnce) {
    const std::string relative = "Captures/placed.a2cap";
    const std::string path = resourcePath(relative);
    const std::uint64_t tail = std::uint64_t{1} << 30;
    struct Case {
        const char* name;
        // Returns void because the ASSERT macros inside the lambdas need it. A failed one leaves
        // only the lambda, and the loop goes on to the checks below.
        std::function<void()> place;
        bool reads;
        std::uint64_t size;
    };
    const Case cases[] = {
        {"capture with a 1 GiB tail",
         [&] {
             writeContentFile(relative, validFile());
             // Extending with truncate leaves a hole, so the file reports 2^30 bytes without that
             // much data being written.
             ASSERT_EQ(truncate(path.c_str(), static_cast<off_t>(tail)), 0);
         },
         true, tail},
        {"FIFO", [&] { ASSERT_EQ(mkfifo(path.c_str(), 0644), 0); }, false, 0},
        {"symlink to /dev/zero", [&] { ASSERT_EQ(symlink("/dev/zero", path.c_str()), 0); }, false, 0},
        {"symlink to /dev/urandom", [&] { ASSERT_EQ(symlink("/dev/urandom", path.c_str()), 0); }, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Must come before placing: mkfifo and symlink fail when the path already exists.
        removeContentFile(relative);
        c.place();
        std::vector<std::uint8_t> bytes;
        // A start value that no case expects, which shows that a refused read sets the size to 0
        // and does not leave it alone.
        std::uint64_t size = 7;
        // A plain blocking open of a FIFO without a writer would hang here, and a device such as
        // /dev/zero has no end to read to.
        ASSERT_EQ(readCaptureBytes(path, bytes, size), c.reads);
        EXPECT_EQ(size, c.size);
        EXPECT_EQ(bytes.size(), c.reads ? kCaptureFileSize : 0u);
        if (c.reads) {
            CaptureWeights weights{};
            // The buffer holds just the first 7980 bytes, which on their own form a valid capture.
            // The separately passed file size is what reveals the tail.
            const CaptureCheck check = checkCaptureBytes(weights, bytes, size);
            EXPECT_EQ(check.verdict, CaptureVerdict::Missing);
            EXPECT_EQ(check.reason, "file is 1073741824 bytes, not 7980");
        }
        CaptureWeights weights{};
        ::testing::internal::CaptureStderr();
        EXPECT_FALSE(loadCaptureFile(weights, relative));
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), missingLine(relative));
    }
    // Removes the last symlink, so that a later write to this path cannot go through it to the
    // device.
    removeContentFile(relative);
}

TEST(CaptureLoader, ValidFileUnpacksItsWeights) {
    const auto values = randomCaptureWeights(12, kWeightScale);
    writeContentFile("Captures/good.a2cap", buildCaptureFile(values.data()));
    CaptureWeights weights{}, expected{};
    ASSERT_TRUE(loadCaptureFile(weights, "Captures/good.a2cap"));
    ASSERT_EQ(unpackCaptureWeights(expected, values.data(), values.size()), 0);
    // Both structs start zeroed, so a byte that unpacking does not touch compares equal too.
    EXPECT_EQ(std::memcmp(&weights, &expected, sizeof weights), 0);
}

// Flips the lowest bit of one byte at a time. In a weight this usually leaves a finite number that
// only the CRC can catch.
TEST(CaptureCrc, EveryCoveredByteOutsideTheCrcFieldCounts) {
    const Bytes good = validFile();
    ASSERT_EQ(checkCaptureCrc(good.data(), good.size()), 0);
    for (std::size_t i = 0; i < good.size(); ++i) {
        // These four bytes hold the stored CRC itself.
        if (i >= 24 && i < 28) continue;
        Bytes bytes = good;
        bytes[i] ^= 0x01;
        CaptureWeights weights{};
        const CaptureCheck check = checkCaptureBytes(weights, bytes);
        ASSERT_EQ(check.verdict, CaptureVerdict::Invalid) << "byte " << i;
        // Where the length field itself changed, the length check answers first.
        if (i < 8 || i >= 12) {
            ASSERT_EQ(checkCaptureCrc(bytes.data(), bytes.size()), 7) << "byte " << i;
        }
    }
}

TEST(CaptureCrc, ShortOrBadLength) {
    Bytes bytes = validFile();
    EXPECT_EQ(checkCaptureCrc(nullptr, 7980), 1);
    // Code 1 is for input that cannot be examined, null or too short. Code 4 is for a stated
    // length that does not fit: 7980 stated against 7979 given, then 31 stated against 7980 given.
    EXPECT_EQ(checkCaptureCrc(bytes.data(), 31), 1);
    EXPECT_EQ(checkCaptureCrc(bytes.data(), 7979), 4);
    put32(bytes, 8, 31);
    EXPECT_EQ(checkCaptureCrc(bytes.data(), bytes.size()), 4);
}

// No case is sealed again, so these codes must come from the fields and not from the CRC. A count
// of 2^30 would need 2^32 bytes, which is 0 in 32 bits, and 1872 weights would end at 7984, past
// 7980. An offset of 497 with one weight ends at 501 and fits, so only its alignment is refused.
// Lengths 83, 87 and 105 still give 5 although the empty block at 80 lies within them.
TEST(CaptureHeader, Codes) {
    struct Case { const char* name; std::function<void(Bytes&)> change; std::size_t size; int code; };
    const Case cases[] = {
        {"valid", [](Bytes&) {}, 7980, 0},
        {"79 bytes", [](Bytes&) {}, 79, 1},
        {"magic", [](Bytes& b) { b[0] = 0; }, 7980, 2},
        {"version", [](Bytes& b) { b[5] = 1; }, 7980, 3},
        {"length below 80", [](Bytes& b) { put32(b, 8, 79); }, 7980, 4},
        {"offset beyond length", [](Bytes& b) { put32(b, 12, 7981); put32(b, 8, 7980); }, 7980, 5},
        {"count of 2^30", [](Bytes& b) { put32(b, 16, 1u << 30); }, 7980, 5},
        // 496 + 4 (2^30 - 1) is 492 in 32 bits: it must still fail.
        {"count wrapping 32 bits", [](Bytes& b) { put32(b, 16, (1u << 30) - 1); }, 7980, 5},
        {"count one too many", [](Bytes& b) { put32(b, 16, 1872); }, 7980, 5},
        {"unaligned block", [](Bytes& b) { put32(b, 12, 497); put32(b, 16, 1); }, 7980, 6},
        {"length 83", [](Bytes& b) { put32(b, 8, 83); put32(b, 12, 80); put32(b, 16, 0); }, 7980, 5},
        {"architecture", [](Bytes& b) { b[80] = 4; }, 7980, 8},
        {"length 87", [](Bytes& b) { put32(b, 8, 87); put32(b, 12, 80); put32(b, 16, 0); }, 7980, 5},
        {"output channels 0", [](Bytes& b) { b[86] = 0; }, 7980, 9},
        {"reserved flag", [](Bytes& b) { b[87] = 1; }, 7980, 9},
        {"length 105", [](Bytes& b) { put32(b, 8, 105); put32(b, 12, 80); put32(b, 16, 0); }, 7980, 5},
    };
    for (const Case& c : cases) {
        Bytes bytes = validFile();
        c.change(bytes);
        CaptureInfo info;
        // The size comes from the case and not from the buffer, so "79 bytes" tests the stated
        // size while the memory behind it stays whole.
        EXPECT_EQ(parseCaptureHeader(bytes.data(), c.size, &info), c.code) << c.name;
    }
    CaptureInfo info;
    EXPECT_EQ(parseCaptureHeader(nullptr, 7980, &info), 1);
    EXPECT_EQ(parseCaptureHeader(validFile().data(), 7980, nullptr), 1);
}

TEST(CaptureHeader, FieldsOfAValidFile) {
    const Bytes bytes = validFile();
    CaptureInfo info;
    ASSERT_EQ(parseCaptureHeader(bytes.data(), bytes.size(), &info), 0);
    // The pointer leads into the caller's buffer and is not a copy, so the bytes must outlive the
    // info.
    EXPECT_EQ(info.firstWeight, bytes.data() + 496);
    EXPECT_EQ(info.weightCount, 1871u);
    EXPECT_EQ(info.sampleRate, 48000.0);
    EXPECT_EQ(info.inputChannels, 1);
    EXPECT_EQ(info.outputChannels, 1);
    EXPECT_EQ(info.channels, 3);
    EXPECT_EQ(info.headChannels, 3);
    EXPECT_EQ(info.layerCount, 23);
    EXPECT_EQ(info.headTaps, 16);
    EXPECT_EQ(checkCaptureShape(&info), 0);
    EXPECT_EQ(checkCaptureShape(nullptr), 1);
    // Changing the parsed struct shows that the shape check judges the channel count itself,
    // without the file bytes.
    info.outputChannels = 2;
    EXPECT_EQ(checkCaptureShape(&info), 9);
}

TEST(CaptureUnpack, ComputeOrder) {
    std::vector<float> values(kCaptureWeightCount);
    // Each value equals its file position, so an expected number below says where a weight came
    // from. Floats hold integers of this size exactly, which allows exact comparison.
    for (std::size_t i = 0; i < values.size(); ++i) values[i] = static_cast<float>(i);
    CaptureWeights w{};
    ASSERT_EQ(unpackCaptureWeights(w, values.data(), values.size()), 0);
    // The lines below still read w, so a refused count must leave the weights of the first call in
    // place.
    EXPECT_EQ(unpackCaptureWeights(w, values.data(), 1870), -1);
    EXPECT_EQ(w.inputWeights[2], 2.0f);
    // Layer 0: file position (out 3 + in) 6 + tap after the 3 input weights.
    EXPECT_EQ(w.convWeights[0], 3.0f);      // out 0, in 0, tap 0
    EXPECT_EQ(w.convWeights[9], 4.0f);      // tap 1 is the tenth value
    EXPECT_EQ(w.convWeights[1], 3.0f + 18); // tap 0, in 0, out 1
    EXPECT_EQ(w.convWeights[3], 3.0f + 6);  // tap 0, in 1, out 0
    // Layer 0 has 3 x 3 x 6 = 54 convolution weights, then 3 biases, 3 input mix values, 9
    // residual weights and 3 residual biases. That makes 72 values, so layer 1 starts at 3 + 72 =
    // 75.
    EXPECT_EQ(w.convBias[0][0], 3.0f + 54);
    EXPECT_EQ(w.inputMix[0][2], 3.0f + 59);
    EXPECT_EQ(w.residualWeights[0][1][0], 3.0f + 61);  // file (out 0, in 1)
    EXPECT_EQ(w.residualWeights[0][0][1], 3.0f + 63);  // file (out 1, in 0)
    EXPECT_EQ(w.residualBias[0][2], 3.0f + 71);
    EXPECT_EQ(w.convWeights[54], 75.0f);    // layer 1 starts after 9 K + 18 values
    // The file keeps the 16 taps of one channel together, while memory keeps the 3 channels of one
    // tap together. The 48 head weights run from 1821 to 1868, just before the bias and the scale.
    EXPECT_EQ(w.headWeights[0][1], 1821.0f + 16);  // file (in 1, tap 0)
    EXPECT_EQ(w.headWeights[15][0], 1821.0f + 15);
    EXPECT_EQ(w.headBias, 1869.0f);
    EXPECT_EQ(w.headScale, 1870.0f);
    // Packing is the inverse.
    EXPECT_EQ(packCaptureWeights(w), values);
}

}  // namespace
}  // namespace gnasher
