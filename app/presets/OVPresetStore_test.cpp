/*
 * Drives the preset store through a real settings store on temporary files and checks what it
 * installs, lists, renames, deletes and remembers. The fixture fakes the computer's identity, the
 * screen scale and the built-in preset files; these must be in place before the settings store is
 * created, because the built-in presets are already stored when a test gets the preset store.
 * Tests then change presets through the store, through preset objects or through raw records, and
 * read the result back as lists of names and types. Many end by asking the context for unsaved
 * changes, which shows that the operation saved its own work. Several tests run a table of cases
 * against one store, so the order of their rows matters.
 */
#include "app/presets/OVPresetStore.h"

#include "app/core/OVCoreDataService.h"
#include "app/core/OVDataStore.h"
#include "app/devices/OVMacDevice.h"
#include "app/devices/OVOrvoDeviceProfile.h"
#include "app/presets/OVCustomEQPreset.h"
#include "app/presets/OVDefaultEQPreset.h"
#include "app/presets/OVEQCustomEditPreset.h"
#include "app/presets/OVEQThresholdValues.h"
#include "app/presets/OVPresetsEnvironment.h"
#include "app/presets/OVPresetsStartup.h"
#include "app/presets/OVProfileStore.h"
#include "app/settings/OVSettingsStore.h"
#include "app/settings/testsupport/TemporaryHome.h"
#include "engine/effects/LTQuickPlay.h"
#include "platform/foundation/FileSystem.h"
#include "platform/foundation/KeyedArchive.h"
#include "platform/store/ManagedObject.h"
#include "platform/store/ManagedObjectContext.h"
#include "platform/system/MachineFacts.h"
#include "platform/system/testsupport/FixtureTree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace {

// A gain list of two bands with the same gain, so that a single number tells in a comparison which
// preset's values arrived.
fnd::Value bands(double gain) {
    return fnd::Value{{"2", gain}, {"5", gain}};
}

// A built-in preset as the data files hold it. Version and name are parameters because installing
// compares these two with the stored record; the gain marks where the values came from.
fnd::Value presetDictionary(const char* identifier, const char* name, const char* version, double gain) {
    return fnd::Value{{"PresetIdentifier", identifier},
                      {"PresetName", name},
                      {"PresetVersion", version},
                      {"PresetGainList", fnd::Value{{"CommonPresetValues", bands(gain)}}}};
}

// Keeps the order of the list, so comparing the result checks the sorting as well as the members.
std::vector<std::string> names(const OVPresetStore::PresetList& presets) {
    std::vector<std::string> list;
    for (const auto& preset : presets) {
        list.push_back(preset->presetName());
    }
    return list;
}

// The raw numbers of the types in list order: 0 for the built-in list, 1 for the computer's and
// the game preset, 2 for user presets, 5 for imported ones.
std::vector<int> types(const OVPresetStore::PresetList& presets) {
    std::vector<int> list;
    for (const auto& preset : presets) {
        list.push_back(static_cast<int>(preset->presetType()));
    }
    return list;
}

class OVPresetStoreTest : public testing::Test {
protected:
    void SetUp() override {
        OVCoreDataService::registerDictionaryTransformer();
        OVPresetsEnvironment::reset();
        // The closure reads the member at each call, so a test can assign `screenScale` between
        // two installs and the next one sees the new value.
        OVPresetsEnvironment::setMainScreenBackingScaleFactor([this] { return screenScale; });
        // `dataStore` writes its files into this folder, so it has to exist before any test body
        // runs.
        ASSERT_TRUE(fnd::FileSystem::createDirectories(home.path() + "/data/Resources"));
    }
    void TearDown() override {
        // The environment is shared by the whole process and holds a closure over this fixture. It
        // has to go before the fixture does, or a later test could call into a destroyed object.
        OVPresetsEnvironment::reset();
        sys::MachineFacts::setCurrentRoot("");
    }

