/*
 * Checks the pitch effect on a rig that loads it with a real unit and reads the unit's parameters
 * back. One test also plays a tone through it and measures the shifted frequency. The
 * developer-file fixture works in a temporary home folder and looks at the effect's own members,
 * with no unit loaded.
 */
#include "engine/effects/OrvoPitchEffect.h"

#include "engine/effects/LTDataStore.h"
#include "engine/effects/testsupport/EffectRig.h"
#include "platform/audio/dsp/TimePitchUnit.h"
#include "platform/audio/dsp/testsupport/Measure.h"
#include "platform/foundation/FileSystem.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/foundation/testsupport/TemporaryHome.h"

#include <gtest/gtest.h>

namespace {

using dsp::TimePitchUnit;
using effectstest::EffectRig;

TEST(Pitch, TwoSemitonesSend200CentsAndMoveA440HzToneTo4939Hz) {
    EffectRig<OrvoPitchEffect> rig;
    rig.load();
    EXPECT_EQ(OrvoPitchEffect::minimumValue(), -12.0f);
    EXPECT_EQ(OrvoPitchEffect::maximumValue(), 12.0f);
    // The pitch goes only to ids listed as keys in the minimum table, so without a numeric key the
    // checks below would have nothing to see.
    ASSERT_TRUE(rig.effect->minimumValues().contains("1"));
    rig.effect->setValueForParameter(2.0f, 0);
    EXPECT_FLOAT_EQ(rig.unitParameter(TimePitchUnit::kParamPitch), 200.0f);
    EXPECT_FLOAT_EQ(rig.unitParameter(TimePitchUnit::kParamSmoothness), rig.effect->smoothness());
    EXPECT_FLOAT_EQ(rig.unitParameter(TimePitchUnit::kParamTightness), rig.effect->tightness());
    const size_t length = 48000;
    const auto output = rig.harness.run(dsp::test::sine(440, 48000, length, 0.3), 512);
    // 440 Hz x 2^(2/12) is 493.88 Hz. Only the last 16384 of the 48000 samples are measured, which
    // leaves out the start, where the stretcher is still settling.
    EXPECT_NEAR(dsp::test::dominantFrequency(output[0], length - 16384, 14, 48000), 493.88, 1.0);
}

TEST(Pitch, WithoutPitchKeysOnlyTheQualitySettingsAreSent) {
    EffectRig<OrvoPitchEffect> rig;
    rig.load();
    rig.effect->setMinimumValues(fnd::Value::dictionary());
    // Written straight to the unit as a marker: had the effect sent its pitch, the 5 semitones
    // below would have replaced 50 with 500.
    rig.harness.setParameter(TimePitchUnit::kParamPitch, 50);
    rig.effect->setSmoothness(0.25f);
    rig.effect->setValueForParameter(5.0f, 0);
    EXPECT_EQ(rig.unitParameter(TimePitchUnit::kParamPitch), 50.0f);
    EXPECT_EQ(rig.unitParameter(TimePitchUnit::kParamSmoothness), 0.25f);
}

class PitchDeveloperFile : public testing::Test {
protected:
    PitchDeveloperFile() {
        fnd::UserDefaults::resetStandardUserDefaults();
        (void)fnd::FileSystem::createDirectories(home.path() + "/Music");
        // Smoothness lies inside 0 to 1 and must arrive unchanged; tightness lies outside on
        // purpose, to show the clamp.
        const fnd::Value tuning{{"Smoothness", 0.2}, {"Tightness", 7.0}};
        EXPECT_TRUE(fnd::FileSystem::writeAtomically(
            home.path() + "/Music/Pitch.plist", *fnd::PropertyList::encode(tuning, fnd::PropertyList::Format::Xml)));
    }
    ~PitchDeveloperFile() override { fnd::UserDefaults::resetStandardUserDefaults(); }

    fnd::test::TemporaryHome home;
};

TEST_F(PitchDeveloperFile, OverridesTheQualitySettingsOnlyWithTheSwitchOnAndWithinRange) {
    OrvoPitchEffect plain;
    const float tableSmoothness = plain.smoothness();
    // Were the table's value 0.2 as well, the later check could not tell an override from no
    // override.
    EXPECT_NE(tableSmoothness, 0.2f) << "the table's own value";
    fnd::UserDefaults::standardUserDefaults()->setBool(LTDataStore::kDeveloperTestFilesKey, true);
    plain.applySettings();
    EXPECT_FLOAT_EQ(plain.smoothness(), 0.2f);
    EXPECT_FLOAT_EQ(plain.tightness(), 1.0f) << "clamped into the unit's range";
}

} // namespace
