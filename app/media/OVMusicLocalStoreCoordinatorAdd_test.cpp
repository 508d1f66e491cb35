/*
 * Drives addItems from end to end against a real store file and checks three places it writes: the
 * stored objects and their relations, the two player order lists, and the sort types in the
 * defaults. Most tests go through one fixture helper that turns the asynchronous call into a
 * blocking one, then read the result back through a store inspector. Where it matters what reached
 * the file, a second coordinator is opened over the same path. Two helper classes create
 * conditions a plain call cannot: writes the system refuses, and another writer saving between
 * this call's lookup and its save.
 */
#include "app/media/OVDefaultItemCollection.h"
#include "app/media/OVMusicLocalStoreCoordinator.h"
#include "app/media/OVMusicStoreModel.h"
#include "app/media/testsupport/MediaStoreContents.h"
#include "app/media/testsupport/MediaStoreTestHome.h"
#include "app/media/testsupport/OVTestMedia.h"
#include "app/settings/OVDefaults.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/Url.h"
#include "platform/store/StoreError.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <sys/resource.h>
#include <utility>

namespace {

using media::test::MediaStoreContents;
using media::test::MediaStoreTestHome;
using media::test::OVTestMedia;
using Model = OVMusicStoreModel;
using Items = OVMusicLocalStoreCoordinator::Items;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Each call makes a new object, even for an identifier already stored. That suffices as a target,
// because addItems takes only the identifier from it and looks the stored collection up itself.
std::shared_ptr<OVDefaultItemCollection> collection(const std::string& identifier, const std::string& name = {}) {
    auto list = std::make_shared<OVDefaultItemCollection>();
    list->setIdentifier(identifier);
    list->setItemName(name.empty() ? identifier : name);
    return list;
}

class AddItemsTest : public ::testing::Test {
protected:
    // Runs one addItems call to its completion.
    std::optional<fnd::Error> add(Items items, std::shared_ptr<OVDataStoreItemCollection> target,
                                  bool importOnly = false) {
        // The completion arrives through the main queue after addItems has returned, so a flag is
        // needed besides the result: a successful add also hands over nullopt.
        bool done = false;
        std::optional<fnd::Error> result;
        home_.coordinator()->addItems(std::move(items), std::move(target), importOnly,
                                      [&](std::optional<fnd::Error> error) {
                                          result = std::move(error);
                                          done = true;
                                      });
        // EXPECT rather than ASSERT, since ASSERT can only be used in functions that return void.
        EXPECT_TRUE(home_.waitFor([&] { return done; }));
        return result;
    }

    MediaStoreContents inspector() { return MediaStoreContents(home_.coordinator()); }
    std::vector<std::string> originalOrder() { return OVDefaults::sharedDefaults()->musicPlayerOriginalOrderList(); }
    std::vector<std::string> playerOrder() { return OVDefaults::sharedDefaults()->musicPlayerOrderList(); }
    // Reads the defaults directly and gives nullopt when nothing is stored. Asking sortTypeFor
    // would prove less, as it is documented to answer 2 for a playlist without an entry.
    std::optional<int64_t> sortType(const std::string& identifier) {
        auto sortTypes = OVDefaults::sharedDefaults()->playlistSortType();
        if (!sortTypes || !sortTypes->contains(identifier)) {
            return std::nullopt;
        }
        return sortTypes->at(identifier).intValue();
    }

