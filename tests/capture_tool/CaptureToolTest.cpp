/*
 * Runs the capture tool as a separate process and compares its exit status, output streams and
 * files with what the capture library computes inside the test. Each test works in a temporary
 * directory of its own, where it writes the inputs, calls tool() and reads the results back.
 * Expected files and audio come from the library's own functions, so tool and plug-in code are
 * held to the same bytes and samples. Exit status 0 means success, 1 a rejected or missing input
 * and 2 a wrong command line.
 */
#include <gtest/gtest.h>
#include <sndfile.h>
#include <sys/wait.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "capture/CaptureFile.h"
#include "capture/CaptureSlot.h"

namespace gnasher {
namespace {

namespace fs = std::filesystem;

class CaptureTool : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp replaces the X characters in place, so the pattern must be a writable array and
        // not a string literal.
        char pattern[] = "/tmp/gnasher-capture-tool-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
    }
    void TearDown() override { fs::remove_all(dir_); }

    std::string path(const std::string& name) const { return dir_ + "/" + name; }

    // The status is the tool's exit code, or -1 if it did not exit normally, for example when a
    // signal ended it.
    struct Result {
        int status;
        std::string out, err;
    };

    // The arguments go to the shell as written, so paths in them must not contain spaces or shell
    // characters. Both streams go to files in the test's directory, which the next call
    // overwrites; the returned Result holds copies.
    Result tool(const std::string& arguments) const {
        const std::string command = std::string(GNASHER_CAPTURE_TOOL) + " " + arguments + " >" + path("stdout") +
                                    " 2>" + path("stderr");
        const int raw = std::system(command.c_str());
        // system() returns a wait status. The exit code can be taken from it only when WIFEXITED
        // holds.
        return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, slurp(path("stdout")), slurp(path("stderr"))};
    }

    // A file that cannot be opened gives an empty string, so a caller that needs the difference
    // has to check for the file itself.
    static std::string slurp(const std::string& file) {
        std::ifstream in(file, std::ios::binary);
        std::ostringstream s;
        s << in.rdbuf();
        return s.str();
    }

    void write(const std::string& name, const std::string& text) const {
        // The temporary stream is closed at the end of the statement, so the text is complete on
        // disk before the tool is started.
        std::ofstream(path(name), std::ios::binary) << text;
    }

    void writeBytes(const std::string& name, const std::vector<std::uint8_t>& bytes) const {
        std::ofstream(path(name), std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }

    std::vector<std::uint8_t> readBytes(const std::string& name) const {
        const std::string s = slurp(path(name));
        return {s.begin(), s.end()};
    }

    std::string dir_;
};

// The fixed seed makes the list repeatable, so a test can build the expected file from the same
// values it hands to the tool.
std::vector<float> weights(std::uint32_t seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> u(-0.3f, 0.3f);
    std::vector<float> v(kCaptureWeightCount);
    for (float& x : v) x = u(rng);
    return v;
}

std::string listText(const std::vector<float>& v, const char* separator) {
    std::ostringstream s;
    s.precision(9);  // enough digits to give back every float exactly
    for (std::size_t i = 0; i < v.size(); ++i) s << (i ? separator : "") << v[i];
    return s.str();
}

TEST_F(CaptureTool, PackWritesTheFileThePluginReads) {
    const auto values = weights(1);
    write("w.json", "[\n  " + listText(values, ",\n  ") + "\n]\n");
    // The plain form separates numbers by white space and allows comments from # to the end of the
    // line, both on a line of their own and after a number.
    write("w.txt", "# a capture\n" + listText(values, " ") + "  # trailing comment\n");
    for (const char* input : {"w.json", "w.txt"}) {
        const Result r = tool("pack " + path(input) + " " + path("out.a2cap"));
        ASSERT_EQ(r.status, 0) << input << r.err;
        // Equal bytes also require each weight to survive the trip through text, which is why
        // listText prints nine digits.
        EXPECT_EQ(readBytes("out.a2cap"), buildCaptureFile(values.data())) << input;
        auto w = std::make_unique<CaptureWeights>();
        EXPECT_EQ(checkCaptureBytes(*w, readBytes("out.a2cap")).verdict, CaptureVerdict::Valid);
    }
}

