// The cabinet's response slots and the IR setting's display share one table
// of names: each step of the setting shows the name of the file its slot
// reads, and the factory content holds a file for each factory slot.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "cabinet/CabIr.h"
#include "sounds/PatchSettings.h"
#include "sounds/SlotText.h"

namespace {

using namespace gnasher;

TEST(CabResponseNames, EachStepOfTheIrSettingShowsItsSlotsFileName) {
    for (int k = 0; k < kCabSlotCount; ++k) {
        PatchSettings settings = kInitialSettings;
        settings[setting::IR] = static_cast<float>(k) / static_cast<float>(kCabSlotCount - 1);
        EXPECT_EQ(steppedChoice(settings[setting::IR], kCabSlotCount), k);
        EXPECT_EQ(settingText(setting::IR, settings, 1u << k), kCabSlotNames[static_cast<size_t>(k)]);
        EXPECT_EQ(settingText(setting::IR, settings, ~(1u << k)), "No IR");
    }
}

TEST(CabResponseNames, TheFactoryContentHoldsAFileForEveryFactorySlot) {
    const std::filesystem::path folder = std::filesystem::path(GNASHER_SOURCE_DIR) / "content" / "CabIR";
    for (int k = 0; k < kCabSlotCount - 1; ++k) {  // the last slot is the player's own
        const std::string name = kCabSlotNames[static_cast<size_t>(k)];
        EXPECT_TRUE(std::filesystem::is_regular_file(folder / (name + ".wav"))) << name;
    }
    EXPECT_FALSE(std::filesystem::exists(folder / (std::string(kCabSlotNames.back()) + ".wav")));
}

}  // namespace
