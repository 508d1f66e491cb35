/*
 * Exercises the coordinator's lookups and its item pool against a store kept by a test home. The
 * tests insert objects through the private context, save, then fetch them again and compare the
 * very same object pointers. Each lookup runs its handler before it returns, so results are read
 * straight after the call without waiting. Two tests go further: one relaunches the home to read
 * back what a handler changed, and one runs saves on the store queue while the test thread keeps
 * looking things up.
 */
#include "app/media/OVMusicLocalStoreCoordinator.h"

#include "app/media/OVMusicStoreModel.h"
#include "app/media/testsupport/MediaStoreTestHome.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/Value.h"
#include "platform/store/ManagedObject.h"
#include "platform/store/ManagedObjectContext.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using Home = media::test::MediaStoreTestHome;
using Coordinator = OVMusicLocalStoreCoordinator;
using Model = OVMusicStoreModel;
using Object = Coordinator::Object;

class StoreLookupsTest : public testing::Test {
protected:
    void SetUp() override {
        coordinator = home.coordinator();
        context = coordinator->privateObjectContext();
    }

    // Leaves the object unsaved, so the caller decides when to call saveContext. The returned
    // pointer can be compared with later lookups because they go through the same private context.
    Object insert(const char* entity, const std::string& identifier) {
        Object object;
        context->performBlockAndWait([&] {
            object = context->insertNewObject(entity);
            object->setValue(Model::kIdentifier, fnd::Value(identifier));
        });
        return object;
    }

    // The call count tells a handler that ran with a null object from one that never ran; both
    // leave object empty.
    struct Found {
        int calls = 0;
        Object object;
        std::optional<fnd::Error> error;
    };

    // The handler keeps a reference to found, so found must outlive the lookup it is passed to.
    // Locals suffice here because the lookups are synchronous.
    Coordinator::ObjectCompletion recorder(Found& found) {
        return [&found](Object object, std::optional<fnd::Error> error) {
            ++found.calls;
            found.object = std::move(object);
            found.error = std::move(error);
        };
    }

    // Declared first so that it is destroyed last, after the context and the coordinator taken
    // from it have been released.
    Home home;
    std::shared_ptr<Coordinator> coordinator;
    std::shared_ptr<store::ManagedObjectContext> context;
};

TEST_F(StoreLookupsTest, LookupsFindByExactIdentifierAndAnswerNoneWhenAbsent) {
    const Object song = insert(Model::kMediaEntity, "Song");
    const Object list = insert(Model::kCollectionEntity, "List");
    ASSERT_FALSE(coordinator->saveContext());

    // Each identifier is tried in another letter case and against the other entity: "List" is
    // stored, but as a collection, so the media lookup must answer none for it.
    struct Case {
        bool media;
        std::string identifier;
        Object expected;
    };
    const std::vector<Case> cases = {
        {true, "Song", song},  {true, "song", nullptr},  {true, "List", nullptr},
        {false, "List", list}, {false, "LIST", nullptr}, {false, "Song", nullptr},
    };
    for (const Case& c : cases) {
        Found found;
        if (c.media) {
            coordinator->fetchMediaSync(c.identifier, recorder(found));
        } else {
            coordinator->fetchCollectionSync(c.identifier, recorder(found));
        }
        // A miss still calls the handler exactly once, with a null object and no error.
        EXPECT_EQ(found.calls, 1) << c.identifier;
        EXPECT_EQ(found.object, c.expected) << (c.media ? "media " : "collection ") << c.identifier;
        EXPECT_FALSE(found.error);
    }
}

TEST_F(StoreLookupsTest, AllMediaComesInInsertionOrderOrAsNone) {
    int calls = 0;
    std::optional<Coordinator::Objects> all;
    auto collect = [&](std::optional<Coordinator::Objects> media, std::optional<fnd::Error> error) {
        ++calls;
        all = std::move(media);
        EXPECT_FALSE(error);
    };
    coordinator->fetchAllMediaSync(collect);
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(all) << "an empty store answers none";

    // Braced elements are evaluated left to right, so the songs go in as c, a, b. That differs
    // from sorted order, and a result sorted by identifier would fail the comparison below.
    const std::vector<Object> inserted = {insert(Model::kMediaEntity, "c"), insert(Model::kMediaEntity, "a"),
                                          insert(Model::kMediaEntity, "b")};
    // Shares the store but has another entity, so it must not turn up among the media.
    insert(Model::kCollectionEntity, "not media");
    ASSERT_FALSE(coordinator->saveContext());
    coordinator->fetchAllMediaSync(collect);
    ASSERT_TRUE(all);
    EXPECT_EQ(*all, inserted);
}