TEST_F(CaptureTool, PackRefusesBadLists) {
    const auto values = weights(2);
    struct Case { const char* name; std::string text; const char* message; };
    // One weight short, so that cases which add a number of their own still come to 1871. With
    // "nan" in front there are 1 + 1870 weights, the count is right, and the value is what gets
    // reported.
    std::vector<float> shorter(values.begin(), values.end() - 1);
    const Case cases[] = {
        {"1870 weights", listText(shorter, " "), "holds 1870 weights, not 1871"},
        {"1872 weights", listText(values, " ") + " 0", "holds 1872 weights, not 1871"},
        {"a word", "0.5 abc " + listText(shorter, " "), "\"abc\" is not a number"},
        {"not finite", "nan " + listText(shorter, " "), "weight 0 (nan) is not finite"},
        {"too large for a float", "1e60 " + listText(shorter, " "), "is not finite"},
        // JSON arrays are read as JSON: every bracket and comma where it belongs.
        {"JSON without its closing bracket", "[" + listText(values, ", ") + "\n", "line 2: the array has no closing \"]\""},
        {"JSON without its opening bracket", listText(values, ", ") + "]", "a bracket in a plain list"},
        {"JSON with a bracket too many at the end", "[" + listText(values, ", ") + "]]", "one \"]\" too many"},
        {"JSON inside a second array", "[[" + listText(values, ", ") + "]]", "one \"[\" too many"},
        {"JSON with two commas", "[0.5,, " + listText(shorter, ", ") + "]", "a number is missing before \",\""},
        {"JSON with a trailing comma", "[" + listText(values, ", ") + ",]", "a number is missing before \"]\""},
        {"JSON without a comma", "[0.5 " + listText(shorter, ", ") + "]", "\",\" or \"]\" expected"},
        {"JSON with text after it", "[" + listText(values, ", ") + "] 0", "text after the array"},
        {"a bracket in a plain list", listText(shorter, " ") + " [0]", "a bracket in a plain list"},
    };
    for (const Case& c : cases) {
        write("bad.txt", c.text);
        const Result r = tool("pack " + path("bad.txt") + " " + path("bad.a2cap"));
        EXPECT_EQ(r.status, 1) << c.name;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << c.name << ": " << r.err;
        // A refused list must not leave an output file behind, not even a partial one.
        EXPECT_FALSE(fs::exists(path("bad.a2cap"))) << c.name;
    }
    // An input that cannot be read is a failed run with status 1, while an unknown command is a
    // usage error with status 2.
    EXPECT_EQ(tool("pack " + path("none.txt") + " " + path("x.a2cap")).status, 1);
    EXPECT_EQ(tool("frobnicate").status, 2);
}

TEST_F(CaptureTool, HelpAndVersionGoToStandardOutput) {
    for (const char* option : {"--help", "-h"}) {
        const Result r = tool(option);
        EXPECT_EQ(r.status, 0) << option;
        // rfind with position 0 looks at the start of the text alone, so this checks that the
        // usage line comes first.
        EXPECT_EQ(r.out.rfind("Usage: gnasher-capture pack WEIGHTS OUT.a2cap\n", 0), 0u) << r.out;
        EXPECT_EQ(r.err, "");
    }
    const Result v = tool("--version");
    EXPECT_EQ(v.status, 0);
    EXPECT_EQ(v.out, std::string("gnasher-capture (Purrvex Gnash) ") + GNASHER_PROJECT_VERSION + "\n");
    // A wrong command line still shows the usage on the error stream.
    const Result wrong = tool("pack");
    EXPECT_EQ(wrong.status, 2);
    EXPECT_EQ(wrong.out, "");
    EXPECT_NE(wrong.err.find("Usage: gnasher-capture"), std::string::npos);
}

