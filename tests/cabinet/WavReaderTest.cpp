/*
 * Tests the WAV reader on files that are built byte by byte in memory, so that each header field
 * can be set right or wrong at will. A table of small files fixes which formats are accepted and
 * what they decode to. The other tests cover exact integer scaling, paths that are not regular
 * files, and the agreement between the two entry points: readWavFile, which goes through a file,
 * and parseWavBytes, which takes the whole content from memory. Where the two are compared, the
 * same bytes go to both, and the result from memory serves as the reference. Files are written to
 * temporary folders that vanish when their test ends.
 */
#include "cabinet/WavReader.h"
#include "WavTestFiles.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <random>

namespace gnasher {
namespace {

using namespace testwav;

// One file and what reading it must give. The bytes come from a function, so they are built only
// when the case runs; rejected cases leave the later fields at their defaults, which are not
// looked at.
struct WavCase {
    const char* name;
    std::function<Bytes()> build;
    bool accepted;
    size_t channels = 0;
    size_t frames = 0;
    double rate = 0.0;
    std::vector<float> firstChannel = {};  // expected decoded values (checked when given)
};

// These values are exact in each integer width used here, so decoding can return them unchanged:
// in 8 bits they are the codes 0, 64, 128, 160 and 192. Full scale +1 is absent because integer
// codes stop just short of it.
const std::vector<float> kRamp = {-1.0f, -0.5f, 0.0f, 0.25f, 0.5f};

// Accepted files come first, with channels, frames per channel, rate and samples of the first
// channel; the rejected ones follow.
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
             // The three body bytes are followed by a pad byte that the chunk's size does not
             // count. A walk that ignored it would look for the fmt chunk one byte too early.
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
             // Six bytes at four bytes a frame make one whole frame; the last two bytes must not
             // show up as a second one.
             return riffFile({fmtChunk(1, 2, 44100, 16), dataChunk(data)});
         },
         true, 2, 1, 44100.0, {0.5f}},
        {"later fmt replaces the earlier one",
         [] {
             // The two headers disagree in channels, rate and width, so using any field of the
             // first would show: the ten data bytes would be five stereo frames of 8 bits under
             // it, and five mono frames of 16 bits under the second.
             return riffFile({fmtChunk(1, 2, 8000, 8), fmtChunk(1, 1, 22050, 16),
                              dataChunk(encodeSamples(kRamp, 16, false))});
         },
         true, 1, 5, 22050.0, kRamp},
        {"sixteen channels", [] { return simpleWav(std::vector<float>(32, 0.5f), 16, 48000, 16, false); }, true,
         16, 2, 48000.0, {0.5f, 0.5f}},
        {"trailing chunk after data ignored",
         [] {
             // The data is complete before this chunk, so its bytes must not be decoded as more
             // samples.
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
             // Cutting the body from 16 to 14 bytes removes the bit depth, its last field. The
             // size field follows the shortened body, so the chunk itself is well formed and only
             // its content is insufficient.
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

// Each case overwrites the same file. A wrong verdict ends the whole test, since the checks after
// it would index channels that may not be there.
TEST(WavReader, AcceptsTheSupportedSubsetAndRejectsTheRest) {
    TempFolder folder("gnasher-wav");
    for (const WavCase& c : wavCases()) {
        SCOPED_TRACE(c.name);
        const std::string path = folder.file("case.wav");
        writeFile(path, c.build());
        WavData wav;
        // The result starts out with a false rate and three channels of stale samples, so anything
        // the reader fails to replace is noticed.
        wav.sampleRate = 1.0;
        wav.channels.assign(3, std::vector<float>(2, 9.0f));
        const bool ok = readWavFile(path, wav);
        ASSERT_EQ(ok, c.accepted);
        if (!c.accepted) continue;
        EXPECT_EQ(wav.sampleRate, c.rate);
        ASSERT_EQ(wav.channels.size(), c.channels);
        for (const auto& channel : wav.channels) EXPECT_EQ(channel.size(), c.frames);
        // Runs over the expected values only, so a case that gives none skips the sample check.
        for (size_t i = 0; i < c.firstChannel.size(); ++i)
            EXPECT_NEAR(wav.channels[0][i], c.firstChannel[i], 1e-4f) << "sample " << i;
    }
}

TEST(WavReader, DecodesFullScaleIntegersExactly) {
    // Most negative codes map to -1 exactly; 24-bit sign extension works.
    const Bytes file = riffFile({fmtChunk(1, 1, 48000, 24),
                                 dataChunk({0x00, 0x00, 0x80, 0xFF, 0xFF, 0x7F, 0xFF, 0xFF, 0xFF})});
    // Nine bytes, lowest byte first, make the codes 0x800000, 0x7FFFFF and 0xFFFFFF.
    WavData wav;
    ASSERT_TRUE(parseWavBytes(file, wav));
    ASSERT_EQ(wav.channels[0].size(), 3u);
    EXPECT_EQ(wav.channels[0][0], -1.0f);
    EXPECT_EQ(wav.channels[0][1], 8388607.0f / 8388608.0f);
    // All bits set means -1 in two's complement; without sign extension it would come out near +2.
    EXPECT_EQ(wav.channels[0][2], -1.0f / 8388608.0f);

    // The codes are 0x80000000 and 0x40000000; the second is 2^30 out of 2^31, or 0.5. The same
    // result object is reused, so the parse must replace the 24-bit samples.
    const Bytes file32 = riffFile({fmtChunk(1, 1, 48000, 32), dataChunk({0, 0, 0, 0x80, 0, 0, 0, 0x40})});
    ASSERT_TRUE(parseWavBytes(file32, wav));
    EXPECT_EQ(wav.channels[0][0], -1.0f);
    EXPECT_EQ(wav.channels[0][1], 0.5f);
}

TEST(WavReader, MissingOrNotARegularFileFailsAtOnceAndClearsTheResult) {
    TempFolder folder("gnasher-wav-kinds");
    const std::string fifo = folder.file("fifo.wav"), zero = folder.file("zero.wav");
    // Opening a pipe for reading normally waits until someone opens it for writing, and nobody
    // does here.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
    // The link leads to a device that delivers zeros without end, so a reader that read on until
    // the end of the file would not finish.
    ASSERT_EQ(symlink("/dev/zero", zero.c_str()), 0);
    // The empty name yields the temporary folder itself, which exists but is not a file.
    for (const std::string& path : {std::string("/nonexistent/folder/none.wav"), fifo, zero, folder.file("")}) {
        SCOPED_TRACE(path);
        WavData wav;
        // Values the failure has to wipe: afterwards the rate must be 44100 and the channel list
        // empty.
        wav.sampleRate = 8000.0;
        wav.channels.resize(2);
        const auto start = std::chrono::steady_clock::now();
        EXPECT_FALSE(readWavFile(path, wav));
        EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), 5.0);
        EXPECT_EQ(wav.sampleRate, 44100.0);
        EXPECT_TRUE(wav.channels.empty());
    }
}

