// The settings payload of the state chunk and the older layouts.
#include "sounds/StatePayload.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace gnasher {
namespace {

// The writer produces the full 240 bytes; resizing then cuts them to the length of an older
// layout.
std::vector<uint8_t> payloadOf(const PatchSettings& s, size_t size) {
    std::vector<uint8_t> bytes;
    writeSettingsPayload(s, bytes);
    bytes.resize(size);
    return bytes;
}

// Each setting gets its own value, so a misplaced one shows. Sixty-fourths are exact in a float
// and stay below 1 for the 60 settings, so neither rounding nor clamping alters them.
PatchSettings ramp() {
    PatchSettings s{};
    for (int i = 0; i < kSettingCount; ++i) s[i] = static_cast<float>(i) / 64.0f;
    return s;
}

TEST(StatePayload, WritesLittleEndianFloatsInSettingOrder) {
    // The three bytes already there must be replaced, not appended to, for the size to be 240 and
    // s[1] to land at offset 4.
    std::vector<uint8_t> bytes{1, 2, 3};
    PatchSettings s = kInitialSettings;
    s[1] = 1.0f;
    writeSettingsPayload(s, bytes);
    ASSERT_EQ(bytes.size(), 240u);
    const uint8_t one[] = {0x00, 0x00, 0x80, 0x3F};  // 1.0f
    for (int i = 0; i < 4; ++i) EXPECT_EQ(bytes[4 + i], one[i]);
    const auto back = readSettingsPayload(bytes.data(), bytes.size(), 3);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->settings, s);
    // -1 means that the stored page number needs no translation.
    EXPECT_EQ(back->page, -1);
}

TEST(StatePayload, OlderLayoutsArePrefixes) {
    const PatchSettings src = ramp();
    for (size_t size : {100u, 192u, 212u, 216u, 220u, 228u, 232u, 240u}) {
        const auto bytes = payloadOf(src, size);
        const auto r = readSettingsPayload(bytes.data(), size, 0);
        ASSERT_TRUE(r) << size;
        for (size_t i = 0; i < kSettingCount; ++i) {
            // A layout of size bytes holds size / 4 floats: 192 bytes hold settings 0 to 47, and
            // the rest take their initial values. IRMix is the exception, expected as 0 when a
            // layout of up to 192 bytes lacks it.
            float expected = i < size / 4 ? src[i] : kInitialSettings[i];
            if (i >= size / 4 && i == setting::IRMix && size <= 192) expected = 0.0f;
            if (size == 100) continue;  // below
            EXPECT_EQ(r->settings[i], expected) << size << " " << i;
        }
    }
    // The six-page layout also lacked the early reflections and the EQ.
    const auto bytes = payloadOf(src, 100);
    const auto r = readSettingsPayload(bytes.data(), 100, 3);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->settings[setting::Early], 0.0f);
    EXPECT_EQ(r->settings[setting::LoMid], 0.5f);
    EXPECT_EQ(r->settings[setting::Mid25k], 0.5f);
    EXPECT_EQ(r->settings[setting::Shelf], 0.5f);
    EXPECT_EQ(r->settings[setting::IRMix], 0.0f);
    EXPECT_EQ(r->page, 9);  // "Harmony"
}

TEST(StatePayload, RejectsOtherLengthsAndNonFiniteValues) {
    const PatchSettings src = ramp();
    // 96 and 236 are whole numbers of floats yet match no layout, so being divisible by four is
    // not enough.
    for (size_t size : {0u, 4u, 96u, 236u, 244u}) {
        auto bytes = payloadOf(src, 240);
        bytes.resize(size);
        EXPECT_FALSE(readSettingsPayload(bytes.data(), size, 0)) << size;
    }
    for (float bad : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                      -std::numeric_limits<float>::infinity()}) {
        PatchSettings s = src;
        s[37] = bad;
        const auto bytes = payloadOf(s, 240);
        EXPECT_FALSE(readSettingsPayload(bytes.data(), 240, 0));
    }
    EXPECT_FALSE(readSettingsPayload(nullptr, 240, 0));
}

// Finite values outside 0 to 1 are pulled to the nearer end, whereas a single non-finite one
// rejects the whole payload.
TEST(StatePayload, ClampsValues) {
    PatchSettings s = kInitialSettings;
    s[0] = -0.5f;
    s[4] = 7.0f;
    const auto bytes = payloadOf(s, 240);
    const auto r = readSettingsPayload(bytes.data(), 240, 0);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->settings[0], 0.0f);
    EXPECT_EQ(r->settings[4], 1.0f);
}

TEST(StatePayload, PageRenumbering) {
    struct Case {
        size_t size;
        int oldPage, page;
    };
    // For 192 bytes, pages from 9 up first move up by one and are clamped only afterwards: 11
    // becomes 12, then 11, which maps to page 1. The six-page layout clamps 12 to 5, which also
    // maps to page 1.
    const Case cases[] = {
        {212, 5, 10},   // "Chorus", position 5 of the twelve pages
        {240, 5, -1},   // stays "High Gain"
        {232, 12, -1},
        {192, 9, 0},    // moved up to 10, "Preset1"
        {192, 8, 5},    // below 9 stays: "High Gain"
        {192, 11, 1},   // clamped after the move: "Preset2"
        {100, 3, 9},    // "Harmony"
        {100, 5, 1},    // "Preset2"
        {100, 12, 1},   // clamped
        {216, 0, 2},    // "Mix"
        {228, 11, 1},
        {220, 7, 12},   // "Reverb"
    };
    for (const Case& c : cases) EXPECT_EQ(renumberedPage(c.size, c.oldPage), c.page) << c.size << " " << c.oldPage;
}

}  // namespace
}  // namespace gnasher