    // GoogleTest builds a new fixture for each test, so this member is constructed anew every
    // time.
    MediaStoreTestHome home_;
};

TEST_F(AddItemsTest, WithoutTargetMakesTheRootStoresSongsUnlinkedAndPlaylistsUnderTheRoot) {
    auto song = OVTestMedia::make("song-a", "Song A");
    song->setAlbumName("Album");
    // No target and importOnly false selects the root: it is created on the way, the playlist is
    // linked under it, and the song is stored with linking turned off.
    ASSERT_EQ(add({song, collection("playlist-p", "Mix")}, nullptr), std::nullopt);

    MediaStoreContents store = inspector();
    EXPECT_EQ(store.value(Model::kCollectionEntity, OVMusicLocalStoreCoordinator::kRootPlaylist, Model::kName),
              fnd::Value("Root"));
    EXPECT_EQ(store.order(OVMusicLocalStoreCoordinator::kRootPlaylist), std::vector<std::string>{"playlist-p"});
    EXPECT_THAT(store.related(Model::kCollectionEntity, "playlist-p", Model::kBelongsToCollections),
                ElementsAre(OVMusicLocalStoreCoordinator::kRootPlaylist));
    // The root orders playlists only; songs never join it.
    EXPECT_THAT(store.related(Model::kMediaEntity, "song-a", Model::kBelongsTo), IsEmpty());
    EXPECT_EQ(store.value(Model::kMediaEntity, "song-a", Model::kPlayUrl),
              fnd::Value(OVTestMedia::playUrlFor("song-a")));
    EXPECT_EQ(store.value(Model::kMediaEntity, "song-a", Model::kAlbumName), fnd::Value("Album"));
    // insertMedia sets album and artist only when the item has them, so an absent value stays null
    // instead of becoming an empty string.
    EXPECT_TRUE(store.value(Model::kMediaEntity, "song-a", Model::kArtistName).isNull());
    EXPECT_TRUE(store.value(Model::kMediaEntity, "song-a", Model::kPlayUrlData).isNull());
    EXPECT_TRUE(store.value(Model::kMediaEntity, "song-a", Model::kCreationDate).isDate());
    // The root passes through insertCollections like a playlist, so it too gets the own-order sort
    // type, 2.
    EXPECT_EQ(sortType(OVMusicLocalStoreCoordinator::kRootPlaylist), 2);
    EXPECT_EQ(sortType("playlist-p"), 2);
    // These lists grow only by newly inserted media, which is why the playlist of the same call is
    // absent.
    EXPECT_THAT(originalOrder(), ElementsAre("song-a"));
    EXPECT_THAT(playerOrder(), ElementsAre("song-a"));
}

TEST_F(AddItemsTest, TheSameSongTwiceIsOneMediaListedTwiceInThePlaylist) {
    // The target has to be stored beforehand: addItems never creates a missing one, it reports it.
    ASSERT_EQ(add({collection("playlist-p")}, nullptr), std::nullopt);
    auto song = OVTestMedia::make("song-a");
    ASSERT_EQ(add({song}, collection("playlist-p")), std::nullopt);
    // The order read back is [song-a]; linking appends song-a and song-b, giving three entries.
    // The contains relation holds each child once and so has two.
    ASSERT_EQ(add({song, OVTestMedia::make("song-b")}, collection("playlist-p")), std::nullopt);

    MediaStoreContents store = inspector();
    EXPECT_THAT(store.identifiers(Model::kMediaEntity), ElementsAre("song-a", "song-b"));
    EXPECT_EQ(store.order("playlist-p"), (std::vector<std::string>{"song-a", "song-a", "song-b"}));
    EXPECT_THAT(store.related(Model::kCollectionEntity, "playlist-p", Model::kContains),
                ElementsAre("song-a", "song-b"));
    EXPECT_THAT(originalOrder(), ElementsAre("song-a", "song-b"));
    EXPECT_THAT(playerOrder(), ElementsAre("song-a", "song-b"));
    // A stored song is reused as it is: its file is not asked for again.
    EXPECT_EQ(song->playUrlRequests(), 1);
}

TEST_F(AddItemsTest, ImportOnlyTwiceKeepsOneMediaEachAndLinksNothing) {
    // Also within one call: the second "song-a" finds the first one of the same run.
    Items songs{OVTestMedia::make("song-a"), OVTestMedia::make("song-b"), OVTestMedia::make("song-a")};
    // The third item finds the object the first one put into the run's table. In the second call
    // the lookup finds both songs, nothing is inserted, and the order lists stay as they are.
    ASSERT_EQ(add(songs, nullptr, true), std::nullopt);
    ASSERT_EQ(add(songs, nullptr, true), std::nullopt);

    MediaStoreContents store = inspector();
    EXPECT_THAT(store.identifiers(Model::kMediaEntity), ElementsAre("song-a", "song-b"));
    // An import has no parent, so not even the root playlist is created.
    EXPECT_THAT(store.identifiers(Model::kCollectionEntity), IsEmpty());
    EXPECT_THAT(originalOrder(), ElementsAre("song-a", "song-b"));
    EXPECT_THAT(playerOrder(), ElementsAre("song-a", "song-b"));
}

TEST_F(AddItemsTest, AQueueListAddedTwiceIsOneCollectionThatKeepsItsEntriesAndIsNeverLinked) {
    auto upNext = collection(OVMusicLocalStoreCoordinator::kUpNextQueue);
    ASSERT_EQ(add({upNext, collection("playlist-p")}, nullptr), std::nullopt);
    const std::vector<OVMixedSourceRecord> records{{"song-a", 0}, {"station", 3}};
    // Synchronous, so the records are in place before the next add. They give the list contents
    // that a careless second insert would overwrite with the empty order of the object passed in.
    home_.coordinator()->addMediaItemsToQueueCollection(upNext, records, {});
    ASSERT_EQ(add({upNext}, nullptr), std::nullopt);
    ASSERT_EQ(add({upNext}, collection("playlist-p")), std::nullopt);

    MediaStoreContents store = inspector();
    EXPECT_EQ(store.count(Model::kCollectionEntity, OVMusicLocalStoreCoordinator::kUpNextQueue), 1u);
    EXPECT_EQ(store.records(OVMusicLocalStoreCoordinator::kUpNextQueue), records);
    EXPECT_EQ(store.order(OVMusicLocalStoreCoordinator::kRootPlaylist), std::vector<std::string>{"playlist-p"});
    // A queue list is handled before any linking, so the target's order is neither extended nor
    // written back.
    EXPECT_EQ(store.order("playlist-p"), std::vector<std::string>{});
    EXPECT_THAT(store.related(Model::kCollectionEntity, OVMusicLocalStoreCoordinator::kUpNextQueue,
                              Model::kBelongsToCollections),
                IsEmpty());
    EXPECT_EQ(sortType(OVMusicLocalStoreCoordinator::kUpNextQueue), 2);
}

TEST_F(AddItemsTest, APlaylistAddedToAPlaylistIsLinkedAsAChildNotAsASong) {
    ASSERT_EQ(add({collection("playlist-p")}, nullptr), std::nullopt);
    ASSERT_EQ(add({collection("playlist-q")}, collection("playlist-p")), std::nullopt);

    MediaStoreContents store = inspector();
    // Songs and child playlists share the parent's one order list; only the relation,
    // has_Collections or contains, tells them apart.
    EXPECT_EQ(store.order("playlist-p"), std::vector<std::string>{"playlist-q"});
    EXPECT_THAT(store.related(Model::kCollectionEntity, "playlist-p", Model::kHasCollections),
                ElementsAre("playlist-q"));
    EXPECT_THAT(store.related(Model::kCollectionEntity, "playlist-p", Model::kContains), IsEmpty());
}

TEST_F(AddItemsTest, AMissingTargetFailsWith309NamingItAndStillStoresTheSongs) {
    // With no parent found the song is still inserted and saved, only unlinked. The 309 error is
    // built after the successful save, so an error here does not mean that nothing was stored.
    std::optional<fnd::Error> error = add({OVTestMedia::make("song-a")}, collection("gone"));

    ASSERT_TRUE(error);
    EXPECT_EQ(error->domain(), OVMusicLocalStoreCoordinator::kAddToCollectionFailDomain);
    EXPECT_EQ(error->code(), 309);
    ASSERT_TRUE(error->userInfo().isDictionary());
    // The error table is keyed by identifier; the single entry shows that the song itself caused
    // no error.
    EXPECT_EQ(error->userInfo().size(), 1u);
    EXPECT_TRUE(error->userInfo().contains("gone"));
    EXPECT_EQ(inspector().count(Model::kMediaEntity, "song-a"), 1u);
    EXPECT_EQ(inspector().count(Model::kCollectionEntity, "gone"), 0u);
}

TEST_F(AddItemsTest, APlayUrlAnsweredFromAnotherThreadIsStored) {
    auto song = OVTestMedia::make("song-late");
    // The store queue blocks on a condition variable until every asked item has answered or ten
    // seconds have passed, so the answer must be able to arrive from a different thread.
    song->setAnswer(OVTestMedia::Answer::FromAnotherThread);
    ASSERT_EQ(add({song}, nullptr, true), std::nullopt);

    EXPECT_EQ(inspector().value(Model::kMediaEntity, "song-late", Model::kPlayUrl),
              fnd::Value(OVTestMedia::playUrlFor("song-late")));
}

TEST_F(AddItemsTest, ACallLongerThanOneWriteBlockStoresEverySongOnce) {
    Items songs;
    // With 256 items to a block, 600 songs make slices of 256, 256 and 88, which covers full
    // blocks and a shorter last one. All of them go out in one save.
    for (int n = 0; n < 600; ++n) {
        songs.push_back(OVTestMedia::make("song-" + std::to_string(n)));
    }
    ASSERT_EQ(add(songs, nullptr, true), std::nullopt);

    // What reached the file, read by a coordinator of its own.
    MediaStoreContents file(OVMusicLocalStoreCoordinator::make(home_.storePath()));
    EXPECT_EQ(file.identifiers(Model::kMediaEntity).size(), 600u);
    EXPECT_EQ(originalOrder().size(), 600u);
    // The last entry shows that the order of the items survives the slicing.
    EXPECT_EQ(originalOrder().back(), "song-599");
}

TEST_F(AddItemsTest, ACancelledRequestStillAddsButNeverCompletes) {
    bool called = false;
    auto request = home_.coordinator()->addItems({OVTestMedia::make("song-a")}, nullptr, true,
                                                 [&](std::optional<fnd::Error>) { called = true; });
    // Cancelling after the call is early enough: cancellation is checked when the completion's
    // turn on the main queue comes, not when the work is queued. The store work itself never looks
    // at it.
    request->setIsCancelled(true);
    home_.settle();
    // Gives a wrongly delivered completion its chance to run; without this the flag would be false
    // whatever the code did.
    home_.pumpMainQueue();

    EXPECT_FALSE(called);
    EXPECT_EQ(inspector().count(Model::kMediaEntity, "song-a"), 1u);
}

// A file size limit of one byte turns every write of the store into a refused one, as a full disk or a read-only
// medium would; unlike file modes it binds a superuser too.
class RefusedWrites {
public:
    RefusedWrites() {
        getrlimit(RLIMIT_FSIZE, &previous_);
        // Must come before the limit is lowered: the default action of SIGXFSZ ends the process,
        // while with the signal ignored the write fails with an error.
        previousHandler_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = previous_;
        // Only the soft limit changes. An unprivileged process may raise that again up to the hard
        // limit, which the destructor relies on.
        limit.rlim_cur = 1;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    // Undone in reverse, so the signal stays ignored until the limit is lifted. Both settings hold
    // for the whole process, so keep the object's scope short.
    ~RefusedWrites() {
        setrlimit(RLIMIT_FSIZE, &previous_);
        std::signal(SIGXFSZ, previousHandler_);
    }

private:
    rlimit previous_{};
    void (*previousHandler_)(int) = nullptr;
};

TEST_F(AddItemsTest, ASaveThatCannotBeWrittenReachesTheCompletionAndIsPresented) {
    ASSERT_EQ(add({OVTestMedia::make("song-a")}, nullptr, true), std::nullopt);
    // Leaves the list empty, so that the one entry expected below can only come from the refused
    // save.
    home_.clearPresentedErrors();

    std::optional<fnd::Error> error;
    {
        RefusedWrites refused;
        error = add({OVTestMedia::make("song-b")}, nullptr, true);
    }

    ASSERT_TRUE(error);
    // The save's own error is passed on, not one from the 308 domain: that one is built only after
    // a save has succeeded. Only a unique conflict is retried.
    EXPECT_EQ(error->domain(), store::kErrorDomain);
    ASSERT_EQ(home_.presentedErrors().size(), 1u);
    EXPECT_EQ(home_.presentedErrors()[0].error, *error);
    EXPECT_FALSE(home_.presentedErrors()[0].fatal);

    // The refused song is dropped, not carried into the next save to fail it again.
    ASSERT_EQ(add({OVTestMedia::make("song-c")}, nullptr, true), std::nullopt);
    MediaStoreContents file(OVMusicLocalStoreCoordinator::make(home_.storePath()));
    EXPECT_THAT(file.identifiers(Model::kMediaEntity), ElementsAre("song-a", "song-c"));
    // song-b is missing here too, because the defaults are written only after a successful save.
    EXPECT_THAT(originalOrder(), ElementsAre("song-a", "song-c"));
}

// A song whose play URL is asked for after the store was looked up: the moment another writer's save can land
// between the lookup and this call's own save.
class SongAskedAfterTheLookup : public OVTestMedia {
public:
    SongAskedAfterTheLookup(std::string identifier, std::function<void()> whenAsked)
        : OVTestMedia(std::move(identifier)), whenAsked_(std::move(whenAsked)) {}

