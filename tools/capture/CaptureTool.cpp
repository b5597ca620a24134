// gnasher-capture: the capture-file tool.
//   pack WEIGHTS OUT.a2cap   a valid file from 1,871 weights in file order
//   info FILE.a2cap          the header and the plug-in's verdict
//   run FILE.a2cap IN.wav OUT.wav   the capture applied as the plug-in does
#include <sndfile.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "GnasherVersion.h"
#include "capture/CaptureFile.h"
#include "capture/CaptureSlot.h"
#include "framework/LittleEndian.h"
#include "tools/capture/WeightList.h"

namespace {

using namespace gnasher;

// Shown on standard output for --help and on the error stream for a bad command line, so the exit
// codes listed here have to keep matching what main and the three commands return.
constexpr const char* kUsage =
    "Usage: gnasher-capture pack WEIGHTS OUT.a2cap\n"
    "  or:  gnasher-capture info FILE.a2cap\n"
    "  or:  gnasher-capture run FILE.a2cap IN.wav OUT.wav\n"
    "Packs, inspects and runs the neural capture files of Purrvex Gnash.\n"
    "\n"
    "  pack   writes a valid capture file from WEIGHTS, one JSON array or a plain\n"
    "         list (blanks, commas or line ends between, \"#\" comments) of the\n"
    "         1871 numbers in file order\n"
    "  info   prints the file's header and the plug-in's verdict on it\n"
    "  run    applies the capture to IN.wav as the plug-in does (the mean of its\n"
    "         channels in, one float channel out)\n"
    "\n"
    "  -h, --help      this text\n"
    "  -V, --version   the version\n"
    "\n"
    "Exit codes: 0 done, 1 the file is refused or cannot be read or written,\n"
    "2 bad command line.\n";

// A bad command line: the usage on the error stream.
int usage() {
    std::fputs(kUsage, stderr);
    // 2 tells a script that the command line was wrong, as opposed to 1 for a file that was
    // refused or could not be read or written.
    return 2;
}

// Reads the whole file in one go. Binary mode leaves line ends as they are; the parser takes "\r"
// as a blank. An empty file is no read error: it gives an empty text, which pack then refuses for
// holding 0 weights.
bool readText(const std::string& path, std::string& text) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream buffer;
    buffer << in.rdbuf();
    text = buffer.str();
    return !in.bad();
}

// The list is read, parsed and counted before the output is opened, because fopen with "wb"
// empties an existing file. Refused weights therefore leave an older capture at that path
// untouched.
int pack(const std::string& weightsPath, const std::string& outPath) {
    std::string text, error;
    if (!readText(weightsPath, text)) {
        std::fprintf(stderr, "gnasher-capture: cannot read %s\n", weightsPath.c_str());
        return 1;
    }
    std::vector<float> values;
    if (!parseWeightList(text, values, error)) {
        std::fprintf(stderr, "gnasher-capture: %s: %s\n", weightsPath.c_str(), error.c_str());
        return 1;
    }
    // buildCaptureFile gets a bare pointer and no length, so the count has to be exact before the
    // call. The parser accepts lists of any length; "[]" parses without error and stops here with
    // 0 weights.
    if (values.size() != static_cast<std::size_t>(kCaptureWeightCount)) {
        std::fprintf(stderr, "gnasher-capture: %s holds %zu weights, not %d\n", weightsPath.c_str(), values.size(),
                     kCaptureWeightCount);
        return 1;
    }
    const std::vector<std::uint8_t> bytes = buildCaptureFile(values.data());
    std::FILE* out = std::fopen(outPath.c_str(), "wb");
    // A null `out` short-circuits to false, so a failed open and a short write share the message
    // below.
    const bool written = out && std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
    // Buffered bytes may reach the disk only on closing, so the result of fclose counts as much as
    // that of fwrite.
    if (out && std::fclose(out) != 0) return 1;
    if (!written) {
        std::fprintf(stderr, "gnasher-capture: cannot write %s\n", outPath.c_str());
        return 1;
    }
    return 0;
}

// The switch has no default, so a compiler can warn when a new verdict lacks its text. The empty
// string after it only serves values outside the enumeration.
const char* verdictLine(CaptureVerdict verdict) {
    switch (verdict) {
        case CaptureVerdict::Valid: return "valid";
        case CaptureVerdict::Missing: return "rejected as missing";
        case CaptureVerdict::Invalid: return "rejected as an invalid capture";
        case CaptureVerdict::InvalidWeights: return "rejected for invalid weights";
    }
    return "";
}

