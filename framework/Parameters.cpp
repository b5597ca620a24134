/*
 * Converts between the 0..1 position a host stores and the real value a plug-in works with, and
 * turns real values into text. toReal and toNormalized are inverse paths that branch on the
 * parameter's kind, so a change to a taper in one needs the opposite change in the other. Integer,
 * List and Toggle values snap to steps on the way to real. The functions keep no state: each
 * result depends on the descriptor and the number passed in.
 */
#include "framework/Parameters.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace qor {

float clamp01(float x) {
    // A NaN fails both comparisons and comes back unchanged, so callers must filter it out first.
    if (x < 0.0f) return 0.0f;
    if (x > 1.0f) return 1.0f;
    return x;
}

namespace {

bool usesLogTaper(const ParameterInfo& info) {
    // The log taper divides by the minimum and takes a logarithm of the ratio, so both ends must
    // be above 0; otherwise the power curve applies.
    return info.kind == ParameterKind::Continuous && info.logarithmic && info.minimum > 0.0f &&
           info.maximum > 0.0f;
}

int labelCount(const ParameterInfo& info) { return static_cast<int>(info.labels.size()); }

}  // namespace

float toReal(const ParameterInfo& info, float normalized) {
    const float n = clamp01(normalized);
    const float span = info.maximum - info.minimum;
    switch (info.kind) {
        case ParameterKind::Integer:
            // With a range of 1..5, 0.3 gives 1 + 0.3 * 4 = 2.2, which rounds to 2.
            return std::round(info.minimum + n * span);
        case ParameterKind::List: {
            const int k = labelCount(info);
            if (k < 2) return 0.0f;
            // Positions are spread evenly over k - 1 steps: with 4 labels, 0.5 gives 1.5, which
            // rounds away from zero to index 2.
            const long r = std::clamp(lroundf(n * static_cast<float>(k - 1)), 0L, static_cast<long>(k - 1));
            return static_cast<float>(r);
        }
        case ParameterKind::Toggle:
            return n >= 0.5f ? 1.0f : 0.0f;
        case ParameterKind::Continuous:
            break;
    }
    // Equal moves multiply by equal factors: for 20..20000, 0.5 gives 20 * sqrt(1000), about 632.
    if (usesLogTaper(info)) return info.minimum * powf(info.maximum / info.minimum, n);
    if (info.curve == 1.0f) return info.minimum + n * span;
    // With curve 2 over 0..1, 0.25 gives 0.25^(1/2) = 0.5; toNormalized squares 0.5 to get back to
    // 0.25.
    return info.minimum + span * powf(n, 1.0f / info.curve);
}

float toNormalized(const ParameterInfo& info, float real) {
    if (info.kind == ParameterKind::List) {
        const int k = labelCount(info);
        if (k < 2) return 0.0f;
        return clamp01(real / static_cast<float>(k - 1));
    }
    if (info.kind == ParameterKind::Toggle) return real >= 0.5f ? 1.0f : 0.0f;
    // An empty range would divide by zero below.
    if (info.maximum == info.minimum) return 0.0f;
    // std::clamp needs ordered bounds, but a range may run downwards: for 10..0, the real value 8
    // gives (8 - 10) / (0 - 10) = 0.2.
    const float low = std::min(info.minimum, info.maximum);
    const float high = std::max(info.minimum, info.maximum);
    const float x = std::clamp(real, low, high);
    float base = (x - info.minimum) / (info.maximum - info.minimum);
    if (usesLogTaper(info)) {
        base = logf(x / info.minimum) / logf(info.maximum / info.minimum);
    } else if (info.kind == ParameterKind::Continuous && info.curve != 1.0f) {
        return clamp01(powf(base, info.curve));
    }
    return clamp01(base);
}

ParameterInfo makeListParameter(std::string id, std::string name, std::vector<std::string> labels,
                                int defaultIndex) {
    ParameterInfo info;
    info.kind = ParameterKind::List;
    info.id = std::move(id);
    info.name = std::move(name);
    info.labels = std::move(labels);
    info.minimum = 0.0f;
    // The size is unsigned, so subtracting 1 from an empty list would wrap around.
    info.maximum = info.labels.empty() ? 0.0f : static_cast<float>(info.labels.size() - 1);
    info.defaultValue = static_cast<float>(defaultIndex);
    return info;
}

namespace {

// "-0.00" and the like lose their sign.
void dropNegativeZero(std::string& text) {
    if (text.empty() || text[0] != '-') return;
    // "-0.00" becomes "0.00", while "-0.05" keeps its sign because the 5 is found.
    if (text.find_first_not_of("0.", 1) == std::string::npos) text.erase(0, 1);
}

}  // namespace

std::string defaultText(const ParameterInfo& info, float real) {
    char buffer[64];
    switch (info.kind) {
        case ParameterKind::Integer:
            std::snprintf(buffer, sizeof buffer, "%ld", lroundf(real));
            return buffer;
        case ParameterKind::List: {
            if (info.labels.empty()) return {};
            const long last = static_cast<long>(info.labels.size()) - 1;
            // Indices outside the list show the nearest end label.
            return info.labels[static_cast<size_t>(std::clamp(lroundf(real), 0L, last))];
        }
        case ParameterKind::Toggle:
            return real >= 0.5f ? "On" : "Off";
        case ParameterKind::Continuous:
            break;
    }
    // The cap keeps the text within the buffer: a sign, 39 digits of the largest float, a point
    // and 20 decimals make 61 characters.
    std::snprintf(buffer, sizeof buffer, "%.*f", static_cast<int>(std::min<uint32_t>(info.decimals, 20)),
                  static_cast<double>(real));
    std::string text = buffer;
    dropNegativeZero(text);
    return text;
}

}  // namespace qor
