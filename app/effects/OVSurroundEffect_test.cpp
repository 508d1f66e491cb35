/*
 * Exercises the surround model against a settings store and engine units, checking which of the
 * two value sets a call reads or writes. SetUp stores one profile in spatial mode, and surround()
 * builds a model over that profile's setting and the fixture's two units, so several models in one
 * test share the same state. Results are read in three places: the model's getters, the stored
 * dictionary and the units' parameters. The environments and the device profile outlive a single
 * test, which is why TearDown puts them back.
 */
#include "app/effects/OVSurroundEffect.h"

#include "app/core/OVCoreDataService.h"
#include "app/core/OVDataStore.h"
#include "app/devices/OVMacDevice.h"
#include "app/devices/OVOrvoDeviceProfile.h"
#include "app/effects/OVEffectsConstants.h"
#include "app/effects/OVEffectsEnvironment.h"
#include "app/effects/OVOrvoProfile.h"
#include "app/presets/OVPresetsEnvironment.h"
#include "app/presets/OVPresetsStartup.h"
#include "app/presets/OVProfileStore.h"
#include "app/settings/OVSettingsStore.h"
#include "app/settings/testsupport/TemporaryHome.h"
#include "engine/effects/OrvoMac3DEffect.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/store/ManagedObject.h"

#include <gtest/gtest.h>

namespace {

using namespace oveffects;

// Passing in a device with a fixed model name keeps the surround model from detecting the computer
// the tests run on.
std::shared_ptr<OVMacDevice> mac(const char* model) {
    auto device = std::make_shared<OVMacDevice>(3);
    device->setModelName(model);
    return device;
}

// A surround setting in spatial mode with different intensities per mode and speaker 4 switched on in both sets.
class OVSurroundEffectTest : public testing::Test {
protected:
    void SetUp() override {
        OVCoreDataService::registerDictionaryTransformer();
        OVPresetsEnvironment::reset();
        OVEffectsEnvironment::reset();
        OVPresetsStartup::install(std::make_shared<OVDataStore>(fnd::Bundle::withPath(home.path())));
        store = std::make_shared<OVSettingsStore>();
        ASSERT_TRUE(store->profileStore());
        // The model's setters save through the environment. The hook holds this fixture, so
        // TearDown's reset has to drop it before the fixture goes away.
        OVEffectsEnvironment::setSaveSettings([this] { store->save(); });
        store->profileStore()->insertProfile(
            fnd::Value{{"ProfileIdentifier", "Effects"},
                       {"ProfileName", "Effects"},
                       {"ProfileVersion", "9.0"},
                       {"Settings", fnd::Array{fnd::Value{{"SettingIdentifier", kSurroundSoundIdentifier},
                                                          {"SettingValues", fnd::Value{{"1007", int64_t{1}},
                                                                                       {"200", 0.25},
                                                                                       {"1010", 0.75},
                                                                                       {"4", 1.0},
                                                                                       {"4_spatialSurround", 1.0},
                                                                                       {"1008", 0.5}}},
                                                          {"SettingState", true}}}}});
        profile = std::make_unique<OVOrvoProfile>(store->fetchProfile("Effects"));
        // Away from the built-in speaker the model name plays no part, so only the legacy test
        // depends on it.
        OVOrvoDeviceProfile::sharedDeviceProfile().setDeviceProfile(DeviceProfile::headphone);
    }
    void TearDown() override {
        OVOrvoDeviceProfile::sharedDeviceProfile().setDeviceProfile(DeviceProfile::internalSpeaker);
        OVEffectsEnvironment::reset();
        OVPresetsEnvironment::reset();
    }

    // Building a model also sets the shared unit's mute again, which the legacy test relies on.
    std::unique_ptr<OVSurroundEffect> surround(const char* model = "MacBookPro16,1") {
        auto effect = std::make_unique<OVSurroundEffect>(unit, profile->settingWithIdentifier(kSurroundSoundIdentifier),
                                                         mac(model));
        effect->setEqEffect(equalizerUnit);
        return effect;
    }
    // Reads the record's own dictionary, past the model's choice of mode and its fallbacks.
    fnd::Value stored(const char* key) {
        return profile->settingWithIdentifier(kSurroundSoundIdentifier)->setting()->value("valuesDict")[key];
    }

