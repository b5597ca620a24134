// The one little-endian codec: fixed byte patterns at unaligned offsets, and
// a file one user writes read back by another (a diagnostics session's WAV
// file through the cabinet's WAV reader).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

#include "cabinet/WavReader.h"
#include "diagnostics/DiagnosticsSlot.h"
#include "diagnostics/SessionFiles.h"
#include "framework/LittleEndian.h"

namespace {

namespace le = qor::le;

// Each case is checked in both directions: the value is written and its bytes compared, then the
// pattern is copied in and read back. A writer and a reader that share the same wrong byte order
// would therefore still fail.
TEST(LittleEndian, FieldsReadAndWriteTheirBytesLowFirstAtAnyOffset) {
    struct Case {
        int bytes;
        uint64_t value;
        std::vector<uint8_t> pattern;
    };
    const Case cases[] = {
        {2, 0xBEEF, {0xEF, 0xBE}},
        {3, 0x800001, {0x01, 0x00, 0x80}},
        {4, 0x12345678, {0x78, 0x56, 0x34, 0x12}},
        {4, 0x80000000u, {0x00, 0x00, 0x00, 0x80}},
        {8, 0x0102030405060708ull, {0x08, 0x07, 0x06, 0x05, 0x04, 0x03, 0x02, 0x01}},
    };
    for (const Case& c : cases) {
        for (size_t offset = 0; offset < 4; ++offset) {
            SCOPED_TRACE(testing::Message() << c.bytes << " bytes at offset " << offset);
            // Nine bytes past the offset hold the widest field, 8 bytes, and one guard byte of
            // 0xAA. At offset 3 the field takes indexes 3 to 10 and the guard is 11, the last one.
            std::vector<uint8_t> buffer(offset + 9, 0xAA);
            uint8_t* at = buffer.data() + offset;
            if (c.bytes == 2) le::write16(at, static_cast<uint32_t>(c.value));
            if (c.bytes == 4) le::write32(at, static_cast<uint32_t>(c.value));
            if (c.bytes == 8) le::write64(at, c.value);
            // No write is called for the 3-byte case, so at this point its buffer still holds only
            // 0xAA.
            if (c.bytes != 3) {
                EXPECT_EQ(std::vector<uint8_t>(at, at + c.bytes), c.pattern);
            }
            std::copy(c.pattern.begin(), c.pattern.end(), at);
            // The result widens to 64 bits, so 0x800001 and 0x80000000, whose top bits are set,
            // would come back wrong if a reader sign-extended them.
            const uint64_t read = c.bytes == 2   ? le::read16(at)
                                  : c.bytes == 3 ? le::read24(at)
                                  : c.bytes == 4 ? le::read32(at)
                                                 : le::read64(at);
            EXPECT_EQ(read, c.value);
            EXPECT_EQ(buffer[offset + static_cast<size_t>(c.bytes)], 0xAA) << "wrote past the field";
        }
    }
    uint8_t two[2];
    le::write16(two, 0x12345678u);  // the low bits that fit
    EXPECT_EQ(le::read16(two), 0x5678);
}

TEST(LittleEndian, FloatsKeepTheirBitsAndAppendingGrowsTheBuffer) {
    uint8_t bytes[9] = {};
    le::writeFloat(bytes + 1, -1.5f);  // 0xBFC00000
    EXPECT_EQ(bytes[1], 0x00);
    EXPECT_EQ(bytes[3], 0xC0);
    EXPECT_EQ(bytes[4], 0xBF);
    EXPECT_EQ(le::readFloat(bytes + 1), -1.5f);
    // The double covers the float written before it and fills bytes 1 to 8, so its highest byte,
    // 0x40, is the last in the array.
    le::writeDouble(bytes + 1, 48000.0);  // 0x40E7700000000000
    EXPECT_EQ(bytes[8], 0x40);
    EXPECT_EQ(bytes[7], 0xE7);
    EXPECT_EQ(le::readDouble(bytes + 1), 48000.0);

    // The one byte already there puts the appended fields at offsets 1 and 5, for 1 + 4 + 4 = 9
    // bytes.
    std::vector<uint8_t> out = {7};
    le::append32(out, 0x01020304);
    le::appendFloat(out, 0.25f);
    ASSERT_EQ(out.size(), 9u);
    EXPECT_EQ(out[1], 0x04);
    EXPECT_EQ(le::read32(out.data() + 1), 0x01020304u);
    EXPECT_EQ(le::readFloat(out.data() + 5), 0.25f);
}

// The session recorder writes its audio file and the cabinet's reader, which
// shares the codec, reads it back: rate, channels, frames and sample values.
TEST(LittleEndian, ASessionWavFileReadsBackThroughTheWavReader) {
    std::FILE* file = std::tmpfile();
    ASSERT_NE(file, nullptr);
    auto slot = std::make_unique<gnasher::DiagnosticsSlot>();
    slot->frames = 3;
    const int16_t values[3][4] = {{0, 16384, -16384, 32767}, {-32768, 1, -1, 8192}, {100, -100, 200, -200}};
    for (size_t f = 0; f < 3; ++f)
        for (size_t c = 0; c < 4; ++c) slot->audio[f][c] = values[f][c];
    gnasher::writeWavHeader(file, 0, 44100);
    ASSERT_EQ(gnasher::writeSlotAudio(file, *slot, 3), 3u);
    gnasher::writeWavHeader(file, 3, 44100);
    // Seeking to the end first makes ftell give the whole file's length, wherever the second
    // header write left the position.
    std::fseek(file, 0, SEEK_END);
    const long size = std::ftell(file);
    std::rewind(file);
    std::vector<unsigned char> bytes(static_cast<size_t>(size));
    ASSERT_EQ(std::fread(bytes.data(), 1, bytes.size(), file), bytes.size());
    std::fclose(file);

    gnasher::WavData wav;
    ASSERT_TRUE(gnasher::parseWavBytes(bytes, wav));
    EXPECT_EQ(wav.sampleRate, 44100.0);
    ASSERT_EQ(wav.channels.size(), 4u);
    for (size_t c = 0; c < 4; ++c) {
        ASSERT_EQ(wav.channels[c].size(), 3u);
        // The slot is indexed by frame then channel, the reader's result by channel then frame.
        // Exact comparison works because a 16-bit value divided by 32768 fits a float without
        // rounding: 16384 gives 0.5 and -32768 gives -1.
        for (size_t f = 0; f < 3; ++f) EXPECT_EQ(wav.channels[c][f], values[f][c] / 32768.0f) << f << "," << c;
    }
}

}  // namespace
