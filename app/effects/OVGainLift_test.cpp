/*
 * Checks the booster's model against a real engine effect and a settings store in a temporary
 * home. The fixture inserts a profile holding one booster setting, and the environment hooks read
 * fixture members, so a test changes output, volume or transport through those members and then
 * calls the model. Results are read back from the engine's parameters, the stored setting or the
 * model's own answers. The device profile is one object shared by the whole process, so it has to
 * be put back after each test.
 */
#include "app/effects/OVGainLift.h"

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
#include "engine/units/OrvoEffect.h"
#include "platform/foundation/NotificationCenter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace oveffects;

// The family id and the model name are set separately, since the small-laptop check reads the id
// and the legacy check reads the name.
std::shared_ptr<OVMacDevice> mac(int64_t familyId, const char* model) {
    auto device = std::make_shared<OVMacDevice>(familyId);
    device->setModelName(model);
    return device;
}

// A booster setting with a boost stored for headphones and for the internal speaker only, on a real settings
// store; the output's internal-speaker fact, the system volume and the transport come from the environment.
class OVGainLiftTest : public testing::Test {
protected:
    void SetUp() override {
        OVCoreDataService::registerDictionaryTransformer();
        // Hooks left over from another test are cleared before the stores are installed and the
        // new hooks set.
        OVPresetsEnvironment::reset();
        OVEffectsEnvironment::reset();
        OVPresetsStartup::install(std::make_shared<OVDataStore>(fnd::Bundle::withPath(home.path())));
        store = std::make_shared<OVSettingsStore>();
        ASSERT_TRUE(store->profileStore());
        OVEffectsEnvironment::setSaveSettings([this] { store->save(); });
        // The hooks capture the fixture and read its members when called, so later assignments
        // take effect without setting them again.
        OVEffectsEnvironment::setIsActiveOutputInternalSpeaker([this] { return internalSpeaker; });
        OVEffectsEnvironment::setSystemVolume([this] { return volume; });
        OVEffectsEnvironment::setUsesExternalTransportOutput([this] { return externalTransport; });
        fnd::Array settings{fnd::Value{{"SettingIdentifier", kGainLiftIdentifier},
                                       {"SettingValues", fnd::Value{{"headphone", fnd::Value{{"0", 2.0}}},
                                                                    {"internalSpeaker", fnd::Value{{"0", 3.5}}}}},
                                       {"SettingState", true}}};
        store->profileStore()->insertProfile(fnd::Value{{"ProfileIdentifier", "Effects"},
                                                        {"ProfileName", "Effects"},
                                                        {"ProfileVersion", "9.0"},
                                                        {"Settings", std::move(settings)}});
        profile = std::make_unique<OVOrvoProfile>(store->fetchProfile("Effects"));
        useOutput(DeviceProfile::headphone);
    }
    void TearDown() override {
        useOutput(DeviceProfile::internalSpeaker);
        // The hooks hold the fixture's pointer and must be gone before it is destroyed.
        OVEffectsEnvironment::reset();
        OVPresetsEnvironment::reset();
    }

    void useOutput(DeviceProfile output) {
        // Both facts must move together: maximumValue asks the environment whether the internal
        // speaker is in use, while the limiter checks ask the device profile.
        OVOrvoDeviceProfile::sharedDeviceProfile().setDeviceProfile(output);
        internalSpeaker = output == DeviceProfile::internalSpeaker;
    }
    // The default is neither a MacBook Air by id nor a legacy model, so its internal speaker has
    // the full 3.83 ceiling.
    std::unique_ptr<OVGainLift> booster(std::shared_ptr<OVMacDevice> device = mac(3, "MacBookPro16,1")) {
        // Boosters built in one test share the engine and the stored setting, so a second one sees
        // what the first wrote.
        return std::make_unique<OVGainLift>(engine, profile->settingWithIdentifier(kGainLiftIdentifier),
                                            std::move(device));
    }
    // An output without a stored boost gives an empty value instead of failing.
    fnd::Value stored(const char* output) {
        return profile->settingWithIdentifier(kGainLiftIdentifier)
            ->settingValueForKey("0", output)
            .value_or(fnd::Value());
    }