    // A data store of the test's own built-in presets.
    std::shared_ptr<OVDataStore> dataStore(const fnd::Value& defaults, const fnd::Value& custom) {
        // The bundle is opened on "data", while the files go into its "Resources" subfolder.
        const std::string folder = home.path() + "/data/Resources/";
        for (const auto& [file, value] : {std::pair{OVDataStore::kDefaultPresetsFile, defaults},
                                          std::pair{OVDataStore::kCustomPresetsFile, custom}}) {
            // Each value is archived and then passed through `playerData`, the form in which the
            // data store reads its files. EXPECT is used since a fatal ASSERT cannot stand in a
            // function that returns a value.
            EXPECT_TRUE(fnd::FileSystem::writeAtomically(
                folder + file, *LTQuickPlay().playerData(*fnd::KeyedArchive::archivedData(value))));
        }
        return std::make_shared<OVDataStore>(fnd::Bundle::withPath(home.path() + "/data"));
    }
    // A settings store whose preset store reads the given data; the computer is a MacBook Air.
    std::shared_ptr<OVPresetStore> open(std::shared_ptr<OVDataStore> data) {
        // The machine files come first, then the root that points at them, then the data store,
        // and the settings store last: creating it leads to the install, which needs the model and
        // the built-in presets.
        machine.write("/sys/class/dmi/id/product_name", "MacBookAir7,2\n");
        machine.write("/sys/class/dmi/id/product_family", "MacBook Air\n");
        sys::MachineFacts::setCurrentRoot(machine.root());
        OVPresetsStartup::install(std::move(data));
        // Kept in the fixture because the preset store holds its delegate weakly: if the settings
        // store were local to this function, nothing would be left to save the changes.
        settings = std::make_shared<OVSettingsStore>();
        return settings->presetStore();
    }
    std::shared_ptr<OVPresetStore> openWithTestData() {
        // Rock stands before Acoustic so that a sorted list differs from the file's order. The
        // string among the dictionaries must be skipped, which leaves four presets: these two, the
        // computer's and the game's.
        return open(dataStore(fnd::Array{presetDictionary("Preset_02", "Rock", "1.0", 4),
                                         presetDictionary("Preset_01", "Acoustic", "1.0", 2), "not a preset"},
                              fnd::Value{{"MacBookAir", presetDictionary("device01", "Device", "1.0", 3)},
                                         {"Gameplay", presetDictionary("Gameplay", "Gameplay", "1.0", 1)}}));
    }

    // Captured before the home replaces the main bundle: the program's own data files.
    std::shared_ptr<const fnd::Bundle> shipped = fnd::Bundle::main();
    settings::test::TemporaryHome home;
    sys::test::FixtureTree machine{"orvo-presets-machine"};
    // No value stands for a screen whose scale is unknown.
    std::optional<double> screenScale = 1.0;
    std::shared_ptr<OVSettingsStore> settings;
};

TEST_F(OVPresetStoreTest, TheShippedPresetsInstallAndStayInTheGainRange) {
    auto presets = open(std::make_shared<OVDataStore>(shipped));
    ASSERT_TRUE(presets);
    const auto factory = presets->factoryPresets();
    // Fatal, because the checks below index the first two elements and start iterators at the
    // third.
    ASSERT_GE(factory.size(), 12u);
    // The computer's preset under the machine's name and the game preset first, then the list, each by name.
    EXPECT_EQ(types(factory)[0], 1);
    EXPECT_EQ(types(factory)[1], 1);
    EXPECT_EQ(factory[1]->presetName(), "MacBook Air");
    EXPECT_EQ(factory[1]->presetIdentifier(), "device01");
    std::vector<std::string> listed = names(factory);
    // The first two presets form a sorted group of their own, so only the rest is compared with a
    // sorted copy.
    std::vector<std::string> sortedDefaults(listed.begin() + 2, listed.end());
    std::sort(sortedDefaults.begin(), sortedDefaults.end());
    EXPECT_EQ(std::vector<std::string>(listed.begin() + 2, listed.end()), sortedDefaults);
    std::set<std::string> identifiers;
    for (const auto& preset : factory) {
        // Compares the pointers of the list itself, so exactly the first two elements may have the
        // system type.
        EXPECT_EQ(preset->presetType(), preset == factory[0] || preset == factory[1] ? OVEQPresetType::systemSpecific
                                                                                     : OVEQPresetType::factory);
        identifiers.insert(preset->presetIdentifier());
        const fnd::Value gains = preset->presetGainlist();
        ASSERT_TRUE(gains.contains("CommonPresetValues")) << preset->presetName();
        // The outer dictionary may hold further value sets beside the common one; each must have
        // all 31 bands.
        for (const auto& [device, values] : *gains.asDictionary()) {
            ASSERT_EQ(values.size(), 31u) << preset->presetName() << " " << device;
            for (const auto& [band, gain] : *values.asDictionary()) {
                EXPECT_GE(gain.doubleValue(), OVEQThresholdValues::minGainValue) << preset->presetName() << band;
                EXPECT_LE(gain.doubleValue(), OVEQThresholdValues::maxGainValue) << preset->presetName() << band;
            }
        }
    }
    // A repeated identifier would make the set smaller than the list. Lookups by identifier return
    // one record, so a duplicate would hide a preset.
    EXPECT_EQ(identifiers.size(), factory.size());
    EXPECT_TRUE(identifiers.count("Gameplay"));
}

