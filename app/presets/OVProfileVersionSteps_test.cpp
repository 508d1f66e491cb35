/*
 * Checks the profile version steps through a whole launch. A test first writes profiles into a
 * store that runs no steps, then writes the default profiles file, installs the presets start-up
 * and opens a second settings store on the same home. What it then reads back has passed both the
 * default-profile pass and the pass over every stored profile. The builder functions supply a
 * current default and an older stored profile whose values differ, so a kept value can be told
 * from a copied one. The boost range and rescaling are also checked directly, without a store.
 */
#include "app/presets/OVProfileVersionSteps.h"

#include "app/core/OVCoreDataService.h"
#include "app/core/OVDataStore.h"
#include "app/devices/OVMacDevice.h"
#include "app/presets/OVPresetsEnvironment.h"
#include "app/presets/OVPresetsStartup.h"
#include "app/presets/OVProfileStore.h"
#include "app/settings/OVSettingsEnvironment.h"
#include "app/settings/OVSettingsStore.h"
#include "app/settings/testsupport/TemporaryHome.h"
#include "engine/effects/LTQuickPlay.h"
#include "platform/foundation/FileSystem.h"
#include "platform/foundation/KeyedArchive.h"
#include "platform/store/ManagedObject.h"
#include "platform/system/MachineFacts.h"
#include "platform/system/testsupport/FixtureTree.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

constexpr const char* kGainLift = "com.lumentide.orvo3d.gainLift";
constexpr const char* kPreamp = "com.lumentide.orvo3d.preampGain";
constexpr const char* kSurround = "com.lumentide.orvo3d.surroundSound";
constexpr const char* kAutoEQ = "com.lumentide.orvo3d.autoeq";
constexpr const char* kBand = "com.lumentide.orvo3d.bandAdjustment";
constexpr const char* kTranscend = "com.lumentide.orvo3d.transcend";
constexpr const char* kBassBoost = "com.lumentide.orvo3d.bassboost";

fnd::Value versionInfo(const char* version) {
    return fnd::Value{{"0", fnd::Value{{"CurrentVersion", version}}}};
}

// Entries of `extra` are set last, so they add to the three basic keys or override them. It must
// be a dictionary, since the result of asDictionary() is dereferenced unchecked. The state is
// always on here, which lets a test recognise a copy that a step switched off.
fnd::Value setting(const char* identifier, fnd::Value values, fnd::Value extra = fnd::Value::dictionary()) {
    fnd::Value dictionary{
        {"SettingIdentifier", identifier}, {"SettingValues", std::move(values)}, {"SettingState", true}};
    for (const auto& [key, value] : *extra.asDictionary()) {
        dictionary.set(key, value);
    }
    return dictionary;
}

fnd::Value profile(const char* identifier, const std::string& version, fnd::Array settings) {
    fnd::Value dictionary{{"ProfileIdentifier", identifier}, {"ProfileName", identifier}, {"Settings", settings}};
    // An empty version leaves the key out altogether, which is how a test gets a stored profile
    // with no version.
    if (!version.empty()) {
        dictionary.set("ProfileVersion", version);
    }
    return dictionary;
}

// The current default profile as the product brings it.
fnd::Value currentDefault(const char* identifier, const char* version = "9.0") {
    // The order matters: a test edits the surround setting by its index, 2. The values differ from
    // those of storedProfile on purpose, such as a boost of 3.83 against 4.1 and an auto-EQ that
    // is off against one that is on.
    return profile(
        identifier, version,
        {setting(kGainLift, fnd::Value{{"0", 3.83}, {"2", 1}}, fnd::Value{{"VersionControlInfo", versionInfo("9.0")}}),
         setting(kPreamp, fnd::Value{{"0", 0.5}}),
         setting(kSurround, fnd::Value{{"1", 0}, {"6", 3}}, fnd::Value{{"exclusiveEffects", fnd::Array{kTranscend}}}),
         setting(kAutoEQ, fnd::Value{{"headphone", fnd::Value{{"SettingState", false}}}}),
         setting(kBand, fnd::Value{{"0", 0}}), setting(kTranscend, fnd::Value{{"0", 1}}),
         setting(kBassBoost, fnd::Value{{"0", 2}})});
}