    settings::test::TemporaryHome home;
    std::shared_ptr<OVSettingsStore> store;
    std::unique_ptr<OVOrvoProfile> profile;
    std::shared_ptr<OrvoEffect> engine = std::make_shared<OrvoEffect>();
    bool internalSpeaker = false;
    bool externalTransport = false;
    float volume = 0.5f;
};

// The two laptops at 2.93 get there by different routes: one by family id 2, the other by a legacy
// model name. The same Air drops to 1.81 on Bluetooth, so the output is decided before the
// computer.
TEST_F(OVGainLiftTest, CeilingsDependOnTheOutputAndTheComputer) {
    struct Case {
        std::shared_ptr<OVMacDevice> device;
        DeviceProfile output;
        float ceiling;
    };
    const std::vector<Case> cases = {
        {mac(3, "MacBookPro16,1"), DeviceProfile::internalSpeaker, 3.83f},
        {mac(2, "MacBookAir10,1"), DeviceProfile::internalSpeaker, 2.93f},
        {mac(3, "MacBookPro8,1"), DeviceProfile::internalSpeaker, 2.93f},
        {mac(2, "MacBookAir10,1"), DeviceProfile::bluetoothSpeaker, 1.81f},
        {mac(3, "MacBookPro8,1"), DeviceProfile::headphone, 4.1f},
        {mac(3, "MacBookPro16,1"), DeviceProfile::usbSpeaker, 4.1f},
        {mac(0, "iMac20,1"), DeviceProfile::externalSpeaker, 4.1f},
    };
    for (const auto& c : cases) {
        useOutput(c.output);
        auto model = booster(c.device);
        EXPECT_FLOAT_EQ(model->maximumValue(), c.ceiling) << c.device->modelName() << " " << deviceProfileKey(c.output);
        // Both ways of asking must agree, the one that reads the output in use and the one that
        // takes a key.
        EXPECT_FLOAT_EQ(model->maximumBoostForProfile(deviceProfileKey(c.output)), c.ceiling);
        EXPECT_FLOAT_EQ(model->minimumValue(), 1.0f);
    }
}

// With headphones in use, 2.55 lies halfway between 1 and 4.1. Bluetooth gets 0.81 * 0.5 + 1 =
// 1.405, USB and external speakers have the same 4.1 ceiling and get 2.55, and the internal
// speaker keeps its stored 3.5.
TEST_F(OVGainLiftTest, ABoostSeedsOutputsWithoutOneAtTheSameRelativePosition) {
    auto model = booster();
    model->setGainWithValue(2.55f);
    EXPECT_FLOAT_EQ(engine->valueForParameterId(OVGainLift::kBoostParameter), 2.55f);
    EXPECT_NEAR(stored("headphone").doubleValue(), 2.55, 1e-6);
    EXPECT_NEAR(stored("bluetoothSpeaker").doubleValue(), 1.405, 1e-5);
    EXPECT_NEAR(stored("usbSpeaker").doubleValue(), 2.55, 1e-5);
    EXPECT_NEAR(stored("externalSpeaker").doubleValue(), 2.55, 1e-5);
    EXPECT_NEAR(stored("internalSpeaker").doubleValue(), 3.5, 1e-6);

    // Values already there are left alone.
    model->setGainWithValue(4.1f);
    // A fresh seed from 4.1 would have given 1.81 here.
    EXPECT_NEAR(stored("bluetoothSpeaker").doubleValue(), 1.405, 1e-5);
    EXPECT_NEAR(stored("headphone").doubleValue(), 4.1, 1e-6);
}

