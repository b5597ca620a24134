// The state chunk of the built plug-in file as a host saves and restores it:
// the size, the settings payload, the older payload layouts with their page
// numbering, and payloads that must be ignored.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "host/VstHost.h"
#include "sounds/PatchSettings.h"

namespace gnasher {
namespace {

// Builds state chunks byte by byte, hands them to the plug-in and reads the outcome from parameter
// values, display texts or the chunk it saves next. A test lists its parameters as Entry values,
// payload() supplies the settings, chunk() joins both, and payloadFloats() takes the settings back
// out of a saved chunk. Parameters can be read right after setChunk, whereas settings are compared
// after one processed block. Tests that loop over cases open a new host for each, so no case
// inherits state from the one before.
struct Entry {
    std::string id;
    float real;
    float normalized;  // left out of version-1 chunks
};

// Appends raw memory, so numbers go out in the byte order of the machine running the test.
void put(std::vector<uint8_t>& out, const void* p, size_t n) {
    const auto* b = static_cast<const uint8_t*>(p);
    out.insert(out.end(), b, b + n);
}

// Writes the tag, version, count, entries, payload length and payload. One "page" entry in version
// 2 with a 100-byte payload gives 12 + 13 + 4 + 100 = 129 bytes. The id length is a single byte,
// so an id may have at most 255 characters.
std::vector<uint8_t> chunk(uint32_t version, const std::vector<Entry>& entries, const std::vector<float>& payload) {
    std::vector<uint8_t> out = {'Q', 'O', 'R', 'P'};
    const uint32_t count = static_cast<uint32_t>(entries.size());
    put(out, &version, 4);
    put(out, &count, 4);
    for (const Entry& e : entries) {
        out.push_back(static_cast<uint8_t>(e.id.size()));
        put(out, e.id.data(), e.id.size());
        put(out, &e.real, 4);
        if (version >= 2) put(out, &e.normalized, 4);
    }
    // The length counts bytes, not floats: 60 settings give 240.
    const uint32_t length = static_cast<uint32_t>(payload.size() * 4);
    put(out, &length, 4);
    put(out, payload.data(), length);
    return out;
}

// Relies on the settings being the last 240 bytes, 60 floats. A chunk shorter than that would make
// the offset wrap, so pass full-size chunks saved by the plug-in.
std::vector<float> payloadFloats(const std::vector<uint8_t>& c) {
    std::vector<float> values(kSettingCount);
    std::memcpy(values.data(), c.data() + c.size() - 240, 240);
    return values;
}

// The initial settings with a mark in "Drive", cut to `bytes`.
std::vector<float> payload(size_t bytes, float drive = 0.8f) {
    std::vector<float> v(kInitialSettings.begin(), kInitialSettings.end());
    v[setting::Drive] = drive;
    // Cuts from the end: 100 bytes keep the first 25 settings, 236 drop just the last one. Drive
    // is marked before the cut and survives in the shortest layout used here.
    v.resize(bytes / 4);
    return v;
}

class StateChunk : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(host.open(GNASHER_PLUGIN_PATH)) << host.lastError();
        host.setSampleRate(48000.0f);
        host.setBlockSize(64);
    }
    // The restored settings reach the engine at the next block's reset.
    void block() {
        std::vector<std::vector<float>> in(2, std::vector<float>(64, 0.0f)), out;
        host.process(in, out, 64);
    }
    // Saving is the way to see the engine's settings from outside, so this runs a block first and
    // then decodes a new chunk.
    std::vector<float> settingsAfterBlock() {
        block();
        return payloadFloats(host.getChunk());
    }
    VstHost host;
};

TEST_F(StateChunk, FreshChunkHoldsTheInitialSettings) {
    // 372 is the 12-byte header, 116 bytes for seven entries, a 4-byte length and 240 bytes of
    // settings, which puts the length at offset 128.
    const std::vector<uint8_t> c = host.getChunk();
    ASSERT_EQ(c.size(), 372u);
    uint32_t length = 0;
    std::memcpy(&length, c.data() + 128, 4);
    EXPECT_EQ(length, 240u);
    EXPECT_EQ(payloadFloats(c), std::vector<float>(kInitialSettings.begin(), kInitialSettings.end()));
}

TEST_F(StateChunk, RoundTripRestoresSettingsAndParameters) {
    host.setParameter(1, 4.0f / 12.0f);  // "Amp"
    ASSERT_TRUE(host.setChunk(chunk(2, {{"page", 4, 4.0f / 12}}, payload(240, 0.77f))));
    EXPECT_EQ(settingsAfterBlock()[setting::Drive], 0.77f);
    const std::vector<uint8_t> saved = host.getChunk();

    // The second instance is given no sample rate or block size, and after one block its chunk
    // must still equal the saved one byte for byte.
    VstHost other;
    ASSERT_TRUE(other.open(GNASHER_PLUGIN_PATH));
    ASSERT_TRUE(other.setChunk(saved));
    std::vector<std::vector<float>> in(2, std::vector<float>(64, 0.0f)), out;
    other.process(in, out, 64);
    EXPECT_EQ(other.getChunk(), saved);
    EXPECT_EQ(other.parameterDisplay(1), "Amp");
}

