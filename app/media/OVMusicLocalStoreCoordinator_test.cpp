/*
 * Tests how the music store is opened, repaired, replaced and saved, using real files in a test
 * home. The helpers write and read the store file through a separate persistent store coordinator,
 * so expectations rest on what is on disk and not on the coordinator under test. A typical test
 * prepares a file, opens it with home.coordinator(), lets the work settle, and then compares file
 * bytes, stored tracks and presented errors. Order matters: files must be seeded, and their bytes
 * recorded, before the store is opened.
 */
#include "app/media/OVMusicLocalStoreCoordinator.h"

#include "app/core/OVAppState.h"
#include "app/media/OVMusicStoreFixUp.h"
#include "app/media/OVMusicStoreModel.h"
#include "app/media/testsupport/MediaStoreTestHome.h"
#include "platform/foundation/Date.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/foundation/Value.h"
#include "platform/store/ManagedObject.h"
#include "platform/store/ManagedObjectContext.h"
#include "platform/store/ManagedObjectModel.h"
#include "platform/store/PersistentStoreCoordinator.h"
#include "platform/store/SqliteDatabase.h"
#include "platform/store/StoreError.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using Home = media::test::MediaStoreTestHome;
using Coordinator = OVMusicLocalStoreCoordinator;
using Model = OVMusicStoreModel;
using Context = store::ManagedObjectContext;

