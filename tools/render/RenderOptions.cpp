/*
 * Turns the command line into a filled RenderOptions, or into one error line, and holds the help
 * text. The parser walks argv once: it splits "--name=value", runs the argument down a chain of
 * option tests, and passes numbers through strict readers that accept a text only when all of it
 * is a number. Rules about combinations wait until the walk is over, because options may come in
 * any order. No file is opened and no sound or family is looked up here, so a true result means
 * well-formed options, not that those names exist.
 */
#include "tools/render/RenderOptions.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>

namespace gnasher {
namespace {

// Strict wrapper around strtod. The output is written even when the result is false, so callers
// must test the result before they use the value.
bool parseNumber(const std::string& text, double& value) {
    // With an empty text strtod consumes nothing and leaves `end` on the terminator, which the
    // test below would take for a complete number 0.
    if (text.empty()) return false;
    errno = 0;
    char* end = nullptr;
    value = std::strtod(text.c_str(), &end);
    // The three tests catch different inputs: errno an out-of-range value such as 1e999, `end`
    // leftovers such as the "k" of "48k", and isfinite the words "inf" and "nan" that strtod
    // accepts. Keeping NaN out matters to the callers, since NaN compares false with both limits
    // and would pass their range checks.
    return errno == 0 && end && *end == '\0' && std::isfinite(value);
}

// Whole-number counterpart of parseNumber. Base 10 is fixed, so "010" is ten and "0x10" stops at
// the x and is refused, as is "1.5".
bool parseInteger(const std::string& text, long& value) {
    if (text.empty()) return false;
    errno = 0;
    char* end = nullptr;
    value = std::strtol(text.c_str(), &end, 10);
    return errno == 0 && end && *end == '\0';
}

// "c=0.7" or "C=0.7"
bool parseSlot(const std::string& text, std::pair<int, float>& slot) {
    // The shortest valid text has three characters: letter, equals sign and one character of
    // value.
    if (text.size() < 3 || text[1] != '=') return false;
    // Setting bit 0x20 folds an upper-case ASCII letter to lower case: 'C' is 0x43 and becomes
    // 0x63, 'c'. Only A-E and a-e end up inside the range tested next.
    const char letter = static_cast<char>(text[0] | 0x20);
    if (letter < 'a' || letter > 'e') return false;
    double value = 0.0;
    if (!parseNumber(text.substr(2), value) || value < 0.0 || value > 1.0) return false;
    // The letter becomes a zero-based slot number, so "c=0.7" yields {2, 0.7f}. The slot is left
    // untouched on every failing path.
    slot = {letter - 'a', static_cast<float>(value)};
    return true;
}

}  // namespace

// The ranges, defaults and exit codes in this text are typed by hand. A change to a limit in
// parseRenderOptions, to a default in RenderOptions or to an exitCode constant has to be repeated
// here. The result points to a string literal, so callers must not free it.
const char* renderUsage() {
    return "Usage: gnasher-render [options] [input] [-o output.wav]\n"
           "Renders an audio file (any format libsndfile reads; without one the built-in\n"
           "demo riff) through the Purrvex Gnash plug-in file to a stereo audio file.\n"
           "\n"
           "  -o, --output FILE      file to write (default gnasher-render.wav); its type\n"
           "                         comes from its extension: wav, flac, aiff, ogg, opus,\n"
           "                         caf, w64, rf64 or any other type libsndfile writes\n"
           "  -p, --plugin FILE      plug-in file to load (default: the one installed with this\n"
           "                         tool, else the one built with it)\n"
           "  -s, --sound NAME       factory sound by name (see --list)\n"
           "  -f, --family NAME|ROW  family by name or row 0-13, with --column (default 0)\n"
           "  -c, --column N         column 0-11 of the family\n"
           "  -g, --grid N           grid index 0-167 (row * 12 + column)\n"
           "      --page NAME|N      page for --slot: Preset1 Preset2 Mix Input Amp \"High Gain\"\n"
           "                         Cab \"Cab IR\" EQ Harmony Chorus Delay Reverb, or 0-12\n"
           "      --slot X=V         turn slot X (a-e) of the page to V (0-1); repeatable\n"
           "  -r, --rate HZ          sample rate of the plug-in, 8000-384000 (default: the\n"
           "                         input's; 48000 for the demo); the input is converted to\n"
           "                         it with libsoxr\n"
           "  -b, --block N          block size in frames, 1-8192 (default 512)\n"
           "  -t, --tempo BPM        host tempo 1-999 in the time record (default: no time record)\n"
           "      --tail SECONDS     time rendered after the input ends, 0-600 (default 2)\n"
           "      --load-state FILE  restore a state chunk before rendering\n"
           "      --save-state FILE  save the plug-in's state chunk after rendering\n"
           "      --format F         samples pcm16, pcm24 or float (default: pcm24 where the\n"
           "                         output's type holds it, else what it holds)\n"
           "      --list             list the families and sounds as a grid\n"
           "      --progress, --no-progress  progress bar on or off (default: on a terminal)\n"
           "  -q, --quiet            no progress bar and no summary line\n"
           "  -h, --help             this text\n"
           "  -V, --version          the version\n"
           "\n"
           "Sounds are picked as a host would: the page parameter goes to Preset1 or\n"
           "Preset2 and slots A and B to the family and column.\n"
           "\n"
           "Exit codes: 0 done, 1 render or output failed, 2 bad option, 3 plug-in missing\n"
           "or not loadable, 4 input unreadable, 5 unknown sound, 6 empty state file.\n";
}

// Stops at the first bad argument; whatever was stored before it stays in `o`, so the options are
// only usable after a true result. A repeated option overwrites its earlier value, except that
// --slot accumulates and a second input file is an error.
bool parseRenderOptions(int argc, char** argv, RenderOptions& o, std::string& error) {
    bool inputSeen = false;
    // The index starts past the program name and is also advanced inside takeValue, when an option
    // uses up the argument after it.
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        std::string value;
        bool hasInlineValue = false;
        // Only double-dash arguments are split, so an input file called "a=b.wav" keeps its name
        // whole, and "-b=64" is not a form of -b.
        if (arg.rfind("--", 0) == 0) {
            // Splitting at the first equals sign lets the value contain more of them:
            // "--slot=c=0.7" becomes "--slot" with the value "c=0.7".
            const size_t equals = arg.find('=');
            if (equals != std::string::npos) {
                value = arg.substr(equals + 1);
                arg = arg.substr(0, equals);
                hasInlineValue = true;
            }
        }
        // Options without a short form pass null as the first name. The comparison uses `arg`
        // after the split, so the inline value is already gone.
        auto flag = [&](const char* shortName, const char* longName) {
            return (shortName && arg == shortName) || arg == longName;
        };
        // Takes the option's value from "--name=value" or the next argument.
        auto takeValue = [&](std::string& out) {
            // A separate flag, not a test for an empty value, tells "--output=" from "--output":
            // the first supplies an empty value, the second takes the next argument.
            if (hasInlineValue) {
                out = value;
                return true;
            }
            if (i + 1 >= argc) {
                error = "option " + arg + " needs a value";
                return false;
            }
            // The next argument is taken even if it starts with a dash. That lets "--tail -1"
            // reach the range check and be reported as a bad value.
            out = argv[++i];
            return true;
        };
        // Switches refuse an inline value, so "--quiet=no" is an error and does not quietly turn
        // quiet on.
        auto noValue = [&]() {
            if (hasInlineValue) error = "option " + arg + " takes no value";
            return !hasInlineValue;
        };
        // `allowed` says what the option takes.
        auto bad = [&](const std::string& what, const char* allowed) {
            // Returning false from here lets each caller report and leave in a single return
            // statement.
            error = "bad value for " + arg + ": '" + what + "' (" + allowed + ")";
            return false;
        };

        std::string v;
        double number = 0.0;
        long integer = 0;
        if (flag("-h", "--help")) {
            if (!noValue()) return false;
            // Parsing continues after --help and --version, so a bad option later on the line
            // still makes the call fail.
            o.help = true;
        } else if (flag("-V", "--version")) {
            if (!noValue()) return false;
            o.version = true;
        } else if (flag(nullptr, "--list")) {
            if (!noValue()) return false;
            o.list = true;
        } else if (flag("-q", "--quiet")) {
            if (!noValue()) return false;
            o.quiet = true;
        } else if (flag(nullptr, "--progress") || flag(nullptr, "--no-progress")) {
            if (!noValue()) return false;
            // Both spellings store a value, which keeps "not given" apart from an explicit off.
            o.progress = arg == "--progress";
        } else if (flag("-o", "--output")) {
            if (!takeValue(o.output)) return false;
            // An explicit empty value is refused here and for the other text options, since most
            // of them use the empty string to mean "not given".
            if (o.output.empty()) return bad(o.output, "a file name");
        } else if (flag("-p", "--plugin")) {
            if (!takeValue(o.plugin)) return false;
            if (o.plugin.empty()) return bad(o.plugin, "a file name");
        } else if (flag("-s", "--sound")) {
            if (!takeValue(o.sound)) return false;
            if (o.sound.empty()) return bad(o.sound, "a sound name, see --list");
        } else if (flag("-f", "--family")) {
            if (!takeValue(o.family)) return false;
            // Only emptiness is checked; whether the family or row exists is not decided here.
            if (o.family.empty()) return bad(o.family, "a family name or row 0-13");
        } else if (flag("-c", "--column")) {
            if (!takeValue(v)) return false;
            // The limits are tested while the value is still a long, so a huge number cannot wrap
            // into range in the cast to int.
            if (!parseInteger(v, integer) || integer < 0 || integer > 11) return bad(v, "0-11");
            o.column = static_cast<int>(integer);
        } else if (flag("-g", "--grid")) {
            if (!takeValue(v)) return false;
            // The upper limit is the last cell of the grid: row 13 * 12 + column 11 = 167.
            if (!parseInteger(v, integer) || integer < 0 || integer > 167) return bad(v, "0-167");
            o.gridIndex = static_cast<int>(integer);
        } else if (flag(nullptr, "--page")) {
            if (!takeValue(o.page)) return false;
            if (o.page.empty()) return bad(o.page, "a page name or 0-12");
        } else if (flag(nullptr, "--slot")) {
            if (!takeValue(v)) return false;
            std::pair<int, float> slot;
            if (!parseSlot(v, slot)) return bad(v, "X=V with X one of a-e and V 0-1");
            // Entries keep command-line order and are not merged, so naming one slot twice leaves
            // two entries.
            o.slots.push_back(slot);
        } else if (flag("-r", "--rate")) {
            if (!takeValue(v)) return false;
            if (!parseNumber(v, number) || number < 8000.0 || number > 384000.0) return bad(v, "8000-384000 Hz");
            o.sampleRate = number;
        } else if (flag("-b", "--block")) {
            if (!takeValue(v)) return false;
            if (!parseInteger(v, integer) || integer < 1 || integer > 8192) return bad(v, "1-8192 frames");
            o.blockSize = static_cast<int>(integer);
        } else if (flag("-t", "--tempo")) {
            if (!takeValue(v)) return false;
            if (!parseNumber(v, number) || number < 1.0 || number > 999.0) return bad(v, "1-999 BPM");
            o.tempo = number;
        } else if (flag(nullptr, "--tail")) {
            if (!takeValue(v)) return false;
            if (!parseNumber(v, number) || number < 0.0 || number > 600.0) return bad(v, "0-600 seconds");
            o.tailSeconds = number;
        } else if (flag(nullptr, "--load-state")) {
            if (!takeValue(o.loadState)) return false;
            if (o.loadState.empty()) return bad(o.loadState, "a file name");
        } else if (flag(nullptr, "--save-state")) {
            if (!takeValue(o.saveState)) return false;
            if (o.saveState.empty()) return bad(o.saveState, "a file name");
        } else if (flag(nullptr, "--format")) {
            if (!takeValue(v)) return false;
            // Format names match in lower case only.
            if (v == "pcm16") o.format = SampleFormat::Pcm16;
            else if (v == "pcm24") o.format = SampleFormat::Pcm24;
            else if (v == "float") o.format = SampleFormat::Float32;
            else return bad(v, "pcm16, pcm24 or float");
        } else if (arg.size() > 1 && arg[0] == '-') {
            // A lone "-" does not come here, because the test asks for more than one character; it
            // is taken as the input name.
            error = "unknown option " + arg + " (see --help)";
            return false;
        } else {
            // The flag is needed because an empty argument also counts as an input, and o.input
            // would still look unset after it.
            if (inputSeen) {
                error = "more than one input file: '" + o.input + "' and '" + arg + "'";
                return false;
            }
            o.input = arg;
            inputSeen = true;
        }
    }
    // Counts the ways a sound was chosen. Family and column are halves of one way, so "--family 3
    // --column 4" gives 1, while "--sound X --column 4" gives 2 and is refused.
    const int ways = (!o.sound.empty()) + (!o.family.empty() || o.column.has_value()) + o.gridIndex.has_value();
    if (ways > 1) {
        error = "give the sound one way only: --sound, --family/--column or --grid";
        return false;
    }
    // Without a page a slot has no target, unless a chosen sound implies one.
    if (!o.slots.empty() && o.page.empty() && ways == 0) {
        error = "--slot needs --page (or a sound, whose preset page it then turns)";
        return false;
    }
    return true;
}

}  // namespace gnasher
