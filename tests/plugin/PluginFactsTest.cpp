// Facts the plug-in states once and others read: the grid's page count and
// preset rule as the plug-in's parameters show them, and the identity as
// the file reports it and as plugin.json beside it states it.
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <regex>
#include <sstream>
#include <string>

#include "host/VstHost.h"
#include "plugin/ManyfoldGnasher.h"
#include "sounds/FactorySounds.h"
#include "sounds/SoundGrid.h"

namespace {

using gnasher::VstHost;
namespace param = gnasher::param;
namespace vst = qor::vst;

// The page parameter offers exactly the grid's pages, each under its label.
TEST(PluginFacts, PageParameterListsThePagesOfTheGrid) {
    VstHost host;
    ASSERT_TRUE(host.open(GNASHER_PLUGIN_PATH)) << host.lastError();
    vst::ParameterProperties properties{};
    ASSERT_EQ(host.parameterProperties(param::Page, properties), 1);
    EXPECT_EQ(properties.minInteger, 0);
    EXPECT_EQ(properties.maxInteger, gnasher::kGridPageCount - 1);
    for (int page = 0; page < gnasher::kGridPageCount; ++page) {
        host.setParameter(param::Page, static_cast<float>(page) / (gnasher::kGridPageCount - 1));
        EXPECT_EQ(host.parameterDisplay(param::Page), gnasher::kPageLabels[static_cast<size_t>(page)]);
    }
}

// A host's factory preset turns page and selectors onto the cell the grid's
// own rule reads back as that sound, and the display names it.
TEST(PluginFacts, FactoryPresetsLandOnTheCellThatSelectsThem) {
    const std::unique_ptr<qor::Plugin> plugin(qor::createPlugin());
    int onGrid = 0;
    for (int sound = 0; sound < gnasher::kSoundCount; ++sound) {
        const bool known = plugin->loadFactoryPreset(sound);
        EXPECT_EQ(known, gnasher::presetSelectionOf(sound).has_value()) << sound;
        if (!known) continue;
        ++onGrid;
        const int page = static_cast<int>(plugin->parameterReal(param::Page));
        ASSERT_TRUE(gnasher::isPresetPage(page)) << sound;
        EXPECT_EQ(gnasher::selectedSound(page, plugin->parameterReal(param::ControlA),
                                         plugin->parameterReal(param::ControlB)),
                  sound);
        EXPECT_EQ(plugin->parameterText(param::ControlB), gnasher::soundName(sound)) << sound;
    }
    EXPECT_EQ(onGrid, gnasher::kFamilyCount * gnasher::kGridColumns);
    EXPECT_FALSE(plugin->loadFactoryPreset(-1));
    EXPECT_FALSE(plugin->loadFactoryPreset(gnasher::kSoundCount));
}

std::string jsonField(const std::string& json, const std::string& key) {
    std::smatch match;
    const std::regex pattern("\"" + key + "\"\\s*:\\s*(\"([^\"]*)\"|([0-9]+))");
    if (!std::regex_search(json, match, pattern)) return "(missing)";
    return match[2].matched ? match[2].str() : match[3].str();
}

// plugin.json, which the plug-in folder is found by, states the identity the
// file reports to hosts.
TEST(PluginFacts, PluginJsonStatesTheIdentityTheFileReports) {
#ifndef GNASHER_STAGED_FOLDER
    GTEST_SKIP() << "no staged plug-in folder in this build";
#else
    std::ifstream file(std::string(GNASHER_STAGED_FOLDER) + "/plugin.json");
    ASSERT_TRUE(file) << GNASHER_STAGED_FOLDER;
    std::stringstream text;
    text << file.rdbuf();
    const std::string json = text.str();
    VstHost host;
    ASSERT_TRUE(host.open(GNASHER_PLUGIN_PATH)) << host.lastError();
    EXPECT_EQ(jsonField(json, "name"), host.effectName());
    EXPECT_EQ(jsonField(json, "vendor"), host.vendorString());
    EXPECT_EQ(jsonField(json, "version"), std::to_string(host.vendorVersion()));
    const int32_t id = host.effect()->uniqueID;
    const std::string idText = {static_cast<char>(id >> 24), static_cast<char>(id >> 16), static_cast<char>(id >> 8),
                                static_cast<char>(id)};
    EXPECT_EQ(jsonField(json, "uniqueId"), idText);
#endif
}

}  // namespace