TEST_F(StoreLookupsTest, TheHandlerOfALookupInAnotherContextChangesTheStoredObject) {
    insert(Model::kCollectionEntity, "UpNextQueue");
    ASSERT_FALSE(coordinator->saveContext());

    Found found;
    coordinator->fetchCollectionSyncInContext(coordinator->managedObjectContext(), "UpNextQueue",
                                              [&](Object object, std::optional<fnd::Error> error) {
                                                  // The object is copied into the recorder rather than
                                                  // moved, since the next line still needs it.
                                                  recorder(found)(object, error);
                                                  object->setValue(Model::kName, fnd::Value("Up Next"));
                                              });
    ASSERT_EQ(found.calls, 1);
    ASSERT_TRUE(found.object);
    // The handler runs inside a block of the main context, yet the object it receives still
    // belongs to the private one. That is why the private context's save below picks up the new
    // name.
    EXPECT_EQ(found.object->managedObjectContext(), context.get());
    ASSERT_FALSE(coordinator->saveContext());

    // Reading through a new coordinator shows that the name reached the file and was not just left
    // in memory.
    home.relaunch();
    Found again;
    home.coordinator()->fetchCollectionSync("UpNextQueue", recorder(again));
    ASSERT_TRUE(again.object);
    EXPECT_EQ(again.object->value(Model::kName), fnd::Value("Up Next"));
}

// The lookup holds the private context while it enters the main one, and the saves on the store
// queue need both as well. If the two sides took them in opposite orders, this test would hang
// rather than fail an expectation.
TEST_F(StoreLookupsTest, AHandlerInTheMainContextNeverMeetsASaveOnTheStoreQueueHeadOn) {
    insert(Model::kCollectionEntity, "UpNextQueue");
    ASSERT_FALSE(coordinator->saveContext());
    constexpr int kRounds = 300;
    std::atomic<int> saved{0};
    // The coordinator is captured by value, while the counter and the fixture are captured by
    // reference. Those references stay valid because the test waits for this block before it ends.
    coordinator->dispatchQueue()->async([&, coordinator = coordinator] {
        for (int i = 0; i < kRounds; ++i) {
            insert(Model::kMediaEntity, "song-" + std::to_string(i));
            // saveContext returns an error on failure, so an empty result counts as a successful
            // save.
            if (!coordinator->saveContext()) {
                ++saved;
            }
        }
    });
    for (int i = 0; i < kRounds; ++i) {
        coordinator->fetchCollectionSyncInContext(
            coordinator->managedObjectContext(), "UpNextQueue",
            [&](Object object, auto) { object->setValue(Model::kName, fnd::Value(std::to_string(i))); });
    }
    // Queued behind the loop above, so it returns once the last save is done; only then is the
    // counter final.
    coordinator->dispatchQueue()->sync([] {});
    EXPECT_EQ(saved.load(), kRounds);
}

TEST_F(StoreLookupsTest, ThePoolGivesOneItemPerIdentifier) {
    const Object song = insert(Model::kMediaEntity, "Song");
    const Object list = insert(Model::kCollectionEntity, "List");
    ASSERT_FALSE(coordinator->saveContext());

    // The first request makes the item and keeps it under "Song"; the later ones find it there,
    // even when they arrive with a freshly fetched object.
    auto item = coordinator->pooledMediaItem(song);
    ASSERT_TRUE(item);
    EXPECT_EQ(item->identifier(), "Song");
    Found refetched;
    coordinator->fetchMediaSync("Song", recorder(refetched));
    EXPECT_EQ(coordinator->pooledMediaItem(refetched.object), item);
    const auto items = coordinator->pooledMediaItems({song, song, refetched.object});
    ASSERT_EQ(items.size(), 3u);
    for (const auto& each : items) {
        EXPECT_EQ(each, item);
    }

    auto collection = coordinator->pooledCollection(list);
    ASSERT_TRUE(collection);
    EXPECT_EQ(collection->identifier(), "List");
    EXPECT_EQ(coordinator->pooledCollections({list}), Coordinator::Collections{collection});

    // Media and collections share the one table.
    EXPECT_EQ(coordinator->poolEntry("Song"), std::static_pointer_cast<OVDataStoreItem>(item));
    EXPECT_EQ(coordinator->poolEntry("List"), std::static_pointer_cast<OVDataStoreItem>(collection));
    // Asking for an unknown identifier gives null, as does asking for the item of a null object.
    EXPECT_FALSE(coordinator->poolEntry("Other"));
    EXPECT_FALSE(coordinator->pooledMediaItem(nullptr));
}

} // namespace
