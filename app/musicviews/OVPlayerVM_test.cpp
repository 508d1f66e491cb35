/*
 * Drives the player view model over a real media player, music queue and radio queue, and
 * substitutes recorders or switches for the engine players, the network and the alerts. A test
 * loads a file or a station through the fixture, gives the view model a command, and then compares
 * the engine log, the recorded alerts, the posted notices and the queue's lists with what it
 * expects. Much of the work finishes later on the store's or the main queue, so a check on such a
 * result has to come after settle(). Reading the engine log empties it, which is why tests call it
 * once just before the step they measure.
 */
#include "app/musicviews/OVPlayerVM.h"

#include "app/director/OrvoMediaPlayer.h"
#include "app/director/testsupport/MediaPlayerFakes.h"
#include "app/media/OVFinderMediaItem.h"
#include "app/media/OVMusicLocalStoreCoordinator.h"
#include "app/media/testsupport/MediaStoreFixtureLibrary.h"
#include "app/media/testsupport/MediaStoreTestHome.h"
#include "app/media/testsupport/OVTestMedia.h"
#include "app/music/OVMusicPlayerQueue.h"
#include "app/music/OVRadioMusicQueue.h"
#include "app/radio/Radio.h"

#include "platform/foundation/FileSystem.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/net/testsupport/FakeReachability.h"
#include "platform/ui/Image.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using media::test::MediaStoreFixtureLibrary;
using media::test::MediaStoreTestHome;
using media::test::OVTestMedia;
using Ids = std::vector<std::string>;
using Status = OVPlayerControl::Status;

// A station as the radio client will hand one: a stream address, a description and a logo.
class TestStation : public OVRadioMusicQueue::Station {
public:
    TestStation(std::string identifier, std::string description)
        : identifier_(std::move(identifier)), description_(std::move(description)) {}

    std::string identifier() const override { return identifier_; }
    std::string name() const override { return "Station " + identifier_; }
    OVMediaContentType mediaType() const override { return OVMediaContentType::audio; }
    OVMusicDataStoreType mediaSource() const override { return OVMusicDataStoreType::OVMusicDataStoreTypeRadio; }
    std::optional<std::string> albumName() const override { return std::nullopt; }
    std::optional<std::string> artistName() const override { return std::nullopt; }
    // Completes before the request returns, with no picture, so a station here has no artwork of
    // its own.
    void requestArtwork(std::function<void(std::shared_ptr<ui::Image>)> completion) override { completion(nullptr); }
    // The station itself is ready to play at any time, so when a play command fails in these tests
    // the cause is the network check and not the station.
    void requestAvailability(std::function<void(bool)> completion) override { completion(true); }
    // The address differs by identifier alone and is given before the call returns, so loading a
    // station needs no real lookup.
    void requestPlayURL(std::function<void(std::optional<fnd::Url>)> completion) override {
        completion(fnd::Url::parse("https://radio.example/" + identifier_));
    }
    void requestDuration(std::function<void(double)> completion) override { completion(0); }
    // Handed out raw, line breaks and tabs included; taking them out is the view model's part,
    // which the description test checks.
    std::string radioDescription() const override { return description_; }
    std::string logo() const override { return {}; }

private:
    std::string identifier_;
    std::string description_;
};

// Keeps the order and the length of the list. A null item becomes "<null>", so a hole shows up in
// the failure text instead of crashing the test.
Ids idsOf(const std::vector<std::shared_ptr<OVMediaItem>>& items) {
    Ids ids;
    for (const auto& item : items) {
        ids.push_back(item ? item->identifier() : "<null>");
    }
    return ids;
}

// Compares whole entries, not parts of them: "file: play" is not found in a log that holds only
// "file: pause" or a longer text starting the same way.
bool contains(const std::vector<std::string>& log, const std::string& entry) {
    return std::find(log.begin(), log.end(), entry) != log.end();
}