// The stored 3.5 is above the legacy model's 2.93, so only the capped value may reach the engine.
TEST_F(OVGainLiftTest, ReloadCapsTheStoredBoostAndHandsOnTheSystemVolume) {
    useOutput(DeviceProfile::internalSpeaker);
    auto model = booster(mac(3, "MacBookPro8,1"));
    model->reloadSettings();
    EXPECT_FLOAT_EQ(engine->valueForParameterId(OVGainLift::kBoostParameter), 2.93f);
    EXPECT_FLOAT_EQ(engine->valueForParameterId(OVGainLift::kSystemVolumeParameter), 0.5f);

    volume = 0.25f;
    // Assigning the volume member changes nothing in the engine; the notification makes the
    // booster read it again.
    fnd::NotificationCenter::defaultCenter().post(OVGainLift::kSystemVolumeUpdatedNotification);
    EXPECT_FLOAT_EQ(engine->valueForParameterId(OVGainLift::kSystemVolumeParameter), 0.25f);

    // An output change reloads that output's boost.
    internalSpeaker = false;
    // updateDeviceProfile triggers the reload that this check relies on. The flag is cleared first
    // because the reload works out the ceiling from it; the stored 2.0 lies under the headphones'
    // 4.1 and passes uncapped.
    OVOrvoDeviceProfile::sharedDeviceProfile().updateDeviceProfile(DeviceProfile::headphone);
    EXPECT_FLOAT_EQ(engine->valueForParameterId(OVGainLift::kBoostParameter), 2.0f);
}

TEST_F(OVGainLiftTest, TheLimiterFollowsTheStoredChoiceAcrossReloads) {
    auto model = booster();
    // Nothing is stored under key "2" yet, which reads as off.
    EXPECT_FALSE(model->isControlledBoostOn());
    model->setControlledBoost(true);
    EXPECT_FLOAT_EQ(engine->valueForParameterId(OVGainLift::kLimiterParameter), 1.0f);
    EXPECT_TRUE(model->isControlledBoostOn());
    model->reloadSettings();
    EXPECT_FLOAT_EQ(engine->valueForParameterId(OVGainLift::kLimiterParameter), 1.0f);

    // Outputs with their own protection never get it.
    externalTransport = true;
    EXPECT_FALSE(model->isControlledBoostOn());
    // The stored choice is still on; only the engine's limiter goes to 0.
    model->reloadSettings();
    EXPECT_FLOAT_EQ(engine->valueForParameterId(OVGainLift::kLimiterParameter), 0.0f);

    externalTransport = false;
    model->setControlledBoost(false);
    EXPECT_FALSE(model->isControlledBoostOn());
    // Legacy built-in speakers always have it.
    useOutput(DeviceProfile::internalSpeaker);
    // Both devices carry id 3, so the model name alone decides: MacBookAir5,2 counts as legacy and
    // is forced on although off is stored, while MacBookAir6,2 follows the stored off.
    EXPECT_TRUE(booster(mac(3, "MacBookAir5,2"))->isControlledBoostOn());
    EXPECT_FALSE(booster(mac(3, "MacBookAir6,2"))->isControlledBoostOn());
}

// The legacy name matters only on the internal speaker: MacBookPro5,5 gives false there but true
// on Bluetooth.
TEST_F(OVGainLiftTest, TheLimitAppliesEverywhereButHeadphonesAndLegacySpeakers) {
    struct Case {
        DeviceProfile output;
        const char* model;
        bool applicable;
    };
    for (const Case& c : std::vector<Case>{{DeviceProfile::headphone, "MacBookPro16,1", false},
                                           {DeviceProfile::internalSpeaker, "MacBookPro16,1", true},
                                           {DeviceProfile::internalSpeaker, "MacBookPro5,5", false},
                                           {DeviceProfile::bluetoothSpeaker, "MacBookPro5,5", true},
                                           {DeviceProfile::usbSpeaker, "MacBookPro16,1", true}}) {
        useOutput(c.output);
        EXPECT_EQ(booster(mac(3, c.model))->isBoostLimitApplicable(), c.applicable)
            << c.model << " " << deviceProfileKey(c.output);
    }
}

} // namespace