TEST_F(OVPresetStoreTest, ReinstallingKeepsPresetsAndAChangedVersionOrNameReplaces) {
    auto presets = openWithTestData();
    EXPECT_EQ(names(presets->factoryPresets()),
              (std::vector<std::string>{"Gameplay", "MacBook Air", "Acoustic", "Rock"}));
    auto rock = std::dynamic_pointer_cast<OVDefaultEQPreset>(presets->presetWithIdentifier("Preset_02"));
    ASSERT_TRUE(rock);
    rock->setIsfavorite(true);
    // Gives the record a gain change beside the favourite mark, so that a reinstall which replaced
    // it would lose something.
    rock->replaceWithPresetInfo(bands(-1));
    // Holding the record keeps its address from being reused, so the pointer comparisons below
    // truly tell whether it was kept or replaced.
    const auto record = rock->coreDataPreset();

    presets->installDefaultPresets();
    // Everything matches by version and name, so the reinstall leaves nothing unsaved and the same
    // record stays in place.
    EXPECT_FALSE(settings->managedObjectContext()->hasChanges());
    EXPECT_EQ(presets->presetRecord("Preset_02"), record);
    EXPECT_EQ(presets->allPresets().size(), 4u);
    EXPECT_EQ(names(presets->favoriteFactoryPresets()), std::vector<std::string>{"Rock"});

    // Each round differs from the stored preset in one respect: first "1.0" becomes "2.0" under
    // the name Rock, then Rock becomes "Rock II" at the same "2.0". Either difference alone must
    // cause a replacement.
    for (const fnd::Value& changed :
         {presetDictionary("Preset_02", "Rock", "2.0", 4), presetDictionary("Preset_02", "Rock II", "2.0", 4)}) {
        presets->installPreset(changed, OVEQPresetType::factory);
        auto replaced = presets->presetRecord("Preset_02");
        ASSERT_TRUE(replaced);
        EXPECT_NE(replaced, record);
        // The replacement is a fresh record: neither the favourite mark nor the history of the old
        // one is carried over, and the total stays at four because the old one is removed.
        EXPECT_FALSE(replaced->value("isfavorite").boolValue());
        EXPECT_TRUE(replaced->value("history").isNull());
        EXPECT_EQ(replaced->value("name"), changed["PresetName"]);
        EXPECT_EQ(presets->allPresets().size(), 4u);
    }
    // A new machine name replaces the computer's preset too.
    OVMacDevice renamed(2);
    // The device gets a model but no name, so the preset takes the name from its dictionary,
    // "Device". That differs from the stored "MacBook Air" and so replaces it.
    renamed.setModelName("MacBookAir7,2");
    presets->installMacModelPresets(renamed);
    EXPECT_EQ(presets->presetRecord("device01")->value("name"), fnd::Value("Device"));
}

