/*
 * Checks the concrete effect models against a bare engine effect and a profile stored under a
 * temporary home. The fixture builds a settings store and inserts a profile with two settings,
 * from which the band adjustment and preamp tests make their models; the range test passes no
 * setting at all. Saves requested through the effects environment are counted and then carried out
 * on the same store. Together the tests pin down identifiers and ranges, the band adjustment's own
 * rule for being on, how stored types are read back, and the preamp level.
 */
#include "app/core/OVCoreDataService.h"
#include "app/core/OVDataStore.h"
#include "app/effects/OVAmbienceEffect.h"
#include "app/effects/OVBandAdjustmentEffect.h"
#include "app/effects/OVBassBoostEffect.h"
#include "app/effects/OVClarityEffect.h"
#include "app/effects/OVDRCEffect.h"
#include "app/effects/OVEffectsEnvironment.h"
#include "app/effects/OVOrvoProfile.h"
#include "app/effects/OVPitchEffect.h"
#include "app/effects/OVPreampGain.h"
#include "app/effects/OVSpatialEffect.h"
#include "app/effects/OVTranscendModeEffect.h"
#include "app/presets/OVPresetsEnvironment.h"
#include "app/presets/OVPresetsStartup.h"
#include "app/presets/OVProfileStore.h"
#include "app/settings/OVSettingsStore.h"
#include "app/settings/testsupport/TemporaryHome.h"
#include "engine/units/OrvoEffect.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

using namespace oveffects;

class OVEffectFamilyTest : public testing::Test {
protected:
    void SetUp() override {
        OVCoreDataService::registerDictionaryTransformer();
        OVPresetsEnvironment::reset();
        OVEffectsEnvironment::reset();
        OVPresetsStartup::install(std::make_shared<OVDataStore>(fnd::Bundle::withPath(home.path())));
        store = std::make_shared<OVSettingsStore>();
        // A failure here ends SetUp, and GoogleTest then skips the test body, so a null profile
        // store is not dereferenced further down.
        ASSERT_TRUE(store->profileStore());
        // The callback captures the fixture, so TearDown has to reset the environment before the
        // fixture is destroyed.
        OVEffectsEnvironment::setSaveSettings([this] {
            ++saves;
            store->save();
        });
        // The stored types matter as much as the numbers: the band values mix booleans, integers
        // and reals, and writing 1 for true or 3.0 for 3 would change what the band adjustment
        // tests see.
        fnd::Array settings{
            fnd::Value{
                {"SettingIdentifier", kBandAdjustmentIdentifier},
                {"SettingValues",
                 fnd::Value{
                     {"11", false}, {"12", true}, {"13", int64_t{1}}, {"5", 2.5}, {"7", int64_t{3}}, {"8", -1.5}}},
                {"SettingState", false}},
            fnd::Value{{"SettingIdentifier", kPreampGainIdentifier},
                       {"SettingValues", fnd::Value{{"0", -6.0}}},
                       {"SettingState", true}},
        };
        store->profileStore()->insertProfile(fnd::Value{{"ProfileIdentifier", "Effects"},
                                                        {"ProfileName", "Effects"},
                                                        {"ProfileVersion", "9.0"},
                                                        {"Settings", std::move(settings)}});
        // The profile can be fetched only after the insertion above.
        profile = std::make_unique<OVOrvoProfile>(store->fetchProfile("Effects"));
    }
    void TearDown() override {
        OVEffectsEnvironment::reset();
        OVPresetsEnvironment::reset();
    }

    // Declared first and therefore destroyed last, after the store and the profile that work on
    // files below it.
    settings::test::TemporaryHome home;
    std::shared_ptr<OVSettingsStore> store;
    std::unique_ptr<OVOrvoProfile> profile;
    std::shared_ptr<OrvoEffect> engine = std::make_shared<OrvoEffect>();
    int saves = 0;
};