TEST_F(CaptureTool, InfoValidatesAsThePluginDoes) {
    const auto values = weights(3);
    const auto good = buildCaptureFile(values.data());
    writeBytes("good.a2cap", good);
    const Result ok = tool("info " + path("good.a2cap"));
    EXPECT_EQ(ok.status, 0) << ok.err;
    // The tool prints the stored and the computed checksum, which agree for an intact file. The
    // length 7980 is the 496 bytes ahead of the weights plus 1871 weights of 4 bytes.
    char crcLine[64];
    std::snprintf(crcLine, sizeof crcLine, "crc32: %08x (computed %08x)\n", captureCrc(good.data(), 7980),
                  captureCrc(good.data(), 7980));
    EXPECT_NE(ok.out.find(crcLine), std::string::npos) << ok.out;
    for (const char* line : {"size: 7980\n", "magic: A2CP\n", "version: 1\n", "totalLength: 7980\n",
                             "weightsOffset: 496\n", "architecture: 3\n", "weightCount: 1871\n", "sampleRate: 48000\n", "outputChannels: 1\n",
                             "layerCount: 23\n", "headTaps: 16\n", "verdict: valid\n"})
        EXPECT_NE(ok.out.find(line), std::string::npos) << line << ok.out;
    EXPECT_EQ(ok.err, "");

    struct Case { const char* name; std::vector<std::uint8_t> bytes; const char* reason; std::string pluginLine; };
    // Each bad file differs from the good one in a single respect, so the reason reported can be
    // tied to that change.
    auto shortFile = good;
    shortFile.pop_back();
    auto rate = good;
    const double r44 = 44100.0;
    // The sample rate is a double at byte 36, which is not a multiple of 8, so it is copied
    // bytewise instead of being written through a pointer.
    std::memcpy(&rate[36], &r44, 8);
    // The checksum is renewed after the change. Without this the file would be refused for its CRC
    // and the rate check would not be seen.
    sealCaptureFile(rate);
    auto nanWeight = good;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Weight 700 starts at byte 496 + 2800 = 3296, and the reason has to name the same index.
    std::memcpy(&nanWeight[496 + 4 * 700], &nan, 4);
    sealCaptureFile(nanWeight);
    auto flipped = good;
    // One bit is flipped and the file is deliberately not sealed again, so the checksum mismatch
    // is what gets reported.
    flipped[123] ^= 4;
    const std::string file = path("case.a2cap");
    // The reason goes to standard output in detail, while the error stream carries the line the
    // plug-in would print. That line is coarser: a file of the wrong size is called missing there,
    // with its path.
    const Case cases[] = {
        {"short", shortFile, "reason: file is 7979 bytes, not 7980",
         "[plugin] Gnasher: missing A2-Lite capture " + file + "; native amp active\n"},
        {"rate", rate, "reason: sample rate is not 48000",
         "[plugin] Gnasher: invalid A2-Lite capture; native amp active\n"},
        {"crc", flipped, "reason: CRC mismatch", "[plugin] Gnasher: invalid A2-Lite capture; native amp active\n"},
        {"nan", nanWeight, "reason: weight 700 is not finite",
         "[plugin] Gnasher: invalid A2-Lite weights; native amp active\n"},
    };
    for (const Case& c : cases) {
        writeBytes("case.a2cap", c.bytes);
        const Result r = tool("info " + file);
        EXPECT_EQ(r.status, 1) << c.name;
        EXPECT_NE(r.out.find(c.reason), std::string::npos) << c.name << ": " << r.out;
        EXPECT_EQ(r.err, c.pluginLine) << c.name;
    }
    writeBytes("case.a2cap", rate);
    // The header fields are printed for a rejected file too, so a user can see the rate that
    // caused the refusal.
    EXPECT_NE(tool("info " + file).out.find("sampleRate: 44100\n"), std::string::npos);
}

