/*
 * Checks the profile store against a settings store opened in a temporary home, so that inserts,
 * fetches and saves go through a managed object context. The fixture installs the presets startup,
 * opens the settings store and takes the profile store attached to it. Tests feed in plain
 * dictionaries, call one operation or a chain of them and read the records back; a context without
 * pending changes afterwards shows that the work was saved. The temporary profile's flag in the
 * user defaults and a count of notifications cover the effects outside the records.
 */
#include "app/presets/OVProfileStore.h"

#include "app/core/OVCoreDataService.h"
#include "app/core/OVDataStore.h"
#include "app/presets/OVPresetsEnvironment.h"
#include "app/presets/OVPresetsStartup.h"
#include "app/settings/OVSettingsEnvironment.h"
#include "app/settings/OVSettingsStore.h"
#include "app/settings/testsupport/TemporaryHome.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/store/ManagedObject.h"
#include "platform/store/ManagedObjectContext.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace {

constexpr const char* kEqualizer = "com.lumentide.orvo3d.equalizer";
constexpr const char* kDrc = "com.lumentide.orvo3d.drc";
constexpr const char* kPitch = "com.lumentide.orvo3d.pitch";

// Fills all five keys, so that a dictionary read back from the store can be compared as a whole
// with the one put in. Tests spoil single keys of the result to get bad input.
fnd::Value setting(const char* identifier, fnd::Value values, bool state) {
    return fnd::Value{{"SettingIdentifier", identifier},
                      {"SettingValues", std::move(values)},
                      {"SettingState", state},
                      {"VersionControlInfo", fnd::Value{{"0", fnd::Value{{"CurrentVersion", "9.0"}}}}},
                      {"exclusiveEffects", fnd::Array{"com.lumentide.orvo3d.autoeq"}}};
}

// The version is "8.0" while createProfile writes "9.0", so a check of the version tells an
// inserted profile from a created one.
fnd::Value profile(const char* identifier, const char* name, fnd::Array settings) {
    return fnd::Value{{"ProfileIdentifier", identifier},
                      {"ProfileName", name},
                      {"ProfileVersion", "8.0"},
                      {"Settings", std::move(settings)}};
}

// A setting's values and state by effect identifier.
std::map<std::string, std::pair<fnd::Value, bool>> contents(const OVProfileStore::Record& profile) {
    // Keyed by identifier, the result compares equal whatever the order of the records. Should two
    // records share an identifier, the later one overwrites the earlier, so the size counts
    // distinct identifiers.
    std::map<std::string, std::pair<fnd::Value, bool>> settings;
    for (const auto& record : profile->objects("settings")) {
        settings[record->value("identifier").stringValue()] = {record->value("valuesDict"),
                                                               record->value("state").boolValue()};
    }
    return settings;
}

class OVProfileStoreTest : public testing::Test {
protected:
    void SetUp() override {
        OVCoreDataService::registerDictionaryTransformer();
        OVPresetsEnvironment::reset();
        // No built-in presets: these tests are about profiles.
        OVPresetsStartup::install(std::make_shared<OVDataStore>(fnd::Bundle::withPath(home.path())));
        // The startup has to be installed before this line: a settings store created without its
        // hook has no profile store, and the assertion below would fail.
        settings = std::make_shared<OVSettingsStore>();
        profiles = settings->profileStore();
        ASSERT_TRUE(profiles);
        profilesChanged = fnd::NotificationCenter::defaultCenter().addObserver(
            "DidUpdateProfilesNotification", nullptr, nullptr, [this](const auto&) { ++profileNotifications; });
    }
    // The environment outlives the fixture, and the callback set by the last test refers to a
    // local variable of that test, so it must not stay behind for the next one.
    void TearDown() override { OVPresetsEnvironment::reset(); }

    static bool showsTempProfile() {
        return fnd::UserDefaults::standardUserDefaults()->object("ShouldShowTempProfile").boolValue();
    }
    static void setShowsTempProfile(bool shows) {
        fnd::UserDefaults::standardUserDefaults()->setBool("ShouldShowTempProfile", shows);
    }

    // Declared before the stores, so it is built before them and, as members go in reverse order,
    // destroyed after them.
    settings::test::TemporaryHome home;
    std::shared_ptr<OVSettingsStore> settings;
    std::shared_ptr<OVProfileStore> profiles;
    std::shared_ptr<fnd::NotificationCenter::Observation> profilesChanged;
    int profileNotifications = 0;
};

TEST_F(OVProfileStoreTest, TheStoreCreatedHookAttachesOneStoreOfEachKind) {
    EXPECT_EQ(settings->profileStoreIfCreated(), profiles);
    EXPECT_TRUE(settings->presetStoreIfCreated());
    EXPECT_EQ(settings->profileStore(), profiles);
    EXPECT_EQ(profiles->managedObjectContext(), settings->managedObjectContext());

    // Without a hook a store has neither.
    OVSettingsEnvironment::setSettingsStoreCreated(nullptr);
    profiles.reset();
    settings.reset();
    auto plain = std::make_shared<OVSettingsStore>();
    EXPECT_FALSE(plain->profileStore());
    EXPECT_FALSE(plain->presetStoreIfCreated());
}

