#include "cabinet/WavReader.h"
#include "WavTestFiles.h"

#include <gtest/gtest.h>

#include <functional>

namespace gnasher {
namespace {

using namespace testwav;

struct WavCase {
    const char* name;
    std::function<Bytes()> build;
    bool accepted;
    size_t channels = 0;
    size_t frames = 0;
    double rate = 0.0;
    std::vector<float> firstChannel = {};  // expected decoded values (checked when given)
};

const std::vector<float> kRamp = {-1.0f, -0.5f, 0.0f, 0.25f, 0.5f};

std::vector<WavCase> wavCases() {
    return {
        {"8-bit unsigned", [] { return riffFile({fmtChunk(1, 1, 8000, 8), dataChunk({0, 64, 128, 160, 192})}); },
         true, 1, 5, 8000.0, kRamp},
        {"16-bit", [] { return simpleWav(kRamp, 1, 44100, 16, false); }, true, 1, 5, 44100.0, kRamp},
        {"24-bit", [] { return simpleWav(kRamp, 1, 48000, 24, false); }, true, 1, 5, 48000.0, kRamp},
        {"32-bit integer", [] { return simpleWav(kRamp, 1, 96000, 32, false); }, true, 1, 5, 96000.0, kRamp},
        {"32-bit float", [] { return simpleWav({0.1f, -2.5f, 3.0f}, 1, 48000, 32, true); }, true, 1, 3,
         48000.0, {0.1f, -2.5f, 3.0f}},
        {"stereo 16-bit keeps channels apart",
         [] { return simpleWav({0.5f, -0.5f, 0.25f, -0.25f}, 2, 44100, 16, false); }, true, 2, 2, 44100.0,
         {0.5f, 0.25f}},
        {"extensible float",
         [] { return riffFile({fmtChunk(0, 1, 48000, 32, 3), dataChunk(encodeSamples({0.75f, -0.125f}, 32, true))}); },
         true, 1, 2, 48000.0, {0.75f, -0.125f}},
        {"extensible integer",
         [] { return riffFile({fmtChunk(0, 1, 48000, 24, 1), dataChunk(encodeSamples(kRamp, 24, false))}); },
         true, 1, 5, 48000.0, kRamp},
        {"odd chunk with pad byte before fmt",
         [] {
             return riffFile({Chunk{"LIST", {1, 2, 3}}, fmtChunk(1, 1, 44100, 16),
                              dataChunk(encodeSamples(kRamp, 16, false))});
         },
         true, 1, 5, 44100.0, kRamp},
        {"data size larger than the file",
         [] { return riffFile({fmtChunk(1, 1, 44100, 16), dataChunk(encodeSamples(kRamp, 16, false), 100000)}); },
         true, 1, 5, 44100.0, kRamp},
        {"partial last frame dropped",
         [] {
             Bytes data = encodeSamples({0.5f, -0.5f, 0.25f}, 16, false);  // one and a half stereo frames
             return riffFile({fmtChunk(1, 2, 44100, 16), dataChunk(data)});
         },
         true, 2, 1, 44100.0, {0.5f}},
        {"later fmt replaces the earlier one",
         [] {
             return riffFile({fmtChunk(1, 2, 8000, 8), fmtChunk(1, 1, 22050, 16),
                              dataChunk(encodeSamples(kRamp, 16, false))});
         },
         true, 1, 5, 22050.0, kRamp},
        {"sixteen channels", [] { return simpleWav(std::vector<float>(32, 0.5f), 16, 48000, 16, false); }, true,
         16, 2, 48000.0, {0.5f, 0.5f}},
        {"trailing chunk after data ignored",
         [] {
             return riffFile({fmtChunk(1, 1, 44100, 16), dataChunk(encodeSamples(kRamp, 16, false)),
                              Chunk{"LIST", Bytes(5, 7)}});
         },
         true, 1, 5, 44100.0, kRamp},

        {"12-bit PCM", [] { return riffFile({fmtChunk(1, 1, 44100, 12), dataChunk(Bytes(10, 0))}); }, false},
        {"64-bit float, 8 channels", [] { return riffFile({fmtChunk(3, 8, 48000, 64), dataChunk(Bytes(128, 0))}); },
         false},
        {"16-bit float", [] { return riffFile({fmtChunk(3, 1, 48000, 16), dataChunk(Bytes(8, 0))}); }, false},
        {"ADPCM", [] { return riffFile({fmtChunk(2, 1, 48000, 16), dataChunk(Bytes(8, 0))}); }, false},
        {"extensible with another sub-format",
         [] { return riffFile({fmtChunk(0, 1, 48000, 32, 6), dataChunk(Bytes(8, 0))}); }, false},
        {"no channel", [] { return riffFile({fmtChunk(1, 0, 48000, 16), dataChunk(Bytes(8, 0))}); }, false},
        {"seventeen channels", [] { return riffFile({fmtChunk(1, 17, 48000, 16), dataChunk(Bytes(68, 0))}); },
         false},
        {"rate 0", [] { return riffFile({fmtChunk(1, 1, 0, 16), dataChunk(Bytes(8, 0))}); }, false},
        {"data before fmt",
         [] { return riffFile({dataChunk(encodeSamples(kRamp, 16, false)), fmtChunk(1, 1, 44100, 16)}); }, false},
        {"fmt too short",
         [] {
             Chunk f = fmtChunk(1, 1, 44100, 16);
             f.body.resize(14);
             return riffFile({f, dataChunk(encodeSamples(kRamp, 16, false))});
         },
         false},
        {"no data chunk", [] { return riffFile({fmtChunk(1, 1, 44100, 16)}); }, false},
        {"chunk size beyond the file",
         [] { return riffFile({Chunk{"junk", Bytes(4, 0), 0xFFFFFFF0}, fmtChunk(1, 1, 44100, 16)}); }, false},
        {"empty data", [] { return riffFile({fmtChunk(1, 1, 44100, 16), dataChunk({})}); }, false},
        {"less than one frame", [] { return riffFile({fmtChunk(1, 2, 44100, 16), dataChunk({1, 2})}); }, false},
        {"not RIFF", [] { return riffFile({fmtChunk(1, 1, 44100, 16), dataChunk(Bytes(8, 0))}, "RIFX"); }, false},
        {"not WAVE", [] { return riffFile({fmtChunk(1, 1, 44100, 16), dataChunk(Bytes(8, 0))}, "RIFF", "AVI "); },
         false},
        {"shorter than 20 bytes", [] { return riffFile({}); }, false},
        {"empty file", [] { return Bytes{}; }, false},
    };
}

TEST(WavReader, AcceptsTheSupportedSubsetAndRejectsTheRest) {
    TempFolder folder("gnasher-wav");
    for (const WavCase& c : wavCases()) {
        SCOPED_TRACE(c.name);
        const std::string path = folder.file("case.wav");
        writeFile(path, c.build());
        WavData wav;
        wav.sampleRate = 1.0;
        wav.channels.assign(3, std::vector<float>(2, 9.0f));
        const bool ok = readWavFile(path, wav);
        ASSERT_EQ(ok, c.accepted);
        if (!c.accepted) continue;
        EXPECT_EQ(wav.sampleRate, c.rate);
        ASSERT_EQ(wav.channels.size(), c.channels);
        for (const auto& channel : wav.channels) EXPECT_EQ(channel.size(), c.frames);
        for (size_t i = 0; i < c.firstChannel.size(); ++i)
            EXPECT_NEAR(wav.channels[0][i], c.firstChannel[i], 1e-4f) << "sample " << i;
    }
}

TEST(WavReader, DecodesFullScaleIntegersExactly) {
    // Most negative codes map to -1 exactly; 24-bit sign extension works.
    const Bytes file = riffFile({fmtChunk(1, 1, 48000, 24),
                                 dataChunk({0x00, 0x00, 0x80, 0xFF, 0xFF, 0x7F, 0xFF, 0xFF, 0xFF})});
    WavData wav;
    ASSERT_TRUE(parseWavBytes(file, wav));
    ASSERT_EQ(wav.channels[0].size(), 3u);
    EXPECT_EQ(wav.channels[0][0], -1.0f);
    EXPECT_EQ(wav.channels[0][1], 8388607.0f / 8388608.0f);
    EXPECT_EQ(wav.channels[0][2], -1.0f / 8388608.0f);

    const Bytes file32 = riffFile({fmtChunk(1, 1, 48000, 32), dataChunk({0, 0, 0, 0x80, 0, 0, 0, 0x40})});
    ASSERT_TRUE(parseWavBytes(file32, wav));
    EXPECT_EQ(wav.channels[0][0], -1.0f);
    EXPECT_EQ(wav.channels[0][1], 0.5f);
}

TEST(WavReader, MissingFileFailsAndClearsTheResult) {
    WavData wav;
    wav.sampleRate = 8000.0;
    wav.channels.resize(2);
    EXPECT_FALSE(readWavFile("/nonexistent/folder/none.wav", wav));
    EXPECT_EQ(wav.sampleRate, 44100.0);
    EXPECT_TRUE(wav.channels.empty());
}

}  // namespace
}  // namespace gnasher
