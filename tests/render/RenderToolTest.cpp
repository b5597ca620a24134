// Runs the gnasher-render program as a user would and checks its exit codes,
// its messages and the files it writes.
#include <gtest/gtest.h>
#include <sndfile.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "GnasherVersion.h"
#include "sounds/ApplySound.h"
#include "tools/render/AudioFiles.h"
#include "tools/render/DemoRiff.h"
#include "tools/render/Progress.h"
#include "tools/render/SoundCatalog.h"

namespace gnasher {
namespace {

namespace fs = std::filesystem;

// The code stays -1 when the shell did not end with an exit of its own. No test expects -1, so
// such a run fails the comparison instead of passing for a result.
struct RunResult {
    int exitCode = -1;
    std::string out;
    std::string err;
};

// Binary mode keeps every byte, since the saved states are read through here as well as the
// messages. A file that cannot be opened gives an empty string, not an error.
std::string readText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Wraps an argument in single quotes for the shell. A quote inside closes the string, adds an
// escaped quote and opens it again: it's becomes 'it'\''s'. An empty argument becomes '' and so
// still counts as an argument.
std::string quote(const std::string& s) {
    std::string q = "'";
    for (char c : s) {
        if (c == '\'') q += "'\\''";
        else q += c;
    }
    q += '\'';
    return q;
}

// Gives each test a scratch folder of its own, which goes away with all it holds when the test
// ends. Tests name files through out() or writeTone() and start the tool through run(), so nothing
// is left over from one test to the next.
class RenderTool : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the chosen name over the X's, so this has to be a writable array, not a
        // pointer to a literal.
        char pattern[] = "/tmp/gnasher-render-test-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
    }
    void TearDown() override { fs::remove_all(dir); }

    // `environment` goes before the command, e.g. "COLUMNS=40".
    RunResult run(const std::vector<std::string>& args, const std::string& environment = "") {
        // The environment goes in unquoted, because the shell takes COLUMNS=40 for an assignment
        // only when it stands bare before the command. The tool's path and the arguments are
        // quoted.
        std::string command = environment.empty() ? "" : environment + " ";
        command += quote(GNASHER_RENDER_TOOL);
        for (const auto& a : args) {
            command += ' ';
            command += quote(a);
        }
        // Both streams land in files inside the test folder, and each run overwrites those of the
        // run before. A test that lists the folder has to expect the names stdout and stderr
        // there.
        command += " >";
        command += quote((dir / "stdout").string());
        command += " 2>";
        command += quote((dir / "stderr").string());
        RunResult r;
        const int status = std::system(command.c_str());
        // std::system returns a wait status, not the exit code, so the code has to be taken out
        // with the macros, and only after a normal exit.
        r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        r.out = readText(dir / "stdout");
        r.err = readText(dir / "stderr");
        return r;
    }

    // A mono sine file at `rate`.
    std::string writeTone(const std::string& name, double rate, double seconds) {
        Audio a;
        a.sampleRate = rate;
        // The frame count is cut to a whole number: 0.6 s at 44.1 kHz gives 26,460 frames, 0.05 s
        // at 48 kHz gives 2,400.
        a.channels.assign(1, std::vector<float>(static_cast<size_t>(rate * seconds)));
        for (size_t i = 0; i < a.channels[0].size(); ++i)
            a.channels[0][i] = 0.3f * static_cast<float>(std::sin(2.0 * M_PI * 220.0 * i / rate));
        std::string error;
        const std::string path = (dir / name).string();
        // An ASSERT cannot stand in a function that returns a value, so a failed write is recorded
        // here and the test goes on with the path.
        EXPECT_TRUE(writeWavFile(path, a, SampleFormat::Float32, error)) << error;
        return path;
    }

    // Only builds the path; nothing is created, so it also serves for files that must be missing.
    std::string out(const std::string& name) { return (dir / name).string(); }

    fs::path dir;
};

// What libsndfile reads back from a written file, whatever its type. All fields stay 0 when the
// file does not open, so the expectations on channels, rate and format then fail by themselves.
// `invalid` counts the samples that are NaN or infinite.
struct WavInfo {
    int channels = 0;
    int rate = 0;
    int64_t frames = 0;
    int format = 0;
    size_t invalid = 0;
};

