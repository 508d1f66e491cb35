/*
 * Exercises the settings store against a real file: what seeding writes, when a change reaches the
 * disk, which profile and preset count as active, and what happens when the file is unreadable or
 * damaged. The tests share one set of default profiles and a fixture that registers the value
 * transformer before a store opens. To tell the file from memory they open a second store on it,
 * whose own context does not hold the first one's unsaved changes. The tests of delayed writes
 * move a manual clock instead of sleeping.
 */
#include "app/settings/OVSettingsStore.h"

#include "app/settings/OVDictionaryTransformer.h"
#include "app/settings/OVSettingsEnvironment.h"
#include "app/settings/testsupport/TemporaryHome.h"
#include "platform/foundation/FileSystem.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/ManualClock.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/store/ManagedObject.h"
#include "platform/store/ManagedObjectContext.h"
#include "platform/system/WorkspaceNotifications.h"
#include "platform/ui/Application.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

namespace {

using settings::test::TemporaryHome;

// Serves as both directions of the transformer because it undoes itself: reversing twice and
// XORing twice with the same byte give the input back. {0x01, 0x02} becomes {0x3E, 0x3D}, and that
// becomes {0x01, 0x02} again. Empty data answers none, the failure case.
std::optional<fnd::Data> flip(const fnd::Data& data) {
    if (data.empty()) {
        return std::nullopt;
    }
    fnd::Data out(data.rbegin(), data.rend());
    std::for_each(out.begin(), out.end(), [](uint8_t& byte) { byte ^= 0x3C; });
    return out;
}

// Version info and exclusive effects are the same for all settings built here, so a test tells
// settings apart by identifier, values and state alone.
fnd::Value setting(const char* identifier, fnd::Value values, bool state) {
    return fnd::Value{{"SettingIdentifier", identifier},
                      {"SettingValues", std::move(values)},
                      {"SettingState", state},
                      {"VersionControlInfo", fnd::Value{{"0", fnd::Value{{"CurrentVersion", "9.0"}}}}},
                      {"exclusiveEffects", fnd::Array{"com.lumentide.orvo3d.autoeq"}}};
}

// Two profiles with three settings in all, which is where the counts 2 and 3 in the tests come
// from. Other tests rely on details: the dynamics value starts at 0.5, the equalizer names
// "Preset_08", and Profile_02 has no equalizer. Keep the settings of a profile in identifier
// order, or the comparison with described() fails.
fnd::Value defaultProfiles() {
    return fnd::Array{
        fnd::Value{
            {"ProfileIdentifier", "Profile_01"},
            {"ProfileName", "Music"},
            {"ProfileVersion", "9.0"},
            {"Settings", fnd::Array{setting("com.lumentide.orvo3d.drc", {{"headphone", fnd::Value{{"3", 0.5}}}}, false),
                                    setting("com.lumentide.orvo3d.equalizer", {{"0", "Preset_08"}}, true)}}},
        fnd::Value{{"ProfileIdentifier", "Profile_02"},
                   {"ProfileName", "Movies"},
                   {"ProfileVersion", "9.0"},
                   {"Settings", fnd::Array{setting("com.lumentide.orvo3d.surroundSound", {{"1007", 1}}, true)}}},
    };
}

// A profile record read back as the dictionary it was seeded from, settings sorted by identifier (as the seed
// data above lists them).
fnd::Value described(const std::shared_ptr<store::ManagedObject>& profile) {
    // The map puts the records into identifier order, whatever order the relationship returns them
    // in. Two settings with the same identifier would collapse into one here, so duplicates show
    // up in count(), not in this dictionary.
    std::map<std::string, fnd::Value> settings;
    for (const auto& record : profile->objects("settings")) {
        settings[record->value("identifier").stringValue()] =
            fnd::Value{{"SettingIdentifier", record->value("identifier")},
                       {"SettingValues", record->value("valuesDict")},
                       {"SettingState", record->value("state")},
                       {"VersionControlInfo", record->value("versionControlInfo")},
                       {"exclusiveEffects", record->value("exclusiveEffects")}};
    }
    fnd::Array list;
    for (auto& [identifier, dictionary] : settings) {
        list.push_back(dictionary);
    }
    return fnd::Value{{"ProfileIdentifier", profile->value("identifier")},
                      {"ProfileName", profile->value("name")},
                      {"ProfileVersion", profile->value("version")},
                      {"Settings", list}};
}

// Counts through the store's own context. A failed count marks the test as failed but lets it go
// on with 0, since EXPECT does not stop the test.
size_t count(OVSettingsStore& store, const char* entity) {
    auto context = store.managedObjectContext();
    auto request = context->fetchRequest(entity);
    auto counted = context->count(*request);
    EXPECT_TRUE(counted.ok());
    return counted ? *counted : 0;
}

constexpr const char* kDrcIdentifier = "com.lumentide.orvo3d.drc";

// The dynamics setting's values in a profile record.
std::shared_ptr<store::ManagedObject> drcSetting(OVSettingsStore& store) {
    // Profile_01 has to be stored already, because the fetched record is used without a check.
    for (const auto& record : store.fetchProfile("Profile_01")->objects("settings")) {
        if (record->value("identifier") == fnd::Value(kDrcIdentifier)) {
            return record;
        }
    }
    return nullptr;
}

// The dynamics value as a store opened afresh on the file reads it: what the next start sees.
fnd::Value drcValueOnFile() {
    // A separate store brings a separate context, so a change that still waits in the store under
    // test is not seen here. The file must already hold the seeded dynamics setting.
    OVSettingsStore reopened;
    return drcSetting(reopened)->value("valuesDict")["headphone"]["3"];
}

// One step of a slider over the dynamics value, handed over as the effect models hand their values.
void dragTo(OVSettingsStore& store, double value) {
    // Replaces the whole dictionary through setValue, so the record itself is told of the change;
    // saveSoon() has something to write only when the context has changes.
    drcSetting(store)->setValue("valuesDict", fnd::Value{{"headphone", fnd::Value{{"3", value}}}});
    store.saveSoon();
}

// Each test gets its own fixture object and with it its own temporary home. The home outlives the
// stores declared in a test body, so a write made by a store's destructor still finds its folder.
class OVSettingsStoreTest : public testing::Test {
protected:
    void SetUp() override {
        // Must come before a store is used, since its transformable values are converted through
        // this transformer.
        OVDictionaryTransformer::registerTransformer(std::make_shared<OVDictionaryTransformer>(flip, flip));
    }

