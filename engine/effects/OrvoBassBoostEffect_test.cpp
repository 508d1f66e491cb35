/*
 * Checks the shelf's set-up, its measured response and that the gain survives unloading and
 * applying the settings again.
 */
#include "engine/effects/OrvoBassBoostEffect.h"

#include "engine/effects/testsupport/EffectRig.h"
#include "platform/audio/dsp/NBandEQUnit.h"

#include <gtest/gtest.h>

namespace {

using dsp::NBandEQUnit;
using effectstest::EffectRig;

TEST(BassBoost, OneLowShelfAt90HzThatAReloadKeeps) {
    EffectRig<OrvoBassBoostEffect> rig;
    rig.load();
    uint32_t bands = 0;
    ASSERT_EQ(rig.harness.unit().getPropertyValue(NBandEQUnit::kPropertyNumberOfBands, au::kScopeGlobal, 0, bands),
              au::kNoErr);
    EXPECT_EQ(bands, 1u);
    // 7 is the number of the low shelf among the equalizer's filter types.
    EXPECT_EQ(rig.unitParameter(NBandEQUnit::kParamFilterType), 7.0f);
    EXPECT_EQ(rig.unitParameter(NBandEQUnit::kParamFrequency), 90.0f);
    EXPECT_EQ(rig.unitParameter(NBandEQUnit::kParamBypassBand), 0.0f);
    // No gain has been set yet, so the shelf starts flat.
    EXPECT_EQ(rig.unitParameter(NBandEQUnit::kParamGain), 0.0f);
    EXPECT_TRUE(rig.effect->minimumValues().isDictionary());

    rig.effect->setValueForParameter(6.0f, 0);
    EXPECT_EQ(rig.unitParameter(NBandEQUnit::kParamGain), 6.0f);
    // 25 Hz lies well below the 90 Hz shelf and gets nearly the full 6 dB, while 5000 Hz lies far
    // above it and must stay unchanged.
    EXPECT_NEAR(rig.gainDbAt(25), 6.0, 0.75);
    EXPECT_NEAR(rig.gainDbAt(5000), 0.0, 0.5);
    // A reload without a new value from the model keeps the boost.
    rig.effect->unloadSettings();
    rig.effect->applySettings();
    // Applying the initial values once more must not reset the gain to 0 either.
    rig.effect->applyInitialValues();
    EXPECT_EQ(rig.unitParameter(NBandEQUnit::kParamGain), 6.0f);
}

} // namespace