// The samples are stored as 32-bit floats, so they reach the tool without rounding. The vector
// holds whole frames, with the channels of a frame next to each other.
void writeWav(const std::string& file, int rate, const std::vector<float>& interleaved, int channels) {
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = channels;
    info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    SNDFILE* f = sf_open(file.c_str(), SFM_WRITE, &info);
    ASSERT_NE(f, nullptr);
    sf_writef_float(f, interleaved.data(), static_cast<sf_count_t>(interleaved.size() / channels));
    sf_close(f);
}

// Gives an empty vector if the file cannot be opened. Otherwise info holds the rate and channel
// count for the caller to check.
std::vector<float> readWav(const std::string& file, SF_INFO& info) {
    info = SF_INFO{};
    SNDFILE* f = sf_open(file.c_str(), SFM_READ, &info);
    if (!f) return {};
    std::vector<float> v(static_cast<std::size_t>(info.frames * info.channels));
    sf_readf_float(f, v.data(), info.frames);
    sf_close(f);
    return v;
}

TEST_F(CaptureTool, RunStreamsAWavThroughTheCapture) {
    const auto values = weights(4);
    writeBytes("c.a2cap", buildCaptureFile(values.data()));
    for (int rate : {48000, 44100}) {
        std::vector<float> stereo(2 * 3000);
        for (int j = 0; j < 3000; ++j) {
            // The two channels carry different sines, so taking one channel instead of mixing both
            // would change the result.
            stereo[2 * j] = 0.4f * std::sin(0.03f * static_cast<float>(j));
            stereo[2 * j + 1] = 0.2f * std::sin(0.07f * static_cast<float>(j));
        }
        writeWav(path("in.wav"), rate, stereo, 2);
        const Result r = tool("run " + path("c.a2cap") + " " + path("in.wav") + " " + path("out.wav"));
        ASSERT_EQ(r.status, 0) << r.err;
        SF_INFO info;
        const std::vector<float> out = readWav(path("out.wav"), info);
        EXPECT_EQ(info.samplerate, rate);
        EXPECT_EQ(info.channels, 1);
        // The output is as long as the input. The conversion delay at 44.1 kHz stays in the audio
        // and is not made up for by extra samples.
        ASSERT_EQ(out.size(), 3000u);

        // The same through the library, chunk by chunk.
        auto slot = std::make_unique<CaptureSlot>();
        // The slot is filled by hand instead of from a file. It has to be marked as loaded before
        // prepareCapture, which then sets up the rate and leaves the path "unused" alone.
        unpackCaptureWeights(slot->weights, values.data(), values.size());
        initCaptureState(*slot);
        slot->loaded.store(1);
        prepareCapture(*slot, "unused", rate);
        std::vector<float> mono(3000), expected(3000);
        // The tool mixes stereo to mono as the mean of both channels. The same order of operations
        // is used here because the results are compared exactly.
        for (int j = 0; j < 3000; ++j) mono[j] = (stereo[2 * j] + stereo[2 * j + 1]) / 2.0f;
        for (int j = 0; j < 3000; j += slot->chunkCapacity) {
            const int n = std::min(slot->chunkCapacity, 3000 - j);
            processCapture(*slot, mono.data() + j, expected.data() + j, n);
        }
        // Exact equality of the floats, so the tool has to use the same mix, processing and
        // starting state as the loop above.
        EXPECT_EQ(out, expected) << rate;
    }
    const Result missing = tool("run " + path("c.a2cap") + " " + path("none.wav") + " " + path("o.wav"));
    EXPECT_EQ(missing.status, 1);
    writeBytes("bad.a2cap", {1, 2, 3});
    const Result bad = tool("run " + path("bad.a2cap") + " " + path("in.wav") + " " + path("o.wav"));
    EXPECT_EQ(bad.status, 1);
    // The run command explains a bad capture with the same kind of reason as info, here the size
    // of 3 bytes.
    EXPECT_NE(bad.err.find("file is 3 bytes"), std::string::npos) << bad.err;
}

}  // namespace
}  // namespace gnasher
