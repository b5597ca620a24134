// Display text of the slot controls.
#include "sounds/SlotText.h"

#include <gtest/gtest.h>

namespace gnasher {
namespace {

// One row of the table: the control's position, the settings laid over the initial ones, and the
// text expected for them.
struct TextCase {
    int page, slot;
    std::vector<std::pair<int, float>> settings;  // published values that differ from the initial ones
    const char* text;
};

TEST(SlotText, SettingSlots) {
    using namespace setting;
    // Some rows sit on a step edge or at the end of a range. The voice rows fit int(v * 2 + 0.5),
    // so 0.24 gives 0 (Sparkle) and 0.25 gives 1 (Glass). The volume rows fit -17.4 + 30 * v,
    // which is 0.0 at 0.58. The shift rows fit -25 + 49 * v rounded, so 0.7551 reads +12 and 0
    // reads -25.
    const TextCase cases[] = {
        {4, 4, {{AmpVoice, 0.5f}}, "Glass"},
        {4, 4, {{AmpVoice, 0.24f}}, "Sparkle"},
        {4, 4, {{AmpVoice, 0.25f}}, "Glass"},
        {4, 4, {{AmpVoice, 1.0f}}, "Lead"},
        {3, 3, {{Gate, 0.33f}}, "Gate -70 dB"},
        {2, 0, {{OutVol, 0.58f}}, "Vol +0.0dB"},
        {2, 0, {{OutVol, 0.0f}}, "Vol -17.4dB"},
        {8, 0, {{LoMid, 0.5f}}, "LoMid +0"},
        {8, 0, {{LoMid, 1.0f}}, "LoMid +9"},
        {8, 0, {{LoMid, 0.0f}}, "LoMid -9"},
        {8, 1, {{Freq, 0.4f}}, "Freq 373"},
        {8, 4, {{Trim, 0.5f}}, "Trim +0"},
        {6, 4, {{HighCut, 0.72f}, {Cab, 0.5f}, {MicPos, 0.47f}}, "Hi 6.9k"},
        {6, 0, {{Cab, 0.0f}}, "Studio"},
        {6, 0, {{Cab, 0.9f}}, "Stack"},
        {6, 3, {{LowCut, 0.27f}}, "Low Cut 47"},
        {9, 0, {{Key, 9.0f / 11}}, "Key A"},
        {9, 1, {{Shift1, 0.7551f}, {Shift2, 0.7551f}}, "+12/+12"},
        {9, 1, {{Shift1, 0.2653f}, {Shift2, 0.0f}}, "-12/-25"},
        {9, 1, {{Voice, 0.0f}}, "Vox 3+5"},
        {9, 1, {{Voice, 1.0f}}, "Vox Drop7"},
        {9, 1, {{Degree1, 0.5172f}, {Degree2, 0.5862f}}, "Deg +0/+2"},
        {9, 2, {{Scale, 0.75f}}, "Scale HMin"},
        {9, 3, {{Spread, 0.68f}}, "Spread 68"},
        {11, 1, {{Div, 0.4f}}, "Div 1/8D"},
        {11, 3, {{RptLow, 0.25f}}, "Rpt Low 163"},
        {12, 1, {{Decay, 0.37f}}, "Dec 3.9"},
        {12, 2, {{Pre, 0.5f}}, "Pre 30ms"},
        {10, 1, {{Rate, 0.35f}}, "Rate 0.52Hz"},
        {10, 4, {{FadeIn, 0.5f}}, "Fade 450ms"},
        {5, 4, {{Blend, 0.97f}, {Profile, 0.8f}}, "JCM800 97"},
        {5, 4, {{Blend, 0.0f}, {Profile, 0.0f}}, "Blend 0"},
        {7, 2, {{IRLvl, 0.5f}}, "IR Lvl +0"},
        {7, 3, {{IRLo, 0.4f}}, "Lo 109"},
        {7, 4, {{IRHi, 0.71f}}, "Hi 8096"},
        {0, 2, {{Drive, 0.546f}}, "Drive 55"},
        {1, 3, {{Gate, 0.0f}}, "Gate -85 dB"},
        {1, 4, {{OutVol, 1.0f}}, "Vol +12.6dB"},
    };
    for (const TextCase& c : cases) {
        // A fresh copy for each row keeps one row's values out of the next row's text.
        PatchSettings published = kInitialSettings;
        for (auto [k, v] : c.settings) published[k] = v;
        // slotText takes the slot before the page, the reverse of the table's order; both are
        // ints, so a swap would still compile.
        EXPECT_EQ(slotText(c.slot, c.page, 0.5f, 0.5f, published, 0xFFu), c.text)
            << "page " << c.page << " slot " << c.slot;
    }
}

// Bit n of the last argument tells whether response n is present. The knob picks one of eight, so
// 2/7 is response 2 and 1.0 is response 7.
TEST(SlotText, CabinetSlotNeedsItsResponse) {
    PatchSettings published = kInitialSettings;
    published[setting::IR] = 2.0f / 7;
    EXPECT_EQ(slotText(0, 7, 0.0f, 0.0f, published, 0xFFu), "Mesa57");
    // Only bit 2 is cleared: the other seven responses do not stand in for the selected one.
    EXPECT_EQ(slotText(0, 7, 0.0f, 0.0f, published, 0xFFu & ~(1u << 2)), "No IR");
    published[setting::IR] = 1.0f;
    EXPECT_EQ(slotText(0, 7, 0.0f, 0.0f, published, 1u << 7), "User");
}

// On slot 1, r picks the column and slotA the family: r = 0.27 gives int(0.27 * 11 + 0.5) = 3, the
// fourth column. The slot 0 rows pass the same value for both. The mask of 0 shows that these
// names need no response.
TEST(SlotText, PresetSelectorsShowFamilyAndSound) {
    const PatchSettings published = kInitialSettings;
    struct Case {
        int page, slot;
        float r, slotA;
        const char* text;
    };
    const Case cases[] = {
        {0, 0, 0.5f, 0.5f, "Echo"},       {0, 1, 0.5f, 0.5f, "LofiLead"},
        {1, 1, 0.5f, 0.5f, "Lowlosis"},   {1, 0, 1.0f, 1.0f, "Wide Lead"},
        {1, 1, 0.0f, 1.0f, "Arch80s"},    {1, 1, 1.0f, 1.0f, "Smoo80SLe"},
        {0, 0, 0.0f, 0.0f, "Acoustic"},   {0, 1, 0.27f, 0.0f, "WarmNyl"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(slotText(c.slot, c.page, c.r, c.slotA, published, 0), c.text) << c.page << " " << c.slot;
}

}  // namespace
}  // namespace gnasher
