/*
 * Exercises a persistent store coordinator on real SQLite files and judges it by error codes,
 * fetched objects and the raw bytes on disk. The fixture keeps one coordinator and one context
 * over a single path: open() replaces both, objects pass through the context by insert, save and
 * fetch, and close() drops both so that the file can be read or altered from outside. Forked
 * children are used where a process must end without closing, be killed during a save, run short
 * of disk space or compete for the same store.
 */
#include "platform/store/PersistentStoreCoordinator.h"

#include "platform/foundation/testsupport/TemporaryHome.h"
#include "platform/store/ManagedObjectContext.h"
#include "platform/store/StoreError.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace store {
namespace {

using Type = ManagedObjectContext::ConcurrencyType;

// Version 1 of a small library model, the version 2 that grows it, and variants of later versions.
std::shared_ptr<ManagedObjectModel> libraryModel(int version, AttributeType nameType = AttributeType::String,
                                                 const std::function<void(EntityDescription&)>& more = {},
                                                 AttributeOptions identifier = {.indexed = true}) {
    auto model = std::make_shared<ManagedObjectModel>(version);
    auto& song = model->entity("Song")
                     .attribute("identifier", AttributeType::String, identifier)
                     .attribute("name", nameType)
                     .attribute("cover", AttributeType::Binary)
                     .toMany("lists", "List", "songs");
    // The to-many links name each other as inverse, so linking a song on the list's side is enough
    // for queries that start from the song's lists.
    model->entity("List").attribute("identifier", AttributeType::String).toMany("songs", "Song", "lists");
    if (version >= 2) {
        // A mandatory attribute needs a default here, because songs stored under version 1 have no
        // rating and take 3 when the store is migrated.
        song.attribute("rating", AttributeType::Integer16, {.optional = false, .defaultValue = 3})
            .attribute("comment", AttributeType::String)
            .toMany("notes", "Note", "song", DeleteRule::Cascade)
            .toOne("favourite", "List");
        model->entity("Note").attribute("text", AttributeType::String).toOne("song", "Song", "notes");
    }
    // The reference is used after further entities were added, so it has to stay valid across
    // entity() calls.
    if (more) {
        more(song);
    }
    return model;
}

std::string contentsOf(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Every entry of a folder with its size and a hash of its bytes (folders as a mark), to show a folder was left as
// it was in a failure message one can read.
std::map<std::string, std::string> folderContents(const std::string& folder) {
    // Ordered by name, so two snapshots compare equal whatever order the folder was listed in.
    std::map<std::string, std::string> entries;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        std::string summary = "<folder>";
        if (entry.is_regular_file()) {
            const std::string bytes = contentsOf(entry.path());
            summary = std::to_string(bytes.size()) + " bytes, hash " + std::to_string(std::hash<std::string>{}(bytes));
        }
        entries[entry.path().filename().string()] = summary;
    }
    return entries;
}

// Runs `body` in a child process and hands back its exit status.
template <typename Body> int inChild(Body body) {
    // The child gets a copy of the parent's memory, so nothing it changes shows up here except
    // through files and the exit status. An open SQLite connection must not be carried across a
    // fork, which is why the callers have closed their store before this point.
    const pid_t pid = fork();
    if (pid == 0) {
        // Leaves without running test teardown or static destructors in the child. The body's own
        // locals are still destroyed when it returns, so a body that has to leave its store
        // unclosed calls _exit itself.
        _exit(body());
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return status;
}

class CoordinatorTest : public testing::Test {
protected:
    std::string path() const { return folder_.file("Library.storedata"); }

    // Makes the context even when adding the store failed, so the returned status has to be
    // checked before context_ is used for stored data.
    fnd::Status open(std::shared_ptr<ManagedObjectModel> model, StoreOptions options = {}) {
        coordinator_ = std::make_shared<PersistentStoreCoordinator>(std::move(model));
        auto status = coordinator_->addPersistentStore(path(), options);
        context_ = ManagedObjectContext::make(Type::MainQueue, coordinator_);
        return status;
    }

    // Closes the store so that its file is complete on its own.
    void close() {
        // The context goes before the coordinator it was made on. Once the last connection closes,
        // SQLite moves the write-ahead log into the main file and deletes it, which the byte
        // comparisons rely on.
        context_.reset();
        coordinator_.reset();
    }

    // With no format the request has no predicate and returns every object of the entity. A failed
    // fetch is recorded as a test failure and gives an empty list, so the calling test carries on
    // with its own checks.
    ManagedObjectContext::ObjectList fetch(const char* entity, const char* format = nullptr,
                                           std::vector<fnd::Value> arguments = {}) {
        auto request = context_->fetchRequest(entity);
        if (format) {
            EXPECT_TRUE(request->setPredicate(format, std::move(arguments)).ok());
        }
        auto objects = context_->execute(*request);
        EXPECT_TRUE(objects.ok()) << objects.error().localizedDescription();
        return objects ? *objects : ManagedObjectContext::ObjectList();
    }

    // Leaves a closed version 1 store with one list, "jazz", holding three songs. ASSERT macros
    // return from the function they stand in, so a failure here ends this helper and not the test
    // that called it.
    void seedVersionOne() {
        ASSERT_TRUE(open(libraryModel(1)).ok());
        auto list = context_->insertNewObject("List");
        list->setValue("identifier", "jazz");
        // The order counts: the migration test takes the second song fetched to be "So What".
        for (const char* name : {"Blue in Green", "So What", "Freddie Freeloader"}) {
            auto song = context_->insertNewObject("Song");
            song->setValue("identifier", name);
            song->setValue("name", name);
            list->addObject("songs", song);
        }
        ASSERT_TRUE(context_->save().ok());
        close();
    }

    // Declared first and so destroyed last, after the context and coordinator that work on a file
    // inside it.
    fnd::test::TemporaryHome folder_{"orvo-store"};
    std::shared_ptr<PersistentStoreCoordinator> coordinator_;
    std::shared_ptr<ManagedObjectContext> context_;
};

TEST_F(CoordinatorTest, CreatesAWriteAheadLogStoreAndReopensIt) {
    seedVersionOne();
    const std::string bytes = contentsOf(path());
    // A SQLite header is 100 bytes long, so this also makes the single byte reads below valid.
    ASSERT_GE(bytes.size(), 100u);
    EXPECT_EQ(bytes.substr(0, 16), std::string("SQLite format 3\0", 16));
    // Header bytes 18 and 19 are 2 in a file that keeps a write-ahead log.
    EXPECT_EQ(bytes[18], 2);
    EXPECT_EQ(bytes[19], 2);

    ASSERT_TRUE(open(libraryModel(1)).ok());
    auto songs = fetch("Song", "ANY lists.identifier == %@", {fnd::Value("jazz")});
    EXPECT_EQ(songs.size(), 3u);
    // Keys keep growing after a reopen: a new object never takes a stored one's id.
    auto added = context_->insertNewObject("Song");
    for (const auto& song : songs) {
        EXPECT_NE(song->objectID(), added->objectID());
    }
}

TEST_F(CoordinatorTest, KeysStayAboveEveryStoredOneWithoutOrBehindTheStoresCounter) {
    seedVersionOne();
    // A store from before the counter, then rows that a program which does not keep the counter wrote.
    const auto sql = [&](const char* statement) {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(path().c_str(), &db), SQLITE_OK);
        EXPECT_EQ(sqlite3_exec(db, statement, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
        sqlite3_close(db);
    };
    // Each round edits the closed store, then adds one song through the coordinator. The first
    // open finds no counter to read; the second finds a row with key 1000 that was written without
    // touching the counter.
    for (const char* statement :
         {"DROP TABLE \"Z_PRIMARYKEY\"",
          "INSERT INTO \"Song\" (\"Z_PK\", \"identifier\") VALUES (1000, 'written elsewhere')"}) {
        SCOPED_TRACE(statement);
        sql(statement);
        ASSERT_TRUE(open(libraryModel(1)).ok());
        auto song = context_->insertNewObject("Song");
        // The SQL text doubles as the song's identifier, so the last fetch can pick out the song
        // saved after the INSERT by its prefix.
        song->setValue("identifier", statement);
        ASSERT_TRUE(context_->save().ok());
        close();
    }
    ASSERT_TRUE(open(libraryModel(1)).ok());
    // Three seeded, one saved in each of two rounds and one written directly: 3 + 2 + 1 = 6.
    EXPECT_EQ(fetch("Song").size(), 6u);
    EXPECT_GT(fetch("Song", "identifier BEGINSWITH 'INSERT'").at(0)->objectID().primaryKey(), 1000);
}

TEST_F(CoordinatorTest, AnOlderStoreIsMigratedAndKeepsEveryObject) {
    seedVersionOne();
    auto status = open(libraryModel(2));
    ASSERT_TRUE(status.ok()) << status.error().localizedDescription();
    auto songs = fetch("Song");
    ASSERT_EQ(songs.size(), 3u);
    for (const auto& song : songs) {
        EXPECT_EQ(song->value("rating"), fnd::Value(3));
        EXPECT_TRUE(song->value("comment").isNull());
        EXPECT_EQ(song->objects("lists").size(), 1u);
        EXPECT_TRUE(song->objects("notes").empty());
    }
    auto note = context_->insertNewObject("Note");
    note->setValue("text", "modal");
    // Set from the note's side and queried from the song's side after the reopen, which tests the
    // inverse as well as the storage.
    note->setObject("song", songs[1]);
    songs[1]->setObject("favourite", songs[1]->objects("lists").at(0));
    ASSERT_TRUE(context_->save().ok());
    close();

    ASSERT_TRUE(open(libraryModel(2)).ok());
    auto withNotes = fetch("Song", "ANY notes.text == %@", {fnd::Value("modal")});
    ASSERT_EQ(withNotes.size(), 1u);
    EXPECT_EQ(withNotes[0]->value("name"), fnd::Value("So What"));
    EXPECT_EQ(fetch("Song", "favourite != nil").size(), 1u);
}

TEST_F(CoordinatorTest, StoresThisModelCannotTakeAreRefusedAndLeftUntouched) {
    seedVersionOne();
    // The last save stays in the write-ahead log: its process ended without closing the store.
    const int child = inChild([&] {
        auto coordinator = std::make_shared<PersistentStoreCoordinator>(libraryModel(2));
        if (!coordinator->addPersistentStore(path()).ok()) {
            return 2;
        }
        auto context = ManagedObjectContext::make(Type::MainQueue, coordinator);
        context->insertNewObject("Note")->setValue("text", "only in the log");
        // Ends here, before the store could be closed.
        _exit(context->save().ok() ? 0 : 3);
        return 4;
    });
    ASSERT_TRUE(WIFEXITED(child) && WEXITSTATUS(child) == 0);
    const std::string before = contentsOf(path());
    const std::string log = contentsOf(path() + "-wal");
    ASSERT_FALSE(log.empty());

    struct Case {
        const char* what;
        std::shared_ptr<ManagedObjectModel> model;
        StoreOptions options;
        StoreErrorCode code;
    };
    // Has Song with a single attribute and nothing else, so taking this model would mean dropping
    // stored data despite its higher version.
    auto shrunk = std::make_shared<ManagedObjectModel>(3);
    shrunk->entity("Song").attribute("identifier", AttributeType::String);
    // Version 3 still takes the branch for version 2 and up, so these models differ from the
    // stored one by their number and the one added attribute.
    const auto withSong = [](const char* name, AttributeOptions options) {
        return libraryModel(3, AttributeType::String,
                            [=](EntityDescription& song) { song.attribute(name, AttributeType::String, options); });
    };

    // The last case isolates the option: "extra" uses the same default options as "comment", which
    // an automatic migration can add, so the refusal comes from migration being switched off.
    const std::vector<Case> cases{
        {"written by a newer version", libraryModel(1), {}, StoreErrorCode::NewerModelVersion},
        {"an attribute changed its type",
         libraryModel(3, AttributeType::Integer64),
         {},
         StoreErrorCode::MigrationImpossible},
        {"entities and attributes removed", shrunk, {}, StoreErrorCode::MigrationImpossible},
        {"a new mandatory attribute without default",
         withSong("mandatory", {.optional = false}),
         {},
         StoreErrorCode::MigrationImpossible},
        {"migration switched off",
         withSong("extra", {}),
         {.migratePersistentStoresAutomatically = false},
         StoreErrorCode::MigrationNotAllowed},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto status = open(c.model, c.options);
        ASSERT_FALSE(status.ok());
        EXPECT_EQ(status.error().code(), static_cast<int64_t>(c.code));
        EXPECT_FALSE(coordinator_->hasStore());
        close();
        // Main file and log are compared separately, because merging the log would keep the data
        // and still alter both files.
        EXPECT_EQ(contentsOf(path()), before);
        EXPECT_EQ(contentsOf(path() + "-wal"), log);
    }
    // The matching model still opens after five refusals, and the note shows that the log was read
    // back.
    ASSERT_TRUE(open(libraryModel(2)).ok());
    EXPECT_EQ(fetch("Song").size(), 3u);
    EXPECT_EQ(fetch("Note", "text == %@", {fnd::Value("only in the log")}).size(), 1u);

    // Closed properly, the store is one file; a refusal adds nothing beside it and changes no byte.
    close();
    // The close above merged the log, so this round can compare the whole folder. That also
    // catches new files, which the byte comparison of two known paths would miss.
    const auto folder = folderContents(folder_.path());
    ASSERT_FALSE(folder.contains("Library.storedata-wal"));
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("closed store, ") + c.what);
        auto status = open(c.model, c.options);
        ASSERT_FALSE(status.ok());
        EXPECT_EQ(status.error().code(), static_cast<int64_t>(c.code));
        close();
        EXPECT_EQ(folderContents(folder_.path()), folder);
    }
}

// The names of the store's indexes on the song table, read with SQLite alone.
std::vector<std::string> songIndexes(const std::string& path) {
    std::vector<std::string> names;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* statement = nullptr;
        sqlite3_prepare_v2(db, "SELECT name FROM sqlite_master WHERE type = 'index' AND tbl_name = 'Song' ORDER BY 1",
                           -1, &statement, nullptr);
        // A failed prepare leaves the statement null and the result empty. The text pointer is
        // valid only until the next step, so each name is copied at once.
        while (statement && sqlite3_step(statement) == SQLITE_ROW) {
            names.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)));
        }
        sqlite3_finalize(statement);
    }
    sqlite3_close(db);
    return names;
}

