/*
 * Drives the boost through a two-channel harness at 48 kHz and checks its gain from the rendered
 * samples. Most tests feed a constant level, so that output divided by input is the gain itself.
 * The factors change after each block and carry over, so the number and order of renders in a test
 * are part of its arithmetic, and a test that needs a fresh state builds a new Lift.
 */
#include "plugins/GainLift/GainLift.h"

#include "platform/audio/dsp/testsupport/UnitHarness.h"
#include "platform/audio/units/Component.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

using dsp::test::UnitHarness;

const au::ComponentDescription& description() {
    // The static makes the registration happen once, however many tests ask for the description.
    static const au::Component* component =
        au::Component::registerClass(GainLift::kDescription, "GainLift", GainLift::kVersion,
                                     [](const au::ComponentDescription& d) { return std::make_unique<GainLift>(d); });
    return component->description();
}

// A unit ready to render. The parameters are set before the first block, because that block takes
// its gain at once while later changes ramp.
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
        // Both channels get the same input, so their separate kernels must agree. The last sample
        // is read because a ramp shorter than the block, or as long, has reached its target there.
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
    // Id 3 is one past the last parameter.
    EXPECT_EQ(unit.getPropertyValue(au::kPropertyParameterInfo, au::kScopeGlobal, 3, info), au::kErrInvalidParameter);
    for (au::Scope scope : {au::kScopeInput, au::kScopeOutput, au::Scope{5}}) {
        EXPECT_EQ(unit.getPropertyValue(au::kPropertyParameterInfo, scope, 0, info), au::kErrInvalidParameter) << scope;
    }
    uint32_t size = 0;
    bool writable = false;
    EXPECT_EQ(unit.getPropertyInfo(16 /* value strings */, au::kScopeGlobal, 0, &size, &writable),
              au::kErrInvalidProperty);
    // Starts at 1 so that the 0 expected below must have been written by the call.
    double tail = 1;
    EXPECT_EQ(unit.getPropertyValue(au::kPropertyTailTime, au::kScopeGlobal, 0, tail), au::kNoErr);
    EXPECT_EQ(tail, 0.0);
}