// A file that cannot be opened reads as an empty string. Comparing a -wal file that does not exist
// therefore works, and missing before and after counts as unchanged.
std::string readBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Replaces the whole content. The temporary stream is closed at the end of the statement, so the
// bytes have been handed to the file before the function returns.
void writeBytes(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// A track as the file holds it.
struct Track {
    std::string identifier;
    // None means that the attribute is not set on the object when it is written, or was null when
    // read.
    std::optional<int64_t> source;
    // Seconds since the reference date, or none for a track without a creation date.
    std::optional<double> date;
    // Compares all three fields, so an absent source or date differs from any present value.
    bool operator==(const Track&) const = default;
};

// Runs `body` in a context of its own over the store file, outside any coordinator of the program.
void withStoreFile(const std::string& path, const std::shared_ptr<store::ManagedObjectModel>& model,
                   const std::function<void(Context&)>& body) {
    auto coordinator = std::make_shared<store::PersistentStoreCoordinator>(model);
    // A failed assertion leaves only this function, and `body` is then not run. The caller carries
    // on with the failure recorded.
    ASSERT_TRUE(coordinator->addPersistentStore(path)) << path;
    auto context = Context::make(Context::ConcurrencyType::MainQueue, coordinator);
    // Waits for `body`, so callers may fill their own locals from it by reference.
    context->performBlockAndWait([&] { body(*context); });
}

// Writes all tracks with a single save. Passing another model produces a file that the program's
// own model has to cope with.
void storeTracks(const std::string& path, const std::vector<Track>& tracks,
                 std::shared_ptr<store::ManagedObjectModel> model = Model::make()) {
    withStoreFile(path, model, [&](Context& context) {
        for (const Track& track : tracks) {
            auto media = context.insertNewObject(Model::kMediaEntity);
            media->setValue(Model::kIdentifier, fnd::Value(track.identifier));
            // Absent fields are skipped, not written as null, so the model decides what an unset
            // attribute holds.
            if (track.source) {
                media->setValue(Model::kMediaSource, fnd::Value(*track.source));
            }
            if (track.date) {
                media->setValue(Model::kCreationDate, fnd::Value(fnd::Date(*track.date)));
            }
        }
        // This return leaves only the lambda. A caller that must stop has to ask HasFatalFailure,
        // as the unusable-store test does.
        ASSERT_TRUE(context.save());
    });
}

// Reads every track back, keyed by identifier. If opening or fetching fails the map is empty, but
// the failed assertion still fails the test.
std::map<std::string, Track> storedTracks(const std::string& path) {
    std::map<std::string, Track> tracks;
    withStoreFile(path, Model::make(), [&](Context& context) {
        auto request = context.fetchRequest(Model::kMediaEntity);
        ASSERT_TRUE(request);
        auto found = context.execute(*request);
        ASSERT_TRUE(found);
        for (const auto& media : *found) {
            Track track{media->value(Model::kIdentifier).stringValue(), std::nullopt, std::nullopt};
            const fnd::Value source = media->value(Model::kMediaSource);
            // Null becomes none and not 0, so an unset source cannot pass for a repaired one.
            track.source = source.isNull() ? std::nullopt : std::optional<int64_t>(source.intValue());
            const fnd::Value date = media->value(Model::kCreationDate);
            track.date =
                date.isDate() ? std::optional<double>(date.dateValue().timeIntervalSinceReferenceDate()) : std::nullopt;
            // Two objects with one identifier would collapse into a single entry, the later one
            // winning.
            tracks[track.identifier] = track;
        }
    });
    return tracks;
}

// The model of the store with other choices: another version, identifiers left unguarded.
std::shared_ptr<store::ManagedObjectModel> otherModel(int64_t version, bool uniqueIdentifiers) {
    auto model = std::make_shared<store::ManagedObjectModel>(version);
    // With `uniqueIdentifiers` false the identifier is merely indexed, which lets one file hold
    // the same identifier twice.
    model->entity(Model::kMediaEntity)
        .attribute(Model::kIdentifier, store::AttributeType::String,
                   uniqueIdentifiers ? store::AttributeOptions{.unique = true}
                                     : store::AttributeOptions{.indexed = true})
        .attribute(Model::kMediaSource, store::AttributeType::Integer16, {.optional = false, .defaultValue = 0})
        .attribute(Model::kCreationDate, store::AttributeType::Date);
    return model;
}

// Gives the raw value and not a bool, so a flag that was never stored stays distinct from a stored
// false.
fnd::Value migrationFlag() {
    return fnd::UserDefaults::standardUserDefaults()->object(OVMusicStoreFixUp::kDoneKey);
}

// Files next to the store whose names start with the store's, other than the store and its -wal and -shm.
std::vector<std::string> setAsideFiles(const std::string& storePath) {
    std::vector<std::string> found;
    const std::string name = std::filesystem::path(storePath).filename();
    for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::path(storePath).parent_path())) {
        const std::string other = entry.path().filename();
        // rfind with position 0 tests for a prefix. The -wal and -shm files of a set-aside store
        // are skipped too, so each set-aside store counts once.
        if (other.rfind(name, 0) != 0 || other == name || other == name + "-wal" || other == name + "-shm" ||
            other.ends_with("-wal") || other.ends_with("-shm")) {
            continue;
        }
        found.push_back(entry.path());
    }
    return found;
}

// A fixed date that a repair has to leave exactly as it is.
constexpr double kOldDate = 500'000'000.0;

// The sources 7 and -1 lie outside the known range 0 to 4, while 0 and 4 sit on its edges. Two
// tracks lack a date, one with a known source and one without, so both repairs are checked
// separately and together.
const std::vector<Track> kSeededTracks = {
    {"no-date-bad-source", 7, std::nullopt}, {"music-library", 4, kOldDate}, {"negative-source", -1, kOldDate},
    {"radio-no-date", 3, std::nullopt},      {"sound", 0, kOldDate},
};

