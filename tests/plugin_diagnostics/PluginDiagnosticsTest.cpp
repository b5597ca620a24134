// Diagnostics sessions of the built plug-in file, loaded through our host:
// the marker in the content folder found through QOR_PLUGIN_FOLDER, sessions
// started, kept, replaced and stopped by the host's resumes, and the files a
// closed plug-in leaves on the card.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <regex>

#include "host/VstHost.h"
#include "plugin/ManyfoldGnasher.h"
#include "tests/diagnostics/SessionReading.h"

namespace gnasher {
namespace {

using namespace gnasher::testing;

// The plug-in resolves its folder once per process, so one card serves every
// test of this program; each test starts with an empty diagnostics root.
ScratchCard& card() {
    static ScratchCard* scratch = [] {
        auto* s = new ScratchCard;
        setenv("QOR_PLUGIN_FOLDER", s->pluginFolder.c_str(), 1);
        return s;
    }();
    return *scratch;
}

struct CardCleanup {
    ~CardCleanup() { delete &card(); }
};

class PluginDiagnostics : public ::testing::Test {
protected:
    void SetUp() override {
        static CardCleanup cleanup;
        fs::remove_all(card().root);
        card().placeMarker();
        ASSERT_TRUE(host.open(GNASHER_PLUGIN_PATH)) << host.lastError();
        host.setSampleRate(48000.0f);
        host.setBlockSize(512);
    }
    void TearDown() override {
        host.close();
        fs::remove_all(card().root);
    }

    // Callbacks of the given sizes with a quiet sine on both inputs.
    void play(std::initializer_list<int32_t> sizes) {
        for (int32_t n : sizes) {
            std::vector<std::vector<float>> in(2, std::vector<float>(static_cast<size_t>(n)));
            for (int32_t i = 0; i < n; ++i)
                in[0][static_cast<size_t>(i)] = in[1][static_cast<size_t>(i)] =
                    0.3f * std::sin(0.05f * static_cast<float>(played + static_cast<uint64_t>(i)));
            std::vector<std::vector<float>> out;
            host.process(in, out, n);
            played += static_cast<uint64_t>(n);
        }
    }

    // Turns the Drive setting (page Input, slot A) to a value: one patch change.
    void changeDrive(float value) {
        host.setParameter(param::Page, 3.0f / 12.0f);
        play({32});
        for (float v : {0.0f, 1.0f, value}) {
            host.setParameter(param::ControlA, v);
            play({32});
        }
    }

    VstHost host;
    uint64_t played = 0;
};

TEST_F(PluginDiagnostics, ClosingThePluginLeavesTheFourSessionFiles) {
    host.resume();
    play({256, 257, 100});
    const uint64_t before = played;
    changeDrive(0.9f);
    host.close();

    const auto sessions = card().sessions();
    ASSERT_EQ(sessions.size(), 1u);
    EXPECT_TRUE(std::regex_match(sessions[0].filename().string(), std::regex("Session-[0-9]+-[0-9]+-0")));
    const fs::path wav = sessions[0] / "audio-dry-wet.wav";
    EXPECT_EQ(fs::file_size(wav), 44 + 8 * played);
    EXPECT_EQ(waveModuleView(wav), "4 2 48000 " + std::to_string(played) + "\n");

    const auto blocks = splitLines(readFile(sessions[0] / "blocks.csv"));
    ASSERT_GE(blocks.size(), 5u);
    EXPECT_EQ(splitCsv(blocks[0]).size(), 30u);
    EXPECT_EQ(blocks[0].rfind("start_us,frame,frames,callback_frames,", 0), 0u);
    // 256 | 256 + 1 | 100 frames, then the 32-frame blocks of the knob turns.
    const char* expected[][3] = {{"0", "256", "256"}, {"256", "256", "257"}, {"512", "1", "257"},
                                 {"513", "100", "100"}};
    for (size_t i = 0; i < 4; ++i) {
        const auto row = splitCsv(blocks[i + 1]);
        EXPECT_EQ(row[1], expected[i][0]);
        EXPECT_EQ(row[2], expected[i][1]);
        EXPECT_EQ(row[3], expected[i][2]);
        EXPECT_EQ(row[6], i == 1 ? "0" : "1");  // final_part
    }
    EXPECT_EQ(blocks.size(), 1 + 4 + (played - before) / 32);

    const auto patch = splitLines(readFile(sessions[0] / "patch-values.csv"));
    ASSERT_GE(patch.size(), 3u) << "the first block and at least one Drive change";
    std::vector<std::string> revisions;
    for (size_t i = 1; i < patch.size(); ++i) {
        const auto fields = splitCsv(patch[i]);
        EXPECT_EQ(fields.size(), 62u);
        revisions.push_back(fields[1]);
    }
    EXPECT_EQ(std::adjacent_find(revisions.begin(), revisions.end()), revisions.end())
        << "a patch row only when the revision changed";
    EXPECT_EQ(splitCsv(patch.back())[2], "0.9");  // Drive is setting 0

    const std::string hardware = readFile(sessions[0] / "hardware.txt");
    EXPECT_EQ(hardware.rfind("Purrvex Gnash 2.7.0 | 48000 Hz | 4 PCM16 channels dry L/R wet L/R | host max 512\n"
                             "Initial files open: audio=1 blocks=1 patch=1\n",
                             0),
              0u);
    EXPECT_TRUE(hardware.ends_with("Audio frames written: " + std::to_string(played) +
                                   " | Queue dropped frames: 0\n"))
        << hardware;
}

TEST_F(PluginDiagnostics, ResumesKeepReplaceAndStopTheSession) {
    host.resume();
    play({256});
    host.suspend();
    host.resume();  // same rate and block size: no prepare, the session goes on
    play({256});
    ASSERT_TRUE(waitUntil([&] { return card().sessions().size() == 1; }));

    host.suspend();
    host.setSampleRate(44100.0f);
    host.resume();  // another rate: the session is replaced
    play({128});
    ASSERT_TRUE(waitUntil([&] { return card().sessions().size() == 2; }));

    card().removeMarker();
    play({64});  // no effect until the next prepare
    host.suspend();
    host.setBlockSize(256);
    host.resume();  // marker gone: the session stops, none starts
    play({64});

    const auto sessions = card().sessions();
    ASSERT_EQ(sessions.size(), 2u);
    std::map<std::string, std::string> finalByRate;
    for (const auto& s : sessions) {
        const std::string hardware = readFile(s / "hardware.txt");
        const auto rate = hardware.substr(22, hardware.find(" Hz") - 22);
        finalByRate[rate] = hardware.substr(hardware.rfind("Audio frames"));
    }
    EXPECT_EQ(finalByRate["48000"], "Audio frames written: 512 | Queue dropped frames: 0\n");
    EXPECT_EQ(finalByRate["44100"], "Audio frames written: 192 | Queue dropped frames: 0\n");
}

TEST_F(PluginDiagnostics, ClosingRightAfterABurstWritesEverySlot) {
    host.resume();
    for (int i = 0; i < 250; ++i) play({512});  // 500 slots: the queue holds them all
    host.close();
    const auto sessions = card().sessions();
    ASSERT_EQ(sessions.size(), 1u);
    EXPECT_EQ(readRows(sessions[0] / "blocks.csv").size(), 500u);
    EXPECT_TRUE(readFile(sessions[0] / "hardware.txt")
                    .ends_with("Audio frames written: 128000 | Queue dropped frames: 0\n"));
}

}  // namespace
}  // namespace gnasher
