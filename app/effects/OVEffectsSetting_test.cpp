/*
 * Checks how effect settings resolve reads and writes per output kind, against real records in a
 * temporary store. The fixture inserts one profile and opens it; the tests then switch the
 * process-wide output kind and look at the values read or at the raw map in the record. Because
 * that output kind is shared state, a test must choose it before each call that depends on it, and
 * the fixture puts it back afterwards. One test also saves, drops its objects and reads the values
 * through a second store.
 */
#include "app/effects/OVEffectsSetting.h"

#include "app/core/OVCoreDataService.h"
#include "app/core/OVDataStore.h"
#include "app/devices/OVOrvoDeviceProfile.h"
#include "app/effects/OVEffectsConstants.h"
#include "app/effects/OVOrvoProfile.h"
#include "app/presets/OVPresetsEnvironment.h"
#include "app/presets/OVPresetsStartup.h"
#include "app/presets/OVProfileStore.h"
#include "app/settings/OVSettingsStore.h"
#include "app/settings/testsupport/TemporaryHome.h"
#include "platform/store/ManagedObject.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace oveffects;

// Builds a record under the names the profile import takes; the class under test reads the same
// data back as identifier, valuesDict and state.
fnd::Value setting(const char* identifier, fnd::Value values, bool state = true) {
    return fnd::Value{{"SettingIdentifier", identifier}, {"SettingValues", std::move(values)}, {"SettingState", state}};
}

// A real settings store in a temporary home holding one profile with the effects' settings: a volume booster
// kept per output, a flat night mode, a surround setting without channel levels, an equalizer whose values are
// not a map, and no pitch.
class OVEffectsSettingTest : public testing::Test {
protected:
    // The profile has to be inserted before it can be fetched by its identifier, and the
    // assertions stop the set-up early when the store or the profile is absent. The output starts
    // as the internal speaker, so tests that choose none still run under a known kind.
    void SetUp() override {
        OVCoreDataService::registerDictionaryTransformer();
        OVPresetsEnvironment::reset();
        OVPresetsStartup::install(std::make_shared<OVDataStore>(fnd::Bundle::withPath(home.path())));
        store = std::make_shared<OVSettingsStore>();
        ASSERT_TRUE(store->profileStore());
        fnd::Array settings{
            setting(kGainLiftIdentifier, fnd::Value{{"headphone", fnd::Value{{"0", 2.5}}},
                                                    {"internalSpeaker", fnd::Value{{"0", 1.5}}},
                                                    {"1", int64_t{7}}}),
            setting(kDrcIdentifier, fnd::Value{{"0", 0.25}}, false),
            setting(kSurroundSoundIdentifier, fnd::Value{{"0", int64_t{2}}, {"headphone", fnd::Value{{"13", 0.5}}}}),
            setting(kAutoEQIdentifier, fnd::Value::dictionary()),
            setting(kAmbienceIdentifier, fnd::Value::dictionary()),
            fnd::Value{{"SettingIdentifier", kEqualizerIdentifier}, {"SettingValues", "not a map"}},
        };
        store->profileStore()->insertProfile(fnd::Value{{"ProfileIdentifier", "Effects"},
                                                        {"ProfileName", "Effects"},
                                                        {"ProfileVersion", "9.0"},
                                                        {"Settings", std::move(settings)}});
        profile = std::make_unique<OVOrvoProfile>(store->fetchProfile("Effects"));
        ASSERT_TRUE(profile->profile());
        useOutput(DeviceProfile::internalSpeaker);
    }
    // The device profile is a shared object that outlives the fixture, so a kind left behind by
    // one test would steer the lookups of the next.
    void TearDown() override {
        useOutput(DeviceProfile::internalSpeaker);
        OVPresetsEnvironment::reset();
    }

    static void useOutput(DeviceProfile output) { OVOrvoDeviceProfile::sharedDeviceProfile().setDeviceProfile(output); }

    // Makes a new handle on each call, so a check after a write reads the record and not something
    // kept by the writing handle. EXPECT is used because ASSERT cannot appear in a function that
    // returns a value; the null setting only gives the failing path something to return.
    OVEffectsSetting settingOf(const char* identifier) const {
        auto found = profile->settingWithIdentifier(identifier);
        EXPECT_TRUE(found) << identifier;
        return found ? *found : OVEffectsSetting(nullptr, false);
    }

    // Declared first and so destroyed last: the store and the profile are gone before the
    // temporary home is.
    settings::test::TemporaryHome home;
    std::shared_ptr<OVSettingsStore> store;
    std::unique_ptr<OVOrvoProfile> profile;
};