// A profile as an earlier release stored it: the settings of its time, with a boost of 4.1 and surround values the
// user changed.
fnd::Value storedProfile(const char* identifier, const std::string& version) {
    // Tests reach into this list by position: surround is at index 1, and auto-EQ, when present,
    // is last.
    fnd::Array settings{setting(kGainLift, fnd::Value{{"0", 4.1}, {"2", 1}}),
                        setting(kSurround, fnd::Value{{"1", 5}, {"9", 2}})};
    // This compares text, not numbers. It holds for "1.0" to "9.0", but "10.0" would sort below
    // "6.0" and get no auto-EQ; an empty version gets none either.
    if (version >= "6.0") {
        settings.push_back(setting(kAutoEQ, fnd::Value{{"headphone", fnd::Value{{"SettingState", true}}}}));
    }
    return profile(identifier, version, settings);
}

// A multiset, so that a setting inserted twice shows up as a difference instead of collapsing into
// one entry.
std::multiset<std::string> identifiers(const OVProfileStore::Record& record) {
    std::multiset<std::string> list;
    for (const auto& setting : record->objects("settings")) {
        list.insert(setting->value("identifier").stringValue());
    }
    return list;
}

// Gives a null value when the profile lacks the setting, so a comparison fails cleanly instead of
// dereferencing nothing.
fnd::Value valuesOf(const OVProfileStore::Record& record, const char* identifier) {
    auto setting = OVProfileStore::settingWithIdentifier(record, identifier);
    return setting ? setting->value("valuesDict") : fnd::Value();
}

class OVProfileVersionStepsTest : public testing::Test {
protected:
    void SetUp() override {
        OVCoreDataService::registerDictionaryTransformer();
        OVPresetsEnvironment::reset();
        // An iMac: the larger machines' boost range.
        machine.write("/sys/class/dmi/id/product_name", "iMac20,1\n");
        machine.write("/sys/class/dmi/id/product_family", "iMac\n");
        sys::MachineFacts::setCurrentRoot(machine.root());
        ASSERT_TRUE(fnd::FileSystem::createDirectories(home.path() + "/data/Resources"));
    }
    // The environments and the machine root are process-wide, so they are put back here to keep
    // one test's defaults and computer out of the next.
    void TearDown() override {
        OVPresetsEnvironment::reset();
        OVSettingsEnvironment::setSettingsStoreCreated(nullptr);
        sys::MachineFacts::setCurrentRoot("");
    }

    // Writes profiles the way an earlier release left them: through the store layer, with no steps run.
    void storeEarlierProfiles(const fnd::Array& profiles) {
        // With no creation callback set, opening this store triggers no version steps, and the
        // profiles stay at the versions they are written with. Both objects are local, so this
        // function releases its hold on them before a test calls launch().
        OVSettingsEnvironment::setSettingsStoreCreated(nullptr);
        auto earlier = std::make_shared<OVSettingsStore>();
        OVProfileStore writer(earlier->managedObjectContext(), earlier);
        for (const fnd::Value& dictionary : profiles) {
            writer.insertProfile(dictionary);
        }
    }
    // Opens the store the way a launch does, with the given default profiles.
    std::shared_ptr<OVProfileStore> launch(const fnd::Value& defaults) {
        // The file holds the archived list after it has gone through playerData(). It has to be in
        // place before the store is opened below, because the steps take their defaults from it.
        EXPECT_TRUE(
            fnd::FileSystem::writeAtomically(home.path() + "/data/Resources/" + OVDataStore::kDefaultProfilesFile,
                                             *LTQuickPlay().playerData(*fnd::KeyedArchive::archivedData(defaults))));
        // The start-up must be installed before the settings store is made, since the steps belong
        // to the opening of that store.
        OVPresetsStartup::install(std::make_shared<OVDataStore>(fnd::Bundle::withPath(home.path() + "/data")));
        settings = std::make_shared<OVSettingsStore>();
        return settings->profileStore();
    }

    settings::test::TemporaryHome home;
    sys::test::FixtureTree machine{"orvo-versions-machine"};
    // Keeps the launched store alive while a test uses the profile store taken from it. Declared
    // last, it is destroyed first, before the temporary home it lives in.
    std::shared_ptr<OVSettingsStore> settings;
};