TEST_F(CoordinatorTest, AModelGainsOrDropsAUniqueAttributeByMigration) {
    using Strings = std::vector<std::string>;
    // Songs with an "isrc" beside the identifier; both unique, or both not. A new unique attribute without a
    // default leaves every row without a value, which clashes with nothing.
    const auto model = [](bool unique, const std::function<void(EntityDescription&)>& more = {}) {
        // Every model in this test keeps version 1, so a migration has to start from the changed
        // attributes and not from a higher number.
        return libraryModel(1, AttributeType::String,
                            [=](EntityDescription& song) {
                                song.attribute("isrc", AttributeType::String, {.unique = unique});
                                if (more) {
                                    more(song);
                                }
                            },
                            {.indexed = true, .unique = unique});
    };
    const auto uniqueModel = [&] { return model(true); };
    seedVersionOne();
    auto status = open(uniqueModel());
    ASSERT_TRUE(status.ok()) << status.error().localizedDescription();
    EXPECT_EQ(fetch("Song").size(), 3u);
    // A second "So What" beside the seeded one breaks the new index at save. It is never stored,
    // as the count at the end of the test confirms.
    context_->insertNewObject("Song")->setValue("identifier", "So What");
    status = context_->save();
    ASSERT_FALSE(status.ok());
    EXPECT_EQ(status.error().code(), static_cast<int64_t>(StoreErrorCode::UniqueConflict));
    close();
    // The unique index serves lookups in place of the plain one.
    EXPECT_EQ(songIndexes(path()), (Strings{"Z_UNIQUE:Song.identifier", "Z_UNIQUE:Song.isrc"}));
    // Opening again with an equal model must find nothing to migrate and so rewrite nothing.
    const std::string migrated = contentsOf(path());
    ASSERT_TRUE(open(uniqueModel()).ok());
    close();
    EXPECT_EQ(contentsOf(path()), migrated);

    // A model without the option drops the index and lets the value be shared again. The child ends without
    // closing the store, so that its save stays in the write-ahead log.
    const int child = inChild([&] {
        auto coordinator = std::make_shared<PersistentStoreCoordinator>(model(false));
        if (!coordinator->addPersistentStore(path()).ok()) {
            return 2;
        }
        auto context = ManagedObjectContext::make(Type::MainQueue, coordinator);
        context->insertNewObject("Song")->setValue("identifier", "So What");
        _exit(context->save().ok() ? 0 : 3);
        return 4;
    });
    ASSERT_TRUE(WIFEXITED(child));
    ASSERT_EQ(WEXITSTATUS(child), 0);
    const std::string before = contentsOf(path());
    const std::string log = contentsOf(path() + "-wal");
    ASSERT_FALSE(log.empty());

    struct Case {
        const char* what;
        std::shared_ptr<ManagedObjectModel> model;
        const char* key;
        fnd::Value value;
    };
    // Both start from a store with four songs, two of them "So What". The first model makes the
    // shared identifier unique again; the second keeps the stored attributes and adds "code",
    // which would give four rows the value "none".
    const std::vector<Case> cases{
        {"unique again over two rows that share a value", uniqueModel(), "identifier", fnd::Value("So What")},
        {"a new unique attribute whose default every row would get",
         model(false,
               [](EntityDescription& song) {
                   song.attribute("code", AttributeType::String, {.defaultValue = fnd::Value("none"), .unique = true});
               }),
         "code", fnd::Value("none")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        status = open(c.model);
        ASSERT_FALSE(status.ok());
        const fnd::Error& error = status.error();
        EXPECT_EQ(error.code(), static_cast<int64_t>(StoreErrorCode::MigrationImpossible));
        EXPECT_EQ(error.userInfo()[kEntityKey], fnd::Value("Song"));
        EXPECT_EQ(error.userInfo()[kKeyKey], fnd::Value(c.key));
        EXPECT_EQ(error.userInfo()[kConflictingValueKey], c.value);
        EXPECT_NE(error.localizedDescription().find(std::string("as its ") + c.key), std::string::npos)
            << error.localizedDescription();
        EXPECT_FALSE(coordinator_->hasStore());
        close();
        EXPECT_EQ(contentsOf(path()), before);
        EXPECT_EQ(contentsOf(path() + "-wal"), log);
    }
    ASSERT_TRUE(open(model(false)).ok());
    // The seeded song and the one the child saved. A third would mean that the insert refused for
    // uniqueness had been stored after all.
    EXPECT_EQ(fetch("Song", "identifier == %@", {fnd::Value("So What")}).size(), 2u);
}

TEST_F(CoordinatorTest, EmptyFilesBecomeStoresOnlyWhenCreationIsAsked) {
    const StoreOptions openOnly{.createIfNeeded = false};
    ASSERT_FALSE(open(libraryModel(1), openOnly).ok());
    close();
    EXPECT_FALSE(std::filesystem::exists(path()));

    struct Case {
        const char* what;
        std::function<void()> make;
    };
    const std::vector<Case> cases{
        {"a 0-byte file", [&] { std::ofstream(path()).flush(); }},
        {"a database without tables",
         [&] {
             // Opening alone writes nothing; setting user_version makes SQLite write a valid
             // header, which gives a database file without any table.
             sqlite3* db = nullptr;
             ASSERT_EQ(sqlite3_open(path().c_str(), &db), SQLITE_OK);
             ASSERT_EQ(sqlite3_exec(db, "PRAGMA user_version = 7", nullptr, nullptr, nullptr), SQLITE_OK);
             sqlite3_close(db);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove(path());
        c.make();
        const std::string before = contentsOf(path());
        auto status = open(libraryModel(1), openOnly);
        ASSERT_FALSE(status.ok());
        EXPECT_EQ(status.error().code(), static_cast<int64_t>(StoreErrorCode::NotAStore));
        close();
        EXPECT_EQ(contentsOf(path()), before);
        EXPECT_FALSE(std::filesystem::exists(path() + "-wal"));

        // The file that was just refused becomes a store once creation is allowed, and the next
        // open-only call must then accept it.
        ASSERT_TRUE(open(libraryModel(1)).ok());
        context_->insertNewObject("List")->setValue("identifier", "new");
        EXPECT_TRUE(context_->save().ok());
        close();
        ASSERT_TRUE(open(libraryModel(1), openOnly).ok());
        EXPECT_EQ(fetch("List").size(), 1u);
        close();
    }
}

TEST_F(CoordinatorTest, FilesThatAreNoStoreAndMissingFoldersGiveClearErrors) {
    { std::ofstream(path()) << "this is a text file, not a store, and it is longer than a page header ..."; }
    // A longer text without SQLite's magic bytes is NotAStore and stays in place, unlike the very
    // short files further down, which are StoreDamaged and moved aside.
    const std::string before = contentsOf(path());
    auto status = open(libraryModel(1));
    ASSERT_FALSE(status.ok());
    EXPECT_EQ(status.error().code(), static_cast<int64_t>(StoreErrorCode::NotAStore));
    close();
    EXPECT_EQ(contentsOf(path()), before);

    // Built by hand because open() is tied to path(). The folder "missing" does not exist, and the
    // coordinator is not expected to create it.
    coordinator_ = std::make_shared<PersistentStoreCoordinator>(libraryModel(1));
    status = coordinator_->addPersistentStore(folder_.file("missing/Library.storedata"));
    ASSERT_FALSE(status.ok());
    EXPECT_EQ(status.error().code(), static_cast<int64_t>(StoreErrorCode::StoreOpenFailed));

    auto invalid = std::make_shared<ManagedObjectModel>(1);
    // No entity "Nowhere" is declared. The separate file name below keeps the text file at path()
    // from deciding the outcome.
    invalid->entity("Song").toMany("lists", "Nowhere");
    coordinator_ = std::make_shared<PersistentStoreCoordinator>(invalid);
    status = coordinator_->addPersistentStore(folder_.file("Invalid.storedata"));
    ASSERT_FALSE(status.ok());
    EXPECT_EQ(status.error().code(), static_cast<int64_t>(StoreErrorCode::ModelInvalid));
}

TEST_F(CoordinatorTest, AProcessKilledInTheMiddleOfALargeSaveLeavesTheLastCommittedState) {
    // Large enough that a save takes a while: each batch stores 20,000 songs, with 64 * 20,000 =
    // 1,280,000 bytes of covers alone.
    constexpr int kBatch = 20000;
    int pipeEnds[2];
    ASSERT_EQ(pipe(pipeEnds), 0);
    const pid_t pid = fork();
    if (pid == 0) {
        ::close(pipeEnds[0]);
        auto coordinator = std::make_shared<PersistentStoreCoordinator>(libraryModel(1));
        if (!coordinator->addPersistentStore(path()).ok()) {
            _exit(2);
        }
        auto context = ManagedObjectContext::make(Type::MainQueue, coordinator);
        for (int batch = 1;; ++batch) {
            auto list = context->insertNewObject("List");
            list->setValue("identifier", std::to_string(batch));
            for (int i = 0; i < kBatch; ++i) {
                auto song = context->insertNewObject("Song");
                song->setValue("identifier", std::to_string(batch) + "/" + std::to_string(i));
                song->setValue("cover", fnd::Data(64, static_cast<uint8_t>(batch)));
                list->addObject("songs", song);
            }
            // Sent before the save begins, and 'C' only after it has returned, so the number of
            // 'C' markers never exceeds the number of committed saves.
            const char start = 'S';
            (void)!write(pipeEnds[1], &start, 1);
            if (!context->save().ok()) {
                _exit(3);
            }
            const char committed = 'C';
            (void)!write(pipeEnds[1], &committed, 1);
        }
    }
    ::close(pipeEnds[1]);
    int committed = 0;
    bool saving = false;
    char marker;
    // Let two saves finish, then kill the child as soon as the third one starts.
    while (read(pipeEnds[0], &marker, 1) == 1) {
        // The markers arrive as S C S C S, so saving is true with committed at 2 for the first
        // time at the third 'S'.
        saving = marker == 'S';
        committed += marker == 'C';
        if (saving && committed >= 2) {
            kill(pid, SIGKILL);
            break;
        }
    }
    int status = 0;
    waitpid(pid, &status, 0);
    // The child may have gone on between the last marker read above and the kill. With it dead and
    // this process's write end closed, read() returns 0 once the pipe is empty, so the loop ends.
    while (read(pipeEnds[0], &marker, 1) == 1) {
        saving = marker == 'S';
        committed += marker == 'C';
    }
    ::close(pipeEnds[0]);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the child ended on its own with " << WEXITSTATUS(status);
    ASSERT_GE(committed, 2);

    ASSERT_TRUE(open(libraryModel(1)).ok());
    const auto lists = fetch("List");
    // A save that had begun may have committed just before the kill; nothing in between can exist.
    const int stored = static_cast<int>(lists.size());
    EXPECT_TRUE(stored == committed || (saving && stored == committed + 1)) << stored << " of " << committed;
    // Two lists need exactly 40,000 songs and three need 60,000; a half-written batch would give a
    // number in between.
    EXPECT_EQ(fetch("Song").size(), static_cast<size_t>(stored) * kBatch);
    // Batches are numbered from 1, so the count of lists is also the identifier of the last one.
    auto last = fetch("Song", "ANY lists.identifier == %@", {fnd::Value(std::to_string(stored))});
    EXPECT_EQ(last.size(), static_cast<size_t>(kBatch));
    context_->insertNewObject("List")->setValue("identifier", "after");
    EXPECT_TRUE(context_->save().ok());
}

TEST_F(CoordinatorTest, TwoProcessesCreateOneStoreTogetherAndLoseNoSave) {
    constexpr int kSaves = 25;
    constexpr int kSongsPerSave = 8;
    int go[2];
    ASSERT_EQ(pipe(go), 0);
    std::vector<pid_t> children;
    for (const char* name : {"first", "second"}) {
        const pid_t pid = fork();
        if (pid == 0) {
            ::close(go[1]);
            char start;
            // Both start at once, so that both find no store and make one.
            if (read(go[0], &start, 1) != 1) {
                _exit(2);
            }
            // Each child makes its own coordinator after the fork, so the two can agree only
            // through the files.
            auto coordinator = std::make_shared<PersistentStoreCoordinator>(libraryModel(1));
            if (!coordinator->addPersistentStore(path()).ok()) {
                _exit(3);
            }
            auto context = ManagedObjectContext::make(Type::MainQueue, coordinator);
            for (int save = 0; save < kSaves; ++save) {
                auto list = context->insertNewObject("List");
                list->setValue("identifier", std::string(name) + "/" + std::to_string(save));
                for (int i = 0; i < kSongsPerSave; ++i) {
                    auto song = context->insertNewObject("Song");
                    song->setValue("identifier",
                                   std::string(name) + "/" + std::to_string(save) + "/" + std::to_string(i));
                    list->addObject("songs", song);
                }
                if (!context->save().ok()) {
                    _exit(4);
                }
            }
            _exit(0);
        }
        // Only the parent gets here, since each path through the child's block ends in _exit;
        // otherwise the first child would fork as well.
        children.push_back(pid);
    }
    ::close(go[0]);
    // One byte per child: each blocks in read() until it can take one.
    ASSERT_EQ(write(go[1], "GG", 2), 2);
    ::close(go[1]);
    for (pid_t pid : children) {
        int status = 0;
        waitpid(pid, &status, 0);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0);
    }

    ASSERT_TRUE(open(libraryModel(1)).ok());
    // 2 * 25 = 50 lists and 50 * 8 = 400 songs. If both processes handed out the same key, rows
    // would be lost or a save would fail.
    EXPECT_EQ(fetch("List").size(), 2u * kSaves);
    EXPECT_EQ(fetch("Song").size(), 2u * kSaves * kSongsPerSave);
    for (const char* name : {"first", "second"}) {
        const std::string last = std::string(name) + "/" + std::to_string(kSaves - 1);
        EXPECT_EQ(fetch("Song", "ANY lists.identifier == %@", {fnd::Value(last)}).size(), size_t{kSongsPerSave});
    }
}

TEST_F(CoordinatorTest, ASaveOnAFullDiskFailsKeepsItsChangesAndLosesNothingStored) {
    seedVersionOne();
    const int exitStatus = inChild([&] {
        auto coordinator = std::make_shared<PersistentStoreCoordinator>(libraryModel(1));
        if (!coordinator->addPersistentStore(path()).ok()) {
            return 2;
        }
        auto context = ManagedObjectContext::make(Type::MainQueue, coordinator);
        // 64 covers of 128 KiB make 8 MiB, far above the 256 KiB limit set below, so the save
        // cannot fit.
        for (int i = 0; i < 64; ++i) {
            auto song = context->insertNewObject("Song");
            song->setValue("identifier", "big-" + std::to_string(i));
            song->setValue("cover", fnd::Data(128 * 1024, 0x5a));
        }
        // No file of this process may grow past a few pages from now on: the disk is "full".
        signal(SIGXFSZ, SIG_IGN);
        // With SIGXFSZ ignored, a write past the limit fails with an error instead of ending the
        // process.
        rlimit limit{};
        getrlimit(RLIMIT_FSIZE, &limit);
        const rlim_t unlimited = limit.rlim_cur;
        // Just the soft limit is lowered. The hard one stays, which allows the process to raise
        // the soft one again afterwards, and as this runs in a child the parent is not affected.
        limit.rlim_cur = 256 * 1024;
        setrlimit(RLIMIT_FSIZE, &limit);
        auto failed = context->save();
        limit.rlim_cur = unlimited;
        setrlimit(RLIMIT_FSIZE, &limit);
        if (failed.ok()) {
            return 3;
        }
        if (failed.error().code() != static_cast<int64_t>(StoreErrorCode::DiskFull)) {
            return 4;
        }
        if (!context->hasChanges()) {
            return 5;
        }
        // The same changes go through once there is room again.
        return context->save().ok() ? 0 : 6;
    });
    ASSERT_TRUE(WIFEXITED(exitStatus));
    ASSERT_EQ(WEXITSTATUS(exitStatus), 0);

    ASSERT_TRUE(open(libraryModel(1)).ok());
    // Exactly 64 shows that the failed save left no rows that the retry then doubled.
    EXPECT_EQ(fetch("Song", "identifier BEGINSWITH %@", {fnd::Value("big-")}).size(), 64u);
    EXPECT_EQ(fetch("Song", "ANY lists.identifier == %@", {fnd::Value("jazz")}).size(), 3u);
}

} // namespace
} // namespace store