// Counts samples over all channels together: a stereo file of 40000 frames needs 80000.
Bytes interleavedNoise(size_t samples, uint32_t bits, bool isFloat, unsigned seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    std::vector<float> values(samples);
    for (float& v : values) v = u(rng);
    return encodeSamples(values, bits, isFloat);
}

// A float file whose "data" chunk follows its "fmt " chunk after `zeros` zero
// bytes: empty chunks without a name, 8 bytes each, to walk through.
Bytes zerosBeforeData(size_t zeros) {
    // The RIFF size at the front keeps counting the fmt chunk alone. The case that must be
    // accepted therefore needs a reader that walks on past that size to the end of the bytes.
    Bytes b = riffFile({fmtChunk(3, 1, 48000, 32)});
    b.insert(b.end(), zeros, 0);
    const Bytes data = riffFile({dataChunk(interleavedNoise(20000, 32, true, 3))});
    // Skips the 12 bytes of the second file's RIFF header, leaving just its data chunk to append.
    b.insert(b.end(), data.begin() + 12, data.end());
    return b;
}

// A file is read through a buffer of fixed size, refilled where the walk
// and the frames lead; it must read as its bytes in memory do, and a
// limited extent as the same part of the whole result.
TEST(WavReader, AFileReadsAsItsBytesDoWholeOrInPart) {
    struct FileCase {
        const char* name;
        std::function<Bytes()> build;
        bool accepted;
    };
    const FileCase files[] = {
        {"24-bit, 5 channels, frames across buffer refills",
         [] { return riffFile({fmtChunk(1, 5, 8000, 24), dataChunk(interleavedNoise(5 * 30011, 24, false, 1))}); },
         true},
        {"thousands of odd chunks before fmt",
         [] {
             // Each chunk takes 12 bytes with header and pad, so the fmt chunk lies 60000 bytes
             // into the chunk list.
             std::vector<Chunk> chunks(5000, Chunk{"LIST", {1, 2, 3}});
             chunks.push_back(fmtChunk(1, 2, 44100, 16));
             chunks.push_back(dataChunk(interleavedNoise(2 * 40000, 16, false, 2)));
             return riffFile(chunks);
         },
         true},
        {"zero bytes (empty chunks) between fmt and data", [] { return zerosBeforeData(8 * 25000); }, true},
        // The "data" header then straddles two 8-byte steps and is not found.
        {"a run of zeros that ends inside a chunk header", [] { return zerosBeforeData(8 * 25000 + 4); }, false},
    };
    // No limit, then a limit on channels alone, on both, more channels than the files have with a
    // very short time, and no time at all. The last must still be accepted and give one channel
    // without samples.
    const WavExtent extents[] = {{}, {1}, {2, 0.5}, {16, 0.01}, {1, 0.0}};
    TempFolder folder("gnasher-wav-file");
    for (const FileCase& f : files) {
        SCOPED_TRACE(f.name);
        const Bytes bytes = f.build();
        const std::string path = folder.file("case.wav");
        writeFile(path, bytes);
        WavData whole;
        // The unlimited result from memory is the reference for each extent below.
        ASSERT_EQ(parseWavBytes(bytes, whole), f.accepted);
        for (const WavExtent& extent : extents) {
            SCOPED_TRACE(::testing::Message() << extent.channels << " channels, " << extent.seconds << " s");
            WavData fromFile, fromMemory;
            ASSERT_EQ(readWavFile(path, fromFile, extent), f.accepted);
            ASSERT_EQ(parseWavBytes(bytes, fromMemory, extent), f.accepted);
            // Both readers refused the file, as they should, so there are no samples to compare.
            if (!f.accepted) continue;
            EXPECT_EQ(fromFile.sampleRate, whole.sampleRate);
            EXPECT_EQ(fromFile.channels, fromMemory.channels);
            const size_t channels = std::min(whole.channels.size(), extent.channels);
            // Half a second at 48 kHz asks for 24000 frames, but the file with the zeros holds
            // 20000, so the smaller number counts. Huge durations skip the multiplication, because
            // converting a number too large for size_t is undefined.
            const size_t frames = std::min(whole.channels[0].size(),
                                           extent.seconds > 1e9 ? whole.channels[0].size()
                                                                : static_cast<size_t>(whole.sampleRate * extent.seconds));
            ASSERT_EQ(fromFile.channels.size(), channels);
            for (size_t c = 0; c < channels; ++c)
                EXPECT_TRUE(std::equal(fromFile.channels[c].begin(), fromFile.channels[c].end(),
                                       whole.channels[c].begin(), whole.channels[c].begin() + static_cast<long>(frames)) &&
                            fromFile.channels[c].size() == frames)
                    << "channel " << c;
        }
    }
}

