// The LV2 file driven directly through its descriptor, without lilv (these
// run on the ARM targets too): its one export, the edition's sound equal to
// the VST edition's sample for sample after the same pick, its state equal
// to the VST chunk byte for byte, and a host that offers no block length.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cmath>
#include <cstdlib>

#include "tests/lv2/EditionRig.h"
#include "tests/support/Emulator.h"
#include "tests/support/PluckedString.h"

namespace gnasher::lv2test {
namespace {

TEST(Lv2File, ExportsOneDescriptorWithThePluginUri) {
    void* library = dlopen(kLv2File.c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr) << dlerror();
    auto entry = reinterpret_cast<LV2_Descriptor_Function>(dlsym(library, "lv2_descriptor"));
    ASSERT_NE(entry, nullptr);
    ASSERT_NE(entry(0), nullptr);
    EXPECT_STREQ(entry(0)->URI, GNASHER_LV2_URI);
    EXPECT_EQ(entry(1), nullptr);
    EXPECT_EQ(dlsym(library, "VSTPluginMain"), nullptr) << "the LV2 file is not a VST file";
    dlclose(library);
}

TEST(Lv2File, RefusesAHostWithoutTheUridMap) {
    void* library = dlopen(kLv2File.c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr) << dlerror();
    const LV2_Descriptor* d = reinterpret_cast<LV2_Descriptor_Function>(dlsym(library, "lv2_descriptor"))(0);
    const LV2_Feature* none[] = {nullptr};
    EXPECT_EQ(d->instantiate(d, 48000.0, (kBundle + "/").c_str(), none), nullptr);
    dlclose(library);
}

struct Case {
    float rate;
    int32_t maxBlock;
    std::vector<int> blockSizes;
};

// One sound of each page, a capture sound, an echo sound; the rates and block
// patterns a host may use.
TEST(Lv2File, SoundPickedByItsPresetPlaysAsTheVstEditionSampleForSample) {
    const std::vector<Case> cases = {{48000.0f, 256, {256}}, {44100.0f, 512, {512, 64, 300, 1, 147}}};
    const std::vector<int> sounds = testing::kUnderEmulator ? std::vector<int>{77} : std::vector<int>{77, 78, 53, 0};
    for (const Case& c : cases)
        for (int sound : sounds) {
            SCOPED_TRACE(::testing::Message() << "rate " << c.rate << ", sound " << sound);
            const std::vector<float> input =
                testing::pluckedString(c.rate, testing::kUnderEmulator ? 0.3f : 1.0f, 110.0f, 0.5f, 0.25f);
            VstEdition vst(c.rate, c.maxBlock);
            vst.pickSound(sound);
            const auto vstOut = vst.render(input, c.blockSizes);

            Lv2Instance lv2(c.rate, c.maxBlock);
            ASSERT_TRUE(lv2.open(kLv2File, kBundle, GNASHER_LV2_URI, controlDefaults())) << lv2.lastError();
            lv2.activate();
            Lv2Driver driver{lv2, c.maxBlock};
            driver.pickSoundWith([&] { ASSERT_TRUE(driver.restoreFactoryPreset(sound)); });
            EXPECT_TRUE(sameSamples(vstOut, driver.render(input, c.blockSizes)));
            // The preset left the page and the selectors on the sound's cell.
            EXPECT_EQ(vst.host.getChunk(), driver.savedChunk());
        }
}

TEST(Lv2File, AFactoryPresetOutsideTheGridIsRefused) {
    Lv2Instance lv2(48000.0, 256);
    ASSERT_TRUE(lv2.open(kLv2File, kBundle, GNASHER_LV2_URI, controlDefaults())) << lv2.lastError();
    Lv2Driver driver{lv2, 256};
    for (int sound : {-1, 4, 176, 1000}) EXPECT_FALSE(driver.restoreFactoryPreset(sound)) << sound;
    EXPECT_TRUE(driver.restoreFactoryPreset(175));
}

// What a VST host saves, the LV2 state holds byte for byte; each edition
// restores the other's and they play on alike.
TEST(Lv2File, StateIsTheVstChunkByteForByteBothWays) {
    constexpr float kRate = 48000.0f;
    const std::vector<float> input = testing::pluckedString(kRate, testing::kUnderEmulator ? 0.2f : 0.6f, 82.4f);
    VstEdition vst(kRate, 256);
    vst.pickSound(131);
    Lv2Instance lv2(kRate, 256);
    ASSERT_TRUE(lv2.open(kLv2File, kBundle, GNASHER_LV2_URI, controlDefaults())) << lv2.lastError();
    lv2.activate();
    Lv2Driver driver{lv2, 256};
    driver.pickSoundWith([&] { ASSERT_TRUE(driver.restoreFactoryPreset(131)); });
    // A slot edit on both: "Bass" on the Amp page, swept so the knob catches.
    EXPECT_TRUE(sameSamples(vst.render(input, {256}), driver.render(input, {256})));
    for (float v : {0.0f, 1.0f, 0.3f}) {
        vst.host.setParameter(1, 4.0f / 12.0f);
        vst.host.setParameter(2, v);
        lv2.setControl(1, 4.0f);
        lv2.setControl(2, v);
        vst.silentBlock();
        driver.silentBlock();
    }
    const std::vector<uint8_t> chunk = vst.host.getChunk();
    ASSERT_EQ(chunk.size(), 372u);
    EXPECT_EQ(driver.savedChunk(), chunk);

    // The VST chunk into a fresh LV2 instance and the LV2 state into a fresh
    // VST instance: each saves the same bytes again and plays the same.
    Lv2Instance fresh(kRate, 256);
    ASSERT_TRUE(fresh.open(kLv2File, kBundle, GNASHER_LV2_URI, controlDefaults())) << fresh.lastError();
    Lv2Driver freshDriver{fresh, 256};
    ASSERT_TRUE(freshDriver.restoreChunk(chunk));
    EXPECT_EQ(freshDriver.savedChunk(), chunk);
    fresh.activate();
    VstEdition freshVst(kRate, 256);
    ASSERT_TRUE(freshVst.host.setChunk(driver.savedChunk()));
    EXPECT_EQ(freshVst.host.getChunk(), chunk);
    EXPECT_TRUE(sameSamples(freshVst.render(input, {256}), freshDriver.render(input, {256})));
    EXPECT_EQ(freshDriver.savedChunk(), freshVst.host.getChunk());
}

// The host names the bundle; the content is read from there even when the
// file itself lies elsewhere (a capture sound plays as the VST edition's
// with the same content, not with the built-in amp of a missing capture).
TEST(Lv2File, ReadsItsContentFromTheBundleTheHostNames) {
    char folder[] = "/tmp/gnasher-lv2-file-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    const std::string copy = std::string(folder) + "/gnasher-lv2.so";
    ASSERT_EQ(std::system(("cp '" + kLv2File + "' '" + copy + "'").c_str()), 0);
    constexpr float kRate = 48000.0f;
    const std::vector<float> input = testing::pluckedString(kRate, testing::kUnderEmulator ? 0.2f : 0.5f, 82.4f);
    VstEdition vst(kRate, 256);
    vst.pickSound(131);
    Lv2Instance lv2(kRate, 256);
    ASSERT_TRUE(lv2.open(copy, kBundle, GNASHER_LV2_URI, controlDefaults())) << lv2.lastError();
    lv2.activate();
    Lv2Driver driver{lv2, 256};
    driver.pickSoundWith([&] { ASSERT_TRUE(driver.restoreFactoryPreset(131)); });
    EXPECT_TRUE(sameSamples(vst.render(input, {256}), driver.render(input, {256})));
    lv2.close();
    std::system(("rm -rf '" + std::string(folder) + "'").c_str());
}

// The latency port reports what the VST edition tells its host as the initial
// delay (the capture path's rate conversion away from 48 kHz); rates the
// plug-in does not serve refuse the instance.
TEST(Lv2File, ReportsTheVstEditionsDelayAndRefusesRatesItDoesNotServe) {
    for (const float rate : {44100.0f, 48000.0f, 96000.0f}) {
        SCOPED_TRACE(rate);
        VstEdition vst(rate, 256);
        Lv2Instance lv2(rate, 256);
        ASSERT_TRUE(lv2.open(kLv2File, kBundle, GNASHER_LV2_URI, controlDefaults())) << lv2.lastError();
        lv2.activate();
        Lv2Driver{lv2, 256}.silentBlock();
        EXPECT_EQ(lv2.latency(), static_cast<float>(vst.host.effect()->initialDelay));
        if (rate != 48000.0f) EXPECT_GT(lv2.latency(), 0.0f);
    }
    for (const double rate : {100.0, 3.0e9}) {
        Lv2Instance lv2(rate, 256);
        EXPECT_FALSE(lv2.open(kLv2File, kBundle, GNASHER_LV2_URI, controlDefaults())) << rate;
    }
}

TEST(Lv2File, PlaysWhenTheHostOffersNoBlockLength) {
    Lv2Instance lv2(96000.0, 0);  // no options feature at all
    ASSERT_TRUE(lv2.open(kLv2File, kBundle, GNASHER_LV2_URI, controlDefaults())) << lv2.lastError();
    lv2.activate();
    Lv2Driver driver{lv2, 1024};
    driver.pickSoundWith([&] { ASSERT_TRUE(driver.restoreFactoryPreset(62)); });
    const auto out = driver.render(testing::pluckedString(96000.0f, 0.3f, 196.0f), {1024, 4096, 5000, 13});
    double energy = 0.0;
    for (const auto& channel : out)
        for (float x : channel) {
            ASSERT_TRUE(std::isfinite(x));
            energy += static_cast<double>(x) * x;
        }
    EXPECT_GT(energy, 0.0);
}

}  // namespace
}  // namespace gnasher::lv2test
