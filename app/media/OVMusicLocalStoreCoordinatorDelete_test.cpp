/*
 * Checks deletes and renames against a fixture library of songs, playlists, a root collection and
 * queues. SetUp seeds the defaults on top of the stored data, and the remove and rename helpers
 * turn the asynchronous calls into waiting ones that return the error. The tests then read the
 * store, and where it matters the defaults and the coordinator's pool, to see what went and what
 * had to stay. Two tests skip the helpers, since they check when or whether the completion runs.
 */
#include "app/media/OVMusicLocalStoreCoordinator.h"
#include "app/media/OVMusicStoreModel.h"
#include "app/media/testsupport/MediaLibraryTest.h"
#include "app/media/testsupport/MediaStoreFixtureLibrary.h"
#include "app/media/testsupport/OVTestMedia.h"
#include "app/settings/OVDefaults.h"
#include "platform/foundation/UserDefaults.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

using media::test::MediaStoreFixtureLibrary;
using media::test::MediaStoreContents;
using media::test::OVTestMedia;
using Fixture = MediaStoreFixtureLibrary;
using Model = OVMusicStoreModel;
using Coordinator = OVMusicLocalStoreCoordinator;
using Items = Coordinator::Items;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

fnd::Value strings(std::initializer_list<const char*> texts) {
    fnd::Array array;
    for (const char* text : texts) {
        array.emplace_back(text);
    }
    return fnd::Value(std::move(array));
}

// The five-song fixture library, with both defaults order lists and a sort type for each playlist, as the writers
// would have left them.
class LibraryEditTest : public media::test::MediaLibraryTest {
protected:
    void SetUp() override {
        MediaLibraryTest::SetUp();
        auto defaults = fnd::UserDefaults::standardUserDefaults();
        // Five songs in both lists give a delete something to shorten: once a stored song goes,
        // four must remain in the same order.
        const auto songs =
            strings({Fixture::kBlue, Fixture::kWhat, Fixture::kPercent, Fixture::kUnderscore, Fixture::kQuote});
        defaults->setObject("MusicPlayerOriginalOrderList", songs);
        defaults->setObject("MusicPlayerOrderList", songs);
        // Two playlists have an entry, so deleting one can show that the other's key survives.
        defaults->setObject("PlaylistSortType",
                            fnd::Value{{Fixture::kJazz, fnd::Value(2)}, {Fixture::kRoad, fnd::Value(0)}});
    }
};

class DeleteItemsTest : public LibraryEditTest {
protected:
    // Waits for the completion and returns its error. If it does not come, the expectation fails,
    // so the nullopt returned then cannot pass for success.
    std::optional<fnd::Error> remove(Items items, std::shared_ptr<OVDataStoreItemCollection> target) {
        bool done = false;
        std::optional<fnd::Error> result;
        home_.coordinator()->deleteMediaItems(std::move(items), std::move(target),
                                              [&](std::optional<fnd::Error> error) {
                                                  result = std::move(error);
                                                  done = true;
                                              });
        EXPECT_TRUE(home_.waitFor([&] { return done; }));
        return result;
    }
};

TEST_F(DeleteItemsTest, FromAPlaylistEveryOccurrenceGoesAndTheSongStays) {
    // The order lists Blue twice while the relation holds it once. Removing Blue from Blue, What,
    // Blue takes out two entries, so the order and the relation both end up with What alone.
    ASSERT_EQ(Fixture::addPlaylist(*home_.coordinator(), "playlist-twice", "Twice", {Fixture::kBlue, Fixture::kWhat},
                                   std::vector<std::string>{Fixture::kBlue, Fixture::kWhat, Fixture::kBlue}),
              std::nullopt);

    ASSERT_EQ(remove({OVTestMedia::make(Fixture::kBlue)}, collection("playlist-twice")), std::nullopt);

    MediaStoreContents store = file();
    EXPECT_EQ(store.order("playlist-twice"), std::vector<std::string>{Fixture::kWhat});
    EXPECT_THAT(store.related(Model::kCollectionEntity, "playlist-twice", Model::kContains),
                ElementsAre(Fixture::kWhat));
    EXPECT_EQ(store.count(Model::kMediaEntity, Fixture::kBlue), 1u);
    // Other collections are untouched: Jazz keeps the song in its order, and the song still
    // belongs to Jazz and to the previous items queue.
    EXPECT_EQ(store.order(Fixture::kJazz),
              (std::vector<std::string>{Fixture::kWhat, Fixture::kPercent, Fixture::kBlue}));
    EXPECT_THAT(store.related(Model::kMediaEntity, Fixture::kBlue, Model::kBelongsTo),
                ::testing::UnorderedElementsAre(Fixture::kJazz, Coordinator::kPreviousItemsQueue));
    // Unlinking leaves the defaults alone, so the list keeps its five songs.
    EXPECT_EQ(OVDefaults::sharedDefaults()->musicPlayerOrderList().size(), 5u);
}