// Holes in a sparse file are zeros, so empty chunk headers: the walk may step
// over a hole without reading it, and lands on the same header as a walk
// over the bytes.
TEST(WavReader, AHoleBeforeTheDataWalksAsItsZerosDo) {
    TempFolder folder("gnasher-wav-hole");
    // 12 bytes of RIFF header, 8 of chunk header and 16 of format: 36 in all.
    const Bytes head = riffFile({fmtChunk(1, 2, 48000, 16)});  // headers start 8-byte steps from here
    const Bytes data = riffFile({dataChunk(interleavedNoise(2 * 3000, 16, false, 5))});
    // Shift 0 puts the data header on one of the 8-byte steps; shift 4 puts it across two of them.
    for (uint64_t shift : {0u, 4u}) {
        SCOPED_TRACE(shift);
        const std::string path = folder.file("hole.wav");
        // Three mebibytes and 1001 further steps keep the gap a multiple of 8 before the shift is
        // added.
        const uint64_t dataAt = head.size() + (uint64_t{3} << 20) + 8 * 1001 + shift;
        // Truncating matters in the second pass: the first pass's data began four bytes earlier,
        // and its first four bytes would otherwise survive in the gap.
        const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(write(fd, head.data(), head.size()), static_cast<ssize_t>(head.size()));
        const size_t rest = data.size() - 12;
        // Writing beyond the end leaves a gap that reads as zeros, which a file system with sparse
        // files need not store.
        ASSERT_EQ(pwrite(fd, data.data() + 12, rest, static_cast<off_t>(dataAt)), static_cast<ssize_t>(rest));
        close(fd);
        // The same content in memory, with the gap written out as real zeros.
        Bytes bytes(dataAt + rest, 0);
        std::copy(head.begin(), head.end(), bytes.begin());
        std::copy(data.begin() + 12, data.end(), bytes.begin() + static_cast<long>(dataAt));
        WavData fromFile, fromMemory;
        const bool accepted = parseWavBytes(bytes, fromMemory);
        // With shift 4 the last step takes four zeros as a name and the letters of "data" as a
        // size, about 1.6 billion, far beyond the end, so the samples are not found.
        EXPECT_EQ(accepted, shift == 0);
        EXPECT_EQ(readWavFile(path, fromFile), accepted);
        EXPECT_EQ(fromFile.channels, fromMemory.channels);
    }
}

}  // namespace
}  // namespace gnasher
