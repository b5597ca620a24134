// The bundle through our lilv host, as LV2 hosts see it: the description
// matches the parameter table, every sound of the grid is a preset listed by
// name in its family's bank, presets play the demo riff as the VST edition
// plays the same sound sample for sample, a state saved and restored through
// lilv is the VST chunk byte for byte, and a preset applied mid-stream fades
// without a click (the validator's measure).
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <set>

#include "framework/Plugin.h"
#include "host/Lv2Host.h"
#include "tests/lv2/EditionRig.h"
#include "tests/validator/ValidatorSupport.h"
#include "tools/render/DemoRiff.h"

namespace gnasher::lv2test {
namespace {

// Checks the bundle's ports and presets against the tables compiled into the test, and its sound
// and state against a VstEdition given the same pick. The comparisons depend on both editions
// running the same number of blocks before the sound changes, so a preset goes in after two silent
// blocks. Applying a preset and saving or restoring state name no instance; the tests count on
// them reaching the one instantiated last. Presets are found by a URI with the sound number padded
// to three digits, so sound 2 ends in "#sound-002".
std::string presetUri(int sound) {
    char text[96];
    std::snprintf(text, sizeof text, "%s#sound-%03d", GNASHER_LV2_URI, sound);
    return text;
}

// Each test gets a host of its own. A failed load is a fatal failure in SetUp, so the test body
// does not run on an empty host.
struct LoadedBundle : ::testing::Test {
    Lv2Host host;
    void SetUp() override { ASSERT_TRUE(host.load(kBundle, GNASHER_LV2_URI)) << host.lastError(); }
};

TEST_F(LoadedBundle, DescribesThePortsAsTheParameterTable) {
    EXPECT_EQ(host.name(), "Purrvex Gnash");
    EXPECT_EQ(host.libraryPath(), kLv2File);
    const std::unique_ptr<qor::Plugin> plugin(qor::createPlugin());
    const auto& ports = host.ports();
    // Four audio ports come first, then one control for each parameter, then the latency port:
    // seven parameters make twelve ports.
    ASSERT_EQ(ports.size(), 5u + static_cast<size_t>(plugin->parameterCount()));
    const Lv2PortInfo& latency = ports.back();
    EXPECT_TRUE(latency.control && !latency.input && latency.integer);
    EXPECT_EQ(latency.symbol, "latency");
    const char* audio[] = {"in_1", "in_2", "out_1", "out_2"};
    for (uint32_t i = 0; i < 4; ++i) {
        EXPECT_TRUE(ports[i].audio);
        EXPECT_EQ(ports[i].input, i < 2);
        EXPECT_EQ(ports[i].symbol, audio[i]);
    }
    for (int32_t p = 0; p < plugin->parameterCount(); ++p) {
        const qor::ParameterInfo& info = plugin->parameterInfo(p);
        const Lv2PortInfo& port = ports[4 + static_cast<size_t>(p)];
        SCOPED_TRACE(info.id);
        EXPECT_TRUE(port.control && port.input);
        EXPECT_EQ(port.symbol, info.id);
        EXPECT_EQ(port.name, info.name);
        EXPECT_EQ(port.minimum, info.minimum);
        EXPECT_EQ(port.maximum, info.maximum);
        EXPECT_EQ(port.defaultValue, info.defaultValue);
        // The tests that open the LV2 file directly start from controlDefaults() without reading
        // the description, so that list has to agree with it.
        EXPECT_EQ(port.defaultValue, controlDefaults()[static_cast<size_t>(p)]);
        const bool list = info.kind == qor::ParameterKind::List;
        EXPECT_EQ(port.enumeration, list);
        EXPECT_EQ(port.integer, list || info.kind == qor::ParameterKind::Integer);
        ASSERT_EQ(port.scalePoints.size(), info.labels.size());
        // The map makes the order of the scale points irrelevant: label k must sit at the value k.
        // A missing value reads as an empty string and fails against its label.
        std::map<float, std::string> points(port.scalePoints.begin(), port.scalePoints.end());
        for (size_t k = 0; k < info.labels.size(); ++k) EXPECT_EQ(points[static_cast<float>(k)], info.labels[k]);
    }
}

TEST_F(LoadedBundle, ListsEverySoundOfTheGridByNameInItsFamilysBank) {
    std::map<std::string, Lv2PresetInfo> byUri;
    for (const Lv2PresetInfo& p : host.presets()) byUri[p.uri] = p;
    // Both counts are needed: two presets sharing a URI would fall together in the map and leave
    // it smaller than the list.
    ASSERT_EQ(host.presets().size(), 168u);
    ASSERT_EQ(byUri.size(), 168u);
    std::set<std::string> labels;
    for (int row = 0; row < kFamilyCount; ++row)
        for (int column = 0; column < kGridColumns; ++column) {
            // Sound numbers are not cell positions, so the number for the URI has to come from the
            // grid.
            const int sound = kSoundGrid[static_cast<size_t>(row)][static_cast<size_t>(column)];
            const auto found = byUri.find(presetUri(sound));
            ASSERT_NE(found, byUri.end()) << sound;
            EXPECT_EQ(found->second.label, std::string(soundName(sound)));
            EXPECT_EQ(found->second.bank, kFamilyNames[static_cast<size_t>(row)]);
            labels.insert(found->second.label);
        }
    EXPECT_EQ(labels.size(), 168u) << "every preset has a name of its own";
}

// No entry of blockSizes may exceed maxBlock, the length both editions are prepared for. The sizes
// repeat in turn until the input is used up.
struct RenderCase {
    float rate;
    int32_t maxBlock;
    std::vector<int> blockSizes;
    std::vector<int> sounds;
};

TEST_F(LoadedBundle, PresetsPlayTheDemoRiffAsTheVstEditionSampleForSample) {
    // Both preset pages, an acoustic, a capture sound with the profile rule,
    // an echo and a harmony sound.
    const std::vector<RenderCase> cases = {{48000.0f, 256, {256}, {2, 77, 131, 157}},
                                           {44100.0f, 1024, {1024, 32, 333, 7}, {78, 45}}};
    for (const RenderCase& c : cases) {
        const std::vector<float> riff = demoRiff(c.rate);
        for (int sound : c.sounds) {
            SCOPED_TRACE(::testing::Message() << "rate " << c.rate << ", sound " << sound);
            VstEdition vst(c.rate, c.maxBlock);
            vst.pickSound(sound);
            const auto vstOut = vst.render(riff, c.blockSizes);
            Lv2Instance* lv2 = host.instantiate(c.rate, c.maxBlock);
            ASSERT_NE(lv2, nullptr) << host.lastError();
            lv2->activate();
            Lv2Driver driver{*lv2, c.maxBlock};
            // A failed assertion in here leaves only the lambda; the comparisons below still run.
            driver.pickSoundWith([&] { ASSERT_TRUE(host.applyPreset(presetUri(sound))) << host.lastError(); });
            // Control 1 is the page, with seven families to each: row 9 gives 9 / 7 = page 1.
            EXPECT_EQ(lv2->control(1), static_cast<float>(cellOf(sound).row / kFamiliesPerPage))
                << "the preset's port values turn the page";
            EXPECT_TRUE(sameSamples(vstOut, driver.render(riff, c.blockSizes)));
            EXPECT_EQ(driver.savedChunk(), vst.host.getChunk());
        }
    }
}

TEST_F(LoadedBundle, StateSavedAndRestoredThroughLilvIsTheVstChunk) {
    constexpr float kRate = 48000.0f;
    const std::vector<float> riff = demoRiff(kRate);
    const std::vector<float> part(riff.begin(), riff.begin() + static_cast<long>(kRate));
    VstEdition vst(kRate, 256);
    vst.pickSound(140);
    Lv2Instance* lv2 = host.instantiate(kRate, 256);
    ASSERT_NE(lv2, nullptr);
    lv2->activate();
    Lv2Driver driver{*lv2, 256};
    driver.pickSoundWith([&] { ASSERT_TRUE(host.applyPreset(presetUri(140))); });
    EXPECT_TRUE(sameSamples(vst.render(part, {256}), driver.render(part, {256})));
    const std::vector<uint8_t> chunk = vst.host.getChunk();

    // The text has to be saved before the next instantiate, while this instance is still the
    // host's latest. It is taken after the same render as the VST chunk, so both describe the same
    // moment.
    const std::string text = host.saveStateText();
    ASSERT_FALSE(text.empty());
    EXPECT_NE(text.find("#chunk"), std::string::npos) << text;
    Lv2Instance* fresh = host.instantiate(kRate, 256);
    ASSERT_NE(fresh, nullptr);
    ASSERT_TRUE(host.restoreStateText(text));
    Lv2Driver freshDriver{*fresh, 256};
    // Compared before any block runs, so this shows what the restore alone set.
    EXPECT_EQ(freshDriver.savedChunk(), chunk);
    // Neither fresh edition runs silent blocks first: both hold the state before their first block
    // and start the riff level with each other.
    fresh->activate();
    VstEdition freshVst(kRate, 256);
    ASSERT_TRUE(freshVst.host.setChunk(chunk));
    EXPECT_TRUE(sameSamples(freshVst.render(part, {256}), freshDriver.render(part, {256})));
}

TEST_F(LoadedBundle, PresetAppliedMidStreamFadesWithoutAClick) {
    constexpr float kRate = 48000.0f;
    constexpr int32_t kFrames = 256;
    constexpr int kBlocks = 400, kChangeBlock = 120;
    Lv2Instance* lv2 = host.instantiate(kRate, kFrames);
    ASSERT_NE(lv2, nullptr);
    lv2->activate();
    ASSERT_TRUE(host.applyPreset(presetUri(10)));
    const std::vector<float> tone = validator::sine(kRate, static_cast<size_t>(kBlocks * kFrames), 110.0f, 0.2f);
    std::vector<float> outL(tone.size()), outR(tone.size());
    Lv2Driver driver{*lv2, kFrames};
    std::vector<uint8_t> first;
    for (int b = 0; b < kBlocks; ++b) {
        if (b == kChangeBlock) {
            // Kept from just before the change, to prove at the end that the second preset took
            // hold; otherwise a preset without effect would pass as a perfect fade.
            first = driver.savedChunk();
            ASSERT_TRUE(host.applyPreset(presetUri(129)));
        }
        const size_t at = static_cast<size_t>(b * kFrames);
        // Each block is written straight to its place in the long buffers, so the step search also
        // sees the joins between blocks.
        lv2->run(tone.data() + at, tone.data() + at, outL.data() + at, outR.data() + at, kFrames);
    }
    EXPECT_NE(driver.savedChunk(), first) << "the second preset changed the sound";
    const size_t changeAt = static_cast<size_t>(kChangeBlock * kFrames);
    // The windows are 960 and 4800 samples. The change comes at sample 30720, so looking back two
    // windows (at most 9600) stays inside the buffer.
    for (const float windowSeconds : {0.02f, 0.1f}) {
        const size_t window = static_cast<size_t>(kRate * windowSeconds);
        const float before = validator::largestStep(outL, changeAt - 2 * window, changeAt);
        const float during = validator::largestStep(outL, changeAt, changeAt + window);
        const float after = validator::largestStep(outL, outL.size() - 2 * window, outL.size());
        std::printf("largest step before %.4f, around the change %.4f, after %.4f\n", before, during, after);
        // The louder of the two steady sounds sets the limit, with a quarter on top and 1 / 672,
        // the step of a full-scale ramp lasting 14 ms. Steps of 0.01 before and 0.02 after allow
        // 0.025 + 0.0015 = 0.0265 around the change.
        EXPECT_LE(during, std::max(before, after) * 1.25f + 1.0f / (kRate * 0.014f))
            << "before " << before << ", during " << during << ", after " << after;
    }
}

}  // namespace
}  // namespace gnasher::lv2test
