#include "platform/audio/dsp/DynamicsProcessorUnit.h"

#include "platform/audio/dsp/testsupport/Measure.h"
#include "platform/audio/dsp/testsupport/UnitHarness.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using U = dsp::DynamicsProcessorUnit;

// The screen-reader setting of the format converter: threshold -30 dB, head room 10 dB, overall gain 18 dB; a
// steady full-scale signal settles at -30 + 10 (1 - e^-3) + 18 dB and the meters report it.
TEST(DynamicsProcessorUnit, ParametersSetTheCurveAndMetersReportIt) {
    dsp::test::UnitHarness h(U::kDescription, 44100, 2);
    const std::pair<au::ParameterId, float> settings[] = {
        {U::kParamThreshold, -30},           {U::kParamHeadRoom, 10},      {U::kParamExpansionRatio, 1},
        {U::kParamExpansionThreshold, -100}, {U::kParamAttackTime, 0.03f}, {U::kParamReleaseTime, 0.3f},
        {U::kParamOverallGain, 18}};
    for (const auto& [id, v] : settings) {
        ASSERT_EQ(h.setParameter(id, v), au::kNoErr);
    }
    const auto out = h.run(std::vector<float>(44100, 1.0f));
    const double expected = -30 + 10 * (1 - std::exp(-3.0)) + 18;
    EXPECT_NEAR(dsp::test::toDb(out[0].back()), expected, 0.05);
    EXPECT_NEAR(h.parameter(U::kParamInputAmplitude), 0.0, 0.05);
    EXPECT_NEAR(h.parameter(U::kParamOutputAmplitude), expected, 0.05);
    EXPECT_NEAR(h.parameter(U::kParamCompressionAmount), expected - 18, 0.05);
}

} // namespace