// Reads and checks a file exactly as the plug-in does.
// bytes: the file's first 7,980 bytes at most; fileSize: its size.
CaptureCheck checkFile(const std::string& path, CaptureWeights& weights, std::vector<std::uint8_t>& bytes,
                       std::uint64_t& fileSize) {
    CaptureCheck check;
    if (!readCaptureBytes(path, bytes, fileSize)) {
        // Only the reason is filled in here; the verdict stays as CaptureCheck initialises it.
        // Both callers decide by the verdict, so that initial value must not be Valid.
        check.reason = "cannot open or read the file";
        return check;
    }
    check = checkCaptureBytes(weights, bytes, fileSize);
    if (check.verdict != CaptureVerdict::Valid && bytes.size() >= 80) {
        // The header fields for people, also when a later check failed.
        parseCaptureHeader(bytes.data(), bytes.size(), &check.info);
    }
    return check;
}

// A field of 2 or 4 bytes; bytes past the end of a short file read as 0.
std::uint32_t field(const std::vector<std::uint8_t>& b, std::size_t at, int size) {
    // The array starts as zeros, so a field of 2 bytes can go through the same 32-bit read: the
    // bytes 01 02 become 01 02 00 00 and give 0x0201.
    std::uint8_t bytes[4] = {};
    for (std::size_t i = 0; i < static_cast<std::size_t>(size) && at + i < b.size(); ++i) bytes[i] = b[at + i];
    return qor::le::read32(bytes);
}

// The raw fields that the checks look at, as the file holds them.
void printRawFields(const std::vector<std::uint8_t>& b) {
    // The fields printed first end at byte 28, so 32 bytes cover them. A shorter file gets no raw
    // lines at all.
    if (b.size() < 32) return;
    std::printf("magic: %s\n", field(b, 0, 4) == kCaptureMagic ? "A2CP" : "wrong");
    std::printf("version: %u\n", field(b, 4, 2));
    const std::uint32_t length = field(b, 8, 4);
    std::printf("totalLength: %u\n", length);
    std::printf("weightsOffset: %u\n", field(b, 12, 4));
    std::printf("crc32: %08x", field(b, 24, 4));
    // `length` comes from the file itself, so it is compared with the bytes really held before
    // captureCrc walks over that many. When it is out of range, only the stored value is printed.
    if (length >= 32 && length <= b.size()) std::printf(" (computed %08x)", captureCrc(b.data(), length));
    std::printf("\n");
    // Byte 87 is the last one indexed directly below, without the bounds check that field() makes,
    // hence at least 88 bytes.
    if (b.size() < 88) return;
    std::printf("architecture: %u\n", b[80]);
    std::printf("reservedFlag: %u\n", b[87]);
}

// Prints the header before the verdict, so a refused file still shows what it holds. The weights
// are needed only as a target for the check and are dropped on return.
int info(const std::string& path) {
    auto weights = std::make_unique<CaptureWeights>();
    std::vector<std::uint8_t> bytes;
    std::uint64_t fileSize = 0;
    const CaptureCheck check = checkFile(path, *weights, bytes, fileSize);
    const CaptureInfo& i = check.info;
    std::printf("file: %s\n", path.c_str());
    std::printf("size: %llu\n", static_cast<unsigned long long>(fileSize));
    printRawFields(bytes);
    std::printf("weightCount: %u\n", i.weightCount);
    // 17 significant digits tell any two doubles apart, so a rate slightly off a round number
    // shows as such.
    std::printf("sampleRate: %.17g\n", i.sampleRate);
    std::printf("inputChannels: %u\n", i.inputChannels);
    std::printf("outputChannels: %u\n", i.outputChannels);
    std::printf("channels: %u\n", i.channels);
    std::printf("headChannels: %u\n", i.headChannels);
    std::printf("layerCount: %u\n", i.layerCount);
    std::printf("headTaps: %u\n", i.headTaps);
    std::printf("verdict: %s\n", verdictLine(check.verdict));
    if (check.verdict != CaptureVerdict::Valid) {
        std::printf("reason: %s\n", check.reason.c_str());
        // The line the plug-in prints, with the name it would be given.
        std::fflush(stdout);
        // The flush above puts the lines printed so far out first, so this one follows them even
        // if it goes to another stream.
        reportCaptureVerdict(check.verdict, path);
        return 1;
    }
    return 0;
}

