/*
 * Checks that stored pitch values are halved on the first launch and left alone on later ones. The
 * fixture writes old-scale values into three profiles and saves them, launch() runs the service,
 * and the tests then compare the stored dictionaries and the value held by the engine unit. The
 * done flag lives in the standard user defaults, so a test that wants the conversion skipped has
 * to set it before launching.
 */
#include "app/effects/OVPitchCorrectionService.h"

#include "app/effects/OVAudioFilter.h"
#include "app/effects/OVEffectsConstants.h"
#include "app/effects/OrvoAudioSystem.h"
#include "app/effects/testsupport/ActionsTestHome.h"
#include "app/presets/OVProfileStore.h"
#include "app/settings/OVSettingsStore.h"
#include "engine/units/OrvoEffect.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/store/ManagedObject.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace oveffects;

// Profile_01 (active) and two more, every one with a pitch on the earlier scale; the second also keeps its own
// value for headphones, the third holds no number.
class OVPitchCorrectionServiceTest : public testing::Test {
protected:
    void SetUp() override {
        // Only these two are inserted; Profile_01 has to come from the home, since setPitch
        // dereferences the setting it finds.
        for (const char* identifier : {"Profile_02", "Profile_03"}) {
            home.store().profileStore()->insertProfile(
                fnd::Value{{"ProfileIdentifier", identifier},
                           {"ProfileName", identifier},
                           {"ProfileVersion", "9.0"},
                           {"Settings", fnd::Array{fnd::Value{{"SettingIdentifier", kPitchIdentifier},
                                                              {"SettingValues", fnd::Value::dictionary()},
                                                              {"SettingState", true}}}}});
        }
        setPitch("Profile_01", fnd::Value{{"0", 4.0}});
        setPitch("Profile_02", fnd::Value{{"0", 4.0}, {"headphone", fnd::Value{{"0", -6.0}}}});
        setPitch("Profile_03", fnd::Value{{"0", "high"}});
        home.store().save();
    }

    std::shared_ptr<store::ManagedObject> pitchSetting(const char* profile) {
        return OVProfileStore::settingWithIdentifier(home.store().fetchProfile(profile), kPitchIdentifier);
    }
    void setPitch(const char* profile, fnd::Value values) { pitchSetting(profile)->setValue("valuesDict", values); }
    fnd::Value values(const char* profile) { return pitchSetting(profile)->value("valuesDict"); }
    // Reads parameter 0 from the engine unit rather than from the record, so it shows whether the
    // active effect was reloaded.
    float enginePitch() {
        return home.audioSystem().audioEffectFor(kPitchIdentifier)->effect()->valueForParameterId(0);
    }
    // The callback writes to a local, which works because the service calls it before returning;
    // true means it was called.
    bool launch() {
        bool completed = false;
        OVPitchCorrectionService().applicationDidFinishLaunching({}, [&] { completed = true; });
        return completed;
    }

    effectstest::ActionsTestHome home;
};

TEST_F(OVPitchCorrectionServiceTest, EveryProfilesPitchIsHalvedOnce) {
    ASSERT_TRUE(launch());
    EXPECT_TRUE(fnd::UserDefaults::standardUserDefaults()->boolForKey("PitchCorrectionAppliedState"));
    // (4 + 8) × 50 − 400 is 200, and over 100 that gives 2; the headphone value −6 becomes −3 the
    // same way.
    EXPECT_EQ(values("Profile_01"), (fnd::Value{{"0", 2.0f}}));
    EXPECT_EQ(values("Profile_02"), (fnd::Value{{"0", 2.0f}, {"headphone", fnd::Value{{"0", -3.0f}}}}));
    EXPECT_EQ(values("Profile_03"), (fnd::Value{{"0", "high"}}));
    EXPECT_FLOAT_EQ(enginePitch(), 2.0f);

    // A second conversion would show up here as 1 and −1.5.
    ASSERT_TRUE(launch());
    EXPECT_EQ(values("Profile_01"), (fnd::Value{{"0", 2.0f}}));
    EXPECT_EQ(values("Profile_02"), (fnd::Value{{"0", 2.0f}, {"headphone", fnd::Value{{"0", -3.0f}}}}));
    EXPECT_FLOAT_EQ(enginePitch(), 2.0f);
}

TEST_F(OVPitchCorrectionServiceTest, AConversionAlreadyDoneLeavesThePitchAlone) {
    fnd::UserDefaults::standardUserDefaults()->setBool("PitchCorrectionAppliedState", true);
    ASSERT_TRUE(launch());
    EXPECT_EQ(values("Profile_01"), (fnd::Value{{"0", 4.0}}));
    EXPECT_EQ(values("Profile_02"), (fnd::Value{{"0", 4.0}, {"headphone", fnd::Value{{"0", -6.0}}}}));
}

TEST(OVPitchCorrection, TheCorrectedValueIsHalfTheStoredOne) {
    // For 0.5 the formula runs (425 − 400) / 100 = 0.25.
    for (float stored : {4.0f, 0.0f, -3.0f, 12.0f, -12.0f, 0.5f}) {
        EXPECT_FLOAT_EQ(OVPitchCorrectionService::correctedPitch(stored), stored / 2) << stored;
    }
}

} // namespace
