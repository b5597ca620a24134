// The normalized/real mapping of host parameters and their default texts.
#include <gtest/gtest.h>

#include <cmath>

#include "framework/Parameters.h"

namespace {

using qor::ParameterInfo;
using qor::ParameterKind;

// Thirteen labels give the range 0 to 12, so one page is 1/12 of the normalized range. The mapping
// and text cases depend on this count and order.
ParameterInfo pageParameter() {
    return qor::makeListParameter("page", "Page",
                                  {"Preset1", "Preset2", "Mix", "Input", "Amp", "High Gain", "Cab", "Cab IR", "EQ",
                                   "Harmony", "Chorus", "Delay", "Reverb"},
                                  0);
}

// Fields not set here keep the descriptor's defaults: kind Continuous, two decimals and a default
// value of 0.5, even where that lies outside the range, as with 20 to 20000.
ParameterInfo continuous(float minimum, float maximum, float curve = 1.0f, bool logarithmic = false) {
    ParameterInfo info;
    info.minimum = minimum;
    info.maximum = maximum;
    info.curve = curve;
    info.logarithmic = logarithmic;
    return info;
}

ParameterInfo ofKind(ParameterKind kind, float minimum, float maximum) {
    ParameterInfo info = continuous(minimum, maximum);
    info.kind = kind;
    return info;
}

TEST(ParameterDescriptor, FreshDescriptorDefaults) {
    const ParameterInfo info;
    EXPECT_EQ(info.kind, ParameterKind::Continuous);
    EXPECT_EQ(info.curve, 1.0f);
    EXPECT_FALSE(info.logarithmic);
    EXPECT_EQ(info.decimals, 2u);
    EXPECT_TRUE(info.automatable);
    EXPECT_EQ(info.minimum, 0.0f);
    EXPECT_EQ(info.maximum, 1.0f);
    EXPECT_EQ(info.defaultValue, 0.5f);
    EXPECT_TRUE(info.labels.empty());
}

TEST(ParameterDescriptor, ListParameterTakesItsRangeFromTheLabels) {
    const ParameterInfo page = pageParameter();
    EXPECT_EQ(page.kind, ParameterKind::List);
    EXPECT_EQ(page.minimum, 0.0f);
    EXPECT_EQ(page.maximum, 12.0f);
    EXPECT_EQ(page.defaultValue, 0.0f);
    // With no labels the maximum stays at 0 instead of becoming -1, and the default is kept as
    // passed, not clamped into the range.
    const ParameterInfo empty = qor::makeListParameter("x", "X", {}, 3);
    EXPECT_EQ(empty.maximum, 0.0f);
    EXPECT_EQ(empty.defaultValue, 3.0f);
}

// Both mapping tests use this record in opposite directions: ToReal feeds in normalized and
// expects real, ToNormalized the reverse. In the clamping and rounding rows the two values are
// therefore not inverses of each other.
struct RealCase {
    const char* what;
    ParameterInfo info;
    float normalized;
    float real;
};

TEST(ParameterMapping, ToReal) {
    // The page rows scale by 12: 0.54 gives 6.48 and so 6, 0.55 gives 6.6 and so 7. The
    // logarithmic centre is 20 * 1000^0.5, about 632.456, and curve 2 takes the root, 0.25^(1/2) =
    // 0.5. The integer rows land on 1.5 and -1.5, which must become 2 and -2.
    const RealCase cases[] = {
        {"page 0.5", pageParameter(), 0.5f, 6.0f},
        {"page 0.54 rounds down", pageParameter(), 0.54f, 6.0f},
        {"page 0.55 rounds up", pageParameter(), 0.55f, 7.0f},
        {"page 1", pageParameter(), 1.0f, 12.0f},
        {"page below range clamps", pageParameter(), -0.3f, 0.0f},
        {"list with one label", qor::makeListParameter("x", "X", {"only"}, 0), 0.9f, 0.0f},
        {"log 20..20000 centre", continuous(20.0f, 20000.0f, 1.0f, true), 0.5f, 632.456f},
        {"curve 2", continuous(0.0f, 1.0f, 2.0f), 0.25f, 0.5f},
        {"linear above range clamps", continuous(-10.0f, 10.0f), 1.5f, 10.0f},
        {"linear", continuous(-10.0f, 10.0f), 0.75f, 5.0f},
        {"integer halves away from zero", ofKind(ParameterKind::Integer, 0.0f, 3.0f), 0.5f, 2.0f},
        {"integer negative range", ofKind(ParameterKind::Integer, -3.0f, 0.0f), 0.5f, -2.0f},
        {"toggle at 0.5", ofKind(ParameterKind::Toggle, 0.0f, 1.0f), 0.5f, 1.0f},
        {"toggle below 0.5", ofKind(ParameterKind::Toggle, 0.0f, 1.0f), 0.49f, 0.0f},
        {"log taper ignored with zero minimum", continuous(0.0f, 100.0f, 1.0f, true), 0.5f, 50.0f},
    };
    for (const RealCase& c : cases) EXPECT_NEAR(qor::toReal(c.info, c.normalized), c.real, 1e-3f) << c.what;
}

TEST(ParameterMapping, ToNormalized) {
    // A reversed range still measures from minimum to maximum: 7.5 in 10 to 0 gives (7.5 - 10) /
    // (0 - 10) = 0.25, while -3 gives 1.3 and clamps to 1. The empty range expects 0, since its
    // zero width can't be divided by. Curve 2 squares here, 0.5^2 = 0.25, undoing the root in the
    // other direction.
    const RealCase cases[] = {
        {"page 12", pageParameter(), 1.0f, 12.0f},
        {"page 13 clamps", pageParameter(), 1.0f, 13.0f},
        {"page -1 clamps", pageParameter(), 0.0f, -1.0f},
        {"page 6", pageParameter(), 0.5f, 6.0f},
        {"log 20..20000", continuous(20.0f, 20000.0f, 1.0f, true), 0.5f, 632.456f},
        {"curve 2", continuous(0.0f, 1.0f, 2.0f), 0.25f, 0.5f},
        {"empty range", continuous(5.0f, 5.0f), 0.0f, 5.0f},
        {"reversed range", continuous(10.0f, 0.0f), 0.25f, 7.5f},
        {"reversed range clamps", continuous(10.0f, 0.0f), 1.0f, -3.0f},
        {"integer", ofKind(ParameterKind::Integer, 0.0f, 4.0f), 0.75f, 3.0f},
        {"toggle", ofKind(ParameterKind::Toggle, 0.0f, 1.0f), 1.0f, 0.7f},
    };
    for (const RealCase& c : cases) EXPECT_NEAR(qor::toNormalized(c.info, c.real), c.normalized, 1e-4f) << c.what;
}

TEST(ParameterMapping, RoundTripsOverTheRange) {
    // Only continuous parameters are listed, because the other kinds round to whole steps and
    // could not return every position.
    const ParameterInfo infos[] = {continuous(20.0f, 20000.0f, 1.0f, true), continuous(0.0f, 1.0f, 2.0f),
                                   continuous(-24.0f, 24.0f), continuous(0.0f, 10.0f, 0.5f)};
    // The step 0.0625 is a power of two, so the float sums are exact and the loop reaches 1.0
    // itself, 17 points in all.
    for (const ParameterInfo& info : infos)
        for (float n = 0.0f; n <= 1.0f; n += 0.0625f)
            EXPECT_NEAR(qor::toNormalized(info, qor::toReal(info, n)), n, 1e-4f) << info.minimum << " " << n;
}

// The value is in real units, not normalized, so a list row gives a label index: 5 is "High Gain"
// on the page parameter.
struct TextCase {
    const char* what;
    ParameterInfo info;
    float real;
    const char* text;
};

TEST(ParameterText, DefaultTextByKind) {
    ParameterInfo oneDecimal = continuous(-1.0f, 1.0f);
    oneDecimal.decimals = 1;
    // Rounding comes before the sign is decided: -0.001 at two decimals would be "-0.00" and must
    // read "0.00". A list index past the end, 40, takes the last label.
    const TextCase cases[] = {
        {"continuous two decimals", continuous(0.0f, 1.0f), 0.5f, "0.50"},
        {"negative zero loses its sign", continuous(-1.0f, 1.0f), -0.001f, "0.00"},
        {"negative value keeps its sign", continuous(-1.0f, 1.0f), -0.25f, "-0.25"},
        {"one decimal", oneDecimal, 0.26f, "0.3"},
        {"integer", ofKind(ParameterKind::Integer, 0.0f, 10.0f), 3.5f, "4"},
        {"toggle on", ofKind(ParameterKind::Toggle, 0.0f, 1.0f), 1.0f, "On"},
        {"toggle off", ofKind(ParameterKind::Toggle, 0.0f, 1.0f), 0.0f, "Off"},
        {"list label", pageParameter(), 5.0f, "High Gain"},
        {"list clamps", pageParameter(), 40.0f, "Reverb"},
        {"list without labels", qor::makeListParameter("x", "X", {}, 0), 0.0f, ""},
    };
    for (const TextCase& c : cases) EXPECT_EQ(qor::defaultText(c.info, c.real), c.text) << c.what;
}

}  // namespace
