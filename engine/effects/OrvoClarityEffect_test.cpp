/*
 * Runs the clarity effect in a rig beside a graphic equalizer that shares the rig's quality
 * consultant. The tests set parameter 0 of the effect and read back what the compressor unit
 * received. They tell two moments apart: when the table of maximum values is generated anew, after
 * a change of the equalizer or a load, and when the unit gets those values, which takes another
 * clarity value.
 */
#include "engine/effects/OrvoClarityEffect.h"

#include "engine/effects/OrvoGraphicEQEffect.h"
#include "engine/effects/testsupport/EffectRig.h"
#include "platform/audio/dsp/MultibandCompressorUnit.h"
#include "platform/foundation/NotificationCenter.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using effectstest::EffectRig;

// Bands 24 to 30 carry the gain and bands 0 to 23 stay at 0, so two calls differ in the treble
// alone.
fnd::Value topBandsAt(double gain) {
    fnd::Value gains = fnd::Value::dictionary();
    for (int b = 0; b <= 30; ++b) {
        gains.set(std::to_string(b), fnd::Value(b >= 24 ? gain : 0.0));
    }
    return gains;
}

class ClarityTest : public testing::Test {
protected:
    ClarityTest() {
        // The equalizer is joined to the consultant and loaded first, because the effect's own
        // load takes its maximum from the equalizer's gains.
        rig.consultant->addAudioUnitForQualityConsultion(equalizer);
        equalizer->setQualityConsultant(rig.consultant);
        equalizer->applySettings();
        rig.effect->applySettings();
    }
    // Runs before any member is destroyed, so the equalizer still exists while the effect unloads.
    ~ClarityTest() override { rig.effect->unloadSettings(); }

    // The unit parameter that the tests compare with entry 18 of the minimum and maximum tables.
    float top() { return rig.unitParameter(dsp::MultibandCompressorUnit::kParamFirstBandGain + 3); }

    EffectRig<OrvoClarityEffect> rig;
    std::shared_ptr<OrvoGraphicEQEffect> equalizer = std::make_shared<OrvoGraphicEQEffect>();
};

TEST_F(ClarityTest, ZeroAndOneGiveTheMinimumAndTheGeneratedMaximum) {
    const auto& minimum = rig.effect->minimumValues();
    ASSERT_EQ(minimum.size(), 19u);
    rig.effect->setValueForParameter(0.0f, 0);
    for (uint32_t i = 0; i < 19; ++i) {
        EXPECT_NEAR(rig.unitParameter(i), minimum[i], 1e-6) << i;
    }
    rig.effect->setValueForParameter(1.0f, 0);
    for (uint32_t i = 0; i < 19; ++i) {
        EXPECT_NEAR(rig.unitParameter(i), rig.effect->presetMaxValues()[i], 1e-6) << i;
    }
    EXPECT_EQ(rig.effect->presetMaxValues(), rig.effect->maximumValues());
    // A half-way value lies half-way.
    rig.effect->setValueForParameter(0.5f, 0);
    EXPECT_NEAR(rig.unitParameter(18), (minimum[18] + rig.effect->maximumValues()[18]) / 2, 1e-6);
}

TEST_F(ClarityTest, FollowsTheEqualizerOnlyFromItAndOnlyWhileOn) {
    rig.effect->setValueForParameter(1.0f, 0);
    const double tableTop = rig.effect->maximumValues()[18];
    ASSERT_GT(tableTop, 0);
    EXPECT_NEAR(top(), tableTop, 1e-6);

    // Another unit's change is not the equalizer's.
    OrvoGraphicEQEffect stranger;
    fnd::NotificationCenter::defaultCenter().post(OrvoGraphicEQEffect::kParameterDidChangeNotification, &stranger);
    // Going straight to the base stores the new gains without the equalizer's own setCustomValue,
    // so no notification names the equalizer as sender.
    equalizer->OrvoEffect::lt_updateParameterValue(std::any(topBandsAt(12)), 0);
    fnd::NotificationCenter::defaultCenter().post(OrvoGraphicEQEffect::kParameterDidChangeNotification, &stranger);
    EXPECT_DOUBLE_EQ(rig.effect->presetMaxValues()[18], tableTop);

    // Muted, the maximum stays; unmuting alone does not regenerate it.
    rig.effect->setMute(true);
    equalizer->setCustomValue(std::any(topBandsAt(12)), 0);
    EXPECT_DOUBLE_EQ(rig.effect->presetMaxValues()[18], tableTop);
    rig.effect->setMute(false);
    EXPECT_DOUBLE_EQ(rig.effect->presetMaxValues()[18], tableTop);

    // The equalizer's change regenerates, and the unit hears of it with the next clarity value.
    equalizer->setCustomValue(std::any(topBandsAt(12)), 0);
    // 12 dB in the top bands turns the table's boost into a cut of half its size.
    EXPECT_DOUBLE_EQ(rig.effect->presetMaxValues()[18], -0.5 * tableTop);
    EXPECT_NEAR(top(), tableTop, 1e-6);
    rig.effect->setValueForParameter(1.0f, 0);
    EXPECT_NEAR(top(), -0.5 * tableTop, 1e-6);

    // A new load starts from the equalizer's current gains.
    rig.effect->unloadSettings();
    // The unloaded effect does not follow this change, so its maximum still belongs to the 12 dB
    // gains until the load below.
    equalizer->setCustomValue(std::any(topBandsAt(0)), 0);
    EXPECT_DOUBLE_EQ(rig.effect->presetMaxValues()[18], -0.5 * tableTop);
    rig.effect->applySettings();
    EXPECT_DOUBLE_EQ(rig.effect->presetMaxValues()[18], tableTop);
}

TEST_F(ClarityTest, AtOneItIsBrighterWithoutClipping) {
    rig.effect->setValueForParameter(1.0f, 0);
    const double low = rig.gainDbAt(100, 0.25);
    const double high = rig.gainDbAt(10000, 0.25);
    // The tilt between the two frequencies must exceed 2 dB while the upper one stays under 0.5
    // dB, so it has to come mostly from lowering the bottom.
    EXPECT_GT(high - low, 2.0);
    EXPECT_LT(high, 0.5);
}

} // namespace