// The movie preset took "Preset_08" from Hip-Hop, which moved to "Preset_17": a store of the earlier list ends up with
// each preset once, under its new identifier, and the renamed record replaced rather than carried over.
TEST_F(OVPresetStoreTest, TheShippedMoviePresetReplacesTheEarlierHipHopRecord) {
    // The local name hides the fixture's bundle, even inside its own initializer, hence `this->`.
    const fnd::Value shipped = OVDataStore(this->shipped).defaultPresets();
    ASSERT_TRUE(shipped.isArray());
    fnd::Array earlier;
    fnd::Value movie;
    for (const fnd::Value& preset : *shipped.asArray()) {
        const std::string identifier = preset["PresetIdentifier"].stringValue();
        if (identifier == "Preset_08") {
            movie = preset;
            // A copy, so that renaming it leaves the movie preset untouched for the comparisons
            // below.
            fnd::Value hipHop = preset;
            hipHop.set("PresetName", "Hip-Hop");
            earlier.push_back(hipHop);
        } else if (identifier != "Preset_17") {
            earlier.push_back(preset);
        }
    }
    // Confirms that the shipped list still has Movie under "Preset_08"; without that the rest of
    // the test would prove nothing.
    ASSERT_EQ(movie["PresetName"], fnd::Value("Movie"));
    // The empty dictionary leaves out the computer's and the game preset, so the factory list can
    // be compared in size with the shipped list.
    auto presets = open(dataStore(fnd::Value(earlier), fnd::Value::dictionary()));
    presets->presetWithIdentifier("Preset_08")->setIsfavorite(true);

    // The open store's data still holds the earlier list, so the shipped presets are installed one
    // by one instead of through `installDefaultPresets`.
    for (const fnd::Value& preset : *shipped.asArray()) {
        presets->installPreset(preset, OVEQPresetType::factory);
    }
    const auto listed = names(presets->factoryPresets());
    EXPECT_EQ(std::count(listed.begin(), listed.end(), "Movie"), 1);
    EXPECT_EQ(std::count(listed.begin(), listed.end(), "Hip-Hop"), 1);
    EXPECT_EQ(listed.size(), shipped.size());
    auto replaced = presets->presetWithIdentifier("Preset_08");
    EXPECT_EQ(replaced->presetName(), "Movie");
    EXPECT_FALSE(replaced->isfavorite()) << "the Hip-Hop favourite mark does not pass to another preset";
    EXPECT_EQ(replaced->presetGainlist(), movie["PresetGainList"]);
    EXPECT_EQ(presets->presetWithIdentifier("Preset_17")->presetName(), "Hip-Hop");

    // Dialogue forward: the loudest bands lie between 1 and 4 kHz, and the low end stays gentle.
    const fnd::Value& gains = movie["PresetGainList"]["CommonPresetValues"];
    int loudest = 0;
    for (int band = 0; band < 31; ++band) {
        // The strict comparison keeps the lowest band among equally loud ones.
        if (gains[std::to_string(band)].doubleValue() > gains[std::to_string(loudest)].doubleValue()) {
            loudest = band;
        }
        if (band <= 8) {
            EXPECT_LE(std::abs(gains[std::to_string(band)].doubleValue()), 3.0) << band;
        }
    }
    // Bands 17 to 23 span the two octaves from 1 to 4 kHz in six steps, a third of an octave each.
    // By that spacing band 8, the last one held to 3 dB above, lies three octaves below 1 kHz,
    // near 125 Hz.
    EXPECT_GE(loudest, 17);
    EXPECT_LE(loudest, 23);
}

