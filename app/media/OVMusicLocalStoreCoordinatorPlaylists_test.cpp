/*
 * Checks how createPlaylist stores playlists under the root and what it reports back. Most tests
 * first store a root, since without one nothing is created, then pass in-memory playlists to the
 * coordinator and record what the completion receives. Results are mostly read after a relaunch,
 * so they come from the file rather than from objects still in memory.
 */
#include "app/media/OVMusicLocalStoreCoordinator.h"

#include "app/media/OVDefaultItemCollection.h"
#include "app/media/OVMusicStoreModel.h"
#include "app/media/OVOrderList.h"
#include "app/media/testsupport/MediaStoreTestHome.h"
#include "platform/foundation/Value.h"
#include "platform/store/ManagedObject.h"
#include "platform/store/ManagedObjectContext.h"
#include "platform/store/StoreError.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using Home = media::test::MediaStoreTestHome;
using Coordinator = OVMusicLocalStoreCoordinator;
using Model = OVMusicStoreModel;
using Object = Coordinator::Object;
using Ids = std::vector<std::string>;

// Without an order the playlist carries none at all, which differs from an empty list until it is
// stored.
std::shared_ptr<OVDefaultItemCollection> newPlaylist(const std::string& identifier, const std::string& name,
                                                     std::optional<Ids> order = std::nullopt) {
    auto playlist = std::make_shared<OVDefaultItemCollection>();
    playlist->setIdentifier(identifier);
    playlist->setItemName(name);
    playlist->setOrderList(std::move(order));
    return playlist;
}

// A count of zero shows that the completion never ran, which null members alone could not.
struct Created {
    int calls = 0;
    std::shared_ptr<OVDataStoreItemCollection> playlist;
    std::optional<fnd::Error> error;
};

class StorePlaylistsTest : public testing::Test {
protected:
    void SetUp() override { coordinator = home.coordinator(); }

    // Stores a root with no order list, so the first playlist created has to start one.
    void storeRoot() {
        auto context = coordinator->privateObjectContext();
        context->performBlockAndWait([&] {
            auto root = context->insertNewObject(Model::kCollectionEntity);
            root->setValue(Model::kIdentifier, fnd::Value(Coordinator::kRootPlaylist));
            root->setValue(Model::kName, fnd::Value("Root"));
        });
        // A failed ASSERT leaves only this helper; the calling test carries on.
        ASSERT_FALSE(coordinator->saveContext());
    }

    // The completion writes through a reference to created, which works because createPlaylist
    // runs it before returning.
    void create(const std::shared_ptr<OVDataStoreItemCollection>& playlist, Created& created) {
        coordinator->createPlaylist(playlist, [&](auto stored, std::optional<fnd::Error> error) {
            ++created.calls;
            created.playlist = std::move(stored);
            created.error = std::move(error);
        });
    }

    // The stored collection as a freshly started program reads it.
    Object reopened(const std::string& identifier) {
        // The fixture's coordinator is replaced too, so later calls in the test use the relaunched
        // store.
        home.relaunch();
        coordinator = home.coordinator();
        Object found;
        coordinator->fetchCollectionSync(identifier, [&](Object object, auto) { found = std::move(object); });
        return found;
    }

    Home home;
    std::shared_ptr<Coordinator> coordinator;
};

TEST_F(StorePlaylistsTest, WithoutTheRootNothingIsStoredOrCalled) {
    Created created;
    create(newPlaylist("P1", "Road"), created);
    EXPECT_EQ(created.calls, 0);
    Object found;
    coordinator->fetchCollectionSync("P1", [&](Object object, auto) { found = object; });
    EXPECT_FALSE(found);
    // The missing root is noticed before anything is inserted, so no half-made playlist waits for
    // the next save.
    EXPECT_FALSE(coordinator->privateObjectContext()->hasChanges());
}