// The program's music side over a store of its own: the real media player on recording engine players, the real
// queue and radio queue, a switchable network, and the alerts recorded instead of shown.
class PlayerVMTest : public ::testing::Test {
protected:
    // Player and queue need each other, so both are made first and then joined: the player is the
    // queue's delegate and the queue is the player's data source. The view model comes after this
    // wiring, because it is built over objects that already work together.
    void SetUp() override {
        player = std::make_shared<OrvoMediaPlayer>(OrvoMediaPlayer::EffectsSource{}, engines.services());
        queue = std::make_shared<OVMusicPlayerQueue>();
        queue->setLocalStoreCoordinator(home.coordinator());
        queue->setDelegate(player);
        player->setDatasource(queue);
        radio = std::make_shared<OVRadioMusicQueue>();
        radio->setPlayerDelegate(player);
        // The two queues are joined here alone: when a station has loaded, the music queue gives
        // up its current item, so that a song and a station are not both current.
        radio->setStationLoaded([this] { queue->releaseCurrentItemForRadio(); });
        makeViewModel();
        reloads = fnd::NotificationCenter::defaultCenter().addObserver(
            OVPlayerVM::kReloadPlayerQueueListNotification, nullptr, nullptr, [this](const auto&) { ++reloadPosts; });
        // Records the notice itself beside the alert it leads to, as "domain code", for example
        // "OVNetworkFailure 259". That lets a test tell a failure that was posted from one that
        // was shown.
        errors = fnd::NotificationCenter::defaultCenter().addObserver(
            OVPlayerVM::kMediaPlayBackErrorNotification, nullptr, nullptr, [this](const auto& notification) {
                // A notice without the entry, or with one that does not convert to an error,
                // records nothing.
                const fnd::Value* entry = notification.userInfo.find(OVPlayerVM::kErrorKey);
                if (auto error = entry ? OrvoMediaPlayer::errorFromValue(*entry) : std::nullopt) {
                    postedErrors.push_back(error->domain() + " " + std::to_string(error->code()));
                }
            });
    }
    // The observers capture the fixture, so they go first. The last settle() runs answers still
    // waiting after the view model is gone, while the store, the queues and the player still
    // exist.
    void TearDown() override {
        reloads->remove();
        errors->remove();
        vm.reset();
        settle();
    }

    // Fills all five services, since an empty member would fall back to the program's own alerts
    // and browser. The error alerts also record the error's domain, so "playback engine" tells
    // both which alert was shown and which error reached it.
    void makeViewModel() {
        OVPlayerVM::Services services;
        services.showNetworkAlert = [this] { alerts.push_back("network"); };
        services.showPlaybackErrorAlert = [this](const fnd::Error& e) { alerts.push_back("playback " + e.domain()); };
        services.showRadioPlaybackErrorAlert = [this](const fnd::Error& e) {
            alerts.push_back("streaming " + e.domain());
        };
        services.showFileDeletedAlert = [this] { alerts.push_back("file deleted"); };
        services.browserPanel = [] { return std::shared_ptr<OVBrowserPanel>(); };
        vm = std::make_shared<OVPlayerVM>(player, queue, radio, services);
    }

    // Store work can put answers on the main queue, and those can start store work again, so the
    // two are drained in turn for several rounds. The count is fixed and waits for no condition; a
    // result made on another thread needs home.waitFor instead.
    void settle() {
        for (int round = 0; round < 8; ++round) {
            home.settle();
            home.pumpMainQueue();
        }
    }

    // A station loaded into the player without starting, as after a restart.
    std::shared_ptr<TestStation> loadStation(const std::string& description = "Jazz all night") {
        auto station = std::make_shared<TestStation>("jazz", description);
        // Has to come before the station is set, because the radio queue would otherwise be free
        // to start it on loading.
        radio->setShouldAutoPlay(false);
        radio->setActiveRadioItem(station);
        radio->setActiveRadio(station);
        settle();
        // The player has its station only after settle(); the view model then takes over the
        // player's item, so both name the same one.
        vm->refreshActiveMediaItem();
        return station;
    }
    // A real file loaded into the player without starting, and shown by the view model.
    std::shared_ptr<OVFinderMediaItem> loadFile(const std::string& name) {
        const std::string path = fileIn(name);
        // The content need not be audio, because the engine players are fakes. The file must
        // exist, though: setActiveItem() below asks whether it can be played and would record a
        // "file deleted" alert.
        EXPECT_TRUE(fnd::FileSystem::writeAtomically(path, "not really audio").ok());
        auto item = OVFinderMediaItem::make(path);
        // Goes straight to the player and past the music queue, so the queue's lists stay as they
        // were.
        player->loadItem(item->mediaURL(), item, false, {}, nullptr);
        settle();
        vm->setActiveItem(item);
        return item;
    }
    // Taking the log also clears it. Keep the result in a variable when more than one check needs
    // it.
    std::vector<std::string> engineLog() { return engines.takeLog(); }
    std::string fileIn(const std::string& name) const { return home.path() + "/" + name; }
    std::shared_ptr<fnd::UserDefaults> defaults() { return fnd::UserDefaults::standardUserDefaults(); }