    // Members are destroyed in reverse order, so the home outlives the store and the profile.
    settings::test::TemporaryHome home;
    std::shared_ptr<OVSettingsStore> store;
    std::unique_ptr<OVOrvoProfile> profile;
    std::shared_ptr<OrvoMac3DEffect> unit = std::make_shared<OrvoMac3DEffect>();
    std::shared_ptr<OrvoEffect> equalizerUnit = std::make_shared<OrvoEffect>();
};

TEST_F(OVSurroundEffectTest, TheStoredModePicksTheIntensityAndReloadsOnlyOnAChange) {
    auto model = surround();
    EXPECT_FLOAT_EQ(model->gain(), 0.75f);
    EXPECT_FLOAT_EQ(model->intensityValue(0), 0.25f);

    // 9 lies outside the model's range of −1 to 1, so finding it afterwards proves that nothing
    // was re-sent: mode 1 was already stored.
    equalizerUnit->setValueForParameter(9.0f, 1);
    model->applySurroundMode(1);
    EXPECT_FLOAT_EQ(equalizerUnit->valueForParameterId(1), 9.0f);
    model->applySurroundMode(0);
    EXPECT_FLOAT_EQ(model->gain(), 0.25f);
    EXPECT_FLOAT_EQ(equalizerUnit->valueForParameterId(1), 0.25f);
    EXPECT_EQ(stored("1007"), fnd::Value(int64_t{0}));

    // Without spatial surround only a switch to mode 1 counts as a change.
    model->setEnableSpatialSurround(false);
    equalizerUnit->setValueForParameter(9.0f, 1);
    model->applySurroundMode(0);
    EXPECT_FLOAT_EQ(equalizerUnit->valueForParameterId(1), 9.0f);
    model->applySurroundMode(1);
    // The reload happened, but with spatial surround disabled gain() reads key 200 (0.25) even
    // though mode 1 is stored.
    EXPECT_FLOAT_EQ(equalizerUnit->valueForParameterId(1), 0.25f);
}

TEST_F(OVSurroundEffectTest, WritesGoToTheSetOfTheCurrentMode) {
    auto model = surround();
    model->setGainWithValue(-0.5f);
    model->setFullBassValue(0.125f);
    model->setHighQualityMode(true);
    model->setParameterState(false, 2);
    model->setChannelVolume(3, 0.5f);
    EXPECT_EQ(stored("1010"), fnd::Value(-0.5));
    EXPECT_EQ(stored("1008"), fnd::Value(0.125));
    EXPECT_EQ(stored("1009"), fnd::Value(true));
    EXPECT_EQ(stored("2_spatialSurround"), fnd::Value(0.0));
    EXPECT_EQ(stored("13_spatialSurround"), fnd::Value(0.5));
    EXPECT_FLOAT_EQ(equalizerUnit->valueForParameterId(1), -0.5f);
    // Compares with a second unit given the same level, so the test does not depend on how the
    // unit keeps it.
    OrvoMac3DEffect reference;
    reference.setFullBassValue(0.125f);
    EXPECT_FLOAT_EQ(unit->fullBassValue(), reference.fullBassValue());
    EXPECT_FLOAT_EQ(unit->valueForParameterId(13), 0.5f);
    EXPECT_TRUE(model->isHighQualityMode());
    // The 3D intensity is untouched by the spatial writes above.
    EXPECT_EQ(stored("200"), fnd::Value(0.25));

    model->applySurroundMode(0);
    // The true above went to key 1009; the 3D set has its own switch under 1006.
    EXPECT_FALSE(model->isHighQualityMode());
    // Channel 9 and other numbers address parameter 10.
    model->setChannelVolume(9, 0.25f);
    EXPECT_EQ(stored("10"), fnd::Value(0.25));
    EXPECT_FLOAT_EQ(unit->valueForParameterId(10), 0.25f);
    EXPECT_FLOAT_EQ(model->channelVolume(0), 0.25f);
    EXPECT_FLOAT_EQ(model->channelVolume(8), 0.0f);
    // channelVolume falls back to 0, so this 1 for a channel the test did not write comes from the
    // setting itself.
    EXPECT_FLOAT_EQ(model->channelVolume(2), 1.0f);
}

TEST_F(OVSurroundEffectTest, SpatialSurroundHasNoSpeakerFour) {
    auto model = surround();
    // SetUp stores 1 under "4_spatialSurround", yet both the getter and the reload must give 0.
    EXPECT_FLOAT_EQ(model->valueForParameter(4), 0.0f);
    model->reloadSettings();
    EXPECT_FLOAT_EQ(unit->valueForParameterId(4), 0.0f);
    OrvoMac3DEffect reference;
    reference.setFullBassValue(0.5f);
    EXPECT_FLOAT_EQ(unit->fullBassValue(), reference.fullBassValue());

    model->applySurroundMode(0);
    EXPECT_FLOAT_EQ(model->valueForParameter(4), 1.0f);
    EXPECT_FLOAT_EQ(unit->valueForParameterId(4), 1.0f);
    // Unset channel levels 10-16 of the 3D set are full, 17 and 18 silent.
    EXPECT_FLOAT_EQ(unit->valueForParameterId(16), 1.0f);
    EXPECT_FLOAT_EQ(unit->valueForParameterId(17), 0.0f);
}

TEST_F(OVSurroundEffectTest, ALegacyLaptopsSpeakersGetNoSurround) {
    // The product is switched off here to show that the unit's mute does not follow it.
    fnd::UserDefaults::standardUserDefaults()->setBool("kOrvoState", false);
    // The temporary model is gone after this statement, but the mute it set stays on the fixture's
    // unit.
    EXPECT_TRUE(surround("MacBookPro5,5")->isEnabled());
    EXPECT_FALSE(unit->isMute());

    OVOrvoDeviceProfile::sharedDeviceProfile().setDeviceProfile(DeviceProfile::internalSpeaker);
    EXPECT_FALSE(surround("MacBookPro5,5")->isEnabled());
    EXPECT_TRUE(unit->isMute());
    EXPECT_TRUE(surround("MacBookPro16,1")->isEnabled());
    EXPECT_FALSE(unit->isMute());
}

} // namespace