TEST_F(OVEffectsSettingTest, ReadsPreferTheOutputsOwnValueThenTheCommonOneThenADefault) {
    struct Case {
        const char* identifier;
        DeviceProfile output;
        const char* key;
        fnd::Value expected;
    };
    // The booster rows cover each stage. Key "0" under headphone is found in the sub-map as 2.5.
    // Key "1" is not in that sub-map, so the shared 7 answers. Key "0" under usbSpeaker has
    // neither a sub-map nor a shared entry and ends at 0.
    const std::vector<Case> cases = {
        {kGainLiftIdentifier, DeviceProfile::headphone, "0", 2.5},
        {kGainLiftIdentifier, DeviceProfile::internalSpeaker, "0", 1.5},
        {kGainLiftIdentifier, DeviceProfile::usbSpeaker, "0", int64_t{0}},
        {kGainLiftIdentifier, DeviceProfile::headphone, "1", int64_t{7}},
        {kDrcIdentifier, DeviceProfile::bluetoothSpeaker, "0", 0.25},
        // Surround channel levels default to full, other keys and other effects to 0.
        {kSurroundSoundIdentifier, DeviceProfile::internalSpeaker, "13", int64_t{1}},
        {kSurroundSoundIdentifier, DeviceProfile::internalSpeaker, "10", int64_t{1}},
        {kSurroundSoundIdentifier, DeviceProfile::internalSpeaker, "16", int64_t{1}},
        {kSurroundSoundIdentifier, DeviceProfile::headphone, "13", 0.5},
        {kSurroundSoundIdentifier, DeviceProfile::internalSpeaker, "17", int64_t{0}},
        {kSurroundSoundIdentifier, DeviceProfile::internalSpeaker, "1", int64_t{0}},
        {kSurroundSoundIdentifier, DeviceProfile::internalSpeaker, "0", int64_t{2}},
        {kDrcIdentifier, DeviceProfile::internalSpeaker, "13", int64_t{0}},
        // Values that are not a map read as 0 whatever the key.
        {kEqualizerIdentifier, DeviceProfile::internalSpeaker, "13", int64_t{0}},
    };
    for (const auto& c : cases) {
        // Must come before the read, which takes the output kind at the moment of the call.
        useOutput(c.output);
        EXPECT_EQ(settingOf(c.identifier).settingValueForKey(c.key), c.expected)
            << c.identifier << " " << deviceProfileKey(c.output) << " " << c.key;
    }
}

TEST_F(OVEffectsSettingTest, ReadingForAGivenOutputSeesOnlyItsOwnValues) {
    const OVEffectsSetting gainLift = settingOf(kGainLiftIdentifier);
    EXPECT_EQ(gainLift.settingValueForKey("0", "headphone"), fnd::Value(2.5));
    // The shared entry "1" holds 7, but this overload does not fall back to it, so a caller can
    // tell an output's own value from an inherited one.
    EXPECT_EQ(gainLift.settingValueForKey("1", "headphone"), std::nullopt);
    EXPECT_EQ(gainLift.settingValueForKey("0", "usbSpeaker"), std::nullopt);
    // The check for a missing map comes before the sub-map lookup, so the answer is 0 here and not
    // none.
    EXPECT_EQ(settingOf(kEqualizerIdentifier).settingValueForKey("0", "headphone"), fnd::Value(int64_t{0}));
}

// Follows the three write paths: into an existing sub-map, into a newly started one, and into the
// shared entries. The steps build on each other, since each write stays in the record and the
// chosen output stays in force until the next switch.
TEST_F(OVEffectsSettingTest, WritesGoToTheOutputsSubMapOnlyWhereOneExistsOrMayBeStarted) {
    // The booster starts a sub-map for an output that has none; its other outputs keep their values.
    useOutput(DeviceProfile::bluetoothSpeaker);
    settingOf(kGainLiftIdentifier).setSettingValue(3.0, "0");
    // Compares the whole sub-map, which shows that the new one starts with just the written key
    // and copies nothing from the shared entries.
    EXPECT_EQ(settingOf(kGainLiftIdentifier).setting()->value("valuesDict")["bluetoothSpeaker"],
              (fnd::Value{{"0", 3.0}}));
    useOutput(DeviceProfile::headphone);
    EXPECT_EQ(settingOf(kGainLiftIdentifier).settingValueForKey("0"), fnd::Value(2.5));
    // Replaces 2.5 in the headphone sub-map; the internal speaker's 1.5 is read next to show that
    // it did not move.
    settingOf(kGainLiftIdentifier).setSettingValue(4.0, "0");
    useOutput(DeviceProfile::internalSpeaker);
    EXPECT_EQ(settingOf(kGainLiftIdentifier).settingValueForKey("0"), fnd::Value(1.5));
    useOutput(DeviceProfile::headphone);
    EXPECT_EQ(settingOf(kGainLiftIdentifier).settingValueForKey("0"), fnd::Value(4.0));

    // The automatic equalizer starts one too, the ambience effect does not.
    settingOf(kAutoEQIdentifier).setSettingValue("model", "model_id");
    // Headphone is still the chosen output from the step above, hence the key of the new sub-map.
    EXPECT_EQ(settingOf(kAutoEQIdentifier).setting()->value("valuesDict"),
              (fnd::Value{{"headphone", fnd::Value{{"model_id", "model"}}}}));
    // Also written under headphone, but with no sub-map and no leave to start one, the value lands
    // at the top level of the map.
    settingOf(kAmbienceIdentifier).setSettingValue(0.5, "0");
    EXPECT_EQ(settingOf(kAmbienceIdentifier).setting()->value("valuesDict"), (fnd::Value{{"0", 0.5}}));

    // A flat setting written under one output changes what every output reads.
    useOutput(DeviceProfile::bluetoothSpeaker);
    settingOf(kDrcIdentifier).setSettingValue(0.75, "0");
    for (auto output : {DeviceProfile::internalSpeaker, DeviceProfile::headphone, DeviceProfile::usbSpeaker}) {
        useOutput(output);
        // No output has a sub-map in this record, so each read falls through to the one shared
        // entry, now 0.75 in place of 0.25.
        EXPECT_EQ(settingOf(kDrcIdentifier).settingValueForKey("0"), fnd::Value(0.75));
    }

    // An existing sub-map takes the write even on a flat setting, and a given output can be named.
    settingOf(kSurroundSoundIdentifier).setSettingValueForDeviceProfile(0.25, "14", "headphone");
    EXPECT_EQ(settingOf(kSurroundSoundIdentifier).settingValueForKey("14", "headphone"), fnd::Value(0.25));
    // This record has a sub-map for headphone but none for externalSpeaker, and may not start one,
    // so the shared "0" goes from 2 to 3 although an output was named.
    settingOf(kSurroundSoundIdentifier).setSettingValueForDeviceProfile(int64_t{3}, "0", "externalSpeaker");
    EXPECT_EQ(settingOf(kSurroundSoundIdentifier).setting()->value("valuesDict")["0"], fnd::Value(int64_t{3}));

    // Values that are not a map are left alone.
    settingOf(kEqualizerIdentifier).setSettingValue(1.0, "0");
    // The string given at insertion reads back as an empty value, and the write returned before
    // storing anything, so it is still empty.
    EXPECT_EQ(settingOf(kEqualizerIdentifier).setting()->value("valuesDict"), fnd::Value());
}