TEST_F(OVProfileVersionStepsTest, DefaultProfilesOfEveryEarlierVersionReachTheCurrentOne) {
    const std::vector<std::string> versions = {"1.0", "2.0", "3.0", "4.0", "5.0", "6.0", "7.0", "8.0"};
    fnd::Array stored;
    // "Profile_01" is not among the stored profiles, so it has to be inserted by this launch; the
    // others each meet a default of their own name.
    fnd::Array defaults{currentDefault("Profile_01")};
    std::vector<std::string> names;
    for (const std::string& version : versions) {
        names.push_back("Default_" + version);
        stored.push_back(storedProfile(names.back().c_str(), version));
        defaults.push_back(currentDefault(names.back().c_str()));
    }
    storeEarlierProfiles(stored);
    auto profiles = launch(defaults);
    ASSERT_TRUE(profiles);

    // Stored {"1": 5, "9": 2} against the default's {"1": 0, "6": 3}: "1" keeps 5, "6" comes in
    // with 3 and "9" goes.
    const fnd::Value merged{{"1", 5}, {"6", 3}};
    for (size_t i = 0; i < versions.size(); ++i) {
        const std::string& version = versions[i];
        SCOPED_TRACE(version);
        auto record = profiles->fetchProfile(names[i]);
        ASSERT_TRUE(record);
        EXPECT_EQ(record->value("version"), fnd::Value("9.0"));

        // Every setting once: the stored auto-EQ of "6.0" on is not doubled.
        std::multiset<std::string> expected{kGainLift, kSurround, kAutoEQ, kBand, kTranscend, kBassBoost};
        // Only profiles from "1.0" to "4.0" gain the preamp, making seven settings. Later ones end
        // with six although the default has a preamp, because the steps add particular settings
        // and do not copy the whole default.
        if (version <= "4.0") {
            expected.insert(kPreamp);
        }
        EXPECT_EQ(identifiers(record), expected);

        const fnd::Value boost = valuesOf(record, kGainLift);
        if (version <= "3.0") {
            // The device-profile copies are taken before the gain is rescaled.
            EXPECT_EQ(boost["usbSpeaker"], (fnd::Value{{"0", 4.1}, {"2", 1}}));
            EXPECT_EQ(boost["externalSpeaker"], (fnd::Value{{"0", 4.1}, {"2", 1}}));
        } else {
            EXPECT_FALSE(boost.contains("usbSpeaker"));
        }
        // Only "1.0" and "2.0" are rescaled. On this iMac 4.1 becomes (3.83 − 1) / (4.1 − 1) ×
        // (4.1 − 1) + 1 = 3.83; from "3.0" on the stored 4.1 stays. The cast to float matches the
        // single precision of the calculation.
        EXPECT_FLOAT_EQ(static_cast<float>(boost["0"].doubleValue()), version <= "2.0" ? 3.83f : 4.1f);
        auto boostSetting = OVProfileStore::settingWithIdentifier(record, kGainLift);
        if (version <= "2.0") {
            // The default's version information has just the key "0", so the "usbSpeaker" entry
            // must come from the step. It reads "1.0", and the values copied under that key still
            // hold the unscaled 4.1.
            EXPECT_EQ(boostSetting->value("versionControlInfo")["usbSpeaker"], (fnd::Value{{"CurrentVersion", "1.0"}}));
        } else {
            EXPECT_TRUE(boostSetting->value("versionControlInfo").isNull());
        }

        // The user's surround numbers stay, the default's new key arrives, a key it dropped goes.
        const fnd::Value untouched{{"1", 5}, {"9", 2}};
        // A profile at "8.0" is already past the surround merge, so it keeps its dropped key "9"
        // and never gets "6".
        EXPECT_EQ(valuesOf(record, kSurround), version == "8.0" ? untouched : merged);
        auto surround = OVProfileStore::settingWithIdentifier(record, kSurround);
        // Both sides are booleans: the list must be there for "1.0" to "5.0" and absent from "6.0"
        // on.
        EXPECT_EQ(surround->value("exclusiveEffects").isNull(), version > "5.0");
        if (version >= "6.0") {
            EXPECT_EQ(valuesOf(record, kAutoEQ)["headphone"]["SettingState"], fnd::Value(true));
        }
    }
}

