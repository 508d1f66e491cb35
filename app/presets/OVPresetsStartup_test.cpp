/*
 * Checks what launching the program leaves in the settings file. The tests archive built-in
 * profiles and presets into a temporary home, launch a settings store over them and read the
 * result back through a separate context, so that unsaved changes do not pass as written. The
 * fixture points the machine facts at a small file tree, counts the errors presented, and uses the
 * screen-scale source as a way into the middle of the seeding. Launches within one test share the
 * same file, which is how newer built-in data meets records of an earlier launch.
 */
#include "app/presets/OVPresetsStartup.h"

#include "app/core/OVCoreDataService.h"
#include "app/core/OVDataStore.h"
#include "app/presets/OVEQPreset.h"
#include "app/presets/OVPresetStore.h"
#include "app/presets/OVPresetsEnvironment.h"
#include "app/presets/OVProfileStore.h"
#include "app/settings/OVDefaults.h"
#include "app/settings/OVDictionaryTransformer.h"
#include "app/settings/OVSettingsEnvironment.h"
#include "app/settings/OVSettingsStore.h"
#include "app/settings/testsupport/TemporaryHome.h"
#include "engine/effects/LTQuickPlay.h"
#include "platform/foundation/FileSystem.h"
#include "platform/foundation/KeyedArchive.h"
#include "platform/store/ManagedObject.h"
#include "platform/store/ManagedObjectContext.h"
#include "platform/store/PersistentStoreCoordinator.h"
#include "platform/store/ValueTransformer.h"
#include "platform/system/MachineFacts.h"
#include "platform/system/testsupport/FixtureTree.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>

namespace {

using Record = std::shared_ptr<store::ManagedObject>;

constexpr const char* kEqualizer = "com.lumentide.orvo3d.equalizer";

// The records of an entity by identifier.
std::map<std::string, Record> byIdentifier(store::ManagedObjectContext& context, const char* entity) {
    // Records with the same identifier collapse into the last one fetched, so the sizes compared
    // in the tests count distinct identifiers, not records.
    std::map<std::string, Record> records;
    auto request = context.fetchRequest(entity);
    EXPECT_TRUE(request);
    auto fetched = context.execute(*request);
    EXPECT_TRUE(fetched);
    // The expectation above has already recorded a failed fetch; the empty list lets the test go
    // on to its own comparisons instead of reading a result that is not there.
    for (const Record& record : fetched ? *fetched : store::ManagedObjectContext::ObjectList{}) {
        records[record->value("identifier").stringValue()] = record;
    }
    return records;
}

// A profile's settings as dictionaries, by effect identifier.
std::map<std::string, fnd::Value> settingsOf(const Record& profile) {
    std::map<std::string, fnd::Value> settings;
    // Kept in a variable because asArray points into the value, which must outlive the loop. The
    // dictionaries use the same keys as the shipped data, so stored and shipped settings can be
    // compared entry by entry.
    const fnd::Value dictionaries = OVProfileStore::settingDictionaries(profile->objects("settings"));
    for (const fnd::Value& setting : *dictionaries.asArray()) {
        settings[setting["SettingIdentifier"].stringValue()] = setting;
    }
    return settings;
}

// A profile without an equalizer setting gives a null value, so a comparison with an expected
// dictionary fails instead of an empty record being dereferenced.
fnd::Value equalizerValues(const Record& profile) {
    Record setting = OVProfileStore::settingWithIdentifier(profile, kEqualizer);
    return setting ? setting->value("valuesDict") : fnd::Value();
}

// The order of the data members matters, because they are built in the order they are declared:
// the shipped values are read from the bundle above them, and both must come before the temporary
// home.
class OVPresetsStartupTest : public testing::Test {
protected:
    void SetUp() override {
        OVCoreDataService::registerDictionaryTransformer();
        OVPresetsEnvironment::reset();
        // The presets ask for the scale factor while attachStores still defers saves, so a
        // function in duringSeeding runs after the default profiles are in the context and before
        // anything is written. The scale is 1.0 with or without such a function.
        OVPresetsEnvironment::setMainScreenBackingScaleFactor([this] {
            if (duringSeeding) {
                duringSeeding();
            }
            return 1.0;
        });
        // The conditional yields the counter itself, so the increment lands in fatalErrors or in
        // errors depending on the flag.
        OVSettingsEnvironment::setPresentError(
            [this](const fnd::Error&, bool fatal) { ++(fatal ? fatalErrors : errors); });
        // The first launch test expects the computer's own preset to be called "MacBook Air";
        // these files make that hold on whichever machine runs the tests.
        machine.write("/sys/class/dmi/id/product_name", "MacBookAir7,2\n");
        machine.write("/sys/class/dmi/id/product_family", "MacBook Air\n");
        sys::MachineFacts::setCurrentRoot(machine.root());
        ASSERT_TRUE(fnd::FileSystem::createDirectories(home.path() + "/data/Resources"));
    }
    void TearDown() override {
        // The installed scale source captures this fixture, so it has to be cleared before the
        // fixture is destroyed.
        OVPresetsEnvironment::reset();
        sys::MachineFacts::setCurrentRoot("");
        // One test takes the transformer away. Registering it here brings it back even when that
        // test stops early at a failed assertion.
        OVCoreDataService::registerDictionaryTransformer();
    }