// Only the replacement of Hip-Hop by Movie under "Preset_08" moves the profiles that chose it, to "Preset_17".
TEST_F(OVPresetStoreTest, OnlyHipHopGivingWayToMovieMovesTheProfilesThatChoseIt) {
    struct Case {
        const char* identifier;
        const char* storedName;
        const char* name;
        const char* version;
        const char* chosenAfter;
    };
    // The stored version is "1.0" in each row. The first two rows move the profile with and
    // without a version change; the others break one condition at a time: the same name on both
    // sides, another new name, the opposite direction, or another identifier.
    const std::vector<Case> cases{
        {"Preset_08", "Hip-Hop", "Movie", "1.0", "Preset_17"},   {"Preset_08", "Hip-Hop", "Movie", "2.0", "Preset_17"},
        {"Preset_08", "Hip-Hop", "Hip-Hop", "2.0", "Preset_08"}, {"Preset_08", "Movie", "Movie", "2.0", "Preset_08"},
        {"Preset_08", "Hip-Hop", "Dance", "1.0", "Preset_08"},   {"Preset_08", "Movie", "Hip-Hop", "1.0", "Preset_08"},
        {"Preset_02", "Hip-Hop", "Movie", "1.0", "Preset_02"},
    };
    auto presets = openWithTestData();
    auto profiles = settings->profileStore();
    // The first profile chooses the preset under test, the second one "Preset_01", which no row
    // may touch.
    for (const char* identifier : {"Profile_01", "Custom-1"}) {
        profiles->insertProfile(
            fnd::Value{{"ProfileIdentifier", identifier},
                       {"Settings", fnd::Array{fnd::Value{{"SettingIdentifier", "com.lumentide.orvo3d.equalizer"}}}}});
    }
    auto equalizer = [&](const char* profile) {
        return OVProfileStore::settingWithIdentifier(profiles->fetchProfile(profile), "com.lumentide.orvo3d.equalizer");
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.identifier) + " " + c.storedName + " to " + c.name + " " + c.version);
        // Clears what the previous row left, so that one record has the identifier. In the first
        // row nothing is stored under "Preset_08" yet and the record passed is empty.
        presets->deletePresetRecord(presets->presetRecord(c.identifier));
        presets->insertPresetRecord(presetDictionary(c.identifier, c.storedName, "1.0", 0));
        // The "headphone" entry shares the dictionary with the chosen preset under "0" and must
        // survive when that one is rewritten.
        equalizer("Profile_01")->setValue("valuesDict", fnd::Value{{"0", c.identifier}, {"headphone", 1}});
        equalizer("Custom-1")->setValue("valuesDict", fnd::Value{{"0", "Preset_01"}});
        // Saves the setup first, so that the check for unsaved changes below speaks for the
        // install alone.
        settings->save();

        presets->installPreset(presetDictionary(c.identifier, c.name, c.version, 1), OVEQPresetType::factory);
        EXPECT_FALSE(settings->managedObjectContext()->hasChanges());
        // No "Preset_17" is stored in this test, so the profile is moved by the identifier,
        // whether or not the target preset exists.
        EXPECT_EQ(equalizer("Profile_01")->value("valuesDict"), (fnd::Value{{"0", c.chosenAfter}, {"headphone", 1}}));
        EXPECT_EQ(equalizer("Custom-1")->value("valuesDict"), (fnd::Value{{"0", "Preset_01"}}));
    }
}

TEST_F(OVPresetStoreTest, TheComputersPresetFollowsTheModelAndTheScreen) {
    // The entries share identifier and name and differ in gain, so the gain read back tells which
    // one was picked.
    auto presets =
        open(dataStore(fnd::Array{}, fnd::Value{{"MacBookPro", presetDictionary("device01", "Device", "1.0", 1)},
                                                {"MacBookProRetina", presetDictionary("device01", "Device", "1.0", 2)},
                                                {"iMac", presetDictionary("device01", "Device", "1.0", 3)},
                                                {"MacBookAir", presetDictionary("device01", "Device", "1.0", 4)}}));
    struct Case {
        const char* model;
        std::optional<double> scale;
        double gain;
    };
    // A MacBook Pro takes the Retina entry at scale 2 and the plain one at 1 or when the scale is
    // unknown. An iMac at scale 2 gets the plain MacBook Pro entry, not its own, while the MacBook
    // Air keeps its own entry at scale 2.
    const Case cases[] = {
        {"MacBookPro12,1", 2.0, 2},
        {"MacBookPro12,1", 1.0, 1},
        {"MacBookPro12,1", std::nullopt, 1},
        {"iMac18,3", 2.0, 1},
        {"iMac18,3", 1.0, 3},
        {"MacBookAir7,2", 2.0, 4},
        {"Macmini8,1", 1.0, 1} /* no entry: the non-Retina one */,
    };
    int round = 0;
    for (const Case& c : cases) {
        // Set before the install, which asks for the scale while choosing the entry.
        screenScale = c.scale;
        OVMacDevice device(0);
        device.setModelName(c.model);
        // A different name each round, so the preset is replaced every time.
        device.setDeviceName("Machine " + std::to_string(++round));
        presets->installMacModelPresets(device);
        auto preset = presets->presetWithIdentifier("device01");
        ASSERT_TRUE(preset) << c.model;
        // `gainlist` gives the bands themselves, while `presetGainlist` gives the dictionary
        // around them.
        EXPECT_EQ(preset->gainlist(), bands(c.gain)) << c.model << " at " << c.scale.value_or(0);
        EXPECT_EQ(preset->presetName(), device.deviceName());
        EXPECT_EQ(preset->presetType(), OVEQPresetType::systemSpecific);
    }
}

