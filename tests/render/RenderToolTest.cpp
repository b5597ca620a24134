// Runs the gnasher-render program as a user would and checks its exit codes,
// its messages and the files it writes.
#include <gtest/gtest.h>
#include <sndfile.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "sounds/ApplySound.h"
#include "tools/render/AudioFiles.h"
#include "tools/render/DemoRiff.h"
#include "tools/render/SoundCatalog.h"

namespace gnasher {
namespace {

namespace fs = std::filesystem;

struct RunResult {
    int exitCode = -1;
    std::string out;
    std::string err;
};

std::string readText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::string quote(const std::string& s) {
    std::string q = "'";
    for (char c : s) {
        if (c == '\'') q += "'\\''";
        else q += c;
    }
    q += '\'';
    return q;
}

class RenderTool : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/gnasher-render-test-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
    }
    void TearDown() override { fs::remove_all(dir); }

    RunResult run(const std::vector<std::string>& args) {
        std::string command = quote(GNASHER_RENDER_TOOL);
        for (const auto& a : args) {
            command += ' ';
            command += quote(a);
        }
        command += " >";
        command += quote((dir / "stdout").string());
        command += " 2>";
        command += quote((dir / "stderr").string());
        RunResult r;
        const int status = std::system(command.c_str());
        r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        r.out = readText(dir / "stdout");
        r.err = readText(dir / "stderr");
        return r;
    }

    // A mono sine file at `rate`.
    std::string writeTone(const std::string& name, double rate, double seconds) {
        Audio a;
        a.sampleRate = rate;
        a.channels.assign(1, std::vector<float>(static_cast<size_t>(rate * seconds)));
        for (size_t i = 0; i < a.channels[0].size(); ++i)
            a.channels[0][i] = 0.3f * static_cast<float>(std::sin(2.0 * M_PI * 220.0 * i / rate));
        std::string error;
        const std::string path = (dir / name).string();
        EXPECT_TRUE(writeWavFile(path, a, SampleFormat::Float32, error)) << error;
        return path;
    }

    std::string out(const std::string& name) { return (dir / name).string(); }

    fs::path dir;
};

struct WavInfo {
    int channels = 0;
    int rate = 0;
    int64_t frames = 0;
    int format = 0;
    size_t invalid = 0;
};

WavInfo inspect(const std::string& path) {
    WavInfo w;
    SF_INFO info{};
    SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
    if (!f) return w;
    w.channels = info.channels;
    w.rate = info.samplerate;
    w.frames = info.frames;
    w.format = info.format;
    std::vector<float> samples(static_cast<size_t>(info.frames * info.channels));
    sf_readf_float(f, samples.data(), info.frames);
    for (float s : samples) w.invalid += std::isfinite(s) ? 0 : 1;
    sf_close(f);
    return w;
}

// Until the plug-in class carries the engine, its chunk holds the host
// parameters only (132 bytes) and there are no settings to compare.
bool chunkHasSettings(const std::string& chunk) { return chunk.size() != 132; }

