#pragma once
// The factory captures the suite checks: profile, short name and file.
#include <array>
#include <string>

namespace gnasher {

struct FactoryCapture {
    int profile;
    const char* name;  // as tools/captures names it
    const char* file;  // relative to the content folder
};

inline constexpr std::array<FactoryCapture, 1> kFactoryCaptures = {{
    {1, "jc", "Captures/jc-a2lite.a2cap"},
}};

inline std::string factoryCapturePath(const FactoryCapture& capture) {
    return std::string(GNASHER_SOURCE_DIR) + "/content/" + capture.file;
}

}  // namespace gnasher