TEST_F(OVPresetStoreTest, ListsWrapByTypeAndImportsTakeTheFirstFreeName) {
    auto presets = openWithTestData();
    EXPECT_TRUE(presets->customPresets().empty());
    EXPECT_TRUE(presets->importedPresets().empty());
    EXPECT_TRUE(presets->favoriteCustomPresets().empty());

    const auto edit =
        OVEQCustomEditPreset::fromImportedInfo(fnd::Value{{"PresetName", "Mine"}, {"PresetDetails", bands(5)}});
    presets->insertUserPreset("Mine", edit);
    const std::vector<std::string> userNames{"Mine"};
    const auto imported =
        OVEQCustomEditPreset::fromImportedInfo(fnd::Value{{"PresetName", "Mine"}, {"PresetDetails", bands(6)}});
    // The name is taken by the user preset, so this becomes "Mine_1". The next import finds both
    // taken and becomes "Mine_2", and "Other" is free and stays as it is.
    presets->insertImportedPreset("Mine", userNames, imported);
    presets->insertImportedPreset("Mine", userNames, OVEQCustomEditPreset::fromImportedInfo(imported.presetInfo()));
    presets->insertImportedPreset("Other", userNames,
                                  OVEQCustomEditPreset::fromImportedInfo(fnd::Value{{"PresetName", "Other"}}));
    EXPECT_FALSE(settings->managedObjectContext()->hasChanges());

    EXPECT_EQ(names(presets->customPresets()), std::vector<std::string>{"Mine"});
    // The stored record takes over the identifier of the edited preset, so the caller can find it
    // again by that.
    EXPECT_EQ(presets->customPresets()[0]->presetIdentifier(), edit.presetIdentifier());
    EXPECT_EQ(presets->customPresets()[0]->presetGainlist(), edit.presetGainlist());
    // Each import takes the first free suffix over every stored name.
    EXPECT_EQ(names(presets->importedPresets()), (std::vector<std::string>{"Mine_1", "Mine_2", "Other"}));

    const auto all = presets->allPresets();
    EXPECT_EQ(names(all), (std::vector<std::string>{"Gameplay", "MacBook Air", "Acoustic", "Rock", "Mine", "Mine_1",
                                                    "Mine_2", "Other"}));
    EXPECT_EQ(types(all), (std::vector<int>{1, 1, 0, 0, 2, 5, 5, 5}));
    // Listed as imported the same record is a user preset, but it travels with its stored type either way.
    EXPECT_EQ(presets->importedPresets()[2]->presetType(), OVEQPresetType::user);
    EXPECT_EQ(presets->importedPresets()[2]->presetSaveInfo()["PresetType"], fnd::Value(5));
    const fnd::Value info = presets->allPresetsInfo();
    ASSERT_EQ(info.size(), all.size());
    // Element 7 is "Other", the last one: the dictionaries follow the order of the list.
    EXPECT_EQ(info[7], all[7]->presetSaveInfo());

    // Goes through a preset object from a kept list. The favourites were already listed as empty
    // for user presets above, so that list has to be made anew to show "Mine".
    presets->importedPresets()[2]->setIsfavorite(true);
    presets->customPresets()[0]->setIsfavorite(true);
    EXPECT_EQ(names(presets->favoriteImportedPresets()), std::vector<std::string>{"Other"});
    EXPECT_EQ(names(presets->favoriteCustomPresets()), std::vector<std::string>{"Mine"});
    EXPECT_TRUE(presets->favoriteFactoryPresets().empty());
    EXPECT_EQ(presets->presetRecordNamed("Other")->value("identifier"),
              fnd::Value(presets->importedPresets()[2]->presetIdentifier()));
}

