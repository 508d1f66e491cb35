/*
 * Exercises the base effect model: how it combines the stored setting, the product switch and the
 * current output into the mute state and main parameter of an engine effect. The fixture stores a
 * profile with one setting that has values per output and one without, selects the headphone
 * output and turns the product on before a model is built. Changes then run from the model to the
 * engine effect and the stored setting, and on to a save through the effects environment. Output
 * changes run the other way, from a notification to the model, which reloads the engine effect and
 * announces it.
 */
#include "app/effects/OVEffect.h"

#include "app/core/OVCoreDataService.h"
#include "app/core/OVDataStore.h"
#include "app/devices/OVOrvoDeviceProfile.h"
#include "app/effects/OVEffectsConstants.h"
#include "app/effects/OVEffectsEnvironment.h"
#include "app/effects/OVOrvoProfile.h"
#include "app/presets/OVPresetsEnvironment.h"
#include "app/presets/OVPresetsStartup.h"
#include "app/presets/OVProfileStore.h"
#include "app/settings/OVSettingsStore.h"
#include "app/settings/testsupport/TemporaryHome.h"
#include "engine/units/OrvoEffect.h"
#include "platform/foundation/ManualClock.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/store/ManagedObject.h"
#include "platform/store/ManagedObjectContext.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace oveffects;

// A model driving parameter 200 of its engine effect, as the per-effect models do.
class BoosterModel : public OVEffect {
public:
    using OVEffect::OVEffect;
    // Picks the setting that holds a separate value for each output.
    std::string identifier() const override { return kGainLiftIdentifier; }
    // The stored values are keyed by this number written as text, hence "200" in the profile.
    uint32_t parameterId() const override { return 200; }
};

// The device profile, the defaults and both environments are reached through shared objects, so
// SetUp puts them into a known state before a test makes its model.
class OVEffectTest : public testing::Test {
protected:
    void SetUp() override {
        OVCoreDataService::registerDictionaryTransformer();
        OVPresetsEnvironment::reset();
        OVEffectsEnvironment::reset();
        OVPresetsStartup::install(std::make_shared<OVDataStore>(fnd::Bundle::withPath(home.path())));
        store = std::make_shared<OVSettingsStore>();
        ASSERT_TRUE(store->profileStore());
        // Saves at once, so a test can look at the stored result straight after a change; the
        // slider test removes this entry to get the delayed path.
        OVEffectsEnvironment::setSaveSettings([this] {
            ++saves;
            store->save();
        });
        // Gain lift is stored on, with 2.5 for headphones and 1.5 for the internal speaker; DRC is
        // stored off. Pitch has no setting, which the mute test uses as its missing case.
        fnd::Array settings{
            fnd::Value{{"SettingIdentifier", kGainLiftIdentifier},
                       {"SettingValues", fnd::Value{{"headphone", fnd::Value{{"200", 2.5}}},
                                                    {"internalSpeaker", fnd::Value{{"200", 1.5}}}}},
                       {"SettingState", true}},
            fnd::Value{{"SettingIdentifier", kDrcIdentifier},
                       {"SettingValues", fnd::Value{{"0", 0.25}}},
                       {"SettingState", false}},
        };
        store->profileStore()->insertProfile(fnd::Value{{"ProfileIdentifier", "Effects"},
                                                        {"ProfileName", "Effects"},
                                                        {"ProfileVersion", "9.0"},
                                                        {"Settings", std::move(settings)}});
        profile = std::make_unique<OVOrvoProfile>(store->fetchProfile("Effects"));
        // Must come before a model is made, since the tests expect the headphone value 2.5 as the
        // starting gain.
        OVOrvoDeviceProfile::sharedDeviceProfile().setDeviceProfile(DeviceProfile::headphone);
        setProductOn(true);
    }
    void TearDown() override {
        // The shared device profile outlives the fixture, so the output is put back for whichever
        // test runs next.
        OVOrvoDeviceProfile::sharedDeviceProfile().setDeviceProfile(DeviceProfile::internalSpeaker);
        OVEffectsEnvironment::reset();
        OVPresetsEnvironment::reset();
    }