int run(const std::string& capturePath, const std::string& inPath, const std::string& outPath) {
    auto slot = std::make_unique<CaptureSlot>();
    std::vector<std::uint8_t> bytes;
    std::uint64_t fileSize = 0;
    // The weights are checked straight into the slot that will run them, so they are not read a
    // second time later.
    const CaptureCheck check = checkFile(capturePath, slot->weights, bytes, fileSize);
    if (check.verdict != CaptureVerdict::Valid) {
        std::fprintf(stderr, "gnasher-capture: %s: %s\n", capturePath.c_str(), check.reason.c_str());
        return 1;
    }
    // libsndfile wants the format field to be 0 when it opens a file for reading, hence the zeroed
    // structure.
    SF_INFO format{};
    SNDFILE* in = sf_open(inPath.c_str(), SFM_READ, &format);
    if (!in) {
        std::fprintf(stderr, "gnasher-capture: %s: %s\n", inPath.c_str(), sf_strerror(nullptr));
        return 1;
    }
    initCaptureState(*slot);
    // Set before prepareCapture, which goes by this flag; the weights are already in place from
    // checkFile.
    slot->loaded.store(1, std::memory_order_release);
    prepareCapture(*slot, capturePath, static_cast<double>(format.samplerate));  // loaded: rate and reset only

    SF_INFO outFormat{};
    outFormat.samplerate = format.samplerate;
    outFormat.channels = 1;
    // Float samples keep output beyond full scale, which an integer format would have to clip.
    outFormat.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    SNDFILE* out = sf_open(outPath.c_str(), SFM_WRITE, &outFormat);
    if (!out) {
        std::fprintf(stderr, "gnasher-capture: %s: %s\n", outPath.c_str(), sf_strerror(nullptr));
        sf_close(in);
        return 1;
    }
    const int channels = format.channels;
    // Read after prepareCapture. It limits each read, so processCapture is never handed more
    // frames than the slot's capacity.
    const int chunk = slot->chunkCapacity;
    std::vector<float> frames(static_cast<std::size_t>(chunk * channels)), mono(static_cast<std::size_t>(chunk)),
        result(static_cast<std::size_t>(chunk));
    bool ok = true;
    sf_count_t got;
    // Counts are in frames, not samples: with 2 channels, `got` frames fill 2 * got floats. The
    // last block is usually shorter, and 0 ends the loop.
    while ((got = sf_readf_float(in, frames.data(), chunk)) > 0) {
        // The plug-in feeds the capture the mean of its inputs.
        for (sf_count_t f = 0; f < got; ++f) {
            float sum = 0.0f;
            for (int c = 0; c < channels; ++c) sum += frames[static_cast<std::size_t>(f * channels + c)];
            const float x = sum / static_cast<float>(channels);
            // A float file can hold NaN or infinity; such a mean becomes silence before it reaches
            // the capture. Channels of 0.5 and -0.1 give 0.2.
            mono[static_cast<std::size_t>(f)] = std::isfinite(x) ? x : 0.0f;
        }
        processCapture(*slot, mono.data(), result.data(), static_cast<int>(got));
        if (sf_writef_float(out, result.data(), got) != got) {
            ok = false;
            break;
        }
    }
    sf_close(in);
    // sf_close stands first in the condition so that the output is closed even after a failed
    // write; its own failure counts too.
    if (sf_close(out) != 0 || !ok) {
        std::fprintf(stderr, "gnasher-capture: cannot write %s\n", outPath.c_str());
        return 1;
    }
    return 0;
}

}  // namespace

// Each command needs its exact number of arguments. A missing or extra one, like an unknown
// command, falls through to the usage and exit code 2.
int main(int argc, char** argv) {
    if (argc < 2) return usage();
    const std::string command = argv[1];
    if (argc == 2 && (command == "-h" || command == "--help")) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    if (argc == 2 && (command == "-V" || command == "--version")) {
        std::printf("gnasher-capture (%s) %s\n", identity::kName, identity::kVersionText);
        return 0;
    }
    if (command == "pack" && argc == 4) return pack(argv[2], argv[3]);
    if (command == "info" && argc == 3) return info(argv[2]);
    if (command == "run" && argc == 5) return run(argv[2], argv[3], argv[4]);
    return usage();
}