TEST_F(OVProfileVersionStepsTest, CurrentDefaultsStayAndUnknownVersionsAreReplacedKeepingTheUsersValues) {
    fnd::Value edited = currentDefault("Profile_01");
    // Index 2 is the surround setting in currentDefault. The edit leaves the version at "9.0",
    // equal to the default's.
    edited.asDictionary()->at("Settings").asArray()->at(2).set("SettingValues", fnd::Value{{"1", 7}, {"9", 9}});
    // The default for this name is at "10.0", and no step starts from "9.0", so the profile takes
    // the replacement path.
    fnd::Value unknown = storedProfile("Profile_02", "9.0");
    unknown.asDictionary()
        ->at("Settings")
        .asArray()
        ->at(1)
        .set("SettingValues", fnd::Value{{"1", 5}, {"6", "text"}, {"9", 2}});
    storeEarlierProfiles({edited, unknown, storedProfile("Profile_03", "")});
    // The string and the empty dictionary stand between valid entries, which shows that skipping
    // them does not end the pass: "Profile_04" after them must still arrive.
    auto profiles = launch(fnd::Array{currentDefault("Profile_01"), currentDefault("Profile_02", "10.0"),
                                      currentDefault("Profile_03"), "not a profile", fnd::Value::dictionary(),
                                      currentDefault("Profile_04")});
    ASSERT_TRUE(profiles);

    // Equal versions: not touched, even though the settings differ from the default.
    EXPECT_EQ(valuesOf(profiles->fetchProfile("Profile_01"), kSurround), (fnd::Value{{"1", 7}, {"9", 9}}));

    // Replaced: the default's settings and version, the user's numbers kept where the key and its kind remain.
    auto replaced = profiles->fetchProfile("Profile_02");
    EXPECT_EQ(replaced->value("version"), fnd::Value("10.0"));
    // Seven settings, preamp included, since a replacement takes the default's whole list, unlike
    // the steps.
    EXPECT_EQ(identifiers(replaced).size(), 7u);
    // "1" keeps the user's 5, "6" falls back to 3 because the stored value is text where the
    // default has a number, and "9" is not in the default.
    EXPECT_EQ(valuesOf(replaced, kSurround), (fnd::Value{{"1", 5}, {"6", 3}}));
    // The boost is carried over as stored; a replacement does not rescale it.
    EXPECT_FLOAT_EQ(static_cast<float>(valuesOf(replaced, kGainLift)["0"].doubleValue()), 4.1f);

    // No version counts as unknown; a missing profile is inserted; nothing is stored twice.
    EXPECT_EQ(profiles->fetchProfile("Profile_03")->value("version"), fnd::Value("9.0"));
    EXPECT_EQ(profiles->fetchProfile("Profile_04")->value("version"), fnd::Value("9.0"));
    EXPECT_EQ(profiles->allProfiles().size(), 4u);
}