    static fnd::Value stored(std::string_view key) { return fnd::UserDefaults::standardUserDefaults()->object(key); }
    static void store(std::string_view key, fnd::Value value) {
        fnd::UserDefaults::standardUserDefaults()->setObject(key, std::move(value));
    }

    TemporaryHome home_;
};

TEST_F(OVSettingsStoreTest, IsCreatedSeededAndReopenedWithTheSameContents) {
    const std::string file = home_.dataHome() + "/Orvo3D/OVSettingStore.storedata";
    {
        // The inner scope closes this store before the next one opens, so what is compared below
        // has been through the file.
        OVSettingsStore settings;
        settings.insertDefaultProfiles(defaultProfiles());
        EXPECT_TRUE(fnd::FileSystem::exists(file));
        // Seeding saves by itself: no save() was called here, yet nothing is left to write.
        EXPECT_FALSE(settings.managedObjectContext()->hasChanges());
    }
    OVSettingsStore reopened;
    EXPECT_EQ(count(reopened, "OVProfile"), 2u);
    EXPECT_EQ(count(reopened, "OVSettings"), 3u);
    const fnd::Value profiles = defaultProfiles();
    for (const fnd::Value& profile : *profiles.asArray()) {
        auto record = reopened.fetchProfile(profile["ProfileIdentifier"].stringValue());
        ASSERT_TRUE(record);
        // Compares the whole profile at once, so a lost key, a changed type or a badly restored
        // dictionary fails here, and both sides are printed.
        EXPECT_EQ(described(record), profile) << described(record).description() << "\n" << profile.description();
    }

    // Seeding again adds nothing for profiles already stored.
    reopened.insertDefaultProfiles(defaultProfiles());
    EXPECT_EQ(count(reopened, "OVProfile"), 2u);
    EXPECT_EQ(count(reopened, "OVSettings"), 3u);
}

// A hundred steps in a second are one write, made within a second of the first step, so a killed program loses at
// most the last second of a drag.
TEST_F(OVSettingsStoreTest, ADraggedValueIsWrittenOnceASecondAtMost) {
    // Declared before the store and so destroyed after it, which keeps the manual clock in force
    // for the store's whole life.
    fnd::ScopedManualClock clock;
    OVSettingsStore settings;
    settings.insertDefaultProfiles(defaultProfiles());
    // Seeding has already written, so the writes of the drag are counted from here.
    const uint64_t seeded = settings.writeCount();

    for (int step = 0; step < 100; ++step) {
        // The last step falls at 99 * 0.009 = 0.891 s and sets 1.0, so the whole drag fits within
        // the delay that the first step started at 0.
        clock->advanceTo(step * 0.009);
        dragTo(settings, (step + 1) / 100.0);
    }
    // At 0.99 s the write is still due. If each step restarted the delay, it would come only at
    // about 1.89 s and the checks at 1.0 s would fail.
    clock->advanceTo(OVSettingsStore::kSaveDelay - 0.01);
    EXPECT_EQ(settings.writeCount(), seeded);
    EXPECT_EQ(drcValueOnFile(), fnd::Value(0.5)) << "nothing is written before the delay";
    clock->advanceTo(OVSettingsStore::kSaveDelay);
    EXPECT_LE(settings.writeCount() - seeded, 2u);
    EXPECT_GE(settings.writeCount() - seeded, 1u);
    // Reading 1.0 shows that the write took the latest value, not the 0.01 of the step that
    // started the wait.
    EXPECT_EQ(drcValueOnFile(), fnd::Value(1.0));

    // The next drag waits afresh, and a save() on the way (a preset saved) writes it at once.
    dragTo(settings, 0.25);
    settings.save();
    EXPECT_EQ(drcValueOnFile(), fnd::Value(0.25));
    const uint64_t saved = settings.writeCount();
    // Moves past the moment when the write started by the last drag would have been due.
    clock->advance(OVSettingsStore::kSaveDelay);
    EXPECT_EQ(settings.writeCount(), saved) << "the write that waited had nothing left to write";
}

// A quit, a power-off or the end of the session, and the store going away, write a waiting value at once.
TEST_F(OVSettingsStoreTest, AWaitingWriteGoesOutWhenTheProgramOrTheSessionEnds) {
    // The clock stands still until the end of the test, so the writes checked before that cannot
    // come from the timer.
    fnd::ScopedManualClock clock;
    {
        OVSettingsStore settings;
        settings.insertDefaultProfiles(defaultProfiles());
        // The notices come from two centers: termination from the default one, power-off and
        // session changes from the workspace one. Posting to the wrong center would not reach the
        // store's observer.
        struct Case {
            fnd::NotificationCenter& center;
            const char* name;
        };
        const std::vector<Case> cases{
            {fnd::NotificationCenter::defaultCenter(), ui::Application::kWillTerminateNotification},
            {fnd::NotificationCenter::workspaceCenter(), sys::kWorkspaceWillPowerOffNotification},
            {fnd::NotificationCenter::workspaceCenter(), sys::kWorkspaceSessionDidResignActiveNotification},
        };
        double value = 0.0;
        for (const Case& c : cases) {
            // Gives 0.125, 0.25 and 0.375. They differ from one another and from the seeded 0.5,
            // so a value left by an earlier case cannot pass, and all are exact in binary, so they
            // can be compared for equality.
            value += 0.125;
            dragTo(settings, value);
            c.center.post(c.name);
            EXPECT_EQ(drcValueOnFile(), fnd::Value(value)) << c.name;
        }
        // No notice and no save() follows: leaving the scope destroys the store, and that alone
        // has to write 0.75.
        dragTo(settings, 0.75);
    }
    EXPECT_EQ(drcValueOnFile(), fnd::Value(0.75)) << "the store went away with a waiting write";

    // Once written, a store that is gone leaves nothing behind for its timer or the notices.
    clock->advance(OVSettingsStore::kSaveDelay);
    // Nothing is expected afterwards; the test passes when neither the due timer nor the notice
    // touches the destroyed store.
    fnd::NotificationCenter::defaultCenter().post(ui::Application::kWillTerminateNotification);
}

// Feeds wrong types at several levels. A bad value leaves only its own field unset, a list entry
// that is no dictionary is skipped, and a profile without an identifier is not inserted at all.
TEST_F(OVSettingsStoreTest, SeedingTakesEachKeyOnlyWhenItHasTheExpectedType) {
    OVSettingsStore settings;
    settings.insertDefaultProfiles(fnd::Array{
        fnd::Value{{"ProfileIdentifier", "Profile_03"},
                   {"ProfileName", 7},
                   {"Settings", fnd::Array{fnd::Value{{"SettingIdentifier", "com.lumentide.orvo3d.pitch"},
                                                      {"SettingValues", "not a dictionary"},
                                                      {"SettingState", "YES"},
                                                      {"exclusiveEffects", fnd::Array{"a", 1}}},
                                           "not a setting"}}},
        fnd::Value{{"ProfileName", "no identifier"}},
    });
    // Of the two entries only Profile_03 is stored; a numeric name does not keep it out.
    EXPECT_EQ(count(settings, "OVProfile"), 1u);
    auto profile = settings.fetchProfile("Profile_03");
    ASSERT_TRUE(profile);
    EXPECT_TRUE(profile->value("name").isNull());
    // Stops the test on any other size, as the next line takes the first element unchecked.
    ASSERT_EQ(profile->objects("settings").size(), 1u);
    auto record = profile->objects("settings")[0];
    EXPECT_TRUE(record->value("valuesDict").isNull());
    // The text "YES" is not taken as a boolean. Unlike the other fields, the state then becomes
    // false instead of staying null.
    EXPECT_EQ(record->value("state"), fnd::Value(false));
    // One number among the texts rejects the whole list; "a" is not kept on its own.
    EXPECT_TRUE(record->value("exclusiveEffects").isNull());
}

TEST_F(OVSettingsStoreTest, DeletingAProfileDeletesItsSettings) {
    OVSettingsStore settings;
    settings.insertDefaultProfiles(defaultProfiles());
    auto context = settings.managedObjectContext();
    // Only the profile is deleted by hand. Its two settings have to go through the relationship,
    // and save() brings the deletion to the file.
    context->deleteObject(settings.fetchProfile("Profile_01"));
    settings.save();

    OVSettingsStore reopened;
    EXPECT_FALSE(reopened.fetchProfile("Profile_01"));
    EXPECT_EQ(count(reopened, "OVProfile"), 1u);
    // Of three settings, the one of Profile_02 is left.
    EXPECT_EQ(count(reopened, "OVSettings"), 1u);
}

TEST_F(OVSettingsStoreTest, ActiveProfileFollowsTheStoredIdentifierAndTheTemporaryProfile) {
    OVSettingsStore settings;
    settings.insertDefaultProfiles(defaultProfiles());

    // No identifier is stored yet, so this call falls back to Profile_01, stores that name and
    // remembers the record.
    auto active = settings.activeProfile();
    ASSERT_TRUE(active);
    EXPECT_EQ(active->value("identifier"), fnd::Value("Profile_01"));
    EXPECT_EQ(stored("ActiveProfileIdentifier"), fnd::Value("Profile_01"));

    // The flag without a temporary record falls back to the remembered profile.
    store("ShouldShowTempProfile", true);
    // Compares pointers: the very same record object must come back, not just one with an equal
    // identifier.
    EXPECT_EQ(settings.activeProfile(), active);

    // An identifier is enough for a profile to be inserted; the flag set above takes effect as
    // soon as this record exists.
    settings.insertDefaultProfiles(fnd::Array{fnd::Value{{"ProfileIdentifier", "TempProfile"}}});
    auto temporary = settings.activeProfile();
    ASSERT_TRUE(temporary);
    EXPECT_EQ(temporary->value("identifier"), fnd::Value("TempProfile"));
    store("ShouldShowTempProfile", false);
    EXPECT_EQ(settings.activeProfile(), active) << "the temporary profile is never remembered";

    // Making the remembered profile active again writes nothing.
    fnd::UserDefaults::standardUserDefaults()->removeObject("ShouldShowTempProfile");
    // With both keys gone, any write by setActiveProfile() would bring one back and be noticed.
    fnd::UserDefaults::standardUserDefaults()->removeObject("ActiveProfileIdentifier");
    settings.setActiveProfile(active);
    EXPECT_TRUE(stored("ShouldShowTempProfile").isNull());
    EXPECT_TRUE(stored("ActiveProfileIdentifier").isNull());

    // Set to true first, so that the false expected below can only come from setActiveProfile()
    // clearing it.
    store("ShouldShowTempProfile", true);
    auto movies = settings.fetchProfile("Profile_02");
    settings.setActiveProfile(movies);
    EXPECT_EQ(stored("ShouldShowTempProfile"), fnd::Value(false));
    EXPECT_EQ(stored("ActiveProfileIdentifier"), fnd::Value("Profile_02"));
    EXPECT_EQ(settings.activeProfile(), movies);
}

TEST_F(OVSettingsStoreTest, ActivePresetIdentifierIsTheEqualizerSettingsTextOrABlank) {
    OVSettingsStore settings;
    // A search without a match is not remembered, so the same store finds Profile_01 once it is
    // seeded.
    EXPECT_EQ(settings.activePresetIdentifier(), " ") << "no profile at all";
    settings.insertDefaultProfiles(defaultProfiles());
    EXPECT_EQ(settings.activePresetIdentifier(), "Preset_08");

    store("ActiveProfileIdentifier", "Profile_02");
    // The first store remembers Profile_01 and would not look at the changed identifier. A new
    // store has nothing remembered and reads Profile_02.
    OVSettingsStore withoutEqualizer;
    EXPECT_EQ(withoutEqualizer.activePresetIdentifier(), " ");

    // Still the settings of Profile_01, for the reason above.
    auto equalizer = settings.activeProfile()->objects("settings");
    for (const auto& record : equalizer) {
        if (record->value("identifier") == fnd::Value("com.lumentide.orvo3d.equalizer")) {
            // A number under "0" is not text, so the answer is the blank and not "8".
            record->setValue("valuesDict", fnd::Value{{"0", 8}});
        }
    }
    EXPECT_EQ(settings.activePresetIdentifier(), " ");
}

TEST_F(OVSettingsStoreTest, AStoreThatCannotBeOpenedIsLoggedAndPresentedAsFatal) {
    // No store has run yet to make the folder, so the test creates it before planting the file.
    ASSERT_TRUE(fnd::FileSystem::createDirectories(home_.dataHome() + "/Orvo3D").ok());
    ASSERT_TRUE(fnd::FileSystem::writeAtomically(home_.dataHome() + "/Orvo3D/OVSettingStore.storedata",
                                                 std::string_view("this is not a store"))
                    .ok());
    std::vector<bool> presented;
    OVSettingsEnvironment::setPresentError([&](const fnd::Error&, bool fatal) { presented.push_back(fatal); });
    fnd::LogCapture log;

    OVSettingsStore settings;
    // Constructing the store opens nothing; asking for the context does. The hook and the log
    // capture are therefore set up before this line.
    settings.managedObjectContext();

    EXPECT_TRUE(log.contains("Unresolved error: "));
    // Exactly one report, marked fatal.
    EXPECT_EQ(presented, std::vector<bool>{true});
    // With no store behind the coordinator, a fetch answers none and the program can go on.
    EXPECT_FALSE(settings.fetchProfile("Profile_01"));
}

// A store with a damaged page is kept aside as it was, the user is told, and the program runs on fresh settings
// instead of stopping at every launch.
TEST_F(OVSettingsStoreTest, ADamagedStoreIsKeptAsideAndTheSettingsStartAfresh) {
    const std::string file = home_.dataHome() + "/Orvo3D/OVSettingStore.storedata";
    {
        OVSettingsStore settings;
        settings.insertDefaultProfiles(defaultProfiles());
        auto context = settings.managedObjectContext();
        // 400 names of 200 characters are 80,000 bytes of text, enough to spread the file over
        // many pages.
        for (int i = 0; i < 400; ++i) {
            auto preset = context->insertNewObject(OVSettingsStore::kPresetsEntity);
            preset->setValue("identifier", "preset " + std::to_string(i));
            preset->setValue("name", std::string(200, static_cast<char>('a' + i % 26)));
        }
        // Saved and then closed by the end of the scope, so the bytes read next are the finished
        // file.
        settings.save();
    }
    std::string bytes;
    {
        std::ifstream in(file, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), {});
    }
    // The page size is read from the file, high byte first: 0x10 and 0x00 give 4096. The casts
    // keep a byte of 0x80 or more from turning negative where char is signed.
    const size_t pageSize = (static_cast<unsigned char>(bytes[16]) << 8) | static_cast<unsigned char>(bytes[17]);
    ASSERT_GT(bytes.size(), 8 * pageSize);
    // Takes the middle page. More than 8 pages puts it at index 4 or later, well away from the
    // start of the file. With 100 pages of 4096 bytes it is page 50, bytes 204800 to 208895.
    const size_t page = bytes.size() / pageSize / 2;
    std::fill(bytes.begin() + static_cast<std::ptrdiff_t>(page * pageSize),
              bytes.begin() + static_cast<std::ptrdiff_t>((page + 1) * pageSize), '\0');
    // The unnamed stream is closed at the end of this statement, so the damaged file is complete
    // before the store opens it.
    std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;

    std::vector<std::pair<int64_t, bool>> presented;
    std::string copy;
    OVSettingsEnvironment::setPresentError([&](const fnd::Error& error, bool fatal) {
        presented.emplace_back(error.code(), fatal);
        // The path of the copy is known only through the error presented to the user, so the test
        // takes it from there.
        if (const std::string* path = error.userInfo()["DamagedCopyPath"].asString()) {
            copy = *path;
        }
    });
    fnd::LogCapture log;
    OVSettingsStore settings;
    settings.insertDefaultProfiles(defaultProfiles());

    // One report in all, and not a fatal one: the program is meant to go on.
    EXPECT_EQ(presented, (std::vector<std::pair<int64_t, bool>>{{16, false}}));
    EXPECT_EQ(count(settings, "OVProfile"), 2u);
    // The 400 presets are gone while both profiles are back, which shows a new store and not a
    // partly repaired one.
    EXPECT_EQ(count(settings, OVSettingsStore::kPresetsEntity), 0u);
    ASSERT_FALSE(copy.empty());
    std::ifstream kept(copy, std::ios::binary);
    // The copy must equal the damaged file byte for byte, zeroed page included.
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), bytes);
}

} // namespace