TEST_F(StateChunk, OlderLayoutsMoveThePage) {
    struct Case {
        size_t bytes;
        int oldPage;
        const char* page;
    };
    // The payload's byte length decides how the page number is read. Page 5 stays "High Gain" with
    // 240 bytes but becomes "Chorus" with 212, and page 0 of the 100-byte layout is "Mix", not
    // "Preset1".
    const Case cases[] = {
        {212, 5, "Chorus"}, {240, 5, "High Gain"}, {192, 9, "Preset1"}, {100, 3, "Harmony"},
        {232, 7, "Cab IR"}, {228, 10, "Preset1"},  {100, 0, "Mix"},
    };
    for (const Case& c : cases) {
        VstHost h;
        ASSERT_TRUE(h.open(GNASHER_PLUGIN_PATH));
        // Dividing by 12 keeps the normalized value in agreement with the real one, so the payload
        // size alone accounts for a moved page.
        const float n = static_cast<float>(c.oldPage) / 12.0f;
        ASSERT_TRUE(h.setChunk(chunk(2, {{"page", static_cast<float>(c.oldPage), n}}, payload(c.bytes))));
        EXPECT_EQ(h.parameterDisplay(1), c.page) << c.bytes << " " << c.oldPage;
    }
}

TEST_F(StateChunk, SixPageLayoutFillsWhatItLacked) {
    ASSERT_TRUE(host.setChunk(chunk(2, {{"page", 3, 0.25f}}, payload(100))));
    const std::vector<float> s = settingsAfterBlock();
    EXPECT_EQ(host.parameterDisplay(1), "Harmony");
    EXPECT_EQ(s[setting::Drive], 0.8f);
    // Settings beyond the 25 stored ones are not simply taken from the initial settings: mixes go
    // to 0 and tone controls to their centre 0.5, where LoMid has no gain. HiGain does take its
    // initial value.
    EXPECT_EQ(s[setting::IRMix], 0.0f);
    EXPECT_EQ(s[setting::Early], 0.0f);
    EXPECT_EQ(s[setting::LoMid], 0.5f);
    EXPECT_EQ(s[setting::Mid25k], 0.5f);
    EXPECT_EQ(s[setting::Shelf], 0.5f);
    EXPECT_EQ(s[setting::HiGain], kInitialSettings[setting::HiGain]);
}

TEST_F(StateChunk, IgnoredPayloadsStillRestoreTheParameters) {
    std::vector<float> nan = payload(240);
    nan[12] = std::numeric_limits<float>::quiet_NaN();
    std::vector<float> inf = payload(240);
    inf[59] = std::numeric_limits<float>::infinity();
    // 236 bytes match no known layout, and the other two have the full size but one non-finite
    // value, at index 12 and at the last index, 59. A single bad value discards the whole payload:
    // Drive does not become 0.8 either, while setChunk still succeeds.
    for (const std::vector<float>& p : {payload(236), nan, inf}) {
        VstHost h;
        ASSERT_TRUE(h.open(GNASHER_PLUGIN_PATH));
        ASSERT_TRUE(h.setChunk(chunk(2, {{"trim", 0.3f, 0.3f}, {"page", 5, 5.0f / 12}}, p)));
        EXPECT_FLOAT_EQ(h.getParameter(0), 0.3f);
        EXPECT_EQ(h.parameterDisplay(1), "High Gain");  // not renumbered either
        std::vector<std::vector<float>> in(2, std::vector<float>(64, 0.0f)), out;
        h.process(in, out, 64);
        EXPECT_EQ(payloadFloats(h.getChunk()), std::vector<float>(kInitialSettings.begin(), kInitialSettings.end()));
    }
}

TEST_F(StateChunk, PayloadValuesAreClamped) {
    std::vector<float> p = payload(240);
    // Finite values out of range are pulled to the nearest limit, unlike NaN or infinity, which
    // cost the whole payload. The empty entry list is valid too.
    p[setting::Drive] = 3.0f;
    p[setting::Gate] = -1.0f;
    ASSERT_TRUE(host.setChunk(chunk(2, {}, p)));
    const std::vector<float> s = settingsAfterBlock();
    EXPECT_EQ(s[setting::Drive], 1.0f);
    EXPECT_EQ(s[setting::Gate], 0.0f);
}

TEST_F(StateChunk, ParameterEntries) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* what;
        uint32_t version;
        Entry entry;
        float normalized;
    };
    // The real value decides, and the normalized one is used when the two agree closely, which
    // keeps the exact stored position: 0.6 with 0.60001 gives 0.60001, but 0.6 with 0.1 gives 0.6.
    // EXPECT_FLOAT_EQ is tight enough to tell 0.6 from 0.60001.
    const Case cases[] = {
        {"version 1 takes the real value", 1, {"trim", 0.75f, 0.0f}, 0.75f},
        {"disagreeing normalized value", 2, {"control_c", 0.6f, 0.1f}, 0.6f},
        {"agreeing normalized value", 2, {"control_c", 0.6f, 0.60001f}, 0.60001f},
        {"real NaN is skipped", 2, {"control_d", nan, nan}, 0.5f},
        {"unknown id is skipped", 2, {"control_z", 0.1f, 0.1f}, 0.5f},
    };
    for (const Case& c : cases) {
        VstHost h;
        ASSERT_TRUE(h.open(GNASHER_PLUGIN_PATH));
        ASSERT_TRUE(h.setChunk(chunk(c.version, {c.entry}, payload(240)))) << c.what;
        // "control_z" has no index of its own, so it shares 5 with "control_d", which must still
        // hold its default 0.5.
        const int index = c.entry.id == "trim" ? 0 : c.entry.id == "control_c" ? 4 : 5;
        EXPECT_FLOAT_EQ(h.getParameter(index), c.normalized) << c.what;
    }
}

}  // namespace
}  // namespace gnasher