TEST_F(StorePlaylistsTest, PlaylistsJoinTheRootInCreationOrderAndAreLinkedBothWays) {
    storeRoot();
    Created first;
    Created second;
    // "P1" is created before "P0", so creation order and identifier order differ and the check on
    // the root's list can tell them apart.
    create(newPlaylist("P1", "Road", Ids{"m2", "m1"}), first);
    create(newPlaylist("P0", "Road"), second);

    ASSERT_EQ(first.calls, 1);
    ASSERT_EQ(second.calls, 1);
    EXPECT_FALSE(first.error);
    ASSERT_TRUE(first.playlist);
    EXPECT_EQ(first.playlist->identifier(), "P1");
    EXPECT_EQ(first.playlist->name(), "Road");
    // The completion hands out the pooled item itself, not a separate copy of the playlist.
    EXPECT_EQ(coordinator->poolEntry("P1"), std::static_pointer_cast<OVDataStoreItem>(first.playlist));

    const Object root = reopened(Coordinator::kRootPlaylist);
    ASSERT_TRUE(root);
    EXPECT_EQ(OVOrderList::identifiers(root->value(Model::kOrderList)), (Ids{"P1", "P0"}));
    const auto children = root->objects(Model::kHasCollections);
    ASSERT_EQ(children.size(), 2u);
    for (const Object& child : children) {
        // Checks the link from the child's side; the root's side was read just above.
        EXPECT_EQ(child->objects(Model::kBelongsToCollections), Coordinator::Objects{root});
        EXPECT_EQ(child->value(Model::kName), fnd::Value("Road")) << "names need not be unique";
        EXPECT_TRUE(child->value(Model::kCreationDate).isDate());
        EXPECT_TRUE(child->objects(Model::kContains).empty());
    }
    const Object p1 = reopened("P1");
    ASSERT_TRUE(p1);
    EXPECT_EQ(OVOrderList::identifiers(p1->value(Model::kOrderList)), (Ids{"m2", "m1"}));
    const Object p0 = reopened("P0");
    ASSERT_TRUE(p0);
    // No order was given for this one, and it is stored as an empty list rather than left unset.
    EXPECT_EQ(OVOrderList::identifiers(p0->value(Model::kOrderList)), Ids{});
}

TEST_F(StorePlaylistsTest, AStoredIdentifierIsReusedNotDoubled) {
    storeRoot();
    Created first;
    Created again;
    create(newPlaylist("P1", "Road"), first);
    create(newPlaylist("P1", "Renamed"), again);

    EXPECT_FALSE(again.error);
    // The second call finds the stored object by its identifier, so the pool answers with the item
    // made for the first.
    EXPECT_EQ(again.playlist, first.playlist);
    const Object root = reopened(Coordinator::kRootPlaylist);
    ASSERT_TRUE(root);
    // Neither the root's order list nor its links gain a second entry for "P1".
    EXPECT_EQ(OVOrderList::identifiers(root->value(Model::kOrderList)), Ids{"P1"});
    EXPECT_EQ(root->objects(Model::kHasCollections).size(), 1u);
}

TEST_F(StorePlaylistsTest, AFailedSaveReachesTheCompletion) {
    storeRoot();
    auto context = coordinator->privateObjectContext();
    context->performBlockAndWait([&] {
        // Two unsaved songs share one identifier in the same context. The playlist is valid by
        // itself, but its save takes these along and fails on the conflict.
        for (int i = 0; i < 2; ++i) {
            context->insertNewObject(Model::kMediaEntity)->setValue(Model::kIdentifier, fnd::Value("twice"));
        }
    });
    Created created;
    create(newPlaylist("P1", "Road"), created);

    ASSERT_EQ(created.calls, 1);
    ASSERT_TRUE(created.error);
    EXPECT_EQ(created.error->code(), static_cast<int64_t>(store::StoreErrorCode::UniqueConflict));
    // The failure is presented to the user once as well as being passed to the completion.
    EXPECT_EQ(home.presentedErrors().size(), 1u);
}

} // namespace