TEST_F(OVPresetStoreTest, RenamingNeedsAFreeNameAndAnExistingPreset) {
    auto presets = openWithTestData();
    struct Case {
        const char* identifier;
        const char* name;
        bool renamed;
    };
    // The rows run on one store in this order. A preset's own name counts as taken, so Rock to
    // Rock fails, and the free name in the third row fails for want of the preset. The fourth row
    // succeeds and thereby takes "Heavy Rock" away from the fifth.
    const Case cases[] = {
        {"Preset_02", "Acoustic", false},  {"Preset_02", "Rock", false},       {"Missing", "Free", false},
        {"Preset_02", "Heavy Rock", true}, {"Preset_01", "Heavy Rock", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(presets->renamePreset(c.identifier, c.name), c.renamed) << c.identifier << " " << c.name;
    }
    EXPECT_EQ(presets->presetRecord("Preset_02")->value("name"), fnd::Value("Heavy Rock"));
    EXPECT_EQ(presets->presetRecord("Preset_01")->value("name"), fnd::Value("Acoustic"));
    EXPECT_FALSE(presets->presetRecordNamed("Free"));
    EXPECT_FALSE(settings->managedObjectContext()->hasChanges());
}

TEST_F(OVPresetStoreTest, TheActivePresetIsRememberedAndForgottenWithItsRecord) {
    auto presets = openWithTestData();
    // No profile names a preset: the first factory preset.
    EXPECT_EQ(presets->activePreset(*settings)->presetIdentifier(), "Gameplay");

    // The profile arrives after the active preset was first asked for, so its choice of
    // "Preset_02" must not show until the remembered one is dropped.
    settings->profileStore()->insertProfile(
        fnd::Value{{"ProfileIdentifier", "Profile_01"},
                   {"Settings", fnd::Array{fnd::Value{{"SettingIdentifier", "com.lumentide.orvo3d.equalizer"},
                                                      {"SettingValues", fnd::Value{{"0", "Preset_02"}}}}}}});
    // Remembered until replaced.
    EXPECT_EQ(presets->activePreset(*settings)->presetIdentifier(), "Gameplay");
    auto acoustic = presets->presetWithIdentifier("Preset_01");
    presets->setActivePreset(acoustic);
    EXPECT_EQ(presets->activePreset(*settings), acoustic);
    // Passes a preset with the same identifier as the remembered one; the comparison below is by
    // pointer and expects the earlier object.
    presets->setActivePreset(presets->presetWithIdentifier("Preset_01"));
    EXPECT_EQ(presets->activePreset(*settings), acoustic) << "same identifier: kept";

    // Deleting it lets the profile's preset take over.
    presets->deletePresetRecord(presets->presetRecord("Preset_01"));
    EXPECT_FALSE(presets->presetRecord("Preset_01"));
    // With nothing remembered, the profile is read again and its "Preset_02" is found, so the
    // first factory preset is not needed.
    EXPECT_EQ(presets->activePreset(*settings)->presetIdentifier(), "Preset_02");
    EXPECT_FALSE(settings->managedObjectContext()->hasChanges());
}

} // namespace