    // A data store of the given built-in profiles and presets, with the shipped computer and game presets.
    std::shared_ptr<OVDataStore> dataStore(const fnd::Value& profiles, const fnd::Value& presets) {
        // Each call writes to the same folder, so a second call replaces the files of the first. A
        // test uses this to launch again with different built-in data.
        const std::string folder = home.path() + "/data/Resources/";
        for (const auto& [file, value] : {std::pair{OVDataStore::kDefaultProfilesFile, profiles},
                                          std::pair{OVDataStore::kDefaultPresetsFile, presets},
                                          std::pair{OVDataStore::kCustomPresetsFile, shippedCustomPresets}}) {
            EXPECT_TRUE(fnd::FileSystem::writeAtomically(
                folder + file, *LTQuickPlay().playerData(*fnd::KeyedArchive::archivedData(value))));
        }
        return std::make_shared<OVDataStore>(fnd::Bundle::withPath(home.path() + "/data"));
    }
    // One launch of the program: a settings store over the file, seeded from the data as it opens.
    static std::shared_ptr<OVSettingsStore> launch(std::shared_ptr<OVDataStore> data) {
        // The hook must be installed before the store opens its context, because seeding happens
        // at that moment.
        OVPresetsStartup::install(std::move(data));
        // Shared ownership is needed before the context is requested: attachStores takes the
        // delegate from weak_from_this, and without an owner that pointer would be empty and the
        // stores' own saves would do nothing.
        auto settings = std::make_shared<OVSettingsStore>();
        settings->managedObjectContext();
        return settings;
    }
    // What the file holds, read through a coordinator of its own.
    static std::shared_ptr<store::ManagedObjectContext> fileContents() {
        // A new coordinator reads the file afresh, so changes still waiting in the launched
        // store's context do not show up here.
        auto coordinator = std::make_shared<store::PersistentStoreCoordinator>(OVSettingsStore::managedObjectModel());
        EXPECT_TRUE(coordinator
                        ->addPersistentStore(OVDefaults::sharedDefaults()->applicationSupportFolder() + "/" +
                                             OVSettingsStore::kStoreFileName)
                        .ok());
        return store::ManagedObjectContext::make(store::ManagedObjectContext::ConcurrencyType::MainQueue, coordinator);
    }