TEST_F(OVProfileStoreTest, InsertsDictionariesKeyByKeyAndWritesThemBack) {
    // Every key but the identifier gets a wrong type: text for the values and the state, an array
    // for the version info and a number among the exclusive effects. That one number is enough to
    // have the whole list left out.
    fnd::Value mistyped = setting(kPitch, "not a dictionary", true);
    mistyped.set("SettingState", "YES");
    mistyped.set("VersionControlInfo", fnd::Array{});
    mistyped.set("exclusiveEffects", fnd::Array{"a", 3});
    fnd::Value unnamed = setting(kDrc, fnd::Value{{"headphone", fnd::Value{{"3", 0.5}}}}, true);
    unnamed.erase("SettingIdentifier");
    // Four entries go in and three settings come out: the plain string is skipped, while the
    // setting without an identifier is still stored.
    profiles->insertProfile(profile(
        "Profile_01", "Music", {setting(kEqualizer, {{"0", "device01"}}, true), mistyped, unnamed, "not a setting"}));
    // The number 7 is not taken as an identifier, but the record is still inserted with its name;
    // the listing at the end depends on that.
    profiles->insertProfile(fnd::Value{{"ProfileIdentifier", 7}, {"ProfileName", "No identifier"}});
    EXPECT_FALSE(settings->managedObjectContext()->hasChanges());

    auto stored = profiles->fetchProfile("Profile_01");
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->value("version"), fnd::Value("8.0"));
    const fnd::Value written = OVProfileStore::settingDictionaries(stored->objects("settings"));
    ASSERT_EQ(written.size(), 3u);
    EXPECT_EQ(written[0], setting(kEqualizer, {{"0", "device01"}}, true));
    // Mistyped values are left out; values and state are always written back.
    EXPECT_EQ(written[1], (fnd::Value{{"SettingIdentifier", kPitch},
                                      {"SettingValues", fnd::Value::dictionary()},
                                      {"SettingState", false}}));
    EXPECT_FALSE(written[2].contains("SettingIdentifier"));
    EXPECT_TRUE(OVProfileStore::settingDictionaries({}).isArray());
    EXPECT_EQ(OVProfileStore::settingDictionaries({stored}).size(), 0u) << "profile records are not settings";

    // A profile without an identifier is looked up under "" and so is not listed.
    const auto all = profiles->allProfiles();
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0], stored);
}

TEST_F(OVProfileStoreTest, TheLastRecordOfAnIdentifierWins) {
    // Insertion does not replace: both records stay, which is why the listing has two entries.
    // Each entry is looked up again by identifier, so the names in it read Second, Second.
    profiles->insertProfile(profile("Twin", "First", {}));
    profiles->insertProfile(profile("Twin", "Second", {}));
    auto found = profiles->fetchProfile("Twin");
    ASSERT_TRUE(found);
    EXPECT_EQ(found->value("name"), fnd::Value("Second"));
    const auto all = profiles->allProfiles();
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0], found);
    EXPECT_EQ(all[1], found);
    EXPECT_FALSE(profiles->fetchProfile("Missing"));
}

TEST_F(OVProfileStoreTest, CreatesRenamesUpdatesAndDeletes) {
    // The steps below build on each other. Both profiles have the equalizer, Source alone has
    // pitch and Target alone has drc, which gives updateProfile one setting to change, one to
    // ignore and one to leave.
    profiles->insertProfile(profile(
        "Source", "Source", {setting(kEqualizer, {{"0", "Preset_03"}}, false), setting(kPitch, {{"1", 2}}, true)}));
    profiles->insertProfile(profile(
        "Target", "Target", {setting(kEqualizer, {{"0", "device01"}}, true), setting(kDrc, {{"3", 0.25}}, true)}));

    profiles->createProfile(profiles->fetchProfile("Source")->objects("settings"), "Copy", "  My copy ");
    auto copy = profiles->fetchProfile("Copy");
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->value("version"), fnd::Value("9.0"));
    EXPECT_EQ(copy->value("name"), fnd::Value("  My copy "));
    EXPECT_EQ(contents(copy), contents(profiles->fetchProfile("Source")));
    // Equal contents but different record objects: the copy has settings of its own and does not
    // share those of its source.
    EXPECT_NE(copy->objects("settings")[0], profiles->fetchProfile("Source")->objects("settings")[0]);
    profiles->createProfile({}, "Empty", "Empty");
    EXPECT_TRUE(profiles->fetchProfile("Empty")->objects("settings").empty());

    // Only settings both have change; none is added and nothing else is copied.
    profiles->updateProfile("Target", profiles->fetchProfile("Source")->objects("settings"));
    auto target = profiles->fetchProfile("Target");
    const auto updated = contents(target);
    // The equalizer goes from "device01" and on to "Preset_03" and off, drc keeps 0.25, and the
    // size of two shows that pitch was not added.
    ASSERT_EQ(updated.size(), 2u);
    EXPECT_EQ(updated.at(kEqualizer), std::make_pair(fnd::Value{{"0", "Preset_03"}}, false));
    EXPECT_EQ(updated.at(kDrc), std::make_pair(fnd::Value{{"3", 0.25}}, true));

    // updateProfile left its changes unsaved, so the save made by this rename writes them too, and
    // nothing is pending right after it.
    profiles->renameProfile("Target", "Renamed");
    EXPECT_EQ(target->value("name"), fnd::Value("Renamed"));
    EXPECT_FALSE(settings->managedObjectContext()->hasChanges());
    profiles->deleteProfile("Target");
    EXPECT_FALSE(profiles->fetchProfile("Target"));
    // Missing identifiers change nothing.
    profiles->renameProfile("Target", "Again");
    profiles->updateProfile("Target", {});
    profiles->deleteProfile("Target");
    EXPECT_EQ(profiles->allProfiles().size(), 3u);
    EXPECT_FALSE(settings->managedObjectContext()->hasChanges());
}