    // Declared first and so destroyed last: members go in reverse order, which keeps the store's
    // home, the network and the engines alive until the view model, the queues and the player are
    // gone.
    MediaStoreTestHome home;
    // The first flag is whether the Internet can be reached, so a test starts online unless it
    // calls network.set().
    net::test::FakeReachability network{{true, false}};
    directortest::FakeMediaEngines engines;
    std::shared_ptr<OrvoMediaPlayer> player;
    std::shared_ptr<OVMusicPlayerQueue> queue;
    std::shared_ptr<OVRadioMusicQueue> radio;
    std::shared_ptr<OVPlayerVM> vm;
    std::vector<std::string> alerts;
    std::vector<std::string> postedErrors;
    int reloadPosts = 0;
    std::shared_ptr<fnd::NotificationCenter::Observation> reloads;
    std::shared_ptr<fnd::NotificationCenter::Observation> errors;
};

// ---- The play command.

TEST_F(PlayerVMTest, AStationStartsOnlyWhileTheInternetCanBeReached) {
    for (const bool online : {false, true}) {
        SCOPED_TRACE(online ? "online" : "offline");
        loadStation();
        ASSERT_TRUE(vm->isRadioActive());
        engineLog();
        alerts.clear();
        postedErrors.clear();
        // Set beforehand so that its value afterwards tells how far the command came: cleared when
        // it ran to its end, still set when it stopped early.
        defaults()->setBool(OVPlayerVM::kMusicPlayerShouldSetActiveItem, true);
        network.set({online, false});

        vm->startPlayback();
        settle();

        const std::vector<std::string> log = engineLog();
        // One check for both rounds: the stream must be told to play when online and must not be
        // when offline.
        EXPECT_EQ(contains(log, "stream: play"), online);
        if (online) {
            EXPECT_TRUE(alerts.empty());
            EXPECT_TRUE(postedErrors.empty());
            EXPECT_FALSE(defaults()->boolForKey(OVPlayerVM::kMusicPlayerShouldSetActiveItem));
        } else {
            // Comparing the whole lists also rules out a second notice or a second alert for the
            // same failure.
            EXPECT_EQ(postedErrors, std::vector<std::string>{"OVNetworkFailure 259"});
            EXPECT_EQ(alerts, std::vector<std::string>{"network"});
            // The network failure stops the command before its last step.
            EXPECT_TRUE(defaults()->boolForKey(OVPlayerVM::kMusicPlayerShouldSetActiveItem));
        }
    }
}

// The file that still exists goes first. It proves that "file: play" is what the engine logs,
// without which its absence for the deleted file would mean nothing.
TEST_F(PlayerVMTest, ADeletedFilePausesAndTellsTheUserInsteadOfPlaying) {
    auto kept = loadFile("kept.wav");
    engineLog();
    vm->startPlayback();
    // Read without settle(): for a file, the availability check and the play must both be done
    // before startPlayback() returns.
    EXPECT_TRUE(contains(engineLog(), "file: play"));
    EXPECT_TRUE(alerts.empty());

    auto gone = loadFile("gone.wav");
    // Removed after loading, not before, so that the alert checked below comes from the play
    // command and not from loadFile() showing the item.
    std::filesystem::remove(gone->mediaURL().path());
    engineLog();
    vm->startPlayback();
    const std::vector<std::string> log = engineLog();
    EXPECT_FALSE(contains(log, "file: play"));
    EXPECT_EQ(alerts, std::vector<std::string>{"file deleted"});

    // Showing a file that went away tells the user as well.
    alerts.clear();
    // The item is already the active one, so this also shows that setting the same item again
    // repeats the availability check.
    vm->setActiveItem(gone);
    EXPECT_EQ(alerts, std::vector<std::string>{"file deleted"});
}