    // This default is the product-wide switch that a model consults when it is constructed.
    static void setProductOn(bool on) { fnd::UserDefaults::standardUserDefaults()->setBool("kOrvoState", on); }

    // The model shares the fixture's engine effect, so tests can inspect the effect even after the
    // model is gone.
    std::unique_ptr<BoosterModel> booster() {
        return std::make_unique<BoosterModel>(engine, profile->settingWithIdentifier(kGainLiftIdentifier));
    }

    settings::test::TemporaryHome home;
    std::shared_ptr<OVSettingsStore> store;
    std::unique_ptr<OVOrvoProfile> profile;
    std::shared_ptr<OrvoEffect> engine = std::make_shared<OrvoEffect>();
    int saves = 0;
};

TEST_F(OVEffectTest, StartsMutedUnlessTheSettingAndTheProductAreOn) {
    struct Case {
        const char* identifier;
        bool productOn;
        bool muted;
    };
    for (const Case& c : std::vector<Case>{{kGainLiftIdentifier, true, false},
                                           {kGainLiftIdentifier, false, true},
                                           {kDrcIdentifier, true, true},
                                           {kPitchIdentifier, true, true}}) {
        setProductOn(c.productOn);
        auto unit = std::make_shared<OrvoEffect>();
        // Starts from the opposite of the expected state, so the check passes only if constructing
        // the model really sets the mute.
        unit->setMute(!c.muted);
        OVEffect model(unit, profile->settingWithIdentifier(c.identifier));
        EXPECT_EQ(unit->isMute(), c.muted) << c.identifier << " product on " << c.productOn;
        // Support does not depend on the setting: a new model is supported even for pitch, which
        // has none.
        EXPECT_TRUE(model.isSupported());
    }
}

TEST_F(OVEffectTest, EnablingAnUnsupportedEffectKeepsItMutedAndLeavesTheStoredState) {
    auto model = booster();
    model->setEnableWithState(false);
    EXPECT_TRUE(engine->isMute());
    // Shows that enabling normally unmutes, so the mute further down can only come from the
    // missing support.
    model->setEnableWithState(true);
    EXPECT_FALSE(engine->isMute());

    model->setSupportedWithState(false);
    model->setEnableWithState(true);
    EXPECT_TRUE(engine->isMute());
    // The model still reports enabled while the engine effect is muted, so isEnabled alone does
    // not tell whether the effect is heard.
    EXPECT_TRUE(model->isEnabled());
}

TEST_F(OVEffectTest, TheMainValueGoesToTheEngineAndTheCurrentOutputsStoredValue) {
    auto model = booster();
    EXPECT_FLOAT_EQ(model->gain(), 2.5f);
    // One call has three results: the engine parameter becomes 3.0, one save is requested, and
    // only the headphone entry of the stored value changes from 2.5 to 3.0.
    model->setGainWithValue(3.0f);
    EXPECT_FLOAT_EQ(engine->valueForParameterId(200), 3.0f);
    EXPECT_EQ(saves, 1);
    EXPECT_EQ(model->effectSetting()->settingValueForKey("200", "headphone"), fnd::Value(3.0));
    EXPECT_EQ(model->effectSetting()->settingValueForKey("200", "internalSpeaker"), fnd::Value(1.5));
    // The save callback has already committed the change, so nothing is left pending in the
    // context.
    EXPECT_FALSE(store->managedObjectContext()->hasChanges());
}

