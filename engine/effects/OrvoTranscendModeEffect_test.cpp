#include "engine/effects/OrvoTranscendModeEffect.h"

#include "engine/effects/testsupport/EffectRig.h"
#include "platform/audio/dsp/TimePitchUnit.h"
#include "platform/audio/dsp/testsupport/Measure.h"

#include <gtest/gtest.h>

namespace {

using dsp::TimePitchUnit;
using effectstest::EffectRig;

class TranscendTest : public testing::Test {
protected:
    TranscendTest() { rig.load(); }
    float pitch() { return rig.unitParameter(TimePitchUnit::kParamPitch); }
    // The strongest frequency of a 440 Hz tone after the unit, once the stretcher has settled.
    double playedFrequency() {
        const size_t length = 48000;
        const auto output = rig.harness.run(dsp::test::sine(440, 48000, length, 0.3), 512);
        return dsp::test::dominantFrequency(output[0], length - 16384, 14, 48000);
    }

    EffectRig<OrvoTranscendModeEffect> rig;
};

TEST_F(TranscendTest, ShiftsUnmutedAndMutedOnlyForAFrequencyValue) {
    EXPECT_FALSE(rig.effect->shouldSkipUnit());
    EXPECT_TRUE(rig.effect->shouldConnectAlways());
    for (float value : {0.0f, 0.5f, 1.0f}) {
        rig.effect->setValueForParameter(value, 0);
        EXPECT_FLOAT_EQ(pitch(), OrvoTranscendModeEffect::kShiftCents) << value;
    }
    rig.effect->setMute(true);
    EXPECT_FALSE(rig.effect->shouldSkipUnit());
    rig.effect->setValueForParameter(1.0f, 0);
    EXPECT_EQ(pitch(), 0.0f);
    rig.effect->setValueForParameter(432.0f, 0);
    EXPECT_FLOAT_EQ(pitch(), OrvoTranscendModeEffect::kShiftCents);
    // Other parameters leave the unit alone.
    rig.harness.setParameter(TimePitchUnit::kParamPitch, 100);
    rig.effect->setValueForParameter(1.0f, 3);
    EXPECT_EQ(pitch(), 100.0f);
}

TEST_F(TranscendTest, MutingDropsTheShiftAtOnce) {
    rig.effect->setValueForParameter(1.0f, 0);
    EXPECT_NEAR(playedFrequency(), 432.0, 1.0);
    rig.effect->setMute(true);
    EXPECT_EQ(pitch(), 0.0f);
    EXPECT_NEAR(playedFrequency(), 440.0, 1.0);
    rig.effect->setMute(false);
    EXPECT_FLOAT_EQ(pitch(), OrvoTranscendModeEffect::kShiftCents);
}

// Switched off it stays in the chain, so it must leave the unit at exactly no shift, where the unit's stretcher
// idles: also on a unit that is loaded afresh, before any value arrives.
TEST_F(TranscendTest, LoadingAppliesTheRuleSoThatMutedIsExactlyNoShift) {
    EXPECT_FLOAT_EQ(pitch(), OrvoTranscendModeEffect::kShiftCents) << "loaded unmuted";
    rig.effect->setMute(true);
    rig.harness.setParameter(TimePitchUnit::kParamPitch, 100);
    rig.load();
    EXPECT_EQ(pitch(), 0.0f);
    rig.effect->setMute(false);
    rig.harness.setParameter(TimePitchUnit::kParamPitch, 0);
    rig.load();
    EXPECT_FLOAT_EQ(pitch(), OrvoTranscendModeEffect::kShiftCents);
}

TEST_F(TranscendTest, KeepsTheTablesQualitySettings) {
    EXPECT_GE(rig.effect->smoothness(), 0.0f);
    EXPECT_LE(rig.effect->smoothness(), 1.0f);
    EXPECT_GE(rig.effect->tightness(), 0.0f);
    EXPECT_LE(rig.effect->tightness(), 1.0f);
}

} // namespace