TEST_F(OVEffectFamilyTest, EachMemberNamesItsEffectAndRange) {
    struct Case {
        std::unique_ptr<OVEffect> model;
        const char* identifier;
        float minimum;
        float maximum;
    };
    // Filled by push_back because Case holds a unique_ptr, which an initializer list would have to
    // copy.
    std::vector<Case> cases;
    cases.push_back({std::make_unique<OVDRCEffect>(engine, std::nullopt), kDrcIdentifier, 0, 1});
    cases.push_back({std::make_unique<OVClarityEffect>(engine, std::nullopt), kFidelityIdentifier, 0, 1});
    cases.push_back({std::make_unique<OVSpatialEffect>(engine, std::nullopt), kSpatialIdentifier, 0, 1});
    cases.push_back({std::make_unique<OVAmbienceEffect>(engine, std::nullopt), kAmbienceIdentifier, 0, 3});
    cases.push_back({std::make_unique<OVPitchEffect>(engine, std::nullopt), kPitchIdentifier, -12, 12});
    cases.push_back({std::make_unique<OVTranscendModeEffect>(engine, std::nullopt), kTranscendIdentifier, 0, 1});
    cases.push_back({std::make_unique<OVBassBoostEffect>(engine, std::nullopt), kBassBoostIdentifier, -6, 6});
    cases.push_back({std::make_unique<OVBandAdjustmentEffect>(engine, std::nullopt), kBandAdjustmentIdentifier, -6, 6});
    for (const auto& c : cases) {
        EXPECT_EQ(c.model->identifier(), c.identifier);
        EXPECT_FLOAT_EQ(c.model->minimumValue(), c.minimum) << c.identifier;
        EXPECT_FLOAT_EQ(c.model->maximumValue(), c.maximum) << c.identifier;
        // These models drive parameter 0, unlike a model that overrides the number.
        EXPECT_EQ(c.model->parameterId(), 0u);
    }
}

// The stored SettingState is false here, yet the model counts as enabled because a band switch is
// on, so the two must not be confused.
TEST_F(OVEffectFamilyTest, BandAdjustmentIsOnWhileABandSwitchIs) {
    OVBandAdjustmentEffect model(engine, profile->settingWithIdentifier(kBandAdjustmentIdentifier));
    EXPECT_TRUE(engine->isMute());
    // "12" is a boolean that is on; "13" holds 1 but is not a boolean.
    EXPECT_TRUE(model.isEnabled());
    engine->setMute(false);
    // Switching off does not mute while "12" is still on: the engine effect, unmuted by hand just
    // before, stays unmuted.
    model.setEnableWithState(false);
    EXPECT_FALSE(engine->isMute());

    // With "12" off no boolean switch is on any more; the integer 1 under "13" does not keep the
    // model enabled, so the next switch-off does mute.
    model.effectSetting()->setSettingValue(false, "12");
    EXPECT_FALSE(model.isEnabled());
    model.setEnableWithState(false);
    EXPECT_TRUE(engine->isMute());
    // An explicit switch-on unmutes even though no band switch is on.
    model.setEnableWithState(true);
    EXPECT_FALSE(engine->isMute());
    // Support outranks the requested state: enabling an unsupported model mutes the engine effect
    // that was audible a moment ago.
    model.setSupportedWithState(false);
    model.setEnableWithState(true);
    EXPECT_TRUE(engine->isMute());
}

TEST_F(OVEffectFamilyTest, BandAdjustmentReloadsIntegerSwitchesAndRealValues) {
    OVBandAdjustmentEffect model(engine, profile->settingWithIdentifier(kBandAdjustmentIdentifier));
    // 99 is none of the expected results, so a parameter that the reload skipped would show up,
    // including those that should become 0.
    for (uint32_t parameter : {5u, 7u, 8u, 11u, 12u, 13u}) {
        engine->setValueForParameter(99.0f, parameter);
    }
    model.reloadSettings();
    // Booleans are not integers and integers are not reals: both count as 0.
    EXPECT_FLOAT_EQ(engine->valueForParameterId(11), 0.0f);
    // "12" is stored as true and still loads as 0, while the integer 1 under "13" loads as 1.0.
    EXPECT_FLOAT_EQ(engine->valueForParameterId(12), 0.0f);
    EXPECT_FLOAT_EQ(engine->valueForParameterId(13), 1.0f);
    EXPECT_FLOAT_EQ(engine->valueForParameterId(5), 2.5f);
    // "7" is stored as the integer 3, so this real-valued parameter loads 0 and not 3.
    EXPECT_FLOAT_EQ(engine->valueForParameterId(7), 0.0f);
    EXPECT_FLOAT_EQ(engine->valueForParameterId(8), -1.5f);
}

TEST_F(OVEffectFamilyTest, ThePreampLevelIsStoredAndSavedWithoutTouchingAnEngine) {
    // The preamp model is built from a setting alone and takes no engine effect.
    OVPreampGain preamp(profile->settingWithIdentifier(kPreampGainIdentifier));
    EXPECT_FLOAT_EQ(preamp.gainLevel(), -6.0f);
    preamp.setGainLevel(-3.0f);
    EXPECT_EQ(saves, 1);
    // A second model over a freshly looked-up setting reads -3, which shows that the level went
    // into the profile and not just into the first object.
    EXPECT_FLOAT_EQ(OVPreampGain(profile->settingWithIdentifier(kPreampGainIdentifier)).gainLevel(), -3.0f);
    // Without a setting the level is 0.
    EXPECT_FLOAT_EQ(OVPreampGain(std::nullopt).gainLevel(), 0.0f);
}

} // namespace