TEST_F(DeleteItemsTest, APlaylistTakenOutOfTheRootIsUnlinkedButKept) {
    // The root is a collection like the others, so passing it as the target takes the unlink path.
    // Road leaves both the root's order and its relation, and the object remains.
    ASSERT_EQ(remove({collection(Fixture::kRoad)}, collection(Coordinator::kRootPlaylist)), std::nullopt);

    MediaStoreContents store = file();
    EXPECT_EQ(store.order(Coordinator::kRootPlaylist), std::vector<std::string>{Fixture::kJazz});
    EXPECT_THAT(store.related(Model::kCollectionEntity, Coordinator::kRootPlaylist, Model::kHasCollections),
                ElementsAre(Fixture::kJazz));
    EXPECT_EQ(store.count(Model::kCollectionEntity, Fixture::kRoad), 1u);
}

TEST_F(DeleteItemsTest, ASongDeletedFromTheStoreLeavesEveryIdentifierListButNotTheQueueRecords) {
    auto coordinator = home_.coordinator();
    // Pooled before, so that the pool entry is seen to go.
    ASSERT_TRUE(coordinator->fetchMediaItemsSync(Fixture::kBlue));
    ASSERT_TRUE(coordinator->poolEntry(Fixture::kBlue));
    const auto queueRecords = MediaStoreContents(coordinator).records(Coordinator::kPreviousItemsQueue);

    // The unstored item rides along to show that an identifier with no object is no error. The
    // null target selects the store delete.
    ASSERT_EQ(remove({OVTestMedia::make(Fixture::kBlue), OVTestMedia::make("never-stored")}, nullptr), std::nullopt);

    MediaStoreContents store = file();
    EXPECT_EQ(store.count(Model::kMediaEntity, Fixture::kBlue), 0u);
    EXPECT_EQ(store.order(Fixture::kJazz), (std::vector<std::string>{Fixture::kWhat, Fixture::kPercent}));
    EXPECT_THAT(store.related(Model::kCollectionEntity, Fixture::kJazz, Model::kContains),
                ElementsAre(Fixture::kWhat, Fixture::kPercent));
    // A queue list holds records, which stay as the player wrote them.
    EXPECT_EQ(store.records(Coordinator::kPreviousItemsQueue), queueRecords);
    EXPECT_EQ(coordinator->poolEntry(Fixture::kBlue), nullptr);
    // Both lists started as the five songs with Blue first; the other four keep their places
    // relative to each other.
    const std::vector<std::string> rest{Fixture::kWhat, Fixture::kPercent, Fixture::kUnderscore, Fixture::kQuote};
    EXPECT_EQ(OVDefaults::sharedDefaults()->musicPlayerOriginalOrderList(), rest);
    EXPECT_EQ(OVDefaults::sharedDefaults()->musicPlayerOrderList(), rest);
    EXPECT_EQ(store.identifiers(Model::kMediaEntity).size(), 4u);
}

TEST_F(DeleteItemsTest, APlaylistDeletedFromTheStoreLeavesTheRootsOrderAndItsSortType) {
    auto coordinator = home_.coordinator();
    ASSERT_EQ(remove({collection(Fixture::kJazz)}, nullptr), std::nullopt);

    MediaStoreContents store = file();
    EXPECT_EQ(store.count(Model::kCollectionEntity, Fixture::kJazz), 0u);
    // Jazz has to leave the root's order as well as its relation. The two are kept separately, and
    // a leftover identifier would name a playlist that no longer exists.
    EXPECT_EQ(store.order(Coordinator::kRootPlaylist), std::vector<std::string>{Fixture::kRoad});
    EXPECT_THAT(store.related(Model::kCollectionEntity, Coordinator::kRootPlaylist, Model::kHasCollections),
                ElementsAre(Fixture::kRoad));
    // Its songs stay in the library.
    EXPECT_EQ(store.count(Model::kMediaEntity, Fixture::kWhat), 1u);
    // Jazz was the one collection holding this song, so its list of holders ends up empty.
    EXPECT_THAT(store.related(Model::kMediaEntity, Fixture::kWhat, Model::kBelongsTo), IsEmpty());
    auto sortTypes = OVDefaults::sharedDefaults()->playlistSortType();
    ASSERT_TRUE(sortTypes);
    EXPECT_FALSE(sortTypes->contains(Fixture::kJazz));
    EXPECT_TRUE(sortTypes->contains(Fixture::kRoad));
}