TEST_F(PlayerVMTest, PlayWithNothingCurrentPlaysTheFirstItemOfTheActiveCollection) {
    ASSERT_FALSE(MediaStoreFixtureLibrary::write(*home.coordinator()));
    std::shared_ptr<OVDataStoreItemCollection> jazz;
    // The error is not looked at: a failed fetch, or an item that is no collection, leaves jazz
    // null and the assertion after settle() stops the test.
    home.coordinator()->fetchCollection(MediaStoreFixtureLibrary::kJazz,
                                        OVMusicLocalStoreItemType::OVMusicLocalStoreItemTypePlaylist,
                                        [&](std::shared_ptr<OVDataStoreItem> found, std::optional<fnd::Error>) {
                                            jazz = std::dynamic_pointer_cast<OVDataStoreItemCollection>(found);
                                        });
    settle();
    ASSERT_TRUE(jazz);
    queue->setActiveCollection(jazz);
    // Set to true so that the check at the end can see playback clear it.
    defaults()->setBool(OVPlayerVM::kShouldRemovePreviousItems, true);

    // A fresh fixture has no current and no active item, so with the collection set the wish is
    // accepted. It only stores the wish; startPlayback() then fills the list and plays.
    ASSERT_TRUE(vm->markActiveItemPending());
    vm->startPlayback();
    settle();

    std::shared_ptr<OVMediaItem> current = queue->currentPlayingItem();
    ASSERT_TRUE(current) << "the up-next list was emptied and nothing played";
    EXPECT_EQ(current->identifier(), MediaStoreFixtureLibrary::kWhat);
    // The playlist's first item has become current and so is no longer up next; the two behind it
    // stay in playlist order.
    EXPECT_EQ(idsOf(queue->orderedUpNextItems()),
              (Ids{MediaStoreFixtureLibrary::kPercent, MediaStoreFixtureLibrary::kBlue}));
    EXPECT_FALSE(defaults()->boolForKey(OVPlayerVM::kShouldRemovePreviousItems));
    EXPECT_FALSE(defaults()->boolForKey(OVPlayerVM::kMusicPlayerShouldSetActiveItem));
}

TEST_F(PlayerVMTest, NextAndPreviousLeaveTheMusicQueueAloneWhileAStationPlays) {
    auto a = OVTestMedia::make("a");
    auto b = OVTestMedia::make("b");
    queue->playItem(a);
    queue->appendToUpNext({b}, OVMusicPlayerQueue::UpNextCompletion::notify);
    settle();
    // Loading the station makes the queue release "a" through the callback set in SetUp(). The
    // list is noted after that, so the comparison below measures just the two step commands.
    auto station = loadStation();
    ASSERT_TRUE(vm->isRadioActive());
    // The station took the player; the queue keeps its lists for when music resumes.
    const Ids upNext = idsOf(queue->orderedUpNextItems());

    vm->playNext();
    vm->playPrevious();
    settle();

    EXPECT_EQ(idsOf(queue->orderedUpNextItems()), upNext);
    // Compared by pointer: the view model and the player must still hold this very station, not
    // one with an equal identifier.
    EXPECT_EQ(vm->activeItem(), station);
    EXPECT_EQ(player->activeMediaItem(), station);
}

TEST_F(PlayerVMTest, NothingStartsUnlessThePlayerHasOnlyLoadedItsItem) {
    queue->playItem(OVTestMedia::make("a"));
    settle();
    ASSERT_TRUE(queue->currentPlayingItem());
    // The queue has a current item throughout, so the status alone decides. A paused player
    // answers false, because it has begun its item and needs resuming, not a new start.
    const struct {
        OrvoPlayerStatus status;
        bool canStart;
    } cases[] = {
        {OrvoPlayerStatus::uninitialized, true}, {OrvoPlayerStatus::prepared, true}, {OrvoPlayerStatus::playing, false},
        {OrvoPlayerStatus::pause, false},        {OrvoPlayerStatus::stop, false},    {OrvoPlayerStatus::error, false},
        {OrvoPlayerStatus::buffering, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.status));
        player->setPlayerStatus(c.status);
        settle();
        EXPECT_EQ(vm->canStartActiveQueueItem(), c.canStart);
    }
}

// ---- Dropped and opened items.

