/*
 * Checks how ten gains become 31. One helper builds a source dictionary from gains listed low to
 * high; another runs the generator, checks that all 31 results are numbers and returns them by
 * band index for the tests to compare. The expected lists place the source gains at bands 2, 5, 8
 * and so on up to 29, with two computed bands between neighbours.
 */
#include "app/presets/OVEqualizerValueGenerator.h"

#include "app/presets/OVEQThresholdValues.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

fnd::Value tenBands(const std::vector<double>& gains) {
    fnd::Value values = fnd::Value::dictionary();
    for (size_t i = 0; i < gains.size(); ++i) {
        // Gain i goes under the i-th key, so a list may hold at most ten gains.
        values.set(OVEqualizerValueGenerator::tenBandKeys()[i], gains[i]);
    }
    return values;
}

std::vector<double> expanded(const fnd::Value& source) {
    const fnd::Value result = OVEqualizerValueGenerator().generate31BandValuesFrom(source);
    EXPECT_EQ(result.size(), 31u);
    std::vector<double> gains;
    for (int band = 0; band < 31; ++band) {
        const fnd::Value& gain = result[std::to_string(band)];
        EXPECT_TRUE(gain.isNumber()) << band;
        gains.push_back(gain.doubleValue());
    }
    return gains;
}

TEST(OVEqualizerValueGenerator, ExpandsTenBandsOverThirtyOne) {
    struct Case {
        const char* what;
        fnd::Value source;
        std::vector<double> expected;
    };
    // Between sources 0 and 3 the midpoint is 1.5, and halving again towards each side gives 0.75
    // and 2.25. The 0.75 step then continues below band 2 as -0.75 and -1.5.
    const std::vector<Case> cases{
        {"zig-zag: quarter points inside, slopes continued at the ends",
         tenBands({0, 3, 6, 3, 0, -3, -6, -3, 0, 3}),
         {-1.5,  -0.75, 0,     0.75,  2.25, 3,     3.75,  5.25, 6,     5.25,  3.75, 3,    2.25, 0.75, 0,   -0.75,
          -2.25, -3,    -3.75, -5.25, -6,   -5.25, -3.75, -3,   -2.25, -0.75, 0,    0.75, 2.25, 3,    3.75}},
        {"flat", tenBands(std::vector<double>(10, 4.5)), std::vector<double>(31, 4.5)},
        {"empty", fnd::Value::dictionary(), std::vector<double>(31, 0.0)},
        {"not a dictionary", fnd::Value("flat"), std::vector<double>(31, 0.0)},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(expanded(c.source), c.expected) << c.what;
    }
}

TEST(OVEqualizerValueGenerator, ReadsOnlyTheTenBandKeysAndLeavesTheEndsUnclamped) {
    // A full 31-band list: only the ten band positions count, the others are recomputed.
    fnd::Value source = fnd::Value::dictionary();
    for (int band = 0; band < 31; ++band) {
        source.set(std::to_string(band), 9.0);
    }
    source.set("2", 12.0);
    source.set("5", -12.0);
    const fnd::Value before = source;
    const std::vector<double> gains = expanded(source);
    EXPECT_EQ(source, before);
    // The midpoint of 12 and -12 is 0, hence 6 and -6 here; the same step of 6 carried downwards
    // gives 18 and 24.
    EXPECT_DOUBLE_EQ(gains[3], 6.0);
    EXPECT_DOUBLE_EQ(gains[4], -6.0);
    EXPECT_DOUBLE_EQ(gains[1], 18.0);
    // The lowest band leaves the gain range: whoever plays the list clips it.
    EXPECT_DOUBLE_EQ(gains[0], 24.0);
    EXPECT_GT(gains[0], OVEQThresholdValues::maxGainValue);
    EXPECT_DOUBLE_EQ(gains[8], 9.0);
}

TEST(OVEqualizerValueGenerator, ComputesInSinglePrecision) {
    // Neither 0.1 nor 0.2 is exact in binary, so arithmetic done in double would miss these exact
    // comparisons.
    const std::vector<double> gains = expanded(tenBands({0.1, 0.2, 0, 0, 0, 0, 0, 0, 0, 0}));
    const float b = 0.1f;
    const float d = 0.2f;
    const float g = (b + d) * 0.5f;
    EXPECT_EQ(gains[3], static_cast<double>((b + g) * 0.5f));
    EXPECT_EQ(gains[2], static_cast<double>(b));
}

} // namespace
