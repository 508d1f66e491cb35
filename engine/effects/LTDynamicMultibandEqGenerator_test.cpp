#include "engine/effects/LTDynamicMultibandEqGenerator.h"

#include "engine/effects/LTDeviceDetector.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

std::vector<double> maxima() {
    std::vector<double> values(19);
    for (size_t i = 0; i < values.size(); ++i) {
        values[i] = 1.0 + static_cast<double>(i);
    }
    return values;
}

fnd::Value bands(int first, int last, double gain) {
    fnd::Value gains = fnd::Value::dictionary();
    for (int b = 0; b <= 30; ++b) {
        gains.set(std::to_string(b), fnd::Value(b >= first && b <= last ? gain : 0.0));
    }
    return gains;
}

class GeneratorTest : public testing::Test {
protected:
    ~GeneratorTest() override { LTDeviceDetector::clearOverride(); }
    LTDynamicMultibandEqGenerator on(int64_t family) {
        LTDeviceDetector::setOverride(family, 15);
        return LTDynamicMultibandEqGenerator();
    }
};

TEST_F(GeneratorTest, StrongRegionsLowerTheirBandGains) {
    const auto generator = on(LTDeviceDetector::kMacBookPro);
    EXPECT_EQ(generator.minThreshold(), 5.0);
    EXPECT_EQ(generator.dynamicMultibandPresetValues(maxima(), bands(0, 30, 0)), maxima());
    // Bands 0..7 at their limit: index 15 turns into -0.5 v; the others stay.
    std::vector<double> expected = maxima();
    expected[15] = -0.5 * 16;
    EXPECT_EQ(generator.dynamicMultibandPresetValues(maxima(), bands(0, 7, 12)), expected);
    // Bands 8..15 at 7 dB: 56 over the threshold of 40, of a top of 96.
    expected = maxima();
    expected[16] = 17 - 1.5 * 17 * 16.0 / 56.0;
    EXPECT_DOUBLE_EQ(generator.dynamicMultibandPresetValues(maxima(), bands(8, 15, 7))[16], expected[16]);
    // The top region has seven bands and a top of 84; fewer than 19 values come back as they are.
    EXPECT_DOUBLE_EQ(generator.dynamicMultibandPresetValues(maxima(), bands(24, 30, 12))[18], -0.5 * 19);
    EXPECT_EQ(generator.dynamicMultibandPresetValues({1, 2, 3}, bands(0, 30, 12)), (std::vector<double>{1, 2, 3}));
}

TEST_F(GeneratorTest, OnAMacBookAirThresholdsEqualTheTopsEvenBeyondTwelveDecibels) {
    const auto generator = on(LTDeviceDetector::kMacBookAir);
    EXPECT_EQ(generator.minThreshold(), 12.0);
    EXPECT_EQ(generator.dynamicMultibandPresetValues(maxima(), bands(0, 30, 12)), maxima());
    // Sums past the top stop there, so nothing divides by zero and every value stays finite and unchanged.
    const std::vector<double> result = generator.dynamicMultibandPresetValues(maxima(), bands(0, 30, 20));
    EXPECT_EQ(result, maxima());
    // On other machines a sum past the top ends at -0.5 v, not below.
    EXPECT_DOUBLE_EQ(on(LTDeviceDetector::kIMac).dynamicMultibandPresetValues(maxima(), bands(0, 30, 20))[17],
                     -0.5 * 18);
}

} // namespace
