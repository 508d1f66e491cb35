/*
 * Tests managed object contexts end to end: contexts work over store files in a temporary folder,
 * and what was saved is read back through a second context on the same coordinator. The fixture
 * opens a media store before each test, and a test that needs another model opens a second file,
 * which replaces the shared coordinator and main context. Tests usually insert and save, make
 * pending changes, look at them in the context that made them, and then compare with the store
 * before and after the next save. The later tests put a child context between the changes and the
 * store, so a change needs two saves, the child's and then its parent's, before another context
 * can read it.
 */
#include "platform/store/ManagedObjectContext.h"

#include "platform/foundation/Date.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/testsupport/TemporaryHome.h"
#include "platform/store/StoreError.h"
#include "platform/store/ValueTransformer.h"
#include "platform/store/testsupport/ProductModels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <future>
#include <optional>
#include <string>
#include <vector>

namespace store {
namespace {

using test::ProductModels;
using Type = ManagedObjectContext::ConcurrencyType;
using Strings = std::vector<std::string>;

// Holds one coordinator and one main-queue context on it. GoogleTest builds a new fixture for each
// test, so no store file or context carries over from one test to the next.
class ContextTest : public testing::Test {
protected:
    void SetUp() override { open(ProductModels::media()); }

    // Points the fixture at another model and file. Objects from an earlier call belong to the
    // earlier context and must not be mixed with the new one. The assertion returns from this
    // function only, so after a failure `main_` still is the previous context, or null on the
    // first call.
    void open(std::shared_ptr<ManagedObjectModel> model, const std::string& file = "Media.storedata") {
        coordinator_ = std::make_shared<PersistentStoreCoordinator>(std::move(model));
        auto status = coordinator_->addPersistentStore(folder_.file(file));
        ASSERT_TRUE(status.ok()) << status.error().localizedDescription();
        main_ = ManagedObjectContext::make(Type::MainQueue, coordinator_);
    }

    // Gives the new object an identifier and leaves the rest at the entity's defaults. The entity
    // must be in the open model and have an `identifier` attribute: an unknown one yields no
    // object, and the next line would dereference null.
    std::shared_ptr<ManagedObject> insert(ManagedObjectContext& context, const char* entity,
                                          const std::string& identifier) {
        auto object = context.insertNewObject(entity);
        object->setValue("identifier", identifier);
        return object;
    }

    // Runs a query in the given context, so the result includes that context's pending changes.
    // Without a format it returns the objects of the whole entity. A failed query is recorded as a
    // test failure and comes back as an empty list, which lets the caller's own expectations still
    // run.
    ManagedObjectContext::ObjectList fetch(ManagedObjectContext& context, const char* entity,
                                           const char* format = nullptr, std::vector<fnd::Value> arguments = {}) {
        // The request is used without a check, so the entity name has to exist in the context's
        // model.
        auto request = context.fetchRequest(entity);
        if (format) {
            EXPECT_TRUE(request->setPredicate(format, std::move(arguments)).ok());
        }
        auto objects = context.execute(*request);
        EXPECT_TRUE(objects.ok()) << objects.error().localizedDescription();
        return objects ? *objects : ManagedObjectContext::ObjectList();
    }

    // Reduces objects to sorted names, because the fetches here ask for no order and sets have
    // none to rely on. Expected lists must therefore be written in plain string order, where "p10"
    // comes before "p2" and capitals before small letters.
    static Strings identifiers(const ManagedObjectContext::ObjectList& objects) {
        Strings names;
        for (const auto& object : objects) {
            names.push_back(object->value("identifier").stringValue());
        }
        std::sort(names.begin(), names.end());
        return names;
    }

    // A context with nothing registered and nothing pending. It shares only the coordinator with
    // `main_`, so whatever it returns was read from the store; that makes it the probe for what a
    // save really wrote.
    std::shared_ptr<ManagedObjectContext> freshContext() {
        return ManagedObjectContext::make(Type::MainQueue, coordinator_);
    }