TEST(GainLift, MultipliesByTheGainButNeverBelowOne) {
    // The last row has the limiter on and still expects 1: the factors are 1 on a first block, and
    // the floor of 1 lifts 0.5.
    const struct { float gain, limiterOn, expected; } table[] = {{1, 0, 1}, {0.5f, 0, 1}, {3, 0, 3}, {0.5f, 1, 1}};
    for (const auto& row : table) {
        // A new unit for each row, so that every render is a first block without a ramp and the
        // products can be compared exactly.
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
    // A constant's mean square is its square, so the level is that of the amplitude 4 * 0.5 = 2,
    // about 6.02 dB, and the factor becomes about 0.9996.
    const double limiter = 1.0 - 0.0001 * std::fabs(std::fabs(firstLevel) - 10);
    EXPECT_NEAR(lift.appliedGain(0.5f), 4 * 0.56 * limiter, 1e-5);
    // It stops at 0.6.
    for (int i = 0; i < 600; ++i) {
        // Each block takes off between about 0.0007 and 0.001, so the way from 1 to 0.6 needs
        // somewhat under 500 blocks.
        lift.appliedGain(0.5f);
    }
    EXPECT_NEAR(lift.appliedGain(0.5f), 4 * 0.56 * 0.6, 1e-5);
    // Silence (about -128 dB): the first block pulls the smoothed level below -10 dB already, since the boosted
    // level sat only a few dB under 0; from then each block lifts the factor by 0.00005 per dB of distance.
    lift.appliedGain(0.0f);
    double expected = 0.6;
    // Eleven silent blocks run in all, ten of them here. The final check adds the eleventh step,
    // which gives 0.6 + 11 * 0.0059 = 0.6649. The quotients of the silent renders are 0 / 0 and go
    // unused.
    for (int i = 0; i < 10; ++i) {
        lift.appliedGain(0.0f);
        expected += 0.00005 * (128.0 - 10.0);
    }
    EXPECT_NEAR(lift.appliedGain(0.5f), 4 * 0.56 * (expected + 0.00005 * 118.0), 2e-4);
}

TEST(GainLift, AStrengthBelowHalfTurnsTheLimiterOff) {
    Lift lift(4, 0.4f, 1);
    for (int i = 0; i < 50; ++i) {
        // The factors start at 1 and a strength of 0.4 holds them there, so the full gain stays
        // from the first block on.
        EXPECT_FLOAT_EQ(lift.appliedGain(0.5f), 4.0f) << i;
    }
}

TEST(GainLift, LoweringTheSystemVolumeAcrossHalfMakesNoClick) {
    // A constant input: every step between neighbouring output samples is the gain's own.
    Lift lift(4, 0.55f, 1);
    const std::vector<float> input(240, 0.2f);
    std::vector<float> out;
    for (int block = 0; block < 800; ++block) {
        // Blocks last 5 ms here. The 200 that remain are ample: the factor regains 0.008 in each,
        // so even from 0.6 it needs only 50.
        if (block == 600) {
            lift.harness.setParameter(GainLift::kParamStrength, 0.45f);
        }
        const auto rendered = lift.harness.run(input, 240);
        out.insert(out.end(), rendered[0].begin(), rendered[0].end());
    }
    // The loud level pulled the limiter down before the change, and it has let go by the end.
    EXPECT_LT(out[600 * 240 - 1], 0.2f * 4 * 0.65f);
    EXPECT_FLOAT_EQ(out.back(), 0.2f * 4);
    float jump = 0;
    for (size_t i = 1; i < out.size(); ++i) {
        jump = std::max(jump, std::fabs(out[i] - out[i - 1]));
    }
    // The glide moves the output by 0.0064 a block, about 0.00003 a sample. A factor leaping from
    // about 0.64 to 1 would move it by about 0.0012 a sample, even when ramped over the 240
    // frames.
    EXPECT_LT(jump, 0.001f) << "-60 dBFS";
}

TEST(GainLift, AGainChangeRampsWithinTenMilliseconds) {
    Lift lift(1, 1, 0);
    // This block settles the gain at 1; without it the change to 3 would fall on a first block and
    // not ramp.
    lift.harness.run(std::vector<float>(480, 0.1f), 480);
    lift.harness.setParameter(GainLift::kParamGain, 3.0f);
    const auto out = lift.harness.run(std::vector<float>(960, 0.1f), 960)[0];
    for (size_t i = 1; i < 480; ++i) {
        ASSERT_GT(out[i], out[i - 1]) << i;
        // The ramp adds 2 / 480 to the gain per sample, so the output grows by about 0.00042,
        // under the bound of 0.0005.
        ASSERT_LT(out[i] - out[i - 1], 0.2f / 400) << i;
    }
    for (size_t i = 479; i < out.size(); ++i) {
        // Index 479 is the ramp's last sample and already carries the full gain.
        ASSERT_FLOAT_EQ(out[i], 0.3f) << i;
    }
}

TEST(GainLift, ANonFiniteSampleLeavesTheOtherChannelAndTheFollowerAlone) {
    const float kBad[] = {std::nanf(""), INFINITY, -INFINITY};
    for (float bad : kBad) {
        Lift lift(4, 1, 1);
        Lift clean(4, 1, 1);
        std::vector<std::vector<float>> in(2, std::vector<float>(240));
        for (int block = 0; block < 60; ++block) {
            for (size_t i = 0; i < 240; ++i) {
                in[0][i] = in[1][i] = 0.3f * float(std::sin(0.05 * double(block * 240 + i)));
            }
            const auto reference = clean.harness.run(in, 240);
            if (block == 20) {
                in[0][100] = bad;
            }
            const auto out = lift.harness.run(in, 240);
            // Exact equality: the bad sample went to channel 0 only, and no state is shared
            // between the kernels.
            ASSERT_EQ(out[1], reference[1]) << bad << " block " << block;
            for (size_t i = 0; i < 240; ++i) {
                if (block != 20 || i != 100) {
                    ASSERT_TRUE(std::isfinite(out[0][i])) << bad << " block " << block << " frame " << i;
                }
            }
            if (block == 59) {
                // Within a tenth of a decibel of the clean channel, not held apart for good.
                EXPECT_NEAR(out[0][200] / reference[0][200], 1.0f, 0.0116f) << bad;
            }
        }
    }
}

TEST(GainLift, ParameterValuesThatAreNotNumbersKeepTheLastGain) {
    Lift lift(3, 1, 0);
    EXPECT_FLOAT_EQ(lift.appliedGain(0.1f), 3.0f);
    for (float bad : {std::nanf(""), INFINITY}) {
        lift.harness.setParameter(GainLift::kParamGain, bad);
        lift.harness.setParameter(GainLift::kParamStrength, bad);
        // The kernel falls back on the 3 it stored in the block before, for an infinity just as
        // for a NaN.
        EXPECT_FLOAT_EQ(lift.appliedGain(0.1f), 3.0f) << bad;
    }
}

TEST(GainLift, ALongerBlockThanBeforeNeedsNoNewMemory) {
    Lift lift(2, 1, 1);
    lift.appliedGain(0.1f, 16);
    // The second block has the strength factor 0.56, and the limiter has lost only about 0.0004.
    // The last of the 4096 samples lies well past the 480-sample ramp.
    EXPECT_NEAR(lift.appliedGain(0.1f, 4096), 2 * 0.56, 0.01);
}

} // namespace
