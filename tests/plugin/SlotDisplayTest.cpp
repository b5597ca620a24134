// What the host shows for the seven parameters of the built plug-in file.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/VstHost.h"

namespace gnasher {
namespace {

class SlotDisplay : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(host.open(GNASHER_PLUGIN_PATH)) << host.lastError();
        host.setSampleRate(48000.0f);
        host.setBlockSize(64);
        host.resume();
    }
    void block() {
        std::vector<std::vector<float>> in(2, std::vector<float>(64, 0.0f)), out;
        host.process(in, out, 64);
    }
    void page(int p) {
        host.setParameter(1, static_cast<float>(p) / 12.0f);
        block();
    }
    VstHost host;
};

TEST_F(SlotDisplay, MasterAndPageUseTheDefaultText) {
    EXPECT_EQ(host.parameterDisplay(0), "0.50");
    EXPECT_EQ(host.parameterDisplay(1), "Preset1");
    host.setParameter(1, 5.0f / 12.0f);
    EXPECT_EQ(host.parameterDisplay(1), "High Gain");
}

TEST_F(SlotDisplay, SettingSlotsShowThePublishedValue) {
    struct Case {
        int page, slot;
        const char* text;
    };
    // Initial settings; the knobs (all at 0.5) are not caught, so the texts
    // show the settings they would take over.
    const Case cases[] = {
        {4, 4, "Glass"},       {3, 3, "Gate -70 dB"}, {2, 0, "Vol +0.0dB"}, {6, 4, "Hi 6.9k"},
        {9, 1, "Vox 3+5"},     {8, 0, "LoMid -4"},    {7, 1, "IR Mix 72"},  {11, 1, "Div 1/8D"},
        {12, 1, "Dec 3.9"},    {5, 4, "Blend 0"},     {10, 0, "Cho Mix 0"},
    };
    for (const Case& c : cases) {
        page(c.page);
        EXPECT_EQ(host.parameterDisplay(2 + c.slot), c.text) << c.page << " " << c.slot;
    }
}

TEST_F(SlotDisplay, PresetSlotsNameFamilyAndSound) {
    EXPECT_EQ(host.parameterDisplay(2), "Echo");
    EXPECT_EQ(host.parameterDisplay(3), "LofiLead");
    page(1);
    EXPECT_EQ(host.parameterDisplay(3), "Lowlosis");
    host.setParameter(2, 1.0f);
    EXPECT_EQ(host.parameterDisplay(2), "Wide Lead");
    host.setParameter(3, 0.0f);
    EXPECT_EQ(host.parameterDisplay(3), "Arch80s");
    // After the sound is applied the Drive slot shows the sound's drive.
    block();
    EXPECT_EQ(host.parameterDisplay(4).rfind("Drive ", 0), 0u);
}

TEST_F(SlotDisplay, EditedSettingShowsItsNewValue) {
    page(2);  // "Mix": slot A edits "Out Vol" (0.58)
    host.setParameter(2, 0.59f);  // within 0.025: caught
    block();
    EXPECT_EQ(host.parameterDisplay(2), "Vol +0.3dB");
    host.setParameter(2, 0.0f);
    block();
    EXPECT_EQ(host.parameterDisplay(2), "Vol -17.4dB");
}

}  // namespace
}  // namespace gnasher