    // Declared first so that it is destroyed last: members go in reverse order, and the context
    // and coordinator using files in this folder are released before it.
    fnd::test::TemporaryHome folder_{"orvo-store"};
    std::shared_ptr<PersistentStoreCoordinator> coordinator_;
    std::shared_ptr<ManagedObjectContext> main_;
};

TEST_F(ContextTest, OneObjectPerRowPerContextAndIdsThatCrossContexts) {
    auto song = insert(*main_, "OVMedia", "m1");
    ASSERT_TRUE(main_->save().ok());
    auto first = fetch(*main_, "OVMedia");
    auto second = fetch(*main_, "OVMedia", "identifier == %@", {fnd::Value("m1")});
    ASSERT_EQ(first.size(), 1u);
    // Compares pointers, not contents: both fetches must hand back the very object that was
    // inserted, not a second copy of its row.
    EXPECT_EQ(first[0], song);
    EXPECT_EQ(second[0], song);

    auto other = freshContext();
    auto there = other->objectWithID(song->objectID());
    ASSERT_TRUE(there);
    // The same row is a different object in another context. Only the id may cross between
    // contexts, which is why the lookup goes through `objectID()`.
    EXPECT_NE(there, song);
    EXPECT_EQ(there->objectID(), song->objectID());
    EXPECT_EQ(there->value("identifier"), fnd::Value("m1"));
    // A repeated lookup returns the object already registered in that context.
    EXPECT_EQ(other->objectWithID(song->objectID()), there);

    main_->deleteObject(song);
    ASSERT_TRUE(main_->save().ok());
    // The deleted object's id is still usable as a key after the save; looking it up gives null
    // rather than an error.
    EXPECT_FALSE(freshContext()->objectWithID(song->objectID()));
}

TEST_F(ContextTest, FetchesSeeUnsavedChangesAndADeletedObjectStaysReadableUntilTheSave) {
    auto kept = insert(*main_, "OVMedia", "kept");
    kept->setValue("name", "Old Name");
    auto doomed = insert(*main_, "OVMedia", "doomed");
    ASSERT_TRUE(main_->save().ok());
    EXPECT_FALSE(main_->hasChanges());

    // One change of each kind is now pending at once: an insertion, an update and a deletion. The
    // fetches below must combine them with the rows already stored.
    auto added = insert(*main_, "OVMedia", "added");
    kept->setValue("name", "New Name");
    main_->deleteObject(doomed);
    EXPECT_TRUE(main_->hasChanges());
    EXPECT_TRUE(added->isInserted());
    EXPECT_TRUE(kept->isUpdated());
    EXPECT_TRUE(doomed->isDeleted());

    EXPECT_EQ(identifiers(fetch(*main_, "OVMedia")), (Strings{"added", "kept"}));
    EXPECT_EQ(identifiers(fetch(*main_, "OVMedia", "name == %@", {fnd::Value("New Name")})), (Strings{"kept"}));
    // The store still holds "Old Name" at this point, so a match here would mean the predicate ran
    // against the stored row instead of the pending value.
    EXPECT_TRUE(fetch(*main_, "OVMedia", "name == %@", {fnd::Value("Old Name")}).empty());
    EXPECT_EQ(doomed->value("identifier"), fnd::Value("doomed"));
    // Nothing reached the store yet.
    EXPECT_EQ(identifiers(fetch(*freshContext(), "OVMedia")), (Strings{"doomed", "kept"}));

    ASSERT_TRUE(main_->save().ok());
    EXPECT_FALSE(main_->hasChanges());
    // The save ends the deleted object's membership in the context. Until then it reported
    // `isDeleted()` and its values could be read.
    EXPECT_EQ(doomed->managedObjectContext(), nullptr);
    EXPECT_EQ(identifiers(fetch(*freshContext(), "OVMedia")), (Strings{"added", "kept"}));
}

// Looking at unsaved changes must not write: a store seeded record by record would otherwise sync its file on
// every lookup.
TEST_F(ContextTest, FetchesOverUnsavedChangesLeaveTheFileAlone) {
    insert(*main_, "OVMedia", "saved");
    ASSERT_TRUE(main_->save().ok());
    // SQLite's write-ahead log, where commits are appended before they reach the main file. Its
    // size therefore shows whether a lookup wrote anything.
    const auto log = folder_.file("Media.storedata-wal");
    // The log need not exist, and `file_size` would throw for a missing file, so absence counts as
    // zero bytes.
    const auto logSize = [&] { return std::filesystem::exists(log) ? std::filesystem::file_size(log) : 0; };
    const auto before = logSize();

    insert(*main_, "OVMedia", "pending");
    // Each round makes the pending song visible to SQL again, so a lookup that did write would
    // have five chances to make the log grow.
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(identifiers(fetch(*main_, "OVMedia")), (Strings{"pending", "saved"}));
    }
    EXPECT_EQ(logSize(), before);
    EXPECT_EQ(identifiers(fetch(*freshContext(), "OVMedia")), (Strings{"saved"}));
}

TEST_F(ContextTest, RollbackForgetsEveryUnsavedChange) {
    auto song = insert(*main_, "OVMedia", "m1");
    auto list = insert(*main_, "OVMediaCollection", "list");
    song->setValue("name", "Saved");
    ASSERT_TRUE(main_->save().ok());

    // The next four changes cover an insertion, an attribute, a link and a deletion. The link and
    // the deletion concern the same list, so undoing the deletion alone would bring the list back
    // with a song in it.
    auto added = insert(*main_, "OVMedia", "m2");
    song->setValue("name", "Changed");
    list->addObject("contains", song);
    main_->deleteObject(list);
    main_->rollback();

    EXPECT_FALSE(main_->hasChanges());
    // The inserted object has no row to fall back to, so it leaves the context. `song` and `list`
    // were saved and return to their stored state.
    EXPECT_EQ(added->managedObjectContext(), nullptr);
    EXPECT_EQ(song->value("name"), fnd::Value("Saved"));
    EXPECT_FALSE(list->isDeleted());
    EXPECT_TRUE(list->objects("contains").empty());
    EXPECT_EQ(identifiers(fetch(*main_, "OVMedia")), (Strings{"m1"}));
}

TEST_F(ContextTest, SavingWithoutChangesWritesNothing) {
    insert(*main_, "OVMedia", "m1");
    ASSERT_TRUE(main_->save().ok());
    // With an error code, `file_size` returns its error value instead of throwing. A file missing
    // both before and after thus compares equal.
    const auto sizeOf = [&](const char* suffix) {
        std::error_code ec;
        return std::filesystem::file_size(folder_.file("Media.storedata") + suffix, ec);
    };
    const auto before = std::pair(sizeOf(""), sizeOf("-wal"));
    auto song = fetch(*main_, "OVMedia")[0];
    // Assigns the value the song already has. That must not count as a change, otherwise the save
    // below would have something to write.
    song->setValue("identifier", "m1");
    EXPECT_FALSE(main_->hasChanges());
    ASSERT_TRUE(main_->save().ok());
    EXPECT_EQ(std::pair(sizeOf(""), sizeOf("-wal")), before);
}

TEST_F(ContextTest, RelationshipsKeepBothEndsInStep) {
    auto song = insert(*main_, "OVMedia", "m1");
    auto jazz = insert(*main_, "OVMediaCollection", "jazz");
    auto root = insert(*main_, "OVMediaCollection", "root");
    auto record = insert(*main_, "OVPlayDate", "m1");
    // Each link is made from one end only; the expectations that follow read it from the other
    // end, before anything is saved.
    song->addObject("belongs_To", jazz);
    root->addObject("has_Collections", jazz);
    song->setObject("played_On", record);
    EXPECT_EQ(jazz->objects("contains"), ManagedObjectContext::ObjectList{song});
    EXPECT_EQ(jazz->objects("belongsTo_Collections"), ManagedObjectContext::ObjectList{root});
    ASSERT_TRUE(main_->save().ok());

    // Another context reads the links from the store, from either end.
    auto reader = freshContext();
    auto readJazz = reader->objectWithID(jazz->objectID());
    // `at` throws on an empty list, so a lost link fails the test here rather than reading past
    // the end.
    auto readSong = readJazz->objects("contains").at(0);
    EXPECT_EQ(readSong->objectID(), song->objectID());
    EXPECT_EQ(readSong->objects("belongs_To"), ManagedObjectContext::ObjectList{readJazz});
    EXPECT_EQ(readSong->object("played_On")->objectID(), record->objectID());
    EXPECT_EQ(readJazz->objects("belongsTo_Collections").at(0)->objectID(), root->objectID());

    // The link was added from the song's side and is removed from the playlist's side, so both
    // directions must lead to the same stored link.
    jazz->removeObject("contains", song);
    song->setObject("played_On", nullptr);
    EXPECT_TRUE(song->objects("belongs_To").empty());
    ASSERT_TRUE(main_->save().ok());
    // The reader already loaded these objects and their relationships and does not learn of
    // another context's save by itself. Dropping its state with `false` makes the next reads go to
    // the store.
    reader->refreshObject(readSong, false);
    reader->refreshObject(readJazz, false);
    EXPECT_TRUE(readJazz->objects("contains").empty());
    EXPECT_EQ(readSong->object("played_On"), nullptr);
}

TEST_F(ContextTest, ToOneWithAToManyInverseAndCascadingDeletes) {
    ProductModels::registerDictionaryTransformer();
    // A separate file name keeps this model away from the media store that `SetUp` has already
    // opened in the same folder.
    open(ProductModels::settings(), "Settings.storedata");
    auto profile = insert(*main_, "OVProfile", "Profile_01");
    auto other = insert(*main_, "OVProfile", "Profile_02");
    auto setting = insert(*main_, "OVSettings", "com.lumentide.orvo3d.equalizer");
    profile->addObject("settings", setting);
    EXPECT_EQ(setting->object("profile"), profile);
    // A setting has one profile at most, so assigning the other one must also take it out of the
    // first profile's set. The next two lines check both sets without a save or refresh.
    setting->setObject("profile", other);
    EXPECT_TRUE(profile->objects("settings").empty());
    EXPECT_EQ(other->objects("settings"), ManagedObjectContext::ObjectList{setting});
    ASSERT_TRUE(main_->save().ok());

    main_->deleteObject(other);
    // The cascade runs inside `deleteObject`, not at the save: the setting is marked deleted
    // although only its profile was passed in.
    EXPECT_TRUE(setting->isDeleted());
    ASSERT_TRUE(main_->save().ok());
    EXPECT_TRUE(fetch(*freshContext(), "OVSettings").empty());
    EXPECT_EQ(identifiers(fetch(*freshContext(), "OVProfile")), (Strings{"Profile_01"}));
}

TEST_F(ContextTest, DeletingNullifiesTheOtherEnd) {
    auto song = insert(*main_, "OVMedia", "m1");
    auto jazz = insert(*main_, "OVMediaCollection", "jazz");
    auto record = insert(*main_, "OVPlayDate", "m1");
    jazz->addObject("contains", song);
    song->setObject("played_On", record);
    ASSERT_TRUE(main_->save().ok());
    main_->deleteObject(jazz);
    // The song's set follows the deletion at once, before the save.
    EXPECT_TRUE(song->objects("belongs_To").empty());
    ASSERT_TRUE(main_->save().ok());
    auto reader = freshContext();
    auto readSong = reader->objectWithID(song->objectID());
    ASSERT_TRUE(readSong);
    EXPECT_TRUE(readSong->objects("belongs_To").empty());

    // A relationship without an inverse is cleared by the store itself.
    main_->deleteObject(record);
    ASSERT_TRUE(main_->save().ok());
    // Asks through a predicate in a new context, so the answer depends on the stored column and
    // not on what `main_` still remembers of the song.
    EXPECT_TRUE(fetch(*freshContext(), "OVMedia", "played_On != nil").empty());
}

TEST_F(ContextTest, ADenyRuleBlocksTheSaveUntilTheRelationshipIsEmpty) {
    // `items` is the side with the deny rule and `owner` is its inverse, so an item that goes away
    // also leaves its owner's set.
    auto model = std::make_shared<ManagedObjectModel>(1);
    model->entity("Owner")
        .attribute("identifier", AttributeType::String)
        .toMany("items", "Item", "owner", DeleteRule::Deny);
    model->entity("Item").attribute("identifier", AttributeType::String).toOne("owner", "Owner", "items");
    open(model, "Owners.storedata");
    auto owner = insert(*main_, "Owner", "o");
    auto item = insert(*main_, "Item", "i");
    owner->addObject("items", item);
    ASSERT_TRUE(main_->save().ok());

    // Deleting is accepted even though the owner still has an item; the rule is checked when
    // saving.
    main_->deleteObject(owner);
    auto status = main_->save();
    ASSERT_FALSE(status.ok());
    EXPECT_EQ(status.error().code(), static_cast<int64_t>(StoreErrorCode::DeleteDenied));
    // The refused save leaves the deletion pending. Deleting the item then empties the
    // relationship, and the second save removes both objects without the owner being deleted
    // again.
    EXPECT_TRUE(owner->isDeleted());
    main_->deleteObject(item);
    EXPECT_TRUE(main_->save().ok());
    EXPECT_TRUE(fetch(*freshContext(), "Owner").empty());
}

TEST_F(ContextTest, ValidationFailuresKeepTheChangesForTheNextSave) {
    // One bad value, the error code it must cause, and a good value that lets the same object be
    // saved afterwards.
    struct Case {
        const char* what;
        const char* key;
        fnd::Value bad;
        fnd::Value good;
        StoreErrorCode code;
    };
    // The range case sits on the boundary of a signed 16-bit number: 32767 is the largest that
    // fits, 32768 the first that does not. In the last case the same 12.5 is refused as a plain
    // number and accepted once wrapped in a date.
    const std::vector<Case> cases{
        {"a mandatory value removed", "playCount", fnd::Value(), fnd::Value(1), StoreErrorCode::MissingValue},
        {"too large for 16 bits", "playCount", fnd::Value(32768), fnd::Value(32767), StoreErrorCode::NumberOutOfRange},
        {"not a number", "playCount", fnd::Value("many"), fnd::Value(2), StoreErrorCode::WrongType},
        {"not a date", "playDate", fnd::Value(12.5), fnd::Value(fnd::Date(12.5)), StoreErrorCode::WrongType},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The case's description doubles as the identifier, which keeps the records distinct,
        // since they accumulate in one store.
        auto record = insert(*main_, "OVPlayDate", c.what);
        // Setting a bad value reports nothing; the error appears only when the context validates
        // at the save.
        record->setValue(c.key, c.bad);
        auto status = main_->save();
        ASSERT_FALSE(status.ok());
        EXPECT_EQ(status.error().code(), static_cast<int64_t>(c.code));
        EXPECT_TRUE(record->isInserted());
        record->setValue(c.key, c.good);
        EXPECT_TRUE(main_->save().ok());
        // The temporary context lives until the end of this statement, long enough for the object
        // to be read through it.
        EXPECT_EQ(freshContext()->objectWithID(record->objectID())->value(c.key), c.good);
    }
}

// Identifiers are unique among the music store's objects of one entity; a save that breaks that stores nothing
// of itself, names the value and keeps its changes, while a value freed within the save may be taken in it.
TEST_F(ContextTest, UniqueIdentifiersHoldAcrossOneSave) {
    using Objects = std::vector<std::shared_ptr<ManagedObject>>;
    // A case with a clash expects a failed save and a repair; a case without one expects success
    // and compares the whole store.
    struct Case {
        const char* what;
        // Changes made over the stored "a" (named "A") and "b" ("B"); hands back the object that clashes, if any.
        std::function<std::shared_ptr<ManagedObject>(ManagedObjectContext&, const Objects&)> change;
        // The value the failed save names; none when the save succeeds.
        std::optional<std::string> clash;
        // What the store holds after a successful save, as "identifier=name".
        Strings stored;
    };
    // A null identifier leaves the attribute unset, which is how a case creates songs without a
    // value.
    const auto song = [&](ManagedObjectContext& context, const char* identifier, const char* name) {
        auto object = context.insertNewObject("OVMedia");
        if (identifier) {
            object->setValue("identifier", identifier);
        }
        object->setValue("name", name);
        return object;
    };
    // Uniqueness is judged on the state after the whole save. In the trade, "a" named A becomes
    // "b" while "b" named B becomes "a", giving "a=B" and "b=A"; writing the rows one after the
    // other would briefly hold a value twice. Songs without an identifier do not clash with each
    // other, and letter case and entity both keep values apart.
    const std::vector<Case> cases{
        {"a new object takes a stored value",
         [&](auto& context, const auto&) {
             song(context, "c", "C");
             return song(context, "a", "New");
         },
         "a",
         {}},
        {"two new objects share a value",
         [&](auto& context, const auto&) {
             song(context, "c", "C");
             return song(context, "c", "Other");
         },
         "c",
         {}},
        {"a stored object takes another's value",
         [&](auto&, const auto& stored) {
             stored[1]->setValue("identifier", "a");
             return stored[1];
         },
         "a",
         {}},
        {"a deleted object's value taken by a new one",
         [&](auto& context, const auto& stored) {
             context.deleteObject(stored[0]);
             song(context, "a", "New");
             return nullptr;
         },
         std::nullopt,
         {"a=New", "b=B"}},
        {"two stored objects trade values",
         [&](auto&, const auto& stored) {
             stored[0]->setValue("identifier", "b");
             stored[1]->setValue("identifier", "a");
             return nullptr;
         },
         std::nullopt,
         {"a=B", "b=A"}},
        {"a value given up and taken by a new object",
         [&](auto& context, const auto& stored) {
             stored[0]->setValue("identifier", "z");
             song(context, "a", "New");
             return nullptr;
         },
         std::nullopt,
         {"a=New", "b=B", "z=A"}},
        {"values that differ in letter case, objects without a value, another entity's value",
         [&](auto& context, const auto&) {
             song(context, "A", "Capital");
             song(context, nullptr, "X");
             song(context, nullptr, "Y");
             context.insertNewObject("OVPlayDate")->setValue("identifier", "a");
             return nullptr;
         },
         std::nullopt,
         {"=X", "=Y", "A=Capital", "a=A", "b=B"}},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case gets its own file, `Unique-1.storedata`, `Unique-2.storedata` and so on, so
        // the songs of one case cannot clash with those of another.
        open(ProductModels::media(), "Unique-" + std::to_string(++n) + ".storedata");
        // A braced list is evaluated from left to right, so `stored[0]` is the song "a" and
        // `stored[1]` is "b", as the cases assume.
        const Objects stored{song(*main_, "a", "A"), song(*main_, "b", "B")};
        ASSERT_TRUE(main_->save().ok());
        // Lists the store as "identifier=name" strings. A song without an identifier appears as
        // "=X", and such entries sort first because "=" comes before the letters.
        const auto inStore = [&] {
            Strings found;
            for (const auto& object : fetch(*freshContext(), "OVMedia")) {
                found.push_back(object->value("identifier").stringValue() + "=" + object->value("name").stringValue());
            }
            std::sort(found.begin(), found.end());
            return found;
        };

        auto clashing = c.change(*main_, stored);
        // Fetches read the pending changes, clash or not.
        fetch(*main_, "OVMedia");
        auto status = main_->save();
        if (!c.clash) {
            ASSERT_TRUE(status.ok()) << status.error().localizedDescription();
            EXPECT_EQ(inStore(), c.stored);
            continue;
        }
        ASSERT_FALSE(status.ok());
        const fnd::Error& error = status.error();
        EXPECT_EQ(error.code(), static_cast<int64_t>(StoreErrorCode::UniqueConflict));
        EXPECT_EQ(error.userInfo()[kEntityKey], fnd::Value("OVMedia"));
        EXPECT_EQ(error.userInfo()[kKeyKey], fnd::Value("identifier"));
        // The error names the contested value. When two new songs share "c" neither of them is
        // stored yet, so the clash is found among the pending changes alone.
        EXPECT_EQ(error.userInfo()[kConflictingValueKey], fnd::Value(*c.clash));
        EXPECT_NE(error.localizedDescription().find("\"" + *c.clash + "\" as its identifier"), std::string::npos)
            << error.localizedDescription();
        // The first two cases also add a song "c" that clashes with no stored row. It must be
        // missing as well, since a failed save writes none of its changes.
        EXPECT_EQ(inStore(), (Strings{"a=A", "b=B"}));
        EXPECT_TRUE(main_->hasChanges());
        // Changing the one clashing object is enough: the other changes are still pending and go
        // out with the retry.
        clashing->setValue("identifier", "fixed");
        status = main_->save();
        ASSERT_TRUE(status.ok()) << status.error().localizedDescription();
        EXPECT_EQ(fetch(*freshContext(), "OVMedia", "identifier == 'fixed'").size(), 1u);
    }
}

// Another writer stores an identifier between a child's save and its parent's: the parent's save fails on it.
// Refreshed, both contexts hold what the store holds again, so the next save neither repeats the clash nor
// writes what the child believed stored.
TEST_F(ContextTest, AfterAParentFailsToSaveRefreshingBringsBothContextsBackToTheStore) {
    auto list = insert(*main_, "OVMediaCollection", "list");
    list->setValue("name", "Stored");
    ASSERT_TRUE(main_->save().ok());
    auto child = ManagedObjectContext::makeChild(Type::PrivateQueue, main_);
    std::shared_ptr<ManagedObject> childList;
    std::shared_ptr<ManagedObject> added;
    // An assertion inside the block returns from the block only; the test goes on after it.
    child->performBlockAndWait([&] {
        childList = fetch(*child, "OVMediaCollection").front();
        added = insert(*child, "OVMedia", "shared");
        childList->setValue("name", "Changed");
        childList->addObject("contains", added);
        // This save ends in `main_`. The child now regards its changes as saved, while the store
        // has none of them.
        ASSERT_TRUE(child->save().ok());
    });
    {
        // A sibling context on the coordinator, not a child of `main_`, so its save reaches the
        // store directly and gets in ahead of the parent.
        auto other = freshContext();
        insert(*other, "OVMedia", "shared")->setValue("name", "Theirs");
        ASSERT_TRUE(other->save().ok());
    }
    auto failed = main_->save();
    ASSERT_FALSE(failed.ok());
    ASSERT_EQ(failed.error().code(), static_cast<int64_t>(StoreErrorCode::UniqueConflict));

    // The parent has to be refreshed first. The child rereads through its parent, so in the
    // opposite order it would pick up the parent's unsaved changes again.
    main_->refreshAllObjects();
    child->performBlockAndWait([&] {
        child->refreshAllObjects();
        EXPECT_FALSE(child->hasChanges());
        // The song was never stored, so after the refresh no row backs it and it leaves the child.
        EXPECT_EQ(added->managedObjectContext(), nullptr);
        EXPECT_EQ(childList->value("name"), fnd::Value("Stored"));
        EXPECT_TRUE(childList->objects("contains").empty());
        // The retry finds the stored song and links it instead of inserting it again.
        auto stored = fetch(*child, "OVMedia", "identifier == 'shared'");
        ASSERT_EQ(stored.size(), 1u);
        EXPECT_EQ(stored[0]->value("name"), fnd::Value("Theirs"));
        childList->addObject("contains", stored[0]);
        ASSERT_TRUE(child->save().ok());
    });
    ASSERT_TRUE(main_->save().ok());
    auto reader = freshContext();
    EXPECT_EQ(fetch(*reader, "OVMedia").size(), 1u);
    auto lists = fetch(*reader, "OVMediaCollection");
    ASSERT_EQ(lists.size(), 1u);
    // The name "Changed" was dropped by the refresh, so the retry stores the new link and leaves
    // the name alone.
    EXPECT_EQ(lists[0]->value("name"), fnd::Value("Stored"));
    EXPECT_EQ(identifiers(lists[0]->objects("contains")), (Strings{"shared"}));
}

TEST_F(ContextTest, TransformableValuesNeedTheirTransformer) {
    auto model = std::make_shared<ManagedObjectModel>(1);
    model->entity("Thing").attribute("payload", AttributeType::Transformable,
                                     {.valueTransformerName = "TestUppercaseTransformer"});
    open(model, "Things.storedata");
    auto thing = main_->insertNewObject("Thing");
    // No transformer is registered under the model's name yet. The assignment is accepted all the
    // same, and the save is what fails.
    thing->setValue("payload", "hello");
    auto status = main_->save();
    ASSERT_FALSE(status.ok());
    EXPECT_EQ(status.error().code(), static_cast<int64_t>(StoreErrorCode::TransformerMissing));

    // Whatever its name suggests, this transformer stores the text's bytes as they are and adds
    // "!" when reading. "hello" read back as "hello!" therefore shows that the value went through
    // both directions.
    ValueTransformer::setValueTransformer(
        std::make_shared<ValueTransformer>(
            [](const fnd::Value& value) -> std::optional<fnd::Data> {
                const std::string text = value.stringValue();
                return fnd::Data(text.begin(), text.end());
            },
            [](const fnd::Data& data) { return fnd::Value(std::string(data.begin(), data.end()) + "!"); }),
        "TestUppercaseTransformer");
    ASSERT_TRUE(main_->save().ok());
    EXPECT_EQ(freshContext()->objectWithID(thing->objectID())->value("payload"), fnd::Value("hello!"));
    // The table of transformers is static and would outlast this test, so the entry is set back to
    // null.
    ValueTransformer::setValueTransformer(nullptr, "TestUppercaseTransformer");
}

TEST_F(ContextTest, AChildContextSavesIntoItsParentAndThenTheParentSavesToTheStore) {
    auto song = insert(*main_, "OVMedia", "m1");
    auto doomed = insert(*main_, "OVMedia", "doomed");
    auto jazz = insert(*main_, "OVMediaCollection", "jazz");
    ASSERT_TRUE(main_->save().ok());
    auto pending = insert(*main_, "OVMedia", "pending"); // unsaved in the parent

    auto child = ManagedObjectContext::makeChild(Type::PrivateQueue, main_);
    child->performBlockAndWait([&] {
        // The child sees the parent's unsaved object.
        EXPECT_EQ(identifiers(fetch(*child, "OVMedia")), (Strings{"doomed", "m1", "pending"}));
        // Objects belong to one context, so the child looks up its own versions by id before
        // changing or linking anything.
        auto childSong = child->objectWithID(song->objectID());
        auto childJazz = child->objectWithID(jazz->objectID());
        childSong->setValue("name", "Renamed");
        // One link is made from the playlist's end and the next from the song's end; both must
        // arrive in the same set in the parent.
        childJazz->addObject("contains", childSong);
        auto added = insert(*child, "OVMedia", "added");
        added->addObject("belongs_To", childJazz);
        child->deleteObject(child->objectWithID(doomed->objectID()));
        ASSERT_TRUE(child->save().ok());
        EXPECT_FALSE(child->hasChanges());
    });

    EXPECT_TRUE(main_->hasChanges());
    // The parent's existing object shows the child's change without a refresh, because the child's
    // save applies it to the objects the parent holds.
    EXPECT_EQ(song->value("name"), fnd::Value("Renamed"));
    EXPECT_TRUE(doomed->isDeleted());
    EXPECT_EQ(identifiers(jazz->objects("contains")), (Strings{"added", "m1"}));
    // The store still has only what the parent saved first: the doomed song is there, while
    // "pending" and "added" are not.
    EXPECT_EQ(identifiers(fetch(*freshContext(), "OVMedia")), (Strings{"doomed", "m1"}));

    ASSERT_TRUE(main_->save().ok());
    auto reader = freshContext();
    EXPECT_EQ(identifiers(fetch(*reader, "OVMedia")), (Strings{"added", "m1", "pending"}));
    EXPECT_EQ(identifiers(reader->objectWithID(jazz->objectID())->objects("contains")), (Strings{"added", "m1"}));
    // Saving an inserted object keeps it in its context, unlike a deleted one, which leaves.
    EXPECT_EQ(pending->managedObjectContext(), main_.get());
}

// Deleting a fifth of a library and two of its playlists through a child context, as the music store does: the
// parent's sets and the store afterwards hold exactly what is left, and play records stay with the songs kept.
TEST_F(ContextTest, ALargeDeleteThroughAChildContextLeavesExactlyTheRest) {
    constexpr int kSongs = 10000;
    constexpr int kPlaylists = 20;
    const auto songName = [](int i) { return "s" + std::to_string(i); };
    const auto playlistName = [](int p) { return "p" + std::to_string(p); };
    // Marks 2, 7, 12 and so on, which is 2000 of the 10000 songs. The playlist rule below it marks
    // numbers 3 and 13 of 20.
    const auto songDoomed = [](int i) { return i % 5 == 2; };
    const auto playlistDoomed = [](int p) { return p % 10 == 3; };
    // Each song is in one or two playlists; every fourth has been played.
    const auto inPlaylist = [](int i, int p) { return i % kPlaylists == p || (i / 7) % kPlaylists == p; };

    auto root = insert(*main_, "OVMediaCollection", "root");
    std::vector<std::shared_ptr<ManagedObject>> playlists;
    for (int p = 0; p < kPlaylists; ++p) {
        playlists.push_back(insert(*main_, "OVMediaCollection", playlistName(p)));
        root->addObject("has_Collections", playlists.back());
    }
    for (int i = 0; i < kSongs; ++i) {
        auto song = insert(*main_, "OVMedia", songName(i));
        for (int p = 0; p < kPlaylists; ++p) {
            if (inPlaylist(i, p)) {
                song->addObject("belongs_To", playlists[static_cast<size_t>(p)]);
            }
        }
        if (i % 4 == 0) {
            song->setObject("played_On", insert(*main_, "OVPlayDate", songName(i)));
        }
    }
    ASSERT_TRUE(main_->save().ok());

    auto child = ManagedObjectContext::makeChild(Type::PrivateQueue, main_);
    child->performBlockAndWait([&] {
        ManagedObjectContext::ObjectList doomed;
        for (const auto& song : fetch(*child, "OVMedia")) {
            if (songDoomed(std::stoi(song->value("identifier").stringValue().substr(1)))) {
                // The result is dropped on purpose: the call makes the child read this song's
                // playlists before the deletion, so the links are already loaded when the delete
                // rules run.
                song->objects("belongs_To");
                doomed.push_back(song);
            }
        }
        for (int p = 0; p < kPlaylists; ++p) {
            if (playlistDoomed(p)) {
                doomed.push_back(child->objectWithID(playlists[static_cast<size_t>(p)]->objectID()));
            }
        }
        // Deletion starts only after the whole list is collected. Songs go before playlists, so a
        // doomed playlist has already lost its doomed songs when its turn comes.
        for (const auto& object : doomed) {
            child->deleteObject(object);
        }
        ASSERT_TRUE(child->save().ok());
    });

    Strings keptPlaylists;
    std::vector<Strings> keptSongs(kPlaylists);
    int keptPlayed = 0;
    // Works out the expected remainder from the same rules that built the data, without asking a
    // context. Of each 20 songs, numbers 0, 4, 8, 12 and 16 are played and 12 is doomed, so 4
    // remain, or 2000 in total.
    for (int i = 0; i < kSongs; ++i) {
        if (songDoomed(i)) {
            continue;
        }
        keptPlayed += i % 4 == 0 ? 1 : 0;
        for (int p = 0; p < kPlaylists; ++p) {
            if (inPlaylist(i, p)) {
                keptSongs[static_cast<size_t>(p)].push_back(songName(i));
            }
        }
    }
    for (int p = 0; p < kPlaylists; ++p) {
        // Names were added in numeric order, but `identifiers` returns string order, where "s10"
        // comes before "s2".
        std::sort(keptSongs[static_cast<size_t>(p)].begin(), keptSongs[static_cast<size_t>(p)].end());
        if (!playlistDoomed(p)) {
            keptPlaylists.push_back(playlistName(p));
        }
    }
    std::sort(keptPlaylists.begin(), keptPlaylists.end());

    // Holds the parent and the store to the same expectations, so the parent's pending state must
    // already look like the stored result.
    const auto expectTheRest = [&](ManagedObjectContext& context, const char* when) {
        SCOPED_TRACE(when);
        EXPECT_EQ(fetch(context, "OVMedia").size(), static_cast<size_t>(kSongs / 5 * 4));
        EXPECT_EQ(fetch(context, "OVMedia", "played_On != nil").size(), static_cast<size_t>(keptPlayed));
        // Still 2500 records, one for every fourth song: deleting a song does not delete its play
        // record.
        EXPECT_EQ(fetch(context, "OVPlayDate").size(), static_cast<size_t>(kSongs / 4));
        EXPECT_EQ(identifiers(context.objectWithID(root->objectID())->objects("has_Collections")), keptPlaylists);
        for (int p = 0; p < kPlaylists; ++p) {
            auto playlist = context.objectWithID(playlists[static_cast<size_t>(p)]->objectID());
            const bool gone = playlistDoomed(p);
            // Before the parent saves, a deleted playlist can still be found and is marked
            // deleted; in a fresh context it is not found. Either counts as gone.
            EXPECT_EQ(!playlist || playlist->isDeleted(), gone) << playlistName(p);
            // Checks the links twice: here through a query from the songs' side, below through the
            // playlist's own set. The two could differ if only one of them followed the delete.
            const auto holders =
                fetch(context, "OVMedia", "ANY belongs_To.identifier == %@", {fnd::Value(playlistName(p))});
            EXPECT_EQ(holders.size(), gone ? 0u : keptSongs[static_cast<size_t>(p)].size()) << playlistName(p);
            if (!gone) {
                EXPECT_EQ(identifiers(playlist->objects("contains")), keptSongs[static_cast<size_t>(p)])
                    << playlistName(p);
            }
        }
    };
    // The parent's playlists read their songs before the delete arrived; their sets follow it.
    expectTheRest(*main_, "in the parent before it saves");
    ASSERT_TRUE(main_->save().ok());
    expectTheRest(*freshContext(), "in the store");
}

// Objects the child never saw, added in the parent meanwhile, still follow the delete rules once the child's
// deletions reach the parent: a cascade takes them along, a deny rule refuses the parent's save.
TEST_F(ContextTest, AChildsDeletionsFollowTheDeleteRulesOverWhatOnlyTheParentHolds) {
    ProductModels::registerDictionaryTransformer();
    open(ProductModels::settings(), "Settings.storedata");
    auto profile = insert(*main_, "OVProfile", "Profile_01");
    profile->addObject("settings", insert(*main_, "OVSettings", "seen"));
    ASSERT_TRUE(main_->save().ok());
    auto child = ManagedObjectContext::makeChild(Type::PrivateQueue, main_);
    auto childProfile = child->objectWithID(profile->objectID());
    // Makes the child read the set now, so that the setting added to the parent afterwards is
    // missing from the child's view.
    EXPECT_EQ(identifiers(childProfile->objects("settings")), (Strings{"seen"}));
    insert(*main_, "OVSettings", "unseen")->setObject("profile", profile);
    child->performBlockAndWait([&] {
        child->deleteObject(childProfile);
        ASSERT_TRUE(child->save().ok());
    });
    // The parent applies the cascade to its own set as well. "unseen" was never stored, so its
    // insertion has to be dropped too, and neither setting is in the store after the save.
    EXPECT_TRUE(profile->isDeleted());
    ASSERT_TRUE(main_->save().ok());
    EXPECT_TRUE(fetch(*freshContext(), "OVProfile").empty());
    EXPECT_TRUE(fetch(*freshContext(), "OVSettings").empty());

    auto model = std::make_shared<ManagedObjectModel>(1);
    model->entity("Owner")
        .attribute("identifier", AttributeType::String)
        .toMany("items", "Item", "owner", DeleteRule::Deny);
    model->entity("Item").attribute("identifier", AttributeType::String).toOne("owner", "Owner", "items");
    open(model, "Owners.storedata");
    auto owner = insert(*main_, "Owner", "o");
    owner->addObject("items", insert(*main_, "Item", "seen"));
    ASSERT_TRUE(main_->save().ok());
    child = ManagedObjectContext::makeChild(Type::PrivateQueue, main_);
    auto childOwner = child->objectWithID(owner->objectID());
    auto childItems = childOwner->objects("items");
    ASSERT_EQ(childItems.size(), 1u);
    auto unseen = insert(*main_, "Item", "unseen");
    unseen->setObject("owner", owner);
    child->performBlockAndWait([&] {
        // The item goes first, which empties the owner's set as the child knows it. The deny rule
        // then has nothing to object to there, and the child's save succeeds.
        child->deleteObject(childItems[0]);
        child->deleteObject(childOwner);
        ASSERT_TRUE(child->save().ok());
    });
    // The parent still has "unseen" in the owner's set, so the rule applies here although it
    // passed in the child.
    auto status = main_->save();
    ASSERT_FALSE(status.ok());
    EXPECT_EQ(status.error().code(), static_cast<int64_t>(StoreErrorCode::DeleteDenied));
    main_->deleteObject(unseen);
    ASSERT_TRUE(main_->save().ok());
    EXPECT_TRUE(fetch(*freshContext(), "Owner").empty());
    EXPECT_TRUE(fetch(*freshContext(), "Item").empty());
}

TEST_F(ContextTest, RefreshRereadsTheStoreWithOrWithoutTheContextsOwnChanges) {
    auto song = insert(*main_, "OVMedia", "m1");
    song->setValue("name", "One");
    song->setValue("artistName", "Artist");
    ASSERT_TRUE(main_->save().ok());

    // A second context changes the row behind the first one's back; `main_` keeps its old values
    // until it refreshes.
    auto other = freshContext();
    auto there = other->objectWithID(song->objectID());
    there->setValue("name", "Two");
    there->setValue("artistName", "Other Artist");
    ASSERT_TRUE(other->save().ok());

    song->setValue("albumName", "Mine");
    // Merging takes the other context's name from the store and puts this context's unsaved album
    // name back on top, so the context still has something to save.
    main_->refreshObject(song, true);
    EXPECT_EQ(song->value("name"), fnd::Value("Two"));
    EXPECT_EQ(song->value("albumName"), fnd::Value("Mine"));
    EXPECT_TRUE(main_->hasChanges());

    // Without merging, the album name is dropped. It was the only pending change, so the context
    // has none left.
    main_->refreshObject(song, false);
    EXPECT_TRUE(song->value("albumName").isNull());
    EXPECT_EQ(song->value("artistName"), fnd::Value("Other Artist"));
    EXPECT_FALSE(main_->hasChanges());
}

TEST_F(ContextTest, NestedMainBlocksAndPrivateWorkFromASerialQueueTogether) {
    ASSERT_TRUE(fnd::DispatchQueue::isMainThread());
    // A child of the main context, so each save on the work queue enters `main_` while the main
    // thread is using it.
    auto privateContext = ManagedObjectContext::makeChild(Type::PrivateQueue, main_);
    auto storeQueue = fnd::DispatchQueue::serial("com.lumentide.orvo3D.MusicData");
    constexpr int kWorkItems = 20;
    std::promise<void> done;
    // Needs no lock: only work items on the serial queue touch it, and they run one at a time.
    int finished = 0;
    for (int i = 0; i < kWorkItems; ++i) {
        // The index is copied because the loop moves on before the item runs. The rest is captured
        // by reference, so the test must not return until the last item is done.
        storeQueue->async([&, i] {
            privateContext->performBlockAndWait([&] {
                EXPECT_FALSE(fnd::DispatchQueue::isMainThread());
                insert(*privateContext, "OVMedia", "private-" + std::to_string(i));
                // Nested, as the store's lookups run inside the writers' blocks.
                privateContext->performBlockAndWait([&] {
                    EXPECT_EQ(fetch(*privateContext, "OVMedia", "identifier == %@",
                                    {fnd::Value("private-" + std::to_string(i))})
                                  .size(),
                              1u);
                });
                EXPECT_TRUE(privateContext->save().ok());
            });
            // Counted after the block has returned, so the last item fulfils the promise only when
            // its save into the parent is complete.
            if (++finished == kWorkItems) {
                done.set_value();
            }
        });
    }
    // Meanwhile the main thread keeps using the main context, re-entering it.
    int depth = 0;
    for (int i = 0; i < kWorkItems; ++i) {
        main_->performBlockAndWait([&] {
            main_->performBlockAndWait([&] {
                main_->performBlockAndWait([&] { ++depth; });
                insert(*main_, "OVMedia", "main-" + std::to_string(i));
            });
        });
    }
    // Waits outside any block of `main_`. The private saves need the main context to be free, and
    // waiting while holding it would leave both sides stuck.
    done.get_future().wait();
    EXPECT_EQ(depth, kWorkItems);
    main_->performBlockAndWait([&] { ASSERT_TRUE(main_->save().ok()); });
    // Twenty songs from the main thread and twenty that came through the child, stored together by
    // the parent's one save.
    EXPECT_EQ(fetch(*freshContext(), "OVMedia").size(), 2u * kWorkItems);
}

} // namespace
} // namespace store
