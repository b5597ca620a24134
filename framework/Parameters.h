#pragma once
// Host parameters: the descriptor, the mapping between the normalized value the
// host sees (0..1) and the real value the plug-in works with, and the default
// display text.
#include <cstdint>
#include <string>
#include <vector>

namespace qor {

enum class ParameterKind : uint32_t { Continuous = 0, Integer = 1, Toggle = 2, List = 3 };

struct ParameterInfo {
    ParameterKind kind = ParameterKind::Continuous;
    std::string id;    // stable key in the state chunk
    std::string name;  // shown by the host
    std::string unit;  // unit label; may be empty
    float minimum = 0.0f;
    float maximum = 1.0f;
    float defaultValue = 0.5f;  // real value
    float curve = 1.0f;         // power taper exponent; 1 is linear
    bool logarithmic = false;   // only for Continuous with both ends above 0
    uint32_t decimals = 2;      // of the default display text
    bool automatable = true;
    std::vector<std::string> labels;  // choices of a List parameter
};

// Real value of a normalized value (clamped to 0..1 first).
float toReal(const ParameterInfo& info, float normalized);
// Normalized value (0..1) of a real value.
float toNormalized(const ParameterInfo& info, float real);
// A List descriptor whose range is the label positions.
ParameterInfo makeListParameter(std::string id, std::string name, std::vector<std::string> labels,
                                int defaultIndex);
// The text shown for a real value when the plug-in does not format it itself.
std::string defaultText(const ParameterInfo& info, float real);

float clamp01(float x);

}  // namespace qor