// The lists are kept between calls: every kind of change must still reach the next call, whoever makes it.
TEST_F(OVPresetStoreTest, KeptListsFollowEveryChangeAndHandedOutSnapshotsStayAsTheyWere) {
    auto presets = openWithTestData();
    using Listing = OVPresetStore::Listing;
    // Holds Gameplay, MacBook Air, Acoustic and Rock. After the rename and the deletion below it
    // still has four members in that order, with Acoustic showing its new name and out of sorted
    // place.
    const auto snapshot = presets->keptList(Listing::factory);
    // Taken before the table runs. The lists are made again before the first change, which uses up
    // the store's notice that a record went out, so a later change through this record goes unseen
    // until the store is told.
    const auto held = presets->presetRecord("Preset_01");
    const auto mine =
        OVEQCustomEditPreset::fromImportedInfo(fnd::Value{{"PresetName", "Mine"}, {"PresetDetails", bands(5)}});
    struct Case {
        const char* change;
        std::function<void()> make;
        Listing listing;
        std::vector<std::string> names;
    };
    // Each row builds on the ones before: "Zydeco" is the renamed Acoustic, Rock is gone after the
    // third row, and "Mine" stays to the end.
    const Case cases[] = {
        {"rename",
         [&] { EXPECT_TRUE(presets->renamePreset("Preset_01", "Zydeco")); },
         Listing::factory,
         {"Gameplay", "MacBook Air", "Rock", "Zydeco"}},
        {"insert", [&] { presets->insertUserPreset("Mine", mine); }, Listing::user, {"Mine"}},
        {"delete",
         [&] { presets->deletePresetRecord(presets->presetRecord("Preset_02")); },
         Listing::factory,
         {"Gameplay", "MacBook Air", "Zydeco"}},
        {"favourite through a preset object",
         [&] { presets->customPresets()[0]->setIsfavorite(true); },
         Listing::favoriteUser,
         {"Mine"}},
        {"a record handed out, changed and saved past the store",
         [&] {
             // The store is not told of this change. It fetches the list again because it handed
             // the record out itself.
             presets->presetRecordNamed("Mine")->setValue("isfavorite", false);
             settings->save();
         },
         Listing::favoriteUser,
         {}},
        {"a record held from before the lists, then the store told",
         [&] {
             // Not saved here: the list must show the change from the context already. It reaches
             // the file with the save after the loop.
             held->setValue("isfavorite", true);
             presets->forgetKeptLists();
         },
         Listing::favoriteFactory,
         {"Zydeco"}},
        {"insert in a deferred batch",
         [&] {
             // Stays on for the next row too, so that row's import must find the name "Imported"
             // in a record not yet saved and take "Imported_1". The empty list of existing names
             // gives it no other hint.
             presets->setSavesDeferred(true);
             presets->insertImportedPreset(
                 "Imported", {}, OVEQCustomEditPreset::fromImportedInfo(fnd::Value{{"PresetName", "Imported"}}));
         },
         Listing::imported,
         {"Imported"}},
        {"import beside the batch's own",
         [&] { presets->insertImportedPreset("Imported", {}, mine); },
         Listing::all,
         {"Gameplay", "MacBook Air", "Zydeco", "Mine", "Imported", "Imported_1"}},
    };
    for (const Case& c : cases) {
        // Every list kept before the change.
        for (Listing listing : {Listing::factory, Listing::user, Listing::imported, Listing::favoriteFactory,
                                Listing::favoriteUser, Listing::favoriteImported, Listing::all}) {
            // Fills each kept list so that a stale one would be returned, and caught, if the
            // change failed to drop it.
            presets->keptList(listing);
        }
        c.make();
        EXPECT_EQ(names(*presets->keptList(c.listing)), c.names) << c.change;
    }
    // Turning the deferral off saves nothing by itself; the one save that follows writes the whole
    // batch.
    presets->setSavesDeferred(false);
    settings->save();
    EXPECT_FALSE(settings->managedObjectContext()->hasChanges());
    EXPECT_EQ(names(presets->importedPresets()), (std::vector<std::string>{"Imported", "Imported_1"}));
    // A holder's snapshot keeps its members and their order; they show their records as they are now.
    EXPECT_EQ(names(*snapshot), (std::vector<std::string>{"Gameplay", "MacBook Air", "Zydeco", "Rock"}));
    // A gain change made through a preset object of the caller's own (as the reset action makes) shows in the kept
    // list's element at once.
    const auto kept = presets->factoryPresets()[2];
    const fnd::Value before = kept->presetGainlist();
    // A second object over the same record, made outside the store. Both read the gains from the
    // record, so the change shows in the kept one without a new list.
    OVDefaultEQPreset outside(presets->presetRecord("Preset_01"), settings);
    outside.replaceWithPresetInfo(bands(-7));
    EXPECT_NE(kept->presetGainlist(), before);
    EXPECT_EQ(kept->presetGainlist(), outside.presetGainlist());
}
