// The shape of the factory content and the rows other saved sounds rely on.
#include "sounds/FactorySounds.h"

#include <gtest/gtest.h>

#include <set>

namespace gnasher {
namespace {

// These tests pin the hand-made tables behind applySound: the grid, the raw records, the override
// lists, the voicings and the level trims. The tables are parallel arrays indexed by sound number,
// so one shifted row would give a sound another one's data. Broad loops check shape and range over
// whole tables, while a few rows are compared value by value to catch such a shift. The slots
// listed here hold no sound and are the exception that the loops have to step around or check for
// zeros.
constexpr int kEmptySlots[] = {4, 9, 14, 19, 24, 29, 34, 44};

bool isEmptySlot(int s) {
    for (int e : kEmptySlots)
        if (e == s) return true;
    return false;
}

// The grid and the empty slots must not overlap, and together they account for each index: 168 + 8
// = 176, so 175 is the last named sound and 176 already gives a null name.
TEST(FactoryTables, GridNamesEveryNamedSoundOnce) {
    std::set<int> seen;
    for (const auto& row : kSoundGrid)
        for (int s : row) {
            // insert reports false in second when the number is already in the set, so a repeat is
            // named here and not just as a short count below.
            EXPECT_TRUE(seen.insert(s).second) << "sound " << s << " twice";
            EXPECT_FALSE(isEmptySlot(s)) << s;
            EXPECT_NE(soundName(s), nullptr) << s;
        }
    EXPECT_EQ(seen.size(), 168u);
    for (int e : kEmptySlots) {
        EXPECT_EQ(soundName(e), nullptr);
        EXPECT_EQ(kOverrideLists[e].count, 0u);
        EXPECT_EQ(kLevelTrimA[e], 0.0f);
        EXPECT_EQ(kLevelTrimB[e], 0.0f);
        // An empty slot can still be looked up; its record must read as zeros in each setting.
        for (float v : factorySound(e).values) EXPECT_EQ(v, 0.0f);
    }
}

// Besides checking each list on its own, the loop adds up totals, so a list lost or cut short
// shows even if the rest are well formed.
TEST(FactoryTables, OverrideListsHaveTheirShape) {
    int lists = 0, entries = 0, withIr = 0;
    for (int s = 0; s < kSoundCount; ++s) {
        const OverrideList& list = kOverrideLists[s];
        if (list.count == 0) continue;
        ++lists;
        entries += static_cast<int>(list.count);
        EXPECT_GE(list.count, 19u) << s;
        EXPECT_LE(list.count, 38u) << s;
        std::set<uint32_t> settings;
        for (uint32_t i = 0; i < list.count; ++i) {
            EXPECT_LT(list.entries[i].index, static_cast<uint32_t>(kSettingCount)) << s;
            // A repeated index would make the result depend on the order in which entries are
            // applied.
            EXPECT_TRUE(settings.insert(list.entries[i].index).second) << "sound " << s << " repeats a setting";
        }
        // These settings have to be present even when their value is zero, so that an effect left
        // on in the record is not missed by the list.
        for (int k : {setting::Comp, setting::DlyMix, setting::RevMix, setting::ChoMix, setting::OctMix,
                      setting::HarmMix, setting::Shift1, setting::Shift2, setting::Degree1, setting::Degree2})
            EXPECT_TRUE(settings.count(k)) << "sound " << s << " lacks " << kSettingNames[k];
        // A list leaves the output level alone, so OutVol has to come from the other steps of
        // applySound.
        EXPECT_FALSE(settings.count(setting::OutVol)) << s;
        if (settings.count(setting::IR)) ++withIr;
    }
    // 168 named sounds less the two without a list, 39 and 49, give 166.
    EXPECT_EQ(lists, 166);
    EXPECT_EQ(entries, 4800);
    EXPECT_GE(withIr, 130);
    EXPECT_LE(withIr, 154);
    for (int s : {39, 49}) EXPECT_EQ(kOverrideLists[s].count, 0u);
}

// This looks at raw records, before applySound. The acoustic ones carry Family 0 here, although
// applied sounds end with Family 1.
TEST(FactoryTables, RecordsMarkTheirTable) {
    for (int s = 0; s < kSoundCount; ++s) {
        // Empty records are all zeros and would fail the Family 1 check in the second branch.
        if (isEmptySlot(s)) continue;
        const PatchSettings& v = factorySound(s).values;
        if (s < kAcousticSoundCount) {
            EXPECT_EQ(v[setting::Profile], 0.0f) << s;
            EXPECT_EQ(v[setting::Family], 0.0f) << s;
        } else {
            EXPECT_EQ(v[setting::Family], 1.0f) << s;
            EXPECT_EQ(v[setting::Body], 0.0f) << s;
        }
        for (float x : v) {
            EXPECT_GE(x, 0.0f) << s;
            EXPECT_LE(x, 1.0f) << s;
        }
    }
}

struct VoicingRow {
    int sound;
    AcousticVoicing v;
};

// Row 35 has profile 5, the last of six steps, which applySound turns into a Profile setting of
// 5/5 = 1.0.
TEST(FactoryTables, FixedVoicingRows) {
    const VoicingRow rows[] = {
        {0, {0, 0.13f, 0.2f, 0.0f, 6, 0.48f, 0.42f, 0.81f, 0.25f, -4.3f}},
        {5, {1, 0.28f, 0.38f, 0.96f, 0, 0.86f, 0.46f, 0.83f, 0.26f, 3.4f}},
        {35, {5, 0.5f, 0.58f, 1.0f, 2, 0.97f, 0.52f, 0.73f, 0.3f, 0.4f}},
    };
    for (const VoicingRow& r : rows) {
        const AcousticVoicing& v = kAcousticVoicings[r.sound];
        EXPECT_EQ(v.profile, r.v.profile) << r.sound;
        EXPECT_EQ(v.drive, r.v.drive) << r.sound;
        EXPECT_EQ(v.lowTight, r.v.lowTight) << r.sound;
        EXPECT_EQ(v.blend, r.v.blend) << r.sound;
        EXPECT_EQ(v.irSlot, r.v.irSlot) << r.sound;
        EXPECT_EQ(v.irMix, r.v.irMix) << r.sound;
        EXPECT_EQ(v.irLo, r.v.irLo) << r.sound;
        EXPECT_EQ(v.irHi, r.v.irHi) << r.sound;
        EXPECT_EQ(v.loMid, r.v.loMid) << r.sound;
        EXPECT_EQ(v.levelOffset, r.v.levelOffset) << r.sound;
    }
}

// Exact comparison works because both sides are the same decimal literals stored as floats, with
// no arithmetic between.
TEST(FactoryTables, FixedLevelTrims) {
    const struct { int sound; float a, b; } rows[] = {
        {0, 2.36f, -0.72f}, {50, 0.6f, 3.75f}, {77, -1.29f, 1.87f}, {79, 8.0f, -8.91f}, {172, -1.75f, 13.0f}};
    for (const auto& r : rows) {
        EXPECT_EQ(kLevelTrimA[r.sound], r.a) << r.sound;
        EXPECT_EQ(kLevelTrimB[r.sound], r.b) << r.sound;
    }
    // The lower limit applies to the sum, since one trim may offset the other: sound 79 has 8.0 -
    // 8.91 = -0.91. The upper limit applies to each trim alone, and sound 172 reaches it with
    // 13.0.
    for (int s = 0; s < kSoundCount; ++s) {
        EXPECT_GE(kLevelTrimA[s] + kLevelTrimB[s], -12.0f) << s;
        EXPECT_LE(kLevelTrimA[s], 13.0f) << s;
        EXPECT_LE(kLevelTrimB[s], 13.0f) << s;
    }
}

// Record and list are pinned separately because they differ on purpose: index 0 is 0.4306 in the
// record and 0.3972 in the list.
TEST(FactoryTables, LiveChorRecordAndOverrides) {
    const PatchSettings expected = {
        0.4306f, 0.49f, 0.5f, 1, 0.52463f, 0.5f, 0.5f, 0.5f, 0.5f, 0, 0.5f, 0.3f, 0.28f, 0.78f, 0.07f, 0, 0.2f,
        0.25f, 0.68f, 0.62f, 0, 0.4752f, 0.6f, 0.25f, 0.40518f, 0.24f, 0.39f, 0.59f, 0.6f, 0.5f, 0.22032f, 0.38f,
        0.54f, 0.66f, 0, 0.44421f, 0.88f, 0.24f, 0.63632f, 0, 0.5642f, 0.54f, 0.37f, 0.52f, 0.97f, 0, 0.24f,
        0.23529f, 0.71429f, 0.93f, 0.56f, 0.46f, 0.69f, 0.8f, 1, 0, 0, 0, 0, 0};
    EXPECT_EQ(factorySound(50).values, expected);
    EXPECT_STREQ(soundName(50), "LiveChor");
    const SoundOverride overrides[] = {
        {5, 0.5f}, {6, 0.5f}, {7, 0.5f}, {8, 0.5f}, {25, 0.32f}, {27, 0.52f}, {28, 0.53f}, {11, 0.3f},
        {14, 0.025f}, {48, 0.2857f}, {49, 0.89f}, {51, 0.42f}, {52, 0.701f}, {0, 0.3972f}, {40, 0.5272f},
        {9, 0.0f}, {20, 0.0f}, {21, 0.5076f}, {30, 0.2495f}, {24, 0.4052f}, {38, 0.6363f}, {39, 0.0f},
        {1, 0.0f}, {55, 0.0f}, {56, 0.0f}, {58, 0.0f}, {59, 0.0f}};
    const OverrideList& list = kOverrideLists[50];
    // The count must stop the test on a mismatch, as the loop below uses it to index the local
    // array.
    ASSERT_EQ(list.count, std::size(overrides));
    // Entries are compared by position, so their order is fixed too.
    for (uint32_t i = 0; i < list.count; ++i) {
        EXPECT_EQ(list.entries[i].index, overrides[i].index) << i;
        EXPECT_EQ(list.entries[i].value, overrides[i].value) << i;
    }
}

TEST(FactoryTables, NamesAndFamilies) {
    EXPECT_STREQ(soundName(0), "SilkNyl");
    EXPECT_STREQ(soundName(77), "LofiLead");
    EXPECT_STREQ(soundName(78), "Lowlosis");
    EXPECT_STREQ(soundName(175), "RichKidsM");
    EXPECT_EQ(soundName(176), nullptr);
    EXPECT_STREQ(kFamilyNames[3], "Echo");
    EXPECT_STREQ(kFamilyNames[13], "Wide Lead");
    // soundFamily gives the grid row, the same index kFamilyNames uses, and -1 for a slot outside
    // the grid.
    EXPECT_EQ(soundFamily(77), 3);
    EXPECT_EQ(soundFamily(78), 10);
    EXPECT_EQ(soundFamily(4), -1);
}

}  // namespace
}  // namespace gnasher
