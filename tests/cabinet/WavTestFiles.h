/*
 * Builds WAV files as byte vectors from the inside out. Floats are encoded to sample bytes, these
 * and the format fields are wrapped as chunks, and riffFile joins the chunks behind a RIFF header;
 * simpleWav does all of this in one call. Nothing checks that the parts agree, so a test can
 * combine odd formats, false sizes and any chunk order. writeFile then puts the bytes on disk,
 * usually inside a TempFolder.
 */
#pragma once
// A small WAV writer for the tests: chunks of any identifier and size, the
// plain and the extensible format header, and sample encoders.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

namespace gnasher::testwav {

using Bytes = std::vector<unsigned char>;

// Appends the low 16 bits, lowest byte first, and drops the rest.
inline void put16(Bytes& b, uint32_t v) {
    b.push_back(static_cast<unsigned char>(v));
    b.push_back(static_cast<unsigned char>(v >> 8));
}
// Low half first: 0x12345678 becomes 78 56 34 12.
inline void put32(Bytes& b, uint32_t v) {
    put16(b, v & 0xFFFF);
    put16(b, v >> 16);
}

// The id should have four characters, since it is written as it stands, without padding or
// cutting.
struct Chunk {
    std::string id;
    Bytes body;
    int64_t declaredSize = -1;  // the size field; -1: the body's size
};

inline Chunk fmtChunk(uint32_t format, uint32_t channels, uint32_t rate, uint32_t bits,
                      int subFormat = -1) {
    Chunk c{"fmt ", {}};
    // A subFormat of 0 or more selects the extensible header, and format is then ignored.
    put16(c.body, subFormat >= 0 ? 0xFFFE : format);
    put16(c.body, channels);
    put32(c.body, rate);
    // Bytes per second, then bytes per frame: 16-bit stereo at 44100 Hz gives 176400 and 4.
    put32(c.body, rate * channels * bits / 8);
    put16(c.body, channels * bits / 8);
    put16(c.body, bits);
    if (subFormat >= 0) {
        // The extension's length: 2 + 4 + 2 + 14 bytes follow this field.
        put16(c.body, 22);
        put16(c.body, bits);
        put32(c.body, 0);
        put16(c.body, static_cast<uint32_t>(subFormat));
        const unsigned char guidTail[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                                            0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
        c.body.insert(c.body.end(), guidTail, guidTail + 14);
    }
    return c;
}

// Samples as the given encoding: integer PCM of 8..32 bits (values -1..1
// scaled and clipped) or 32-bit float.
inline Bytes encodeSamples(const std::vector<float>& values, uint32_t bits, bool isFloat) {
    Bytes b;
    for (float v : values) {
        if (isFloat) {
            // The float's bits are copied unscaled and unclipped, so values such as -2.5 survive.
            uint32_t u;
            std::memcpy(&u, &v, 4);
            put32(b, u);
            continue;
        }
        if (bits == 8) {
            // 8-bit samples are unsigned around 128: -0.5 becomes 64, and 1.0 would be 256 and is
            // clipped to 255.
            const long q = std::lround(v * 128.0f) + 128;
            b.push_back(static_cast<unsigned char>(q < 0 ? 0 : q > 255 ? 255 : q));
            continue;
        }
        // Double holds the 32-bit limit 2147483647 exactly, which float cannot.
        const double scale = std::ldexp(1.0, static_cast<int>(bits) - 1);
        double q = std::round(static_cast<double>(v) * scale);
        if (q > scale - 1) q = scale - 1;
        if (q < -scale) q = -scale;
        // Going through a signed integer keeps negative values defined and gives their two's
        // complement.
        const uint32_t u = static_cast<uint32_t>(static_cast<int64_t>(q));
        for (uint32_t i = 0; i < bits / 8; ++i) b.push_back(static_cast<unsigned char>(u >> (8 * i)));
    }
    return b;
}

inline Chunk dataChunk(Bytes body, int64_t declaredSize = -1) {
    return Chunk{"data", std::move(body), declaredSize};
}

inline Bytes riffFile(const std::vector<Chunk>& chunks, const char* riff = "RIFF",
                      const char* wave = "WAVE") {
    Bytes b(riff, riff + 4);
    // A placeholder, overwritten below once the length is known.
    put32(b, 0);
    b.insert(b.end(), wave, wave + 4);
    for (const Chunk& c : chunks) {
        b.insert(b.end(), c.id.begin(), c.id.end());
        put32(b, static_cast<uint32_t>(c.declaredSize >= 0 ? c.declaredSize : c.body.size()));
        b.insert(b.end(), c.body.begin(), c.body.end());
        // The pad follows the real body length, whatever size was declared.
        if (c.body.size() % 2 == 1) b.push_back(0);
    }
    // The size leaves out the identifier and the size field itself, so a file without chunks says
    // 4.
    const uint32_t riffSize = static_cast<uint32_t>(b.size() - 8);
    for (int i = 0; i < 4; ++i) b[4 + i] = static_cast<unsigned char>(riffSize >> (8 * i));
    return b;
}

// A plain mono or multi-channel file with interleaved samples.
inline Bytes simpleWav(const std::vector<float>& interleaved, uint32_t channels, uint32_t rate,
                       uint32_t bits, bool isFloat) {
    return riffFile({fmtChunk(isFloat ? 3 : 1, channels, rate, bits),
                     dataChunk(encodeSamples(interleaved, bits, isFloat))});
}

// Replaces an existing file, so a path can be reused; empty content still creates the file.
inline void writeFile(const std::string& path, const Bytes& bytes) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return;
    if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
}

// A fresh folder under the system's temporary folder, removed at the end.
struct TempFolder {
    std::filesystem::path path;
    explicit TempFolder(const std::string& tag) {
        // The process number separates programs running at once, the counter the folders within
        // one.
        path = std::filesystem::temp_directory_path() /
               (tag + "-" + std::to_string(::getpid()) + "-" + std::to_string(counter()++));
        std::filesystem::create_directories(path);
    }
    ~TempFolder() {
        // With the error code a failed removal does not throw from the destructor.
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
    std::string file(const std::string& name) const { return (path / name).string(); }
    static int& counter() {
        static int c = 0;
        return c;
    }
};

}  // namespace gnasher::testwav
