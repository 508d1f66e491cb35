/*
 * Sweeps the fast logarithm and power against the standard library, then checks exact points.
 */
#include "platform/audio/dsp/FastMath.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

TEST(FastMath, MatchesTheLibraryAcrossTheUsefulRange) {
    for (double x = 1e-12; x < 1e12; x *= 1.0137) {
        ASSERT_NEAR(dsp::fastLog2(x), std::log2(x), 1e-9) << x;
        ASSERT_NEAR(dsp::fastLinearToDb(x), 20 * std::log10(x), 1e-8) << x;
    }
    // Compared as ratios, since results span 2^-200 to 2^200 and an absolute bound would miss
    // errors in tiny values.
    for (double y = -200; y < 200; y += 0.0731) {
        ASSERT_NEAR(dsp::fastExp2(y) / std::exp2(y), 1.0, 1e-9) << y;
        ASSERT_NEAR(dsp::fastDbToLinear(y) / std::pow(10.0, y / 20), 1.0, 1e-9) << y;
    }
    EXPECT_EQ(dsp::fastExp2(-2000), 0.0);
    EXPECT_EQ(dsp::fastExp2(0), 1.0);
    EXPECT_EQ(dsp::fastLog2(1.0), 0.0);
}

} // namespace
