// The bytes of the session files, written into temporary files.
#include "diagnostics/SessionFiles.h"

#include <gtest/gtest.h>

#include <cmath>

#include <fstream>
#include <string>

#include "diagnostics/DiagnosticsRecorder.h"
#include "tests/diagnostics/SessionReading.h"

namespace gnasher {
namespace {

using testing::le32;
using testing::splitCsv;

// Everything a writer put into a temporary file.
template <typename Write>
std::string written(Write write) {
    // tmpfile gives an unnamed file that disappears when it is closed. The writer gets the open
    // handle and must not close it, since the content is read back through the same handle.
    std::FILE* f = std::tmpfile();
    write(f);
    std::fflush(f);
    std::string text;
    std::rewind(f);
    // The character is kept in an int so that a byte of 255, common in binary audio, is not
    // mistaken for EOF.
    for (int c; (c = std::fgetc(f)) != EOF;) text.push_back(static_cast<char>(c));
    std::fclose(f);
    return text;
}

TEST(WavHeader, DescribesFourChannelPcm16AtTheSessionRateForTheFramesSoFar) {
    struct Case {
        uint32_t rate, frames;
    };
    // The last case is the largest frame count whose sizes fit 32 bits: 8 * 536870907 + 36 =
    // 4294967292. One more frame would go past the limit.
    for (const Case c : {Case{44100, 0}, Case{48000, 623}, Case{96000, 536870907}}) {
        const std::string h = written([&](std::FILE* f) { writeWavHeader(f, c.frames, c.rate); });
        ASSERT_EQ(h.size(), 44u);
        EXPECT_EQ(h.substr(0, 4), "RIFF");
        EXPECT_EQ(le32(h, 4), 8 * c.frames + 36);
        EXPECT_EQ(h.substr(8, 8), "WAVEfmt ");
        EXPECT_EQ(le32(h, 16), 16u);
        // Two 16-bit fields are read as one little-endian word: the format is in the low half and
        // the channel count in the high half.
        EXPECT_EQ(le32(h, 20), 1u | 4u << 16);  // PCM, 4 channels
        EXPECT_EQ(le32(h, 24), c.rate);
        EXPECT_EQ(le32(h, 28), c.rate * 8);
        EXPECT_EQ(le32(h, 32), 8u | 16u << 16);  // block alignment, bits
        EXPECT_EQ(h.substr(36, 4), "data");
        EXPECT_EQ(le32(h, 40), 8 * c.frames);
    }
}

TEST(WavHeader, RewriteKeepsTheAudioAndLeavesTheFileReadyToAppend) {
    DiagnosticsSlot slot;
    slot.frames = 2;
    slot.audio[0] = {1, 2, 3, 4};
    slot.audio[1] = {-5, 6, -32767, 32767};
    const std::string bytes = written([&](std::FILE* f) {
        writeWavHeader(f, 0, 48000);
        EXPECT_EQ(writeSlotAudio(f, slot, 2), 2u);
        // Rewriting the header moves to the start of the file, so the writer has to return to the
        // end. Otherwise the next audio would overwrite the first frames.
        writeWavHeader(f, 2, 48000);
        EXPECT_EQ(writeSlotAudio(f, slot, 1), 1u);
        writeWavHeader(f, 3, 48000);
    });
    // 44 header bytes and three frames of 8 bytes each, because the two rewrites replace the
    // header and do not add to the file.
    ASSERT_EQ(bytes.size(), 44u + 3 * 8);
    EXPECT_EQ(le32(bytes, 40), 24u);
    // Byte 56 is the third channel of the second frame, written before the rewrite, so its value
    // shows that the audio was left intact.
    EXPECT_EQ(testing::le16s(bytes, 44 + 8 + 4), -32767);
    EXPECT_EQ(testing::le16s(bytes, 44 + 8 + 6), 32767);
    EXPECT_EQ(testing::le16s(bytes, 44 + 16), 1);  // the third frame is the slot's first again
}

TEST(BlocksCsv, HeaderAndRowFollowTheColumnFormats) {
    DiagnosticsSlot s;
    s.start_us = 123456789012ull;
    s.frame = 513;
    s.frames = 1;
    s.callback_frames = 257;
    s.callback_gap_us = 5333;
    s.callback_work_us = 412;
    s.final_part = 1;
    s.page = 3;
    s.preset_slot = -1;
    s.profile = 2;
    s.cab = 7;
    s.epoch = 4;
    s.note = 52;
    s.gate = 0.5f;
    s.tempo = 123.4567;
    s.transport_frame = 44100.6;
    s.playing = 1;
    s.host_recording = 0;
    s.input_peak = 0.25f;
    s.output_peak = 1.0f / 3.0f;
    s.prelimit_peak = 1234567.0f;
    s.limiter_samples = 9;
    s.amp_input_clamps = 1;
    s.invalid_samples = 2;
    s.k2 = 0.1f;
    s.k3 = 1.0f;
    s.shift_k1 = 0.0f;
    s.shift_k2 = 0.333333f;
    s.shift_k3 = 0.999999f;
    const std::string text = written([&](std::FILE* f) {
        writeBlocksHeader(f);
        writeBlockRow(f, s, 768);
        // Without a file the writers do nothing, so a caller may go on when one of the session
        // files could not be opened.
        writeBlocksHeader(nullptr);
        writeBlockRow(nullptr, s, 0);
    });
    // Each column has its own rounding. The gate has four decimals and the k2 to shift_k3 values
    // have five, so 0.999999 is written as 1.00000. Peaks have seven significant digits, and the
    // transport position is rounded to a whole frame, 44100.6 to 44101.
    EXPECT_EQ(text,
              "start_us,frame,frames,callback_frames,callback_gap_us,callback_work_us,final_part,"
              "page,preset_slot,profile,cab,epoch,note,gate,tempo,transport_frame,playing,"
              "host_recording,input_peak,output_peak,prelimit_peak,limiter_samples,"
              "amp_input_clamps,invalid_samples,queue_dropped_frames,k2,k3,shift_k1,shift_k2,"
              "shift_k3\n"
              "123456789012,513,1,257,5333,412,1,3,-1,2,7,4,52,0.5000,123.457,44101,1,0,0.25,"
              "0.3333333,1234567,9,1,2,768,0.10000,1.00000,0.00000,0.33333,1.00000\n");
    EXPECT_EQ(splitCsv(testing::splitLines(text)[0]).size(), 30u);
}

TEST(PatchCsv, HasSixtyTwoColumnsInHeaderAndRows) {
    DiagnosticsSlot s;
    s.frame = 256;
    s.revision = 6;
    // Sevenths have no finite decimal form, so the row shows how many digits are kept.
    for (int i = 0; i < kSettingCount; ++i) s.settings[i] = static_cast<float>(i) / 7.0f;
    const std::string text = written([&](std::FILE* f) {
        writePatchHeader(f);
        writePatchRow(f, s);
    });
    const auto lines = testing::splitLines(text);
    ASSERT_EQ(lines.size(), 2u);
    const auto header = splitCsv(lines[0]);
    const auto row = splitCsv(lines[1]);
    ASSERT_EQ(header.size(), 62u);
    ASSERT_EQ(row.size(), 62u);
    EXPECT_EQ(header[0], "frame");
    EXPECT_EQ(header[1], "revision");
    EXPECT_EQ(header[2], "setting_0");
    EXPECT_EQ(header[61], "setting_59");
    EXPECT_EQ(row[0], "256");
    EXPECT_EQ(row[1], "6");
    EXPECT_EQ(row[2], "0");
    EXPECT_EQ(row[3], "0.1428571");
    // The stored float lies slightly above 59/7, at about 8.4285717, so seven digits give
    // 8.428572. The exact quotient would round to 8.428571.
    EXPECT_EQ(row[61], "8.428572");
}

TEST(HardwareText, BannerMessagesAndFinalLine) {
    const std::string text = written([](std::FILE* f) {
        // The three flags differ in the middle, so mixing up the blocks file with either of the
        // others would show in the text.
        writeBanner(f, 48000, 512, true, false, true);
        writeAudioStoppedMessage(f);
        writeFreeSpaceMessage(f);
        // The largest 32-bit count has to appear unsigned; printed as a signed number it would be
        // -1.
        writeFinalLine(f, 4294967295u, 12);
    });
    EXPECT_EQ(text,
              "Purrvex Gnash 2.7.0 | 48000 Hz | 4 PCM16 channels dry L/R wet L/R | host max 512\n"
              "Initial files open: audio=1 blocks=0 patch=1\n"
              "Audio recording hit a write error or the 30-minute cap.\n"
              "Stopped diagnostics to keep 512 MiB free on the card.\n"
              "Audio frames written: 4294967295 | Queue dropped frames: 12\n");
}

TEST(HardwareText, SnapshotStartsWithItsTimeAndDropsAndReadsTheSystemFiles) {
    const std::string text = written([](std::FILE* f) { writeHardwareSnapshot(f, 1000123, 77); });
    // The snapshot starts with an empty line that sets it apart from the one before. The readings
    // come from /proc, so this test needs a Linux system.
    EXPECT_EQ(text.rfind("\n[1000123 us] queued drops 77\n  /proc/stat cpu ", 0), 0u) << text;
    EXPECT_NE(text.find("  /proc/meminfo MemAvailable:"), std::string::npos);
    EXPECT_NE(text.find("  /proc/self/status VmRSS:"), std::string::npos);
    EXPECT_NE(text.find("  /proc/self/status Threads:"), std::string::npos);
    EXPECT_NE(text.find("  /proc/loadavg "), std::string::npos);
    writeHardwareSnapshot(nullptr, 0, 0);  // no file: nothing happens
}

// Every reading is one line of at most 255 characters of its source and ends
// with a line feed, also when the source's line is longer (as /proc/self/stat
// can be) or its last line has no line end.
TEST(HardwareText, EveryReadingIsOneLineOfAtMost255Characters) {
    testing::ScratchCard scratch;
    const auto source = scratch.base / "status";
    const std::string longLine = "state: " + std::string(300, 'x');
    // With exactly 255 characters the text fills one piece and its line end falls just outside.
    // That line end must not turn into a reading of its own.
    const std::string exact = std::string(255, 'y');  // exactly one piece, then its line end
    // Five lines in all: a short one, one with another key, one of 307 characters, one of exactly
    // 255 and a last one without a line end.
    std::ofstream(source) << "state: RUNNING\nowner_pid   : 12\n" << longLine << "\n" << exact << "\nstate: last";
    const auto longFirst = scratch.base / "stat";
    std::ofstream(longFirst) << "1 (gnasher) S " << std::string(400, '7') << "\nsecond\n";
    const std::string path = source.string();
    const std::string statPath = longFirst.string();

    // The key is matched at the start of a line. The long line matches and is cut to 255
    // characters, and the last line gets the line feed it lacks.
    const std::string matching = written(
        [&](std::FILE* f) { copyMatchingLines(f, path.c_str(), "state:"); });
    // The rest of the long line is no line of its own, so it is not tested.
    EXPECT_EQ(matching, "  " + path + " state: RUNNING\n  " + path + " " + longLine.substr(0, 255) + "\n  " + path +
                            " state: last\n");

    const std::string all = written([&](std::FILE* f) { copyMatchingLines(f, path.c_str(), ""); });
    // An empty key matches each line, and the long one still counts once, so the five source lines
    // give five readings.
    EXPECT_EQ(testing::countOf(all, "  " + path + " "), 5u);
    EXPECT_NE(all.find("  " + path + " " + exact + "\n  " + path + " state: last\n"), std::string::npos) << all;

    const std::string first = written([&](std::FILE* f) {
        copyFirstLine(f, path.c_str());
        copyFirstLine(f, statPath.c_str());
        copyMatchingLines(f, path.c_str(), "owner_pid");
    });
    EXPECT_EQ(first, "  " + path + " state: RUNNING\n  " + statPath + " " +
                         ("1 (gnasher) S " + std::string(400, '7')).substr(0, 255) + "\n  " + path +
                         " owner_pid   : 12\n");

    // Sources differ between machines, so a file that does not exist is passed over without
    // writing even its path.
    const std::string missing = written([&](std::FILE* f) {
        copyMatchingLines(f, (path + ".none").c_str(), "");
        copyFirstLine(f, (path + ".none").c_str());
    });
    EXPECT_EQ(missing, "");
}

// A whole snapshot of this machine: each line one reading or the header.
TEST(HardwareText, EveryLineOfASnapshotIsOneReading) {
    const std::string text = written([](std::FILE* f) { writeHardwareSnapshot(f, 5, 0); });
    size_t start = 1;  // after the snapshot's leading blank line
    int readings = 0;
    while (start < text.size()) {
        const size_t end = text.find('\n', start);
        ASSERT_NE(end, std::string::npos) << "unended last line: " << text.substr(start);
        const std::string line = text.substr(start, end - start);
        start = end + 1;
        // The header line carries the time and the drop count but no source path, so it is left
        // out of the count.
        if (line.rfind("[5 us] queued drops 0", 0) == 0) continue;
        // A reading without its own line feed would run into the next one, and a cut-off remainder
        // would start without a path. This check catches the remainder and the next one the merged
        // line.
        ASSERT_EQ(line.rfind("  /", 0), 0u) << line;
        // One source path, and no second one run into it.
        EXPECT_EQ(testing::countOf(line, "  /proc/") + testing::countOf(line, "  /sys/"), 1u) << line;
        ++readings;
    }
    // Five is the number of readings the snapshot test above already expects: two from
    // /proc/self/status and one each from stat, meminfo and loadavg.
    EXPECT_GE(readings, 5);
}

TEST(SessionLimits, AudioCapIsThirtyMinutesWithinTheWavSizes) {
    EXPECT_EQ(diagnosticsCapFrames(48000), 48000u * 1800u);
    EXPECT_EQ(diagnosticsCapFrames(10), 18000u);
    // 300000 Hz for 1800 s would be 540000000 frames, more than the 32-bit size fields of a WAV
    // file can describe, so the size limit takes over from the time limit.
    EXPECT_EQ(diagnosticsCapFrames(300000), 536870907u);
    EXPECT_LT(8ull * diagnosticsCapFrames(300000) + 36, 1ull << 32);
    // Above 2.39 MHz a 32-bit product of the rate and 1800 s would wrap.
    EXPECT_EQ(diagnosticsCapFrames(2400000), 536870907u);
    EXPECT_EQ(diagnosticsCapFrames(4294967295u), 536870907u);
}

// The fraction is cut off and not rounded. Values outside the 32-bit range need a check before the
// conversion, because converting such a double to an unsigned integer is undefined in C++: large
// ones give the maximum, negative ones and NaN give 0.
TEST(SessionLimits, RatesInWholeHertzForEveryRate) {
    EXPECT_EQ(wholeHertz(48000.7), 48000u);
    EXPECT_EQ(wholeHertz(3e9), 3000000000u);
    EXPECT_EQ(wholeHertz(4294967296.0), 4294967295u);
    EXPECT_EQ(wholeHertz(1e300), 4294967295u);
    EXPECT_EQ(wholeHertz(-5.0), 0u);
    EXPECT_EQ(wholeHertz(std::nan("")), 0u);
}

// The last two parts of the path are removed and the folder name is added to the rest. An absolute
// path stops at the root, so "/a" still gives a result. A relative path with nothing left, such as
// "a/b", gives an empty string, which means that there is no place for the files.
TEST(SessionLimits, DiagnosticsRootLiesTwoLevelsAboveThePluginFolder) {
    struct Case {
        const char* folder;
        const char* root;
    };
    for (const Case c : {Case{"/media/card/Plugins/Amp", "/media/card/Gnasher Diagnostics"},
                         Case{"/a", "/Gnasher Diagnostics"}, Case{"/", "/Gnasher Diagnostics"},
                         Case{"x/y/z", "x/Gnasher Diagnostics"}, Case{"", ""},
                         Case{"plugins", ""}, Case{"a/b", ""}})
        EXPECT_EQ(diagnosticsRoot(c.folder), c.root) << c.folder;
}

}  // namespace
}  // namespace gnasher