TEST_F(OVProfileStoreTest, CommittingTheTemporaryProfile) {
    struct Case {
        const char* what;
        bool flag;
        bool temporaryExists;
        fnd::Value targetPreset;
        bool flagAfter;
        int notifications;
    };
    // A row gives the flag and whether the temporary profile exists, then the expected preset,
    // flag and number of posts. The last row shows that a set flag is cleared and posted twice
    // even when there are no values to move.
    const Case cases[] = {
        {"flag cleared: nothing at all", false, true, "device01", false, 0},
        {"flag set: values move, the temporary profile goes", true, true, "Preset_05", false, 2},
        {"flag set, no temporary profile: target kept", true, false, "device01", false, 2},
    };
    for (const Case& c : cases) {
        for (const auto& existing : profiles->allProfiles()) {
            profiles->deleteProfile(existing->value("identifier").stringValue());
        }
        profiles->insertProfile(profile("Profile_02", "Movies", {setting(kEqualizer, {{"0", "device01"}}, true)}));
        if (c.temporaryExists) {
            profiles->insertProfile(
                profile("TempProfile", "Custom Profile", {setting(kEqualizer, {{"0", "Preset_05"}}, true)}));
        }
        setShowsTempProfile(c.flag);
        profileNotifications = 0;

        OVProfileStore::commitTempProfile(*settings, "Profile_02");

        auto target = profiles->fetchProfile("Profile_02");
        EXPECT_EQ(contents(target).at(kEqualizer).first, (fnd::Value{{"0", c.targetPreset}})) << c.what;
        EXPECT_EQ(showsTempProfile(), c.flagAfter) << c.what;
        EXPECT_EQ(profileNotifications, c.notifications) << c.what;
        // The temporary profile remains just when it existed and the flag was off: true for the
        // first row, false for the other two.
        EXPECT_EQ(static_cast<bool>(profiles->fetchProfile("TempProfile")), c.temporaryExists && !c.flag) << c.what;
        EXPECT_FALSE(settings->managedObjectContext()->hasChanges()) << c.what;
    }
}

TEST_F(OVProfileStoreTest, ActivatingEndsTheTemporaryProfileEvenForTheActiveOne) {
    int directorSteps = 0;
    OVPresetsEnvironment::setApplyProfileChange([&] { ++directorSteps; });
    profiles->insertProfile(profile("Profile_01", "Music", {setting(kEqualizer, {{"0", "device01"}}, true)}));
    profiles->insertProfile(profile("TempProfile", "Custom Profile", {}));
    // Taken while the flag is off, so this is the regular active profile. With the flag set, the
    // same call answers with the temporary profile; getting this very record back later shows that
    // the switch was undone.
    auto music = settings->activeProfile();
    ASSERT_TRUE(music);
    setShowsTempProfile(true);
    ASSERT_EQ(settings->activeProfile()->value("identifier"), fnd::Value("TempProfile"));

    OVProfileStore::activateProfile(*settings, "Profile_01");
    EXPECT_FALSE(showsTempProfile());
    EXPECT_EQ(settings->activeProfile(), music);
    EXPECT_EQ(fnd::UserDefaults::standardUserDefaults()->object("ActiveProfileIdentifier"), fnd::Value("Profile_01"));
    EXPECT_EQ(profileNotifications, 1);
    EXPECT_EQ(directorSteps, 1);

    // An unknown profile, or a store without a profile store, changes and posts nothing.
    OVProfileStore::activateProfile(*settings, "Missing");
    // With the hook removed the new store has no profile store, so even a known identifier has no
    // effect. The counters staying at 1 cover this call and the one before.
    OVSettingsEnvironment::setSettingsStoreCreated(nullptr);
    OVSettingsStore bare;
    OVProfileStore::activateProfile(bare, "Profile_01");
    EXPECT_EQ(profileNotifications, 1);
    EXPECT_EQ(directorSteps, 1);
}

} // namespace