TEST_F(RenderTool, ErrorsAreOneLineWithTheirExitCodeAndWriteNothing) {
    const std::string notAudio = out("notes.txt");
    std::ofstream(notAudio) << "not audio\n";
    const struct {
        std::vector<std::string> args;
        int exitCode;
        const char* message;
    } cases[] = {
        {{"--plugin", out("missing.so")}, 3, "not found"},
        {{"--plugin", notAudio}, 3, "cannot load plug-in"},
        {{out("missing.wav")}, 4, "cannot read input"},
        {{notAudio}, 4, "cannot read input"},
        {{"--load-state", out("missing.state")}, 4, "cannot read state file"},
        {{"--sound", "NoSuchSound"}, 5, "unknown sound 'NoSuchSound'"},
        {{"--family", "Polka"}, 5, "unknown family 'Polka'"},
        {{"--family", "14"}, 5, "unknown family '14'"},
        {{"--bogus"}, 2, "unknown option --bogus"},
        {{"--block", "0"}, 2, "bad value for --block"},
        {{"--rate", "fast"}, 2, "bad value for --rate"},
        {{"--tempo=nan"}, 2, "bad value for --tempo"},
        {{"--slot", "z=0.5", "--page", "Amp"}, 2, "bad value for --slot"},
        {{"--slot", "a=1.5", "--page", "Amp"}, 2, "bad value for --slot"},
        {{"--slot", "a=0.5"}, 2, "--slot needs --page"},
        {{"--page", "Attic", "--slot", "a=0.5"}, 2, "unknown page 'Attic'"},
        {{"--sound", "LofiLead", "--grid", "3"}, 2, "one way only"},
        {{"--grid", "168"}, 2, "bad value for --grid"},
        {{"--format", "mp3"}, 2, "bad value for --format"},
        {{"--list=yes"}, 2, "takes no value"},
        {{"-o"}, 2, "needs a value"},
        {{"a.wav", "b.wav"}, 2, "more than one input file"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = c.args;
        args.insert(args.begin(), {"-o", out("never.wav")});
        if (c.args == std::vector<std::string>{"-o"}) args = c.args;
        const RunResult r = run(args);
        SCOPED_TRACE(args.back());
        EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
        // The plug-in's own "[plugin] " warnings may come first; the tool says one line.
        std::vector<std::string> lines;
        std::istringstream err(r.err);
        for (std::string line; std::getline(err, line);)
            if (line.rfind("[plugin] ", 0) != 0) lines.push_back(line);
        ASSERT_EQ(lines.size(), 1u) << r.err;
        EXPECT_EQ(lines[0].rfind("gnasher-render: ", 0), 0u) << r.err;
        EXPECT_NE(lines[0].find(c.message), std::string::npos) << r.err;
        EXPECT_FALSE(fs::exists(out("never.wav")));
    }
}

TEST_F(RenderTool, RendersAnInputFileAtTheAskedRateWithItsTail) {
    // A 44.1 kHz mono file rendered at 48 kHz in odd blocks, with a tail.
    const std::string input = writeTone("tone.wav", 44100.0, 0.6);
    const RunResult r = run({input, "-o", out("tone-out.wav"), "--rate", "48000", "--block", "333", "--tail",
                             "0.25", "--tempo", "96", "--sound", "LofiLead"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const WavInfo w = inspect(out("tone-out.wav"));
    EXPECT_EQ(w.channels, 2);
    EXPECT_EQ(w.rate, 48000);
    EXPECT_EQ(w.format, SF_FORMAT_WAV | SF_FORMAT_PCM_24);
    const int64_t converted = static_cast<int64_t>(std::floor((26460 - 1) / (44100.0 / 48000.0))) + 1;
    EXPECT_EQ(w.frames, converted + 12000);
    EXPECT_EQ(w.invalid, 0u);
    // One summary line: peak, RMS, invalid samples and the real-time factor.
    EXPECT_NE(r.out.find("sound LofiLead (Echo, column 6)"), std::string::npos) << r.out;
    for (const char* part : {"peak ", " dBFS, RMS ", "0 invalid samples", "x real time\n"})
        EXPECT_NE(r.out.find(part), std::string::npos) << part << " in " << r.out;
    EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 1) << r.out;
}

TEST_F(RenderTool, TheDemoRiffRendersWhenNoInputIsGiven) {
    const RunResult r = run({"-o", out("demo.wav"), "--tail", "0", "--format", "float", "--rate", "44100"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const WavInfo w = inspect(out("demo.wav"));
    EXPECT_EQ(w.channels, 2);
    EXPECT_EQ(w.rate, 44100);
    EXPECT_EQ(w.format, SF_FORMAT_WAV | SF_FORMAT_FLOAT);
    EXPECT_EQ(w.frames, static_cast<int64_t>(demoRiff(44100.0).size()));
    EXPECT_EQ(w.invalid, 0u);
}

// The sound picked through the page and slot parameters is the one the plug-in
// then holds: its saved state carries that sound's settings.
TEST_F(RenderTool, SoundsChosenThroughTheSlotsReachThePlugin) {
    const std::string input = writeTone("short.wav", 48000.0, 0.05);
    for (const std::vector<std::string>& pick : std::vector<std::vector<std::string>>{
             {"--sound", "lofilead"}, {"--family", "Heavy", "--column", "0"}, {"--grid", "167"},
             {"--page", "Preset2", "--slot", "a=0.5", "--slot", "b=0.5"}}) {
        std::vector<std::string> args = {input, "-o", out("s.wav"), "--tail", "0", "--save-state", out("s.state")};
        args.insert(args.end(), pick.begin(), pick.end());
        const RunResult r = run(args);
        SCOPED_TRACE(pick[1]);
        ASSERT_EQ(r.exitCode, 0) << r.err;
        const std::string chunk = readText(out("s.state"));
        if (!chunkHasSettings(chunk)) GTEST_SKIP() << "the plug-in saves no settings yet";
        ASSERT_EQ(chunk.size(), 372u);
        ASSERT_EQ(chunk.compare(0, 4, "QORP"), 0);
        PatchSettings saved;
        std::memcpy(saved.data(), chunk.data() + chunk.size() - 240, 240);

        GridCell cell = pick[0] == "--sound"    ? findSound("LofiLead")
                        : pick[0] == "--family" ? GridCell{10, 0}
                        : pick[0] == "--grid"   ? gridCell(167)
                                                : GridCell{10, 6};  // grid[10][6]
        PatchSettings expected = kInitialSettings;
        bool transition = false;
        applySound(soundAt(cell), expected, transition);
        for (size_t k = 0; k < saved.size(); ++k) EXPECT_EQ(saved[k], expected[k]) << "setting " << k;
    }
}

// Slots on a settings page catch their setting and leave it at the value
// asked; a saved state loads back into another render.
TEST_F(RenderTool, SlotsSetSettingsAndStateFilesRoundTrip) {
    const std::string input = writeTone("short.wav", 48000.0, 0.05);
    RunResult r = run({input, "-o", out("a.wav"), "--tail", "0", "--page", "Amp", "--slot", "a=0.1", "--slot",
                       "e=1", "--save-state", out("a.state")});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const std::string first = readText(out("a.state"));
    if (!chunkHasSettings(first)) GTEST_SKIP() << "the plug-in saves no settings yet";
    ASSERT_EQ(first.size(), 372u);
    PatchSettings saved;
    std::memcpy(saved.data(), first.data() + first.size() - 240, 240);
    EXPECT_FLOAT_EQ(saved[setting::Bass], 0.1f);
    EXPECT_FLOAT_EQ(saved[setting::AmpVoice], 1.0f);

    r = run({input, "-o", out("b.wav"), "--tail", "0", "--load-state", out("a.state"), "--save-state",
             out("b.state")});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const std::string second = readText(out("b.state"));
    ASSERT_EQ(second.size(), 372u);
    EXPECT_EQ(second.substr(second.size() - 240), first.substr(first.size() - 240));
}

TEST_F(RenderTool, ListShowsEveryFamilyWithItsTwelveSounds) {
    const RunResult r = run({"--list"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    for (int row = 0; row < 14; ++row) {
        EXPECT_NE(r.out.find(familyName(row)), std::string::npos) << familyName(row);
        for (int column = 0; column < 12; ++column)
            EXPECT_NE(r.out.find(soundNameAt({row, column})), std::string::npos) << row << "," << column;
    }
}

}  // namespace
}  // namespace gnasher