TEST_F(PlayerVMTest, DroppedItemsJoinTheUpNextListAndStartItOnlyWhenItWasEmpty) {
    auto first = OVTestMedia::make("first");
    vm->addDroppedItemsToQueue({first});
    // Read before settle(), so this is the choice the call itself made from the list as it was:
    // empty here, so play; holding "first" at the second drop, so do not.
    EXPECT_TRUE(queue->shouldAutoPlay()) << "dropped onto an empty list";
    settle();
    ASSERT_EQ(idsOf(queue->orderedUpNextItems()).back(), "first");

    vm->addDroppedItemsToQueue({OVTestMedia::make("second")});
    EXPECT_FALSE(queue->shouldAutoPlay()) << "dropped onto a list that has items";
    settle();
    // One reload for each of the two drops so far.
    EXPECT_EQ(reloadPosts, 2);
    EXPECT_TRUE(queue->orderedUserUpNextItems().empty()) << "drops belong to the up-next list, not the user's";

    loadStation();
    // Noted after the station loaded, so the comparison sees what the third drop does and nothing
    // else.
    const Ids before = idsOf(queue->orderedUpNextItems());
    vm->addDroppedItemsToQueue({OVTestMedia::make("third")});
    settle();
    EXPECT_EQ(idsOf(queue->orderedUpNextItems()), before);
    EXPECT_EQ(reloadPosts, 2) << "nothing is posted while a station plays";
}

TEST_F(PlayerVMTest, TheRoutersReferencesResolveToStoredItemsElseToTheirFiles) {
    ASSERT_FALSE(MediaStoreFixtureLibrary::write(*home.coordinator()));
    const std::string loose = fileIn("Loose Song.flac");
    ASSERT_TRUE(fnd::FileSystem::writeAtomically(loose, "x").ok());

    // A known identifier is enough; the empty path is not needed because the store is asked first.
    std::shared_ptr<OVMediaItem> stored = vm->mediaItemForRef({MediaStoreFixtureLibrary::kBlue, ""});
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->name(), "Blue in Green");
    // The store does not know this identifier, so the item is made from the path. It takes the
    // reference's identifier and is named after the file, extension included.
    std::shared_ptr<OVMediaItem> file = vm->mediaItemForRef({"opened-1", loose});
    ASSERT_TRUE(file);
    EXPECT_EQ(file->identifier(), "opened-1");
    EXPECT_EQ(file->name(), "Loose Song.flac");
    // The view model remembers file items by weak pointer, so it is the variable held here that
    // keeps the item alive. With no owner left, the same reference would get a new item.
    EXPECT_EQ(vm->mediaItemForRef({"opened-1", loose}), file) << "one reference, one item";
    EXPECT_FALSE(vm->mediaItemForRef({"nowhere", ""}));

    // Files dropped on a panel reach the up-next list through the router's references, in their order.
    OVPlayerControl& control = *vm;
    // Called through the base class, as the router does, which picks the overload taking
    // references. One comes from a file and one from the store, and the order given must survive
    // the mix.
    control.addDroppedItemsToQueue({{"opened-1", loose}, {MediaStoreFixtureLibrary::kWhat, ""}});
    settle();
    EXPECT_EQ(idsOf(queue->orderedUpNextItems()), (Ids{"opened-1", MediaStoreFixtureLibrary::kWhat}));
}

