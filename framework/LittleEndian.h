#pragma once
// Little-endian fields of the files and chunks the product reads and writes
// (state chunks and payloads, capture files, WAV files, session recordings).
// Byte by byte, so a field may sit at any offset and the result is the same
// on every processor. Depends on nothing but the standard library, so that
// every folder may use it.
#include <cstdint>
#include <cstring>
#include <vector>

namespace qor::le {

inline uint16_t read16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

inline uint32_t read24(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16);
}

inline uint32_t read32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
}

inline uint64_t read64(const uint8_t* p) {
    return static_cast<uint64_t>(read32(p)) | (static_cast<uint64_t>(read32(p + 4)) << 32);
}

inline float readFloat(const uint8_t* p) {
    const uint32_t bits = read32(p);
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

inline double readDouble(const uint8_t* p) {
    const uint64_t bits = read64(p);
    double value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// Writers take the low bits of `v` that fit the field.
inline void write16(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}

inline void write32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

inline void write64(uint8_t* p, uint64_t v) {
    for (int i = 0; i < 8; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

inline void writeFloat(uint8_t* p, float value) {
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    write32(p, bits);
}

inline void writeDouble(uint8_t* p, double value) {
    uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    write64(p, bits);
}

// Appending forms for files built in a growing buffer.
inline void append32(std::vector<uint8_t>& out, uint32_t v) {
    out.resize(out.size() + 4);
    write32(out.data() + out.size() - 4, v);
}

inline void appendFloat(std::vector<uint8_t>& out, float value) {
    out.resize(out.size() + 4);
    writeFloat(out.data() + out.size() - 4, value);
}

}  // namespace qor::le