namespace store {
namespace {

// The copies a refused store left beside it.
std::vector<std::string> keptCopies(const std::string& path) {
    std::vector<std::string> copies;
    const std::filesystem::path store(path);
    for (const auto& entry : std::filesystem::directory_iterator(store.parent_path())) {
        const std::string name = entry.path().filename().string();
        // For a store named "Library.storedata" this takes names starting with
        // "Library.storedata.damaged " (rfind at position 0 tests the prefix) and passes over
        // copies of a log, so the result counts main files.
        if (name.rfind(store.filename().string() + ".damaged ", 0) == 0 && name.find("-wal") == std::string::npos) {
            copies.push_back(entry.path().string());
        }
    }
    return copies;
}

TEST_F(CoordinatorTest, ADamagedStoreIsRefusedLeftAsItWasAndCopiedAside) {
    ASSERT_TRUE(open(libraryModel(1)).ok());
    for (int i = 0; i < 400; ++i) {
        auto song = context_->insertNewObject("Song");
        song->setValue("identifier", "song " + std::to_string(i));
        song->setValue("name", std::string(200, static_cast<char>('a' + i % 26)));
    }
    ASSERT_TRUE(context_->save().ok());
    close();
    ASSERT_FALSE(std::filesystem::exists(path() + "-wal"));

    // Zeroes an interior page: the header and the schema stay readable, so only a check of the pages finds it.
    std::string bytes = contentsOf(path());
    // Bytes 16 and 17 hold the page size with the high byte first: 0x10 and 0x00 give 4096. The
    // casts keep a byte above 127 from turning negative where char is signed.
    const size_t pageSize = (static_cast<unsigned char>(bytes[16]) << 8) | static_cast<unsigned char>(bytes[17]);
    ASSERT_GT(bytes.size(), 8 * pageSize);
    // Counted from 0, so with 30 pages of 4096 bytes this picks page 15, bytes 61440 to 65535.
    const size_t page = bytes.size() / pageSize / 2;
    std::fill(bytes.begin() + static_cast<std::ptrdiff_t>(page * pageSize),
              bytes.begin() + static_cast<std::ptrdiff_t>((page + 1) * pageSize), '\0');
    std::ofstream(path(), std::ios::binary | std::ios::trunc) << bytes;

    auto status = open(libraryModel(1));
    ASSERT_FALSE(status.ok());
    EXPECT_EQ(status.error().code(), static_cast<int64_t>(StoreErrorCode::StoreDamaged));
    EXPECT_FALSE(coordinator_->hasStore());
    close();
    EXPECT_EQ(contentsOf(path()), bytes);
    const auto copies = keptCopies(path());
    ASSERT_EQ(copies.size(), 1u);
    EXPECT_EQ(contentsOf(copies[0]), bytes);
    const std::string* copyPath = status.error().userInfo()[kDamagedCopyPathKey].asString();
    ASSERT_TRUE(copyPath);
    EXPECT_EQ(*copyPath, copies[0]);
}

TEST_F(CoordinatorTest, AFileTooShortToBeAStoreIsMovedAsideNeverReplacedInPlace) {
    // One byte, and 19 bytes that begin with the right magic text but stop well before the
    // 100-byte header is complete.
    for (const std::string& content : {std::string(1, 'x'), std::string("SQLite format 3\0", 16) + "cut"}) {
        std::filesystem::remove(path());
        std::ofstream(path(), std::ios::binary) << content;
        auto status = open(libraryModel(1));
        ASSERT_FALSE(status.ok());
        EXPECT_EQ(status.error().code(), static_cast<int64_t>(StoreErrorCode::StoreDamaged));
        close();
        // Unlike the store with a damaged page, which stays in place and is copied, this file is
        // moved, so its path is free.
        EXPECT_FALSE(std::filesystem::exists(path()));
        const auto copies = keptCopies(path());
        ASSERT_FALSE(copies.empty());
        // The second round also finds the first round's copy, so it looks for one with the right
        // content instead of counting.
        bool kept = false;
        for (const auto& copy : copies) {
            kept = kept || contentsOf(copy) == content;
        }
        EXPECT_TRUE(kept);
    }
    // The next open finds no file and makes a fresh store, as for a first start.
    EXPECT_TRUE(open(libraryModel(1)).ok());
}

} // namespace
} // namespace store