    void requestPlayURL(std::function<void(std::optional<fnd::Url>)> completion) override {
        // The hook is taken out before it runs, so it fires at most once even if the song is asked
        // again.
        if (auto whenAsked = std::exchange(whenAsked_, nullptr)) {
            whenAsked();
        }
        OVTestMedia::requestPlayURL(std::move(completion));
    }

private:
    std::function<void()> whenAsked_;
};

TEST_F(AddItemsTest, ASongAnotherWriterStoresMeanwhileIsReusedAndLinkedNotInsertedTwice) {
    ASSERT_EQ(add({collection("list")}, nullptr), std::nullopt);
    auto other = OVMusicLocalStoreCoordinator::make(home_.storePath());
    auto shared = std::make_shared<SongAskedAfterTheLookup>("shared", [&] {
        // Runs on the first coordinator's store queue but outside its context blocks, so waiting
        // for the other coordinator's separate queue cannot block on itself.
        other->addItems({OVTestMedia::make("shared", "Theirs")}, nullptr, true, nullptr);
        // The queue is serial, so this empty block returns only after the other writer's add,
        // including its save, has finished.
        other->dispatchQueue()->sync([] {});
    });

    // The first attempt looks up "shared" and finds nothing, the hook stores it, and the save
    // fails with a unique conflict and is rolled back. The second attempt finds the stored song,
    // links it, and inserts own-1 afresh.
    ASSERT_EQ(add({shared, OVTestMedia::make("own-1")}, collection("list")), std::nullopt);
    // A further add shows that the context is still usable after the rollback.
    ASSERT_EQ(add({OVTestMedia::make("own-2")}, collection("list")), std::nullopt);

    MediaStoreContents file(OVMusicLocalStoreCoordinator::make(home_.storePath()));
    EXPECT_THAT(file.identifiers(Model::kMediaEntity), ElementsAre("shared", "own-1", "own-2"));
    // Reuse leaves the stored fields alone, so the other writer's name stays.
    EXPECT_EQ(file.value(Model::kMediaEntity, "shared", Model::kName), fnd::Value("Theirs"));
    EXPECT_EQ(file.order("list"), (std::vector<std::string>{"shared", "own-1", "own-2"}));
    EXPECT_THAT(file.related(Model::kMediaEntity, "shared", Model::kBelongsTo), ElementsAre("list"));
    // The set of items already asked is carried into the next attempt, so a retry neither asks nor
    // waits again.
    EXPECT_EQ(shared->playUrlRequests(), 1);
    // Only a failure that ends the call is presented; a clash followed by a successful retry is
    // merely logged.
    EXPECT_TRUE(home_.presentedErrors().empty());
}

} // namespace