// Calls the decision directly, without a store. The fix-up is due when the flag is anything but
// true, or when the version changed even though the flag is true; a first launch alone does not
// make it due.
TEST(OVMusicStoreFixUpTest, RunsWhenNeverDoneOrTheVersionChanged) {
    struct Case {
        fnd::Value flag;
        int64_t launchType;
        bool due;
    };
    const std::vector<Case> cases = {
        {fnd::Value(), OVAppState::kFirstLaunch, true},        {fnd::Value(false), OVAppState::kSameVersion, true},
        {fnd::Value(true), OVAppState::kSameVersion, false},   {fnd::Value(true), OVAppState::kFirstLaunch, false},
        {fnd::Value(true), OVAppState::kVersionChanged, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(OVMusicStoreFixUp::isDue(c.flag, c.launchType), c.due)
            << c.flag.description() << " launch type " << c.launchType;
    }
}

TEST(OVMusicLocalStoreCoordinatorTest, OpeningRepairsOnlyWhatIsMissingAndOnlyWhenDue) {
    // The launch type is fixed for the process; only the stored flag varies here (the table above covers type 2).
    ASSERT_NE(OVAppState::sharedAppState().launchType(), OVAppState::kVersionChanged);
    struct Case {
        const char* name;
        bool seeded;
        // None writes no flag at all, as on a start where the fix-up has never run.
        std::optional<bool> flag;
        bool repaired;
    };
    const std::vector<Case> cases = {
        {"fresh start", false, std::nullopt, true},
        {"same version", true, true, false},
        {"version change", true, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Constructed inside the loop, so each case has a home object of its own.
        Home home;
        if (c.seeded) {
            // Has to happen before the coordinator is created, because opening the store is what
            // starts the repair.
            storeTracks(home.storePath(), kSeededTracks);
        }
        if (c.flag) {
            fnd::UserDefaults::standardUserDefaults()->setBool(OVMusicStoreFixUp::kDoneKey, *c.flag);
        }
        // The file and its write-ahead log are both recorded: SQLite can put a change in the log
        // while the main file stays the same, so one of them alone would not prove that nothing
        // was written.
        const std::string before = readBytes(home.storePath());
        const std::string logBefore = readBytes(home.storePath() + "-wal");
        // Taken before opening, as the lower bound for dates that the repair fills in.
        const double start = fnd::Date::now().timeIntervalSinceReferenceDate();

        // Called for its effect of opening the store; the returned coordinator is not needed.
        home.coordinator();
        home.settle();

        // Holds for all three cases: either the flag was already true or the fix-up has set it.
        EXPECT_EQ(migrationFlag(), fnd::Value(true));
        EXPECT_TRUE(home.presentedErrors().empty());
        // The file is required only where a repair was expected.
        EXPECT_TRUE(std::filesystem::exists(home.storePath()) || !c.repaired);
        if (!c.repaired) {
            EXPECT_EQ(readBytes(home.storePath()), before) << "nothing written";
            EXPECT_EQ(readBytes(home.storePath() + "-wal"), logBefore) << "nothing written";
        }
        home.relaunch();
        const auto tracks = storedTracks(home.storePath());
        if (!c.seeded) {
            EXPECT_TRUE(tracks.empty());
            continue;
        }
        ASSERT_EQ(tracks.size(), kSeededTracks.size());
        for (const Track& seeded : kSeededTracks) {
            SCOPED_TRACE(seeded.identifier);
            // at() throws for a missing identifier, so a lost track cannot go unnoticed behind a
            // matching count.
            const Track& stored = tracks.at(seeded.identifier);
            if (!c.repaired) {
                // Without a repair even the bad source 7 and the missing dates must survive
                // unchanged.
                EXPECT_EQ(stored, seeded);
                continue;
            }
            // Every seeded track has a source, so the dereference is valid. For example, 4 is
            // kept, while 7 and -1 are expected to become 0.
            const bool knownSource = *seeded.source >= 0 && *seeded.source <= 4;
            EXPECT_EQ(stored.source, knownSource ? seeded.source : 0);
            // Ends the test if the date is missing, since both branches dereference it.
            ASSERT_TRUE(stored.date);
            if (seeded.date) {
                EXPECT_EQ(*stored.date, *seeded.date);
            } else {
                // A filled-in date must not lie before the opening, with one second of slack.
                EXPECT_GE(*stored.date, start - 1);
            }
        }
    }
}

// Each case puts a different unusable file in place. The old file must then survive byte for byte
// under another name, one non-fatal error must be presented, and a new store must accept and keep
// a track.
TEST(OVMusicLocalStoreCoordinatorTest, AnUnusableStoreIsSetAsideAndAFreshOneOpened) {
    struct Case {
        const char* name;
        std::function<void(const std::string& path)> make;
    };
    const std::vector<Case> cases = {
        {"garbage",
         [](const std::string& path) {
             std::string text;
             // The line is 34 characters long, so this makes 6800 bytes, none of which form an
             // SQLite header.
             for (int i = 0; i < 200; ++i) {
                 text += "this is a music library, honestly\n";
             }
             writeBytes(path, text);
         }},
        {"truncated",
         [](const std::string& path) {
             std::vector<Track> many;
             // Enough rows to spread over several pages. The half that remains still begins with a
             // proper SQLite header but lacks pages the database needs.
             for (int i = 0; i < 400; ++i) {
                 many.push_back({"track-" + std::to_string(i), 0, kOldDate});
             }
             storeTracks(path, many);
             std::string bytes = readBytes(path);
             // Makes sure that more than 4096 bytes remain after halving.
             ASSERT_GT(bytes.size(), 8192u);
             writeBytes(path, bytes.substr(0, bytes.size() / 2));
         }},
        {"newer model",
         [](const std::string& path) {
             // The row itself is ordinary; the model version 2 is what sets this file apart.
             storeTracks(path, {{"from-later", 0, kOldDate}}, otherModel(2, true));
         }},
        {"another program's database",
         [](const std::string& path) {
             auto db = store::SqliteDatabase::open(path, true);
             ASSERT_TRUE(db);
             // A valid SQLite database, but with a table of its own instead of the store's.
             ASSERT_TRUE((*db)->exec("CREATE TABLE songs (title TEXT); INSERT INTO songs VALUES ('Blue');"));
         }},
        {"clashing identifiers",
         [](const std::string& path) {
             // The file has to be written without the uniqueness rule, because a unique identifier
             // would make the second "twice" fail on saving.
             storeTracks(path, {{"twice", 0, kOldDate}, {"twice", 4, kOldDate}}, otherModel(1, false));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Home home;
        c.make(home.storePath());
        // An assertion that fails inside `make` returns only from that lambda, so the test has to
        // stop here itself.
        if (HasFatalFailure()) {
            return;
        }
        // Read before the coordinator touches the file, for comparison with the set-aside copy.
        const std::string original = readBytes(home.storePath());
        ASSERT_FALSE(original.empty());

        auto coordinator = home.coordinator();
        home.settle();

        const auto errors = home.presentedErrors();
        // Stops on any other count, because the next lines index the first element. The same goes
        // for the set-aside files below.
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_FALSE(errors[0].fatal);
        EXPECT_EQ(errors[0].error.domain(), store::kErrorDomain);
        const auto aside = setAsideFiles(home.storePath());
        ASSERT_EQ(aside.size(), 1u);
        EXPECT_EQ(readBytes(aside[0]), original) << aside[0];

        // The fresh store takes writes.
        coordinator->privateObjectContext()->performBlockAndWait([&] {
            coordinator->privateObjectContext()
                ->insertNewObject(Model::kMediaEntity)
                ->setValue(Model::kIdentifier, fnd::Value("new"));
        });
        // saveContext returns the error, if any, so false here means that the save succeeded.
        EXPECT_FALSE(coordinator->saveContext());
        // Gives up the test's own reference, which would otherwise keep the old coordinator alive
        // across the relaunch.
        coordinator.reset();
        home.relaunch();
        EXPECT_EQ(storedTracks(home.storePath()).count("new"), 1u);
        home.coordinator();
        home.settle();
        // The list still holds the error from the first opening. A count of 2 would mean that the
        // fresh store was rejected as well.
        EXPECT_EQ(home.presentedErrors().size(), 1u) << "told once";
    }
}

TEST(OVMusicLocalStoreCoordinatorTest, SaveWithoutPrivateChangesWritesNothing) {
    Home home;
    auto coordinator = home.coordinator();
    auto main = coordinator->managedObjectContext();
    // The object goes into the main context only, so the private context has nothing to save.
    main->performBlockAndWait(
        [&] { main->insertNewObject(Model::kMediaEntity)->setValue(Model::kIdentifier, fnd::Value("main-only")); });
    const std::string before = readBytes(home.storePath());
    const std::string logBefore = readBytes(home.storePath() + "-wal");

    // No error is expected, although the main context still holds an unsaved object.
    EXPECT_FALSE(coordinator->saveContext());

    EXPECT_EQ(readBytes(home.storePath()), before);
    EXPECT_EQ(readBytes(home.storePath() + "-wal"), logBefore);
    // Comes after the byte comparisons, since opening the file through another coordinator could
    // itself change the files.
    EXPECT_TRUE(storedTracks(home.storePath()).empty());
    EXPECT_TRUE(home.presentedErrors().empty());
}

TEST(OVMusicLocalStoreCoordinatorTest, AFailedSaveIsReturnedAndPresented) {
    Home home;
    auto coordinator = home.coordinator();
    auto context = coordinator->privateObjectContext();
    context->performBlockAndWait([&] {
        // Inserting the same identifier twice is accepted here; the clash comes to light only when
        // saving.
        for (int i = 0; i < 2; ++i) {
            context->insertNewObject(Model::kMediaEntity)->setValue(Model::kIdentifier, fnd::Value("twice"));
        }
    });

    const std::optional<fnd::Error> error = coordinator->saveContext();

    // The error is dereferenced below, so the test ends if there is none.
    ASSERT_TRUE(error);
    EXPECT_EQ(error->domain(), store::kErrorDomain);
    EXPECT_EQ(error->code(), static_cast<int64_t>(store::StoreErrorCode::UniqueConflict));
    const auto presented = home.presentedErrors();
    ASSERT_EQ(presented.size(), 1u);
    // The returned and the presented error must be equal, so a caller and the user are told the
    // same thing.
    EXPECT_EQ(presented[0].error, *error);
    EXPECT_FALSE(presented[0].fatal);
    // Neither object may reach the file, not even the first, which would be valid alone.
    EXPECT_TRUE(storedTracks(home.storePath()).empty());
}

TEST(OVMusicLocalStoreCoordinatorTest, TheStoreLivesInTheApplicationSupportFolderOnItsOwnQueue) {
    Home home;
    auto coordinator = home.coordinator();
    EXPECT_EQ(coordinator->storePath(), home.storePath());
    // The file name and the queue label are spelled out here so that changing either one fails the
    // test. With another file name, an existing library would no longer be found.
    EXPECT_EQ(std::filesystem::path(home.storePath()).filename(), "Orvo3DMusicQueue.storedata");
    EXPECT_EQ(coordinator->dispatchQueue()->label(), "com.lumentide.orvo3D.MusicData");
    auto context = coordinator->privateObjectContext();
    EXPECT_EQ(context->concurrencyType(), Context::ConcurrencyType::PrivateQueue);
    // The private context is a child of the main one, and it is the main one that is attached to
    // the persistent store coordinator.
    EXPECT_EQ(context->parentContext(), coordinator->managedObjectContext());
    EXPECT_EQ(coordinator->managedObjectContext()->persistentStoreCoordinator(),
              coordinator->persistentStoreCoordinator());
    EXPECT_EQ(coordinator->persistentStoreCoordinator()->sharedModel(), coordinator->managedObjectModel());
}

} // namespace