TEST_F(OVEffectsSettingTest, WrittenValuesSurviveTheStoresSave) {
    useOutput(DeviceProfile::usbSpeaker);
    settingOf(kGainLiftIdentifier).setSettingValue(2.0, "0");
    // Setting a value changes only the record, so the save has to come before the objects are
    // dropped.
    store->save();
    home.relaunch();
    // Dropping both leaves no handle from the first store in use, so the checks below rest on what
    // the second store loads.
    store.reset();
    profile.reset();

    auto reopened = std::make_shared<OVSettingsStore>();
    OVOrvoProfile stored(reopened->fetchProfile("Effects"));
    auto gainLift = stored.settingWithIdentifier(kGainLiftIdentifier);
    ASSERT_TRUE(gainLift);
    // The output is named in the call, so the result does not depend on the kind in force. The new
    // 2.0 and the untouched 2.5 show that the nested maps came through the save side by side.
    EXPECT_EQ(gainLift->settingValueForKey("0", "usbSpeaker"), fnd::Value(2.0));
    EXPECT_EQ(gainLift->settingValueForKey("0", "headphone"), fnd::Value(2.5));
}

TEST_F(OVEffectsSettingTest, TheProfileHandsOutFreshSettingsOverTheSameRecord) {
    EXPECT_FALSE(profile->settingWithIdentifier(kPitchIdentifier));
    // The identifier is matched whole: a trailing space is enough to find nothing.
    EXPECT_FALSE(profile->settingWithIdentifier("com.lumentide.orvo3d.drc "));
    EXPECT_FALSE(OVOrvoProfile(nullptr).settingWithIdentifier(kDrcIdentifier));

    auto first = profile->settingWithIdentifier(kDrcIdentifier);
    auto second = profile->settingWithIdentifier(kDrcIdentifier);
    ASSERT_TRUE(first && second);
    EXPECT_FALSE(first->createDeviceProfileSpecificData());
    EXPECT_TRUE(profile->settingWithIdentifier(kGainLiftIdentifier)->createDeviceProfileSpecificData());
    first->setSettingValue(0.5, "0");
    // The second handle was made before the write and still sees 0.5, because both point at one
    // record and the values map is fetched from it on each read.
    EXPECT_EQ(second->settingValueForKey("0"), fnd::Value(0.5));
    EXPECT_FALSE(second->state());
    EXPECT_TRUE(settingOf(kGainLiftIdentifier).state());
}

TEST_F(OVEffectsSettingTest, ExclusiveEffectsAreNoneUnlessTheRecordNamesSome) {
    EXPECT_FALSE(settingOf(kDrcIdentifier).getExclusiveEffects());
    // Added to the profile the fixture already opened, and found through that same object
    // afterwards without fetching the profile again.
    store->profileStore()->insertSetting(fnd::Value{{"SettingIdentifier", kPitchIdentifier},
                                                    {"SettingValues", fnd::Value::dictionary()},
                                                    {"exclusiveEffects", fnd::Array{kSurroundSoundIdentifier}}},
                                         profile->profile());
    auto pitch = profile->settingWithIdentifier(kPitchIdentifier);
    ASSERT_TRUE(pitch);
    EXPECT_EQ(pitch->getExclusiveEffects(), (fnd::Array{kSurroundSoundIdentifier}));
}

} // namespace