TEST_F(OVProfileVersionStepsTest, UserProfilesTakeTheDefaultProfilesNewSettingsSwitchedOff) {
    const std::vector<std::string> versions = {"1.0", "6.0", "7.0", "8.0", "9.0"};
    // Stored at the current version, this profile passes the default pass unchanged and serves as
    // the model for the user profiles.
    fnd::Array stored{currentDefault("Profile_01")};
    for (const std::string& version : versions) {
        stored.push_back(storedProfile(("User_" + version).c_str(), version));
    }
    fnd::Value withoutAutoEQ = storedProfile("User_7_bare", "7.0");
    // Removes the auto-EQ, which is last in a "7.0" profile, so that the step has one to add.
    withoutAutoEQ.asDictionary()->at("Settings").asArray()->pop_back();
    stored.push_back(withoutAutoEQ);
    storeEarlierProfiles(stored);
    auto profiles = launch(fnd::Array{currentDefault("Profile_01")});
    ASSERT_TRUE(profiles);

    struct Case {
        const char* name;
        const char* version;
        std::multiset<std::string> settings;
        fnd::Value surround;
    };
    const fnd::Value merged{{"1", 5}, {"6", 3}};
    const fnd::Value untouched{{"1", 5}, {"9", 2}};
    // No preamp, even for "User_1.0": a user profile does not receive it, whereas a default
    // profile from "1.0" does.
    const std::multiset<std::string> all{kGainLift, kSurround, kAutoEQ, kBand, kTranscend, kBassBoost};
    // "User_8.0" gains the new settings but keeps its surround values, while "User_9.0" equals the
    // default's version and keeps just its three settings.
    const std::vector<Case> cases = {
        {"User_1.0", "9.0", all, merged},    {"User_6.0", "9.0", all, merged},
        {"User_7.0", "9.0", all, merged},    {"User_7_bare", "9.0", all, merged},
        {"User_8.0", "9.0", all, untouched}, {"User_9.0", "9.0", {kGainLift, kSurround, kAutoEQ}, untouched},
    };
    for (const Case& expected : cases) {
        SCOPED_TRACE(expected.name);
        auto record = profiles->fetchProfile(expected.name);
        ASSERT_TRUE(record);
        EXPECT_EQ(record->value("version"), fnd::Value(expected.version));
        EXPECT_EQ(identifiers(record), expected.settings);
        EXPECT_EQ(valuesOf(record, kSurround), expected.surround);
    }
    // Copies come switched off with the default's values; a stored auto-EQ keeps its own.
    auto bare = OVProfileStore::settingWithIdentifier(profiles->fetchProfile("User_7_bare"), kAutoEQ);
    // The default's own setting is switched on, so the off state can only come from the step that
    // copied it.
    EXPECT_FALSE(bare->value("state").boolValue());
    EXPECT_EQ(bare->value("valuesDict")["headphone"]["SettingState"], fnd::Value(false));
    auto band = OVProfileStore::settingWithIdentifier(profiles->fetchProfile("User_1.0"), kBand);
    EXPECT_FALSE(band->value("state").boolValue());
    EXPECT_EQ(band->value("valuesDict"), (fnd::Value{{"0", 0}}));
    EXPECT_EQ(valuesOf(profiles->fetchProfile("User_6.0"), kAutoEQ)["headphone"]["SettingState"], fnd::Value(true));
}

// The functions under test are static, so no store, home or machine fixture is needed.
TEST(OVProfileVersionStepsRangeTest, TheBoostRangeFollowsTheComputer) {
    auto device = [](int64_t id, const char* model) {
        auto made = std::make_shared<OVMacDevice>(id);
        made->setModelName(model);
        return made;
    };
    const OVProfileVersionSteps::BoostGainRange larger{3.83f, 4.1f};
    const OVProfileVersionSteps::BoostGainRange smaller{2.93f, 3.2f};
    EXPECT_EQ(OVProfileVersionSteps::boostGainRange(nullptr), larger);
    EXPECT_EQ(OVProfileVersionSteps::boostGainRange(device(2, "MacBookAir7,2")), smaller);
    EXPECT_EQ(OVProfileVersionSteps::boostGainRange(device(1, "MacBookPro8,1")), smaller);
    // "MacBookPro8,10" begins with the whole name of a smaller machine, so matching by prefix
    // would give the wrong range. Both names come with device id 1, so the id alone does not
    // decide.
    EXPECT_EQ(OVProfileVersionSteps::boostGainRange(device(1, "MacBookPro8,10")), larger);
    EXPECT_EQ(OVProfileVersionSteps::boostGainRange(device(0, "iMac20,1")), larger);

    EXPECT_FLOAT_EQ(OVProfileVersionSteps::rescaledBoostGain(4.1f, larger), 3.83f);
    // A gain of 1 is the fixed point: g − 1 is 0, so the ratio has no effect. The old upper gain
    // maps exactly onto the new one, as the cases around this one show.
    EXPECT_FLOAT_EQ(OVProfileVersionSteps::rescaledBoostGain(1.0f, larger), 1.0f);
    EXPECT_FLOAT_EQ(OVProfileVersionSteps::rescaledBoostGain(3.2f, smaller), 2.93f);
}

} // namespace