TEST_F(PlayerVMTest, FilesOpenedFromOutsideAreCollectedWithFoldersWalked) {
    const std::string folder = fileIn("Album");
    std::filesystem::create_directories(folder + "/Disc 2");
    // Written out of order on purpose and with one file that is not audio, so that sorting and
    // filtering both show in the answer.
    for (const std::string name : {"/b.mp3", "/a.flac", "/notes.txt", "/Disc 2/c.wav"}) {
        ASSERT_TRUE(fnd::FileSystem::writeAtomically(folder + name, "x").ok());
    }
    // Folders are walked off the main thread; the answer comes on the main queue.
    std::optional<std::vector<OVMediaItemRef>> collected;
    bool answered = false;
    // The missing file is passed over and does not spoil the answer for the folder beside it.
    vm->collectMediaItems({folder, fileIn("missing.mp3")}, [&](std::optional<std::vector<OVMediaItemRef>> items) {
        collected = std::move(items);
        answered = true;
    });
    ASSERT_TRUE(home.waitFor([&] { return answered; }));
    ASSERT_TRUE(collected);
    std::vector<std::string> paths;
    for (const OVMediaItemRef& ref : *collected) {
        paths.push_back(ref.path.substr(folder.size()));
        EXPECT_EQ(vm->mediaItemForRef(ref)->identifier(), ref.identifier);
    }
    // Sorted by character code within the folder: the capital D of "Disc 2" (68) comes before "a"
    // (97), so the subfolder's song leads. The text file is left out.
    EXPECT_EQ(paths, (std::vector<std::string>{"/Disc 2/c.wav", "/a.flac", "/b.mp3"}));

    // Must be reset, or the next waitFor() would return at once on the first answer's flag.
    answered = false;
    vm->collectMediaItems({fileIn("missing.mp3"), folder + "/notes.txt"},
                          [&](std::optional<std::vector<OVMediaItemRef>> items) {
                              collected = std::move(items);
                              answered = true;
                          });
    ASSERT_TRUE(home.waitFor([&] { return answered; }));
    // When nothing playable is found the answer is no list at all, not an empty one. The variable
    // still held the first result, so this also shows that it was overwritten.
    EXPECT_FALSE(collected);
}

// ---- Texts.

TEST_F(PlayerVMTest, TheActiveItemsTexts) {
    const struct {
        const char* name;
        std::optional<std::string> album;
        std::optional<std::string> artist;
        const char* title;
        const char* subtitle;
    } cases[] = {
        {"Blue", "Kind of Blue", "Miles", "Blue", "Kind of Blue, Miles"},
        {"Blue", "Kind of Blue", std::nullopt, "Blue", "Kind of Blue"},
        {"Blue", std::nullopt, "Miles", "Blue", "Unknown Album, Miles"},
        {"Blue", std::nullopt, std::nullopt, "Blue", "Unknown Album"},
        // An empty album is an album: it is not replaced.
        {"Blue", "", "Miles", "Blue", ", Miles"},
        // No name: the file's name from its address.
        {"", std::nullopt, std::nullopt, "nameless.mp3", "Unknown Album"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " / " + c.subtitle);
        auto item = OVTestMedia::make("nameless");
        item->setName(c.name);
        item->setAlbumName(c.album);
        item->setArtistName(c.artist);
        // Serves the row without a name: its title is the last part of this address. In the other
        // rows the name wins.
        item->setPlayURL(fnd::Url::fileURLWithPath("/music/nameless.mp3"));
        vm->setActiveItem(item);
        EXPECT_EQ(vm->activeItemTitle(), c.title);
        EXPECT_EQ(vm->activeItemSubtitle(), c.subtitle);
        // These items are not stations, so they have no description to show.
        EXPECT_EQ(vm->activeItemDescription(), OVPlayerVM::kNoDescriptionAvailable);
    }
    // What the desktop's media-player export reads.
    auto song = OVTestMedia::make("song-1", "Blue");
    song->setAlbumName("Kind of Blue");
    song->setArtistName("Miles");
    vm->setActiveItem(song);
    // The artist comes before the album here, the other way round from the subtitle, which reads
    // "Kind of Blue, Miles".
    EXPECT_EQ(vm->nowPlaying(), (OVNowPlaying{"song-1", "Blue", "Miles", "Kind of Blue", 0, ""}));

    // Without an item the title is empty, while the subtitle still falls back to the unknown
    // album; callers that need to know whether anything is shown should ask nowPlaying().
    vm->clearCurrentItem();
    EXPECT_EQ(vm->activeItemTitle(), "");
    EXPECT_EQ(vm->activeItemSubtitle(), "Unknown Album");
    EXPECT_FALSE(vm->nowPlaying());
}

TEST_F(PlayerVMTest, AStationsDescriptionLosesItsLineBreaksAndTabs) {
    // The characters are dropped, not turned into spaces, so the words on either side run
    // together.
    loadStation("Late\nnight\tjazz\r\n");
    EXPECT_EQ(vm->activeItemDescription(), "Latenightjazz");
    loadStation("");
    EXPECT_EQ(vm->activeItemDescription(), OVPlayerVM::kNoDescriptionAvailable);
    // The radio client's stations tell theirs the same way.
    vm->setActiveItem(std::make_shared<Radio>("Jazz FM", "", "jazz-fm", "Smooth\tjazz"));
    EXPECT_EQ(vm->activeItemDescription(), "Smoothjazz");
}

