#pragma once
// The command line of gnasher-render.
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tools/render/AudioFiles.h"

namespace gnasher {

// Exit codes, also listed by --help.
namespace exitCode {
constexpr int Ok = 0;
constexpr int Failed = 1;          // the render or an output file failed
constexpr int BadOption = 2;
constexpr int PluginMissing = 3;   // no plug-in file, or it does not load
constexpr int InputUnreadable = 4;
constexpr int UnknownSound = 5;
constexpr int StateEmpty = 6;      // the --load-state file holds nothing
}  // namespace exitCode

struct RenderOptions {
    std::string input;   // empty: the demo riff
    std::string output = "gnasher-render.wav";  // its type from its extension
    std::string plugin;  // empty: the plug-in built with the tool
    std::string sound;   // a name from the sound tables
    std::string family;  // a family name or row number
    std::optional<int> column;
    std::optional<int> gridIndex;
    std::string page;    // a page label or number
    std::vector<std::pair<int, float>> slots;  // slot 0..4 (A..E), value 0..1
    std::optional<double> sampleRate;
    int blockSize = 512;
    std::optional<double> tempo;
    double tailSeconds = 2.0;
    std::string loadState;
    std::string saveState;
    std::optional<SampleFormat> format;  // unset: what the output's type holds best
    bool list = false;
    bool help = false;
    bool version = false;
    bool quiet = false;
    std::optional<bool> progress;  // unset: only on a terminal
};

// Fills `options` from argv; false with a one-line `error` for a bad option.
bool parseRenderOptions(int argc, char** argv, RenderOptions& options, std::string& error);

const char* renderUsage();

}  // namespace gnasher
