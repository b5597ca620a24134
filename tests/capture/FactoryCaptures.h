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

inline constexpr std::array<FactoryCapture, 5> kFactoryCaptures = {{
    {1, "jc", "Captures/jc-a2lite.a2cap"},
    {2, "deluxe", "Captures/deluxe-a2lite.a2cap"},
    {3, "ac10", "Captures/ac10-a2lite.a2cap"},
    {4, "jcm", "Captures/jcm-a2lite.a2cap"},
    {5, "5153", "Captures/5153-a2lite.a2cap"},
}};

inline std::string factoryCapturePath(const FactoryCapture& capture) {
    return std::string(GNASHER_SOURCE_DIR) + "/content/" + capture.file;
}

}  // namespace gnasher
