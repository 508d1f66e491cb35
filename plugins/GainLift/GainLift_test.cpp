#include "plugins/GainLift/GainLift.h"

#include "platform/audio/dsp/testsupport/UnitHarness.h"
#include "platform/audio/units/Component.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

using dsp::test::UnitHarness;

const au::ComponentDescription& description() {
    static const au::Component* component =
        au::Component::registerClass(GainLift::kDescription, "GainLift", GainLift::kVersion,
                                     [](const au::ComponentDescription& d) { return std::make_unique<GainLift>(d); });
    return component->description();
}

struct Lift {
    UnitHarness harness{description(), 48000, 2};
    Lift(float gain, float strength, float limiterOn) {
        harness.setParameter(GainLift::kParamGain, gain);
        harness.setParameter(GainLift::kParamStrength, strength);
        harness.setParameter(GainLift::kParamLimiterOn, limiterOn);
        EXPECT_EQ(harness.initialize(), au::kNoErr);
    }
    // The gain applied to one block of a constant level (both channels).
    float appliedGain(float level, uint32_t frames = 64) {
        const auto out = harness.run(std::vector<float>(frames, level), frames);
        EXPECT_FLOAT_EQ(out[0].back(), out[1].back());
        return out[0].back() / level;
    }
};

TEST(GainLift, PublishesThreeParametersAndAnswersTheErrorsOfItsBase) {
    Lift lift(1, 1, 0);
    au::AudioUnit& unit = lift.harness.unit();
    const struct {
        au::ParameterId id;
        const char* name;
        float min, max, initial;
    } table[] = {{0, "Parameter One", 1, 10, 1}, {1, "Parameter Two", 0, 1, 1}, {2, "Parameter Three", 0, 1, 0}};
    for (const auto& row : table) {
        au::ParameterInfo info;
        ASSERT_EQ(unit.getPropertyValue(au::kPropertyParameterInfo, au::kScopeGlobal, row.id, info), au::kNoErr);
        EXPECT_EQ(info.nameView(), row.name);
        EXPECT_EQ(info.minValue, row.min);
        EXPECT_EQ(info.maxValue, row.max);
        EXPECT_EQ(lift.harness.parameter(row.id), row.initial);
    }
    au::ParameterInfo info;
    EXPECT_EQ(unit.getPropertyValue(au::kPropertyParameterInfo, au::kScopeGlobal, 3, info), au::kErrInvalidParameter);
    for (au::Scope scope : {au::kScopeInput, au::kScopeOutput, au::Scope{5}}) {
        EXPECT_EQ(unit.getPropertyValue(au::kPropertyParameterInfo, scope, 0, info), au::kErrInvalidParameter) << scope;
    }
    uint32_t size = 0;
    bool writable = false;
    EXPECT_EQ(unit.getPropertyInfo(16 /* value strings */, au::kScopeGlobal, 0, &size, &writable),
              au::kErrInvalidProperty);
    double tail = 1;
    EXPECT_EQ(unit.getPropertyValue(au::kPropertyTailTime, au::kScopeGlobal, 0, tail), au::kNoErr);
    EXPECT_EQ(tail, 0.0);
}

TEST(GainLift, MultipliesByTheGainButNeverBelowOne) {
    const struct { float gain, limiterOn, expected; } table[] = {{1, 0, 1}, {0.5f, 0, 1}, {3, 0, 3}, {0.5f, 1, 1}};
    for (const auto& row : table) {
        Lift lift(row.gain, 1, row.limiterOn);
        const std::vector<float> input{0.1f, -0.25f, 0.0f, 0.05f};
        const auto out = lift.harness.run(input, 4);
        for (size_t i = 0; i < input.size(); ++i) {
            EXPECT_EQ(out[0][i], input[i] * row.expected) << row.gain << " " << i;
        }
    }
}

TEST(GainLift, TheLimiterFallsOnLoudBlocksAndRecoversOnSilence) {
    Lift lift(4, 1, 1);
    // First block: both factors still 1.
    EXPECT_FLOAT_EQ(lift.appliedGain(0.5f), 4.0f);
    // The strength factor is 0.56 from here; the limiter fell by 0.0001 per dB between the block's level and -10.
    const double firstLevel = 20 * std::log10(4.0 * 0.5);
    const double limiter = 1.0 - 0.0001 * std::fabs(std::fabs(firstLevel) - 10);
    EXPECT_NEAR(lift.appliedGain(0.5f), 4 * 0.56 * limiter, 1e-5);
    // It stops at 0.6.
    for (int i = 0; i < 600; ++i) {
        lift.appliedGain(0.5f);
    }
    EXPECT_NEAR(lift.appliedGain(0.5f), 4 * 0.56 * 0.6, 1e-5);
    // Silence (about -128 dB): the first block pulls the smoothed level below -10 dB already, since the boosted
    // level sat only a few dB under 0; from then each block lifts the factor by 0.00005 per dB of distance.
    lift.appliedGain(0.0f);
    double expected = 0.6;
    for (int i = 0; i < 10; ++i) {
        lift.appliedGain(0.0f);
        expected += 0.00005 * (128.0 - 10.0);
    }
    EXPECT_NEAR(lift.appliedGain(0.5f), 4 * 0.56 * (expected + 0.00005 * 118.0), 2e-4);
}

TEST(GainLift, AStrengthBelowHalfTurnsTheLimiterOff) {
    Lift lift(4, 0.4f, 1);
    for (int i = 0; i < 50; ++i) {
        EXPECT_FLOAT_EQ(lift.appliedGain(0.5f), 4.0f) << i;
    }
}

TEST(GainLift, ALongerBlockThanBeforeNeedsNoNewMemory) {
    Lift lift(2, 1, 1);
    lift.appliedGain(0.1f, 16);
    EXPECT_NEAR(lift.appliedGain(0.1f, 4096), 2 * 0.56, 0.01);
}

} // namespace