// Without a save of its own installed, as in the program, a slider's steps reach the settings store, which gathers a
// second of them into one write.
TEST_F(OVEffectTest, ADraggedSliderIsWrittenOnceASecondWithItsLastValue) {
    fnd::ScopedManualClock clock;
    // Removing the fixture's callback makes the environment fall through to the settings store's
    // delayed save.
    OVEffectsEnvironment::setSaveSettings(nullptr);
    OVEffectsEnvironment::setSettingsStore([this] { return store; });
    auto model = booster();
    const uint64_t before = store->writeCount();
    for (int step = 0; step < 100; ++step) {
        // The 100 steps run from 0 to 99 × 0.009 = 0.891 s, which ends before the save delay is
        // over, so no write may have happened yet.
        clock->advanceTo(step * 0.009);
        model->setGainWithValue(static_cast<float>(step) / 10);
    }
    EXPECT_EQ(store->writeCount(), before);
    clock->advanceTo(OVSettingsStore::kSaveDelay);
    EXPECT_LE(store->writeCount() - before, 2u);

    // A second store reads the profile back from disk, so the check cannot be satisfied by values
    // held in the first store's memory.
    OVSettingsStore reopened;
    const OVOrvoProfile onFile(reopened.fetchProfile("Effects"));
    const auto setting = onFile.settingWithIdentifier(kGainLiftIdentifier);
    ASSERT_TRUE(setting);
    // The last step is 99, giving 9.9. The expected value repeats the float division because 9.9
    // as a double is a different number.
    EXPECT_EQ(setting->settingValueForKey("200", "headphone"), fnd::Value(static_cast<float>(99) / 10));
}

TEST_F(OVEffectTest, AnOutputChangeReloadsThatOutputsValueAndAnnouncesIt) {
    auto model = booster();
    std::vector<std::string> announced;
    // The observation is limited to this model as sender and is kept in a variable so that it
    // stays registered for the whole test.
    auto observation = fnd::NotificationCenter::defaultCenter().addObserver(
        kDeviceProfileUpdatedNotification, model.get(), nullptr, [&](const auto& notification) {
            announced.push_back(notification.userInfo[kEffectIdentifierKey].stringValue());
        });

    // The headphone value 2.5 gives way to the 1.5 stored for the internal speaker, in the engine
    // effect as well as in the model's gain.
    OVOrvoDeviceProfile::sharedDeviceProfile().updateDeviceProfile(DeviceProfile::internalSpeaker);
    EXPECT_FLOAT_EQ(engine->valueForParameterId(200), 1.5f);
    EXPECT_FLOAT_EQ(model->gain(), 1.5f);
    EXPECT_EQ(announced, std::vector<std::string>{kGainLiftIdentifier});

    // A notification without a valid kind is ignored.
    engine->setValueForParameter(9.0f, 200);
    fnd::NotificationCenter::defaultCenter().post(OVOrvoDeviceProfile::kDeviceProfileDidChangeNotification);
    // The first post carries no kind at all, this one a kind of 9 that the model does not accept.
    fnd::NotificationCenter::defaultCenter().post(OVOrvoDeviceProfile::kDeviceProfileDidChangeNotification, nullptr,
                                                  fnd::Value{{"ActiveDeviceProfile", int64_t{9}}});
    // The marker 9.0 survives, so neither post led to a reload, which would have put 1.5 back.
    EXPECT_FLOAT_EQ(engine->valueForParameterId(200), 9.0f);
    EXPECT_EQ(announced.size(), 1u);

    // A model that is gone no longer reacts.
    model.reset();
    // A model still listening would load the headphone value 2.5 over the marker.
    OVOrvoDeviceProfile::sharedDeviceProfile().updateDeviceProfile(DeviceProfile::headphone);
    EXPECT_FLOAT_EQ(engine->valueForParameterId(200), 9.0f);
}

TEST_F(OVEffectTest, ANewSettingReplacesTheOldOneWithoutTouchingTheEngine) {
    auto model = booster();
    // The DRC setting is stored off, so the model turns disabled, but the engine effect stays
    // unmuted as construction left it: replacing a setting does not apply it.
    model->updateWithSetting(profile->settingWithIdentifier(kDrcIdentifier));
    EXPECT_FALSE(model->isEnabled());
    EXPECT_FALSE(engine->isMute());
    // Without a setting the model reads as disabled with a gain of 0.
    model->updateWithSetting(std::nullopt);
    EXPECT_FALSE(model->isEnabled());
    EXPECT_FLOAT_EQ(model->gain(), 0.0f);
}

} // namespace