    // Captured before the home replaces the main bundle: the program's own data files.
    std::shared_ptr<const fnd::Bundle> shipped = fnd::Bundle::main();
    const fnd::Value shippedProfiles = OVDataStore(shipped).defaultProfiles();
    const fnd::Value shippedPresets = OVDataStore(shipped).defaultPresets();
    const fnd::Value shippedCustomPresets = OVDataStore(shipped).customPresets();
    settings::test::TemporaryHome home;
    sys::test::FixtureTree machine{"orvo-presets-startup-machine"};
    // Runs while the built-in presets install, after the default profiles are in.
    std::function<void()> duringSeeding;
    int errors = 0;
    int fatalErrors = 0;
};

TEST_F(OVPresetsStartupTest, AFirstLaunchWritesEveryDefaultProfileAndPresetAsShipped) {
    ASSERT_TRUE(shippedProfiles.isArray());
    ASSERT_TRUE(shippedPresets.isArray());
    auto settings = launch(dataStore(shippedProfiles, shippedPresets));
    // No pending changes means that the single save at the end of the seeding went through.
    EXPECT_FALSE(settings->managedObjectContext()->hasChanges());
    EXPECT_EQ(errors + fatalErrors, 0);

    auto file = fileContents();
    const auto profiles = byIdentifier(*file, "OVProfile");
    ASSERT_EQ(profiles.size(), shippedProfiles.size());
    for (const fnd::Value& shippedProfile : *shippedProfiles.asArray()) {
        const std::string identifier = shippedProfile["ProfileIdentifier"].stringValue();
        SCOPED_TRACE(identifier);
        ASSERT_TRUE(profiles.count(identifier));
        const Record& stored = profiles.at(identifier);
        EXPECT_EQ(stored->value("name"), shippedProfile["ProfileName"]);
        EXPECT_EQ(stored->value("version"), shippedProfile["ProfileVersion"]);
        const auto settingsStored = settingsOf(stored);
        ASSERT_EQ(settingsStored.size(), shippedProfile["Settings"].size());
        for (const fnd::Value& setting : *shippedProfile["Settings"].asArray()) {
            const std::string effect = setting["SettingIdentifier"].stringValue();
            ASSERT_TRUE(settingsStored.count(effect)) << effect;
            EXPECT_EQ(settingsStored.at(effect)["SettingValues"], setting["SettingValues"]) << effect;
            // settingDictionaries has already turned the stored state into a boolean, so the
            // shipped one is reduced to a boolean too before they are compared.
            EXPECT_EQ(settingsStored.at(effect)["SettingState"].boolValue(), setting["SettingState"].boolValue())
                << effect;
        }
    }

    const auto presets = byIdentifier(*file, "OVPresets");
    // The list, then the computer's own preset and the game preset.
    ASSERT_EQ(presets.size(), shippedPresets.size() + 2);
    for (const fnd::Value& shippedPreset : *shippedPresets.asArray()) {
        const std::string identifier = shippedPreset["PresetIdentifier"].stringValue();
        ASSERT_TRUE(presets.count(identifier)) << identifier;
        const Record& stored = presets.at(identifier);
        EXPECT_EQ(stored->value("name"), shippedPreset["PresetName"]) << identifier;
        EXPECT_EQ(stored->value("version"), shippedPreset["PresetVersion"]) << identifier;
        EXPECT_EQ(stored->value("gainList"), shippedPreset["PresetGainList"]) << identifier;
        // The fallback of -1 keeps a record without a type from passing as type 0.
        EXPECT_EQ(stored->value("type").intValue(-1), 0) << identifier;
        EXPECT_FALSE(stored->value("isfavorite").boolValue()) << identifier;
    }
    // Samples of both kinds: the computer's own preset and the game preset are stored with type 1,
    // presets from the shipped list with type 0.
    struct Expected {
        const char* identifier;
        const char* name;
        int64_t type;
    };
    for (const Expected& expected : {Expected{"device01", "MacBook Air", 1}, Expected{"Gameplay", "Gameplay", 1},
                                     Expected{"Preset_08", "Movie", 0}, Expected{"Preset_17", "Hip-Hop", 0}}) {
        ASSERT_TRUE(presets.count(expected.identifier)) << expected.identifier;
        EXPECT_EQ(presets.at(expected.identifier)->value("name"), fnd::Value(expected.name));
        EXPECT_EQ(presets.at(expected.identifier)->value("type").intValue(-1), expected.type);
    }
    // The equalizer keeps the identifier of the chosen preset under "0"; a fresh default profile
    // names the computer's own preset there.
    EXPECT_EQ(equalizerValues(profiles.at("Profile_01"))["0"], fnd::Value("device01"));
}

// A failure after the default profiles are in and before the presets are: the file keeps nothing of the launch, the
// user hears of it once, and the next save writes the whole seeding.
TEST_F(OVPresetsStartupTest, AFailurePartWayLeavesTheFileAsItWasAndIsReportedOnce) {
    auto data = dataStore(shippedProfiles, shippedPresets);
    bool injected = false;
    // Without the transformer the settings' dictionaries cannot be written, so the save that ends
    // the seeding fails although every record was made in the context.
    duringSeeding = [&] {
        injected = true;
        store::ValueTransformer::setValueTransformer(nullptr, OVDictionaryTransformer::kName);
    };
    auto settings = launch(data);
    // Guards the test itself: if the presets stopped asking for the scale factor, nothing would be
    // injected and the checks below would say nothing about a failure.
    ASSERT_TRUE(injected);
    EXPECT_EQ(errors, 1);
    EXPECT_EQ(fatalErrors, 0);
    // The transformer has to be back before the next save, which writes the same dictionaries.
    OVCoreDataService::registerDictionaryTransformer();
    {
        auto file = fileContents();
        EXPECT_TRUE(byIdentifier(*file, "OVProfile").empty());
        EXPECT_TRUE(byIdentifier(*file, "OVPresets").empty());
    }

    // The seeded records are still pending in the launched context, so a plain save is enough and
    // no second seeding is needed.
    EXPECT_TRUE(settings->managedObjectContext()->hasChanges());
    settings->save();
    // The count still stands at 1, so the second save reported nothing.
    EXPECT_EQ(errors, 1);
    auto file = fileContents();
    EXPECT_EQ(byIdentifier(*file, "OVProfile").size(), shippedProfiles.size());
    EXPECT_EQ(byIdentifier(*file, "OVPresets").size(), shippedPresets.size() + 2);
}

// "Preset_08" was Hip-Hop before it became Movie, and Hip-Hop moved to "Preset_17": whoever had chosen Hip-Hop keeps
// it, once; a later choice of Movie stays Movie.
TEST_F(OVPresetsStartupTest, ProfilesThatChoseHipHopUnderItsEarlierIdentifierKeepHipHop) {
    // Rebuilds the earlier list from the shipped one: "Preset_08" is renamed to Hip-Hop,
    // "Preset_17" is dropped and the rest is kept, which leaves one preset fewer.
    fnd::Array earlier;
    for (const fnd::Value& preset : *shippedPresets.asArray()) {
        const std::string identifier = preset["PresetIdentifier"].stringValue();
        if (identifier == "Preset_08") {
            fnd::Value hipHop = preset;
            hipHop.set("PresetName", "Hip-Hop");
            earlier.push_back(std::move(hipHop));
        } else if (identifier != "Preset_17") {
            earlier.push_back(preset);
        }
    }
    // The second entry is there to show that moving the choice rewrites "0" and leaves the other
    // values alone.
    const fnd::Value chosenHipHop{{"0", "Preset_08"}, {"1", "kept"}};
    {
        auto settings = launch(dataStore(shippedProfiles, fnd::Value(earlier)));
        auto profiles = settings->profileStore();
        auto choose = [&](const char* profile, const fnd::Value& values) {
            Record setting = OVProfileStore::settingWithIdentifier(profiles->fetchProfile(profile), kEqualizer);
            // A failed assertion here leaves only the lambda, not the test; the setting is then
            // not written.
            ASSERT_TRUE(setting) << profile;
            setting->setValue("valuesDict", values);
        };
        choose("Profile_01", chosenHipHop);
        choose("Profile_02", fnd::Value{{"0", "Preset_02"}});
        settings->save();
        // Made after the choice is stored, so that the user profile copies {"0": "Preset_08"} from
        // "Profile_01" and a profile that is not built in goes through the same change.
        profiles->createProfile(profiles->fetchProfile("Profile_01")->objects("settings"), "Custom-1", "Mine");
        EXPECT_EQ(settings->presetStore()->activePreset(*settings)->presetName(), "Hip-Hop");
    }

    const fnd::Value nowHipHop{{"0", "Preset_17"}, {"1", "kept"}};
    {
        // The first store went out of scope with the block above, so this launch works from what
        // was saved in the file, now with the current preset list.
        auto settings = launch(dataStore(shippedProfiles, shippedPresets));
        EXPECT_EQ(settings->presetStore()->activePreset(*settings)->presetName(), "Hip-Hop");
        auto file = fileContents();
        const auto profiles = byIdentifier(*file, "OVProfile");
        // Both profiles that held "Preset_08" move to "Preset_17". "Profile_02" chose another
        // preset and "Profile_03" was left at its default, so neither may change.
        const std::map<std::string, fnd::Value> expected{{"Profile_01", nowHipHop},
                                                         {"Custom-1", nowHipHop},
                                                         {"Profile_02", fnd::Value{{"0", "Preset_02"}}},
                                                         {"Profile_03", fnd::Value{{"0", "device01"}}}};
        for (const auto& [identifier, values] : expected) {
            ASSERT_TRUE(profiles.count(identifier)) << identifier;
            EXPECT_EQ(equalizerValues(profiles.at(identifier)), values) << identifier;
        }
        EXPECT_EQ(byIdentifier(*file, "OVPresets").at("Preset_08")->value("name"), fnd::Value("Movie"));

        // The user picks Movie.
        Record setting =
            OVProfileStore::settingWithIdentifier(settings->profileStore()->fetchProfile("Profile_01"), kEqualizer);
        // The dictionary is the one used for Hip-Hop earlier, but "Preset_08" now names Movie, so
        // the same value stands for a different choice.
        setting->setValue("valuesDict", chosenHipHop);
        settings->save();
    }

    // The stored value looks exactly as it did before the second launch, yet the data has already
    // been brought up to date, so this launch must not move it to "Preset_17" again.
    auto settings = launch(dataStore(shippedProfiles, shippedPresets));
    EXPECT_EQ(settings->presetStore()->activePreset(*settings)->presetName(), "Movie");
    // The temporary context lives until the whole comparison is done, so the record is read while
    // its context still exists.
    EXPECT_EQ(equalizerValues(byIdentifier(*fileContents(), "OVProfile").at("Profile_01")), chosenHipHop);
    EXPECT_EQ(errors + fatalErrors, 0);
}

} // namespace