// ---- Errors.

TEST_F(PlayerVMTest, AnErrorShowsTheAlertOfWhatFailedThenPauses) {
    // The rows cover the order of the choice: the network domain wins over everything, then the
    // kind of the player's item, and only with no item the notice. So the same media notice gives
    // "playback helper" for a file but "streaming stream" when nothing is loaded.
    const struct {
        const char* notice;
        const char* playing; // "file", "station" or "" for nothing
        const char* domain;
        std::vector<std::string> alerts;
    } cases[] = {
        {OVPlayerVM::kPlayBackErrorNotification, "file", "engine", {"playback engine"}},
        // A file the helper program could not play is no streaming failure.
        {OVPlayerVM::kMediaPlayBackErrorNotification, "file", "helper", {"playback helper"}},
        {OVPlayerVM::kMediaPlayBackErrorNotification, "station", "stream", {"streaming stream"}},
        {OVPlayerVM::kPlayBackErrorNotification, "station", "engine", {"streaming engine"}},
        {OVPlayerVM::kMediaPlayBackErrorNotification, "", "stream", {"streaming stream"}},
        {OVPlayerVM::kPlayBackErrorNotification, "", "engine", {"playback engine"}},
        {OVPlayerVM::kMediaPlayBackErrorNotification, "file", "OVNetworkFailure", {"network"}},
        {OVPlayerVM::kPlayBackErrorNotification, "station", "OVNetworkFailure", {"network"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.notice) + " " + c.playing + " " + c.domain);
        if (std::string(c.playing) == "file") {
            loadFile("song.wav");
        } else if (std::string(c.playing) == "station") {
            loadStation();
        } else {
            // Leaves the player without an item, which makes the notice's own fallback alert
            // decide.
            player->resetPlayer();
        }
        // Something must be playing for the pause to be seen. Alerts and log entries from this
        // start are thrown away below, before the notice is posted.
        player->resumePlayback();
        settle();
        alerts.clear();
        engineLog();
        // The notice is delivered during the post, so alert and pause are checked without
        // settle(). The code 7 plays no part; the domain is what is recorded.
        fnd::NotificationCenter::defaultCenter().post(
            c.notice, player.get(),
            fnd::Value({{OVPlayerVM::kErrorKey, OrvoMediaPlayer::errorValue(fnd::Error(c.domain, 7))}}));
        EXPECT_EQ(alerts, c.alerts);
        // With nothing loaded there is no engine player whose pause could be logged.
        if (*c.playing) {
            EXPECT_TRUE(contains(engineLog(), std::string(c.playing) == "file" ? "file: pause" : "stream: pause"));
        }
    }

    // Without an error entry nobody is told, but the player still pauses.
    loadFile("song.wav");
    player->resumePlayback();
    settle();
    alerts.clear();
    engineLog();
    fnd::NotificationCenter::defaultCenter().post(OVPlayerVM::kPlayBackErrorNotification, player.get(),
                                                  fnd::Value::dictionary());
    EXPECT_TRUE(alerts.empty());
    EXPECT_TRUE(contains(engineLog(), "file: pause"));
}

// ---- Artwork.

TEST_F(PlayerVMTest, ArtworkFallsBackToTheDefaultPictureAndIsNotAskedWithoutAnItem) {
    int answers = 0;
    // Without an active item the completion is dropped, not called with null, so a caller must not
    // wait for it.
    vm->requestActiveItemArtwork([&](std::shared_ptr<ui::Image>) { ++answers; });
    EXPECT_EQ(answers, 0);

    vm->setActiveItem(OVTestMedia::make("bare"));
    std::shared_ptr<ui::Image> shown;
    vm->requestActiveItemArtwork([&](std::shared_ptr<ui::Image> image) {
        ++answers;
        shown = std::move(image);
    });
    // Exactly one answer, and before the request returned; the first request's completion has
    // still not run.
    EXPECT_EQ(answers, 1);
    // Compared by pointer, which relies on the same name giving the same image object.
    EXPECT_EQ(shown, ui::Image::named(OVPlayerVM::kDefaultAlbumArt));
}

} // namespace