WavInfo inspect(const std::string& path) {
    WavInfo w;
    // libsndfile wants the format field to be 0 before it opens a file for reading, hence the
    // zeroed struct.
    SF_INFO info{};
    SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
    if (!f) return w;
    w.channels = info.channels;
    w.rate = info.samplerate;
    w.frames = info.frames;
    w.format = info.format;
    // The samples are interleaved, so the buffer holds frames times channels, while sf_readf_float
    // counts in frames.
    std::vector<float> samples(static_cast<size_t>(info.frames * info.channels));
    sf_readf_float(f, samples.data(), info.frames);
    for (float s : samples) w.invalid += std::isfinite(s) ? 0 : 1;
    sf_close(f);
    return w;
}

// Until the plug-in class carries the engine, its chunk holds the host
// parameters only (132 bytes) and there are no settings to compare.
bool chunkHasSettings(const std::string& chunk) { return chunk.size() != 132; }

// Each row is one command line that must fail, with its exit code and a part of the message. The
// loop checks that the tool says a single line of its own and that no output appears, neither
// under its final name nor as a partial file.
TEST_F(RenderTool, ErrorsAreOneLineWithTheirExitCodeAndWriteNothing) {
    const std::string notAudio = out("notes.txt");
    std::ofstream(notAudio) << "not audio\n";
    const std::string emptyState = out("empty.state");
    // The braces matter: with parentheses this line would declare a new variable called emptyState
    // instead of creating the empty file.
    std::ofstream{emptyState};
    // The folder carries a known audio extension, so the check of the file type has nothing to
    // object to and the message must be the one about the folder.
    fs::create_directory(out("folder.wav"));
    const struct {
        std::vector<std::string> args;
        int exitCode;
        std::string message;
    } cases[] = {
        {{"--plugin", out("missing.so")}, 3, "not found"},
        {{"--plugin", notAudio}, 3, "cannot load plug-in"},
        {{out("missing.wav")}, 4, "cannot read input"},
        {{notAudio}, 4, "cannot read input"},
        {{"--load-state", out("missing.state")}, 4, "cannot read state file"},
        {{"--load-state", emptyState}, 6, "state file '" + emptyState + "' is empty"},
        // Where the results go is checked first, before the plug-in is even loaded.
        {{"-o", out("no/such/folder/never.wav"), "--plugin", out("missing.so")}, 1,
         "cannot write '" + out("no/such/folder/never.wav") + "': No such file or directory"},
        {{"-o", out("folder.wav"), "--plugin", out("missing.so")}, 1, "it is a folder"},
        {{"--save-state", out("no/such/folder/s.state"), "--plugin", out("missing.so")}, 1,
         "cannot write state file '" + out("no/such/folder/s.state") + "': No such file or directory"},
        {{"-o", out("never.xyz")}, 2, "cannot tell the file type of '" + out("never.xyz") + "' from its extension (aiff,"},
        {{"-o", out("never")}, 2, "cannot tell the file type"},
        {{"-o", out("never.ogg"), "--format", "pcm24"}, 2, "cannot hold pcm24 samples"},
        {{"--sound", "NoSuchSound"}, 5, "unknown sound 'NoSuchSound'"},
        {{"--family", "Polka"}, 5, "unknown family 'Polka'"},
        {{"--family", "14"}, 5, "unknown family '14'"},
        {{"--bogus"}, 2, "unknown option --bogus"},
        {{"--block", "0"}, 2, "bad value for --block: '0' (1-8192 frames)"},
        {{"--rate", "fast"}, 2, "bad value for --rate: 'fast' (8000-384000 Hz)"},
        {{"--tempo=nan"}, 2, "bad value for --tempo: 'nan' (1-999 BPM)"},
        {{"--slot", "z=0.5", "--page", "Amp"}, 2, "bad value for --slot"},
        {{"--slot", "a=1.5", "--page", "Amp"}, 2, "(X=V with X one of a-e and V 0-1)"},
        {{"--slot", "a=0.5"}, 2, "--slot needs --page"},
        {{"--page", "Attic", "--slot", "a=0.5"}, 2, "unknown page 'Attic'"},
        {{"--sound", "LofiLead", "--grid", "3"}, 2, "one way only"},
        {{"--grid", "168"}, 2, "bad value for --grid: '168' (0-167)"},
        {{"--column", "12"}, 2, "bad value for --column: '12' (0-11)"},
        {{"--tail", "-1"}, 2, "bad value for --tail: '-1' (0-600 seconds)"},
        {{"--format", "mp3"}, 2, "bad value for --format: 'mp3' (pcm16, pcm24 or float)"},
        {{"--list=yes"}, 2, "takes no value"},
        {{"-o"}, 2, "needs a value"},
        {{"a.wav", "b.wav"}, 2, "more than one input file"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = c.args;
        // A default output goes first, so the rows need not name one. Rows with an -o of their own
        // come after it, and their expected messages name that later file.
        args.insert(args.begin(), {"-o", out("never.wav")});
        // The row that tests -o without a value runs alone, without the default output in front.
        if (c.args == std::vector<std::string>{"-o"}) args = c.args;
        const RunResult r = run(args);
        SCOPED_TRACE(args.back());
        EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
        // The plug-in's own "[plugin] " warnings may come first; the tool says one line.
        std::vector<std::string> lines;
        // Splits the messages into lines and drops those that start with the plug-in's prefix;
        // rfind with position 0 is a test for a prefix, not a search.
        std::istringstream err(r.err);
        for (std::string line; std::getline(err, line);)
            if (line.rfind("[plugin] ", 0) != 0) lines.push_back(line);
        // This has to be an ASSERT, since the checks below read lines[0].
        ASSERT_EQ(lines.size(), 1u) << r.err;
        EXPECT_EQ(lines[0].rfind("gnasher-render: ", 0), 0u) << r.err;
        EXPECT_NE(lines[0].find(c.message), std::string::npos) << r.err;
        EXPECT_FALSE(fs::exists(out("never.wav")));
        // Nor a half-written file under another name.
        for (const auto& entry : fs::directory_iterator(dir))
            EXPECT_EQ(entry.path().filename().string().find(".partial-"), std::string::npos) << entry.path();
    }
}

// The 40,800 expected frames are 122 blocks of 333 and 174 frames more, so the exact count also
// shows that the length is not rounded to whole blocks. The input is mono and the output must
// still have two channels.
TEST_F(RenderTool, RendersAnInputFileAtTheAskedRateWithItsTail) {
    // A 44.1 kHz mono file rendered at 48 kHz in odd blocks, with a tail.
    const std::string input = writeTone("tone.wav", 44100.0, 0.6);
    const RunResult r = run({input, "-o", out("tone-out.wav"), "--rate", "48000", "--block", "333", "--tail",
                             "0.25", "--tempo", "96", "--sound", "LofiLead"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const WavInfo w = inspect(out("tone-out.wav"));
    EXPECT_EQ(w.channels, 2);
    EXPECT_EQ(w.rate, 48000);
    // No --format is given, so this also pins the default of a WAV file: 24-bit samples.
    EXPECT_EQ(w.format, SF_FORMAT_WAV | SF_FORMAT_PCM_24);
    EXPECT_EQ(w.frames, 28800 + 12000);  // 0.6 s at 48 kHz, then the tail
    EXPECT_EQ(w.invalid, 0u);
    // One summary line: peak, RMS, invalid samples and the real-time factor.
    EXPECT_NE(r.out.find("sound LofiLead (Echo, column 6)"), std::string::npos) << r.out;
    for (const char* part : {"peak ", " dBFS, RMS ", "0 invalid samples", "x real time\n"})
        EXPECT_NE(r.out.find(part), std::string::npos) << part << " in " << r.out;
    // One line end in all of the output means that the summary is the only line.
    EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 1) << r.out;
}

TEST_F(RenderTool, TheDemoRiffRendersWhenNoInputIsGiven) {
    // Without a tail the file must be as long as the riff itself, which the test computes at the
    // same rate below. Float samples can carry a NaN or an infinity into the file, where inspect()
    // would count it.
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
    // Only the saved state matters here, so 2,400 frames of input are enough.
    const std::string input = writeTone("short.wav", 48000.0, 0.05);
    // Four ways to pick a sound: by name, here in lower case although the catalog is asked for
    // LofiLead below; by family and column; by grid number, with 167 the last of the 168; and by
    // raw slot values on a page.
    for (const std::vector<std::string>& pick : std::vector<std::vector<std::string>>{
             {"--sound", "lofilead"}, {"--family", "Heavy", "--column", "0"}, {"--grid", "167"},
             {"--page", "Preset2", "--slot", "a=0.5", "--slot", "b=0.5"}}) {
        std::vector<std::string> args = {input, "-o", out("s.wav"), "--tail", "0", "--save-state", out("s.state")};
        args.insert(args.end(), pick.begin(), pick.end());
        const RunResult r = run(args);
        SCOPED_TRACE(pick[1]);
        ASSERT_EQ(r.exitCode, 0) << r.err;
        const std::string chunk = readText(out("s.state"));
        // The skip leaves the whole test at the first pick, not just this round of the loop.
        if (!chunkHasSettings(chunk)) GTEST_SKIP() << "the plug-in saves no settings yet";
        // The 132 bytes of host parameters and the 240 bytes of settings make 372.
        ASSERT_EQ(chunk.size(), 372u);
        ASSERT_EQ(chunk.compare(0, 4, "QORP"), 0);
        PatchSettings saved;
        // The settings are the last 240 bytes, so they are found from the end of the chunk, here
        // at offset 132.
        std::memcpy(saved.data(), chunk.data() + chunk.size() - 240, 240);

        // The cell each pick should lead to, chosen by the first option of the row. A new row in
        // the list above needs a branch here, or it falls through to the last cell.
        GridCell cell = pick[0] == "--sound"    ? findSound("LofiLead")
                        : pick[0] == "--family" ? GridCell{10, 0}
                        : pick[0] == "--grid"   ? gridCell(167)
                                                : GridCell{10, 6};  // grid[10][6]
        // The expected settings are built in this process: the initial ones with the sound applied
        // on top. applySound also sets the transition flag, which is no part of the comparison.
        PatchSettings expected = kInitialSettings;
        bool transition = false;
        applySound(soundAt(cell), expected, transition);
        // The comparison is exact, with no tolerance: the values must come through the plug-in and
        // the state file unchanged.
        for (size_t k = 0; k < saved.size(); ++k) EXPECT_EQ(saved[k], expected[k]) << "setting " << k;
    }
}

// Slots on a settings page catch their setting and leave it at the value
// asked; a saved state loads back into another render.
TEST_F(RenderTool, SlotsSetSettingsAndStateFilesRoundTrip) {
    const std::string input = writeTone("short.wav", 48000.0, 0.05);
    // Slot a of the Amp page is Bass and slot e is AmpVoice, as the two checks below read them.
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

    // This run names no page and no slot, so the values can reach its state only through the
    // loaded file.
    r = run({input, "-o", out("b.wav"), "--tail", "0", "--load-state", out("a.state"), "--save-state",
             out("b.state")});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const std::string second = readText(out("b.state"));
    ASSERT_EQ(second.size(), 372u);
    // Only the settings at the end are compared; the 132 bytes before them are left out.
    EXPECT_EQ(second.substr(second.size() - 240), first.substr(first.size() - 240));
}

// The 14 families of 12 sounds are the same 168 cells that --grid numbers from 0 to 167. Names are
// looked for anywhere in the text, so the layout of the list may change freely.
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

namespace gnasher {
namespace {

// The type of the written file follows the output's name; its samples are
// what --format asks for or, without it, the best the type holds.
TEST_F(RenderTool, TheOutputTypeComesFromItsName) {
    const std::string input = writeTone("short.wav", 48000.0, 0.1);
    // Each row gives a file name, extra options and the container and sample format libsndfile
    // must report. The upper-case .FLAC shows that the case of an extension does not matter, and
    // .opus is an Ogg container with another codec than .ogg.
    const struct {
        const char* name;
        std::vector<std::string> options;
        int format;
    } cases[] = {
        {"o.flac", {}, SF_FORMAT_FLAC | SF_FORMAT_PCM_24},
        {"o.FLAC", {"--format", "pcm16"}, SF_FORMAT_FLAC | SF_FORMAT_PCM_16},
        {"o.aiff", {"--format", "float"}, SF_FORMAT_AIFF | SF_FORMAT_FLOAT},
        {"o.aif", {}, SF_FORMAT_AIFF | SF_FORMAT_PCM_24},
        {"o.caf", {}, SF_FORMAT_CAF | SF_FORMAT_PCM_24},
        {"o.w64", {}, SF_FORMAT_W64 | SF_FORMAT_PCM_24},
        {"o.rf64", {"--format", "pcm16"}, SF_FORMAT_RF64 | SF_FORMAT_PCM_16},
        {"o.wav", {"--format", "float"}, SF_FORMAT_WAV | SF_FORMAT_FLOAT},
        {"o.ogg", {}, SF_FORMAT_OGG | SF_FORMAT_VORBIS},
        {"o.opus", {}, SF_FORMAT_OGG | SF_FORMAT_OPUS},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> args = {input, "-o", out(c.name), "--tail", "0", "-q"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        const RunResult r = run(args);
        ASSERT_EQ(r.exitCode, 0) << r.err;
        const WavInfo w = inspect(out(c.name));
        EXPECT_EQ(w.format, c.format);
        EXPECT_EQ(w.channels, 2);
        EXPECT_EQ(w.rate, 48000);
        // The mask drops the container and leaves the sample format. libsndfile numbers the PCM
        // and float formats of this table up to SF_FORMAT_FLOAT, and Vorbis and Opus well above
        // it.
        const bool lossless = (c.format & SF_FORMAT_SUBMASK) <= SF_FORMAT_FLOAT;
        if (lossless) {
            // 0.1 s at 48 kHz without a tail.
            EXPECT_EQ(w.frames, 4800);
        } else {
            // A lossy codec need not give back the exact number of frames, so the file only has to
            // hold some.
            EXPECT_GT(w.frames, 0);
        }
        // On a file system that ignores case, o.flac and o.FLAC are one file; removing each result
        // keeps it from passing for the next one.
        fs::remove(out(c.name));
    }
}

// The output replaces an older file only when the render has succeeded.
TEST_F(RenderTool, AFailedRenderLeavesTheOlderFile) {
    // Both files hold plain text that no render could produce, so any change to them shows.
    std::ofstream(out("keep.wav")) << "older";
    std::ofstream(out("keep.state")) << "older state";
    const RunResult r =
        run({"-o", out("keep.wav"), "--save-state", out("keep.state"), "--plugin", out("missing.so")});
    EXPECT_EQ(r.exitCode, 3) << r.err;
    EXPECT_EQ(readText(out("keep.wav")), "older");
    EXPECT_EQ(readText(out("keep.state")), "older state");
    // A directory iterator gives the names in no set order, hence the sort before the comparison.
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    // stdout and stderr come from run() itself. Any further name, such as that of a partial file,
    // fails the test.
    EXPECT_EQ(names, (std::vector<std::string>{"keep.state", "keep.wav", "stderr", "stdout"}));
}

TEST_F(RenderTool, HelpAndVersionGoToStandardOutput) {
    // run() keeps the two streams in separate files, so an empty err together with the expected
    // out shows which stream the text went to.
    RunResult r = run({"--version"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    // The project's version as CMake states it.
    EXPECT_EQ(r.out, std::string("gnasher-render (Purrvex Gnash) ") + GNASHER_PROJECT_VERSION + "\n");
    EXPECT_EQ(r.err, "");
    r = run({"--help"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.out.find("Exit codes: 0 done"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("6 empty state file"), std::string::npos) << r.out;
    EXPECT_EQ(r.err, "");
}

// The time of a render grows with the length of its input, not with its
// square: two minutes in blocks of 32 frames take a few seconds. (A copy of
// the whole input at every block once made this take ten minutes.) The bound
// is generous, for a loaded machine and the sanitizer builds.
TEST_F(RenderTool, ALongInputRendersInLinearTime) {
    // This is 5,760,000 frames, or 180,000 blocks of 32, enough for a cost per block that grows
    // with the input to stand out. The clock starts only after the file is written.
    const std::string input = writeTone("long.wav", 48000.0, 120.0);
    const auto start = std::chrono::steady_clock::now();
    // A narrow terminal: every state of the progress line fits in it.
    const RunResult r = run({input, "-o", out("long.wav"), "--block", "32", "--format", "pcm16", "--progress"},
                            "COLUMNS=40");
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_LT(seconds, 60.0);
    // No --tail is given, so the default tail of two seconds comes on top of the 120.
    EXPECT_EQ(inspect(out("long.wav")).frames, 122 * 48000);
    std::cout << "two minutes rendered in " << seconds << " s: " << r.out;
    std::istringstream err(r.err);
    int lines = 0;
    // The progress line is redrawn in place with a carriage return, so each state of it is one
    // piece between two of them. Line ends at the end of a piece are dropped before it is
    // measured.
    for (std::string line; std::getline(err, line, '\r');) {
        while (!line.empty() && line.back() == '\n') line.pop_back();
        if (line.empty() || line.rfind("[plugin] ", 0) == 0) continue;
        ++lines;
        // The line has to stay shorter than the 40 columns, not just fill them.
        EXPECT_LT(line.size(), 40u) << line;
        EXPECT_EQ(line[0], '[') << line;
        EXPECT_NE(line.find(" left"), std::string::npos) << line;
    }
    std::cout << lines << " progress lines\n";
}

TEST(ProgressLine, FitsTheTerminalAndSaysTheTimes) {
    // Tries each width with a time long enough to need hours. The line must be shorter than the
    // terminal is wide, so at one column it has to be empty.
    for (int columns = 1; columns <= 160; ++columns) {
        for (double fraction : {0.0, 0.42, 1.0}) {
            const std::string line = progressLine(fraction, 3725.0, columns);
            EXPECT_LT(static_cast<int>(line.size()), columns) << columns << " columns: " << line;
            // From 14 columns on there is room for a bar in front; below that the line may be the
            // bare percentage or less.
            if (columns >= 14) {
                EXPECT_EQ(line[0], '[') << line;
            }
        }
    }
    // The time left is the elapsed time scaled by what remains: at 50% after 12 s another 12 s,
    // and in the next line at 25% after 30 s three times as long, 1:30.
    EXPECT_EQ(progressLine(0.5, 12.0, 80), "[####################....................] 50% 0:12 elapsed, 0:12 left");
    EXPECT_EQ(progressLine(0.25, 30.0, 40), "[####.............] 25% 0:30, 1:30 left");
    // The bar gives way to the width, and its filled part is rounded down: half of 9 places is 4.
    // The line is then 15 characters long, the most that 16 columns allow.
    EXPECT_EQ(progressLine(0.5, 3725.0, 16), "[####.....] 50%");
    EXPECT_EQ(progressLine(0.5, 1.0, 5), "50%");
    // With nothing done yet there is no speed to estimate from, so the time left is shown as
    // unknown.
    EXPECT_EQ(progressLine(0.0, 1.0, 80).find("?:?? left") != std::string::npos, true);
    // Seconds are rounded before they are split into minutes; otherwise 59.6 would read 0:60.
    EXPECT_EQ(clockText(59.6), "1:00");
    EXPECT_EQ(clockText(3725.0), "1:02:05");
}

// Level in dBFS of the sine at `frequency` in the middle of `x` (a Hann
// window keeps the neighbouring content out).
double toneLevel(const std::vector<float>& x, double rate, double frequency) {
    // Leaves out an eighth at each end, where a resampled tone starts and stops abruptly. Of
    // 22,050 samples, 16,538 are measured.
    const size_t skip = x.size() / 8, n = x.size() - 2 * skip;
    double re = 0.0, im = 0.0, windowSum = 0.0;
    for (size_t i = 0; i < n; ++i) {
        const double w = 0.5 - 0.5 * std::cos(2.0 * M_PI * i / (n - 1));
        const double phase = 2.0 * M_PI * frequency * i / rate;
        // Correlating with both cosine and sine makes the result independent of the tone's phase,
        // which a resampler may shift.
        re += w * x[skip + i] * std::cos(phase);
        im += w * x[skip + i] * std::sin(phase);
        windowSum += w;
    }
    // A sine of amplitude A gives A/2 times the window's sum, hence the factor 2: amplitude 0.5
    // reads as -6.02 dBFS. The tiny addend keeps the logarithm finite for silence.
    return 20.0 * std::log10(2.0 * std::hypot(re, im) / windowSum + 1e-30);
}

// Everything in the middle of `x` as the level of a sine of the same power.
double residualLevel(const std::vector<float>& x) {
    const size_t skip = x.size() / 8;
    double sum = 0.0;
    for (size_t i = skip; i < x.size() - skip; ++i) sum += static_cast<double>(x[i]) * x[i];
    // The mean square of a sine of amplitude A is A²/2, so doubling it puts this on the same scale
    // as toneLevel: amplitude 0.5 gives 0.125, doubled 0.25, or -6.02 dBFS.
    return 10.0 * std::log10(2.0 * sum / (x.size() - 2 * skip) + 1e-30);
}

// Like writeTone, but in memory and at amplitude 0.5, the level the resampling tests compare with.
Audio tone(double rate, double frequency, double seconds) {
    Audio a;
    a.sampleRate = rate;
    a.channels.assign(1, std::vector<float>(static_cast<size_t>(rate * seconds)));
    for (size_t i = 0; i < a.channels[0].size(); ++i)
        a.channels[0][i] = 0.5f * static_cast<float>(std::sin(2.0 * M_PI * frequency * i / rate));
    return a;
}

// --rate converts with a low-pass: a 15 kHz tone taken to 22.05 kHz (Nyquist
// 11.025 kHz) is removed, and leaves no alias at 22.05 - 15 = 7.05 kHz;
// a tone below the new Nyquist frequency keeps its level.
TEST(Resample, AToneAboveTheNewNyquistLeavesNoAlias) {
    Audio high = tone(48000.0, 15000.0, 1.0);
    // Works in place: the channels now hold the converted samples, one second of them at the new
    // rate.
    resample(high, 22050.0);
    ASSERT_EQ(high.frames(), 22050u);
    const double alias = toneLevel(high.channels[0], 22050.0, 7050.0);
    const double residual = residualLevel(high.channels[0]);
    std::cout << "15 kHz at -6 dBFS to 22.05 kHz: 7,050 Hz alias " << alias << " dBFS, all that is left "
              << residual << " dBFS\n";
    EXPECT_LT(alias, -90.0);
    // toneLevel looks at one frequency only; this catches whatever the conversion left anywhere
    // else.
    EXPECT_LT(residual, -90.0);

    for (double frequency : {1000.0, 9000.0}) {
        Audio low = tone(48000.0, frequency, 1.0);
        resample(low, 22050.0);
        // 9 kHz lies at about 82% of the new Nyquist frequency, so the low-pass has to be flat
        // almost up to its edge. A tolerance of 0.05 dB is about 0.6% of the amplitude.
        EXPECT_NEAR(toneLevel(low.channels[0], 22050.0, frequency), 20.0 * std::log10(0.5), 0.05) << frequency;
    }
    // Up, 44.1 kHz to 48 kHz, as the render test does.
    Audio up = tone(44100.0, 1000.0, 0.6);
    resample(up, 48000.0);
    EXPECT_EQ(up.frames(), 28800u);
    EXPECT_NEAR(toneLevel(up.channels[0], 48000.0, 1000.0), 20.0 * std::log10(0.5), 0.05);
}

}  // namespace
}  // namespace gnasher