TEST_F(DeleteItemsTest, ACancelledDeleteStillDeletesButNeverCompletes) {
    bool called = false;
    auto request = home_.coordinator()->deleteMediaItems({OVTestMedia::make(Fixture::kQuote)}, nullptr,
                                                         [&](std::optional<fnd::Error>) { called = true; });
    // The flag is set after the delete was handed over. It affects the delivery of the answer, not
    // the store work.
    request->setIsCancelled(true);
    // Queued work and main queue blocks get their turn before the checks, so a completion that was
    // still going to arrive would have set the variable by then.
    home_.settle();
    home_.pumpMainQueue();

    EXPECT_FALSE(called);
    EXPECT_EQ(file().count(Model::kMediaEntity, Fixture::kQuote), 0u);
}

class RenameItemTest : public LibraryEditTest {
protected:
    std::optional<fnd::Error> rename(std::shared_ptr<OVDataStoreItem> item, OVMusicLocalStoreItemType type,
                                     std::string name) {
        bool done = false;
        std::optional<fnd::Error> result;
        home_.coordinator()->renameItem(std::move(item), type, std::move(name), [&](std::optional<fnd::Error> error) {
            result = std::move(error);
            done = true;
        });
        EXPECT_TRUE(home_.waitFor([&] { return done; }));
        return result;
    }
};

TEST_F(RenameItemTest, AnEmptyNameFailsWith304BeforeReturningAndWritesNothing) {
    // Collecting answers in a list shows both a missing and a repeated one. The call goes straight
    // to the coordinator because the helper waits, which would hide whether the answer came before
    // the return.
    std::vector<std::optional<fnd::Error>> answers;
    home_.coordinator()->renameItem(collection(Fixture::kJazz),
                                    OVMusicLocalStoreItemType::OVMusicLocalStoreItemTypePlaylist, "",
                                    [&](std::optional<fnd::Error> result) { answers.push_back(std::move(result)); });

    // Checked before the main queue is pumped; stopping here on failure also keeps answers[0]
    // within range.
    ASSERT_EQ(answers.size(), 1u) << "answered before the call returned";
    ASSERT_TRUE(answers[0]);
    EXPECT_EQ(answers[0]->domain(), Coordinator::kParameterErrorDomain);
    EXPECT_EQ(answers[0]->code(), 304);
    home_.settle();
    home_.pumpMainQueue();
    EXPECT_EQ(answers.size(), 1u) << "and never again later";
    EXPECT_EQ(file().value(Model::kCollectionEntity, Fixture::kJazz, Model::kName), fnd::Value(Fixture::kJazzName));
}

TEST_F(RenameItemTest, RenamesTheStoredSongOrCollectionOfThatKind) {
    struct Case {
        std::shared_ptr<OVDataStoreItem> item;
        OVMusicLocalStoreItemType type;
        const char* entity;
    };
    // The first case takes the media branch and the other two the collection branch, one of them
    // with a queue, which is stored as a collection too.
    const Case cases[] = {
        {OVTestMedia::make(Fixture::kWhat), OVMusicLocalStoreItemType::OVMusicLocalStoreItemTypeMediaItem,
         Model::kMediaEntity},
        {collection(Fixture::kRoad), OVMusicLocalStoreItemType::OVMusicLocalStoreItemTypePlaylist,
         Model::kCollectionEntity},
        {collection(Coordinator::kUpNextQueue), OVMusicLocalStoreItemType::OVMusicLocalStoreItemTypePlaylist,
         Model::kCollectionEntity},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.item->identifier());
        ASSERT_EQ(rename(c.item, c.type, "New Name"), std::nullopt);
        EXPECT_EQ(file().value(c.entity, c.item->identifier(), Model::kName), fnd::Value("New Name"));
    }
}

TEST_F(RenameItemTest, AnItemThatIsNotStoredChangesNothingAndIsNoError) {
    // No object means no rename and no save, and the completion gets no error. The count shows
    // that a rename does not create the item.
    EXPECT_EQ(rename(OVTestMedia::make("never-stored"), OVMusicLocalStoreItemType::OVMusicLocalStoreItemTypeMediaItem,
                     "Name"),
              std::nullopt);
    EXPECT_EQ(file().count(Model::kMediaEntity, "never-stored"), 0u);
}

} // namespace
