/*
 * Drives a real OVMusicPlayerQueue through next, previous, double click, deletion and radio
 * hand-over, and checks what it plays and how its lists change. The fixture builds a known
 * history, current item, up-next list and user's list, then clears the player's call log, so a
 * test sees only what its own commands caused. Results are read from three places: the queue's
 * ordered lists and their attached twins, the fake player's recorded calls, and the shared user
 * defaults. Repeat mode and the radio flags are written straight into those defaults, mostly after
 * the build, because the build itself plays items.
 */
#include "app/media/OVDefaultItemCollection.h"
#include "app/music/OVMusicEnvironment.h"
#include "app/music/OVMusicPlayerQueue.h"
#include "app/music/testsupport/MusicQueueFixtures.h"
#include "app/settings/OVDefaults.h"
#include "platform/foundation/UserDefaults.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

using music::test::Ids;
using music::test::MusicQueueTestHome;
using music::test::QueueNoticeRecorder;
using Items = OVMusicPlayerQueue::Items;

constexpr auto kLibrary = OVMusicDataStoreType::OVMusicDataStoreTypeITunes;

// Writes the stored mode directly: 0 is off, 1 repeats the current item, 2 repeats the whole list.
// The queue has to read it at each step, since tests change it between two commands.
void setRepeatMode(int64_t mode) {
    fnd::UserDefaults::standardUserDefaults()->setInteger(OVMusicPlayerQueue::kRepeatModeKey, mode);
}

// The list the current item was taken from, as stored in the defaults: 0 for up-next, 1 for the
// user's list.
int64_t recordedSection() {
    return OVDefaults::sharedDefaults()->musicQueueSectionType();
}

// A queue in a known state, built through its own entries: `history` played through, `current` taken from the
// up-next list (section 0), `upNext` after it and `user` on the user's list. Library songs, so every append
// commits at once; the lists are attached to collections so their twins can be checked.
class QueueNavigationTest : public ::testing::Test {
protected:
    // One object per identifier for the life of the test, so a later song("A") is the very pointer
    // that was queued. Pointer comparisons such as those on itemAtQueueIndex depend on this, and a
    // repeated identifier in a list puts the same object there twice.
    std::shared_ptr<OVMediaItem> song(const std::string& identifier) {
        auto& made = songs_[identifier];
        if (!made) {
            made = MusicQueueTestHome::song(identifier, kLibrary);
        }
        return made;
    }
    Items songs(const Ids& identifiers) {
        Items items;
        for (const auto& identifier : identifiers) {
            items.push_back(song(identifier));
        }
        return items;
    }
    // Everything but the user's songs is appended to up-next and then played forward. With history
    // {H1, H2} and current C that takes three playNext calls: H1 and H2 become current and pass
    // into the history, and C stays current.
    void build(const Ids& history, const std::string& current, const Ids& upNext, const Ids& user = {}) {
        home.attachEmptyLists();
        Ids all = history;
        if (!current.empty()) {
            all.push_back(current);
        }
        all.insert(all.end(), upNext.begin(), upNext.end());
        queue().appendToUpNext(songs(all), OVMusicPlayerQueue::UpNextCompletion::notify);
        for (size_t i = 0; i < history.size() + (current.empty() ? 0 : 1); ++i) {
            queue().playNext();
        }
        // The user's list is filled only after the stepping, because playNext takes from it first
        // and would play those songs instead of the history.
        queue().appendToUserUpNext(songs(user));
        ASSERT_EQ(MusicQueueTestHome::ids(queue().orderedPreviousItems()), history);
        ASSERT_EQ(currentId(), current);
        ASSERT_EQ(MusicQueueTestHome::ids(queue().orderedUpNextItems()), upNext);
        // The steps above left load calls and start requests behind; without this, exact
        // comparisons of the log would include them.
        home.player->calls.clear();
        home.startPlaybackRequests = 0;
    }
    // Looks the queue up on each call, so that after freshQueue a test talks to the queue that
    // home holds at that moment.
    OVMusicPlayerQueue& queue() { return *home.queue; }
    std::string currentId() {
        const auto current = queue().currentPlayingItem();
        return current ? current->identifier() : std::string();
    }

    MusicQueueTestHome home;
    std::map<std::string, std::shared_ptr<OVMediaItem>> songs_;
};

TEST_F(QueueNavigationTest, NextAndPreviousStepThroughTheListsBySection) {
    // One command and the whole state expected right after it. An empty current means that nothing
    // is playing.
    struct Step {
        enum { next, previous } command;
        std::string current;
        Ids history;
        Ids upNext;
        Ids user;
        int64_t section;
    };
    struct Case {
        const char* name;
        Ids history;
        std::string current;
        Ids upNext;
        Ids user;
        std::vector<Step> steps;
    };
    // In the first case C came from up-next and enters the history as soon as U1 plays. U1 is
    // dropped when U2 follows it, while U2 is kept because A, from up-next, comes next. In the
    // last case C is lost when the lists run out, so previous then finds only H1 and puts nothing
    // into up-next.
    const Case cases[] = {
        {"the user's list first; an item from it joins the history only when the up-next list follows",
         {},
         "C",
         {"A", "B"},
         {"U1", "U2"},
         {{Step::next, "U1", {"C"}, {"A", "B"}, {"U2"}, 1},
          {Step::next, "U2", {"C"}, {"A", "B"}, {}, 1},
          {Step::next, "A", {"C", "U2"}, {"B"}, {}, 0}}},
        {"previous takes the history's last and puts the current item first in the up-next list",
         {"H1", "H2"},
         "C",
         {"A"},
         {},
         {{Step::previous, "H2", {"H1"}, {"C", "A"}, {}, 0}, {Step::previous, "H1", {}, {"H2", "C", "A"}, {}, 0}}},
        {"previous with an empty history starts the current item again",
         {},
         "C",
         {"A"},
         {},
         {{Step::previous, "C", {}, {"A"}, {}, 0}}},
        {"next at the end with repeat off clears the current item and keeps the history",
         {"H1"},
         "C",
         {},
         {},
         {{Step::next, "", {"H1"}, {}, {}, 0}, {Step::previous, "H1", {}, {}, {}, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Steps change the lists and the recorded section, so each case starts from a new queue.
        home.freshQueue();
        build(c.history, c.current, c.upNext, c.user);
        for (const Step& step : c.steps) {
            if (step.command == Step::next) {
                queue().playNext();
            } else {
                queue().playPrevious();
            }
            EXPECT_EQ(currentId(), step.current);
            EXPECT_EQ(MusicQueueTestHome::ids(queue().orderedPreviousItems()), step.history);
            EXPECT_EQ(MusicQueueTestHome::ids(queue().orderedUpNextItems()), step.upNext);
            EXPECT_EQ(MusicQueueTestHome::ids(queue().orderedUserUpNextItems()), step.user);
            EXPECT_EQ(recordedSection(), step.section);
            // The twins follow their lists.
            EXPECT_EQ(MusicQueueTestHome::ids(queue().previousPlayList()), step.history);
            EXPECT_EQ(MusicQueueTestHome::ids(queue().upNextPlayList()), step.upNext);
            EXPECT_EQ(MusicQueueTestHome::ids(queue().userUpNextPlayList()), step.user);
        }
    }
}

TEST_F(QueueNavigationTest, RestartsAreSeeksNeverReloads) {
    // Previous with nothing to go back to, and any step under repeat one, start the current item from its start.
    build({}, "C", {"A"});
    // Attached after the build, so the zero navigation updates expected below cover the restarts
    // alone.
    QueueNoticeRecorder notices(home.queue.get());
    queue().playPrevious();
    setRepeatMode(1);
    // True although the history is empty, because under repeat one a step restarts the current
    // item and needs no neighbour.
    EXPECT_TRUE(queue().canPlayPrevious());
    queue().playNext();
    queue().playPrevious();
    EXPECT_EQ(home.player->calls, (Ids{"seek 0", "seek 0", "seek 0"}));
    EXPECT_EQ(home.startPlaybackRequests, 3);
    EXPECT_EQ(currentId(), "C");
    EXPECT_EQ(MusicQueueTestHome::ids(queue().orderedUpNextItems()), Ids{"A"});
    EXPECT_EQ(notices.navigationUpdates, 0);

    // Playing the current item again by another object of the same identifier is the same restart.
    setRepeatMode(0);
    // Goes past the fixture's cache on purpose: the object is new and only the identifier matches,
    // so a comparison by pointer would load the song again.
    queue().playItem(MusicQueueTestHome::song("C", kLibrary));
    EXPECT_EQ(home.player->calls.back(), "seek 0");
    EXPECT_EQ(home.startPlaybackRequests, 4);
}

TEST_F(QueueNavigationTest, TheEndOfTheListsUnderEachRepeatMode) {
    struct Case {
        int64_t repeat;
        std::string current;
        Ids history;
        Ids upNext;
        std::string lastCall;
    };
    const Case cases[] = {
        {0, "", {"H"}, {}, "reset"},
        {1, "C", {"H"}, {}, "seek 0"},
        // Repeat all: the up-next list becomes the history and the item just played.
        {2, "C", {"H"}, {"H", "C"}, "load C"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.repeat);
        home.freshQueue();
        // The mode is set after this build, so the stepping that prepares the lists runs without a
        // refill.
        build({"H"}, "C", {});
        setRepeatMode(c.repeat);
        // Holds in all three modes though up-next is empty: the step then unloads, restarts or
        // wraps around.
        EXPECT_TRUE(queue().canPlayNext());
        // Previous makes H current and gives up-next {C}; next makes C current and empties
        // up-next, which is then filled with the history H followed by C. That is why C is both
        // current and last in up-next.
        if (c.repeat == 2) {
            // Reaching the last item is what refills: step back once and play it again.
            queue().playPrevious();
            queue().playNext();
        } else {
            queue().playNext();
        }
        EXPECT_EQ(currentId(), c.current);
        EXPECT_EQ(MusicQueueTestHome::ids(queue().orderedPreviousItems()), c.history);
        EXPECT_EQ(MusicQueueTestHome::ids(queue().orderedUpNextItems()), c.upNext);
        ASSERT_FALSE(home.player->calls.empty());
        EXPECT_EQ(home.player->calls.back(), c.lastCall);
    }
}

TEST_F(QueueNavigationTest, RepeatAllClearsTheDuplicatedHistoryOnTheNextStep) {
    build({"H"}, "C", {"L"});
    setRepeatMode(2);
    // L becomes current and up-next runs empty, so it is refilled with the history {H, C} plus L.
    // H and C now stand in both lists, and the flag checked below marks the history as due for
    // removal.
    queue().playNext();
    EXPECT_EQ(MusicQueueTestHome::ids(queue().orderedUpNextItems()), (Ids{"H", "C", "L"}));
    EXPECT_TRUE(fnd::UserDefaults::standardUserDefaults()->boolForKey(OVMusicPlayerQueue::kShouldRemovePreviousItemsKey));
    // Playing H first drops the marked history and then clears the flag. Otherwise the songs
    // already queued for the next round would also pile up behind the current one.
    queue().playNext();
    EXPECT_EQ(currentId(), "H");
    EXPECT_TRUE(queue().orderedPreviousItems().empty());
    EXPECT_EQ(MusicQueueTestHome::ids(queue().orderedUpNextItems()), (Ids{"C", "L"}));
    EXPECT_FALSE(fnd::UserDefaults::standardUserDefaults()->boolForKey(OVMusicPlayerQueue::kShouldRemovePreviousItemsKey));
}

TEST_F(QueueNavigationTest, OneStartFlagDecidesWhetherANewItemStarts) {
    build({}, "C", {});
    const auto defaults = fnd::UserDefaults::standardUserDefaults();
    // Stored after the build because playing an item removes this key. The first case shows the
    // removal, the later ones that it stays removed.
    defaults->setString(OVMusicPlayerQueue::kActiveRadioItemKey, "station");
    struct Case {
        const char* name;
        bool playing;
        bool autoPlay;
        bool available;
        std::string call;
        bool notice;
    };
    // An item starts when the player is already playing or a start was asked for, and the item is
    // available. The last case sets both flags and still only loads. The notice carries the same
    // answer as the load call.
    const Case cases[] = {
        {"idle", false, false, true, "load N0", false},
        {"asked to play", false, true, true, "load N1 start", true},
        {"already playing", true, false, true, "load N2 start", true},
        {"cannot be played", true, true, false, "load N3", false},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // One recorder per case, so the comparison below also proves that a play sends exactly one
        // such notice.
        QueueNoticeRecorder notices(home.queue.get());
        home.player->playing = c.playing;
        queue().setShouldAutoPlay(c.autoPlay);
        // The growing number gives each case a new identifier; a repeated one would count as a
        // restart and produce a seek instead of a load.
        auto next = MusicQueueTestHome::song("N" + std::to_string(n++), kLibrary);
        next->available = c.available;
        queue().playItem(next);
        EXPECT_EQ(home.player->calls.back(), c.call);
        EXPECT_EQ(home.player->active, next);
        EXPECT_EQ(notices.playerUIUpdates, std::vector<bool>{c.notice});
        EXPECT_EQ(OVDefaults::sharedDefaults()->musicPlayerActiveItemIdentifier(), next->identifier());
        EXPECT_TRUE(defaults->object(OVMusicPlayerQueue::kActiveRadioItemKey).isNull());
    }

    // An opened file always starts, once loaded.
    home.player->playing = false;
    queue().setShouldAutoPlay(false);
    home.startPlaybackRequests = 0;
    queue().playOpenedItem(MusicQueueTestHome::song("opened", kLibrary));
    // The load carries no start mark here. Playback comes from a separate request, which is why
    // the counter is set to zero first and checked next.
    EXPECT_EQ(home.player->calls.back(), "load opened");
    EXPECT_EQ(home.startPlaybackRequests, 1);

    // No item unloads the player and says so at once.
    QueueNoticeRecorder notices(home.queue.get());
    queue().playItem(nullptr);
    EXPECT_EQ(home.player->calls.back(), "reset");
    EXPECT_EQ(notices.playerUIUpdates, std::vector<bool>{false});
    EXPECT_FALSE(OVDefaults::sharedDefaults()->musicPlayerActiveItemIdentifier());
}

TEST_F(QueueNavigationTest, TakingTheNextItemTakesThatOccurrenceOnly) {
    // Both U entries are the same object, and so are both A entries. Removing by pointer or
    // identifier across the list would take the two together.
    build({}, "C", {"A", "B", "A"}, {"U", "U"});
    queue().playNext();
    EXPECT_EQ(MusicQueueTestHome::ids(queue().orderedUserUpNextItems()), Ids{"U"});
    EXPECT_EQ(MusicQueueTestHome::ids(queue().userUpNextPlayList()), Ids{"U"});
    queue().playNext();
    // The third step, after U and U, reaches the first A. The second A must stay behind B, in the
    // list and in its twin.
    queue().playNext();
    EXPECT_EQ(currentId(), "A");
    EXPECT_EQ(MusicQueueTestHome::ids(queue().orderedUpNextItems()), (Ids{"B", "A"}));
    EXPECT_EQ(MusicQueueTestHome::ids(queue().upNextPlayList()), (Ids{"B", "A"}));
}

TEST_F(QueueNavigationTest, ADoubleClickedRowRecordsItsSectionAndTrimsWhatItSkipped) {
    struct Case {
        const char* name;
        std::string row;
        int64_t section;
        Ids history;
        Ids upNext;
        Ids user;
    };
    // Skipped rows are treated differently by list. Choosing U2 discards U1 without putting it in
    // the history, while choosing B moves the skipped A there after C. The list that was not
    // clicked stays as it was.
    const Case cases[] = {
        {"first user row", "U1", 1, {"C"}, {"A", "B", "D"}, {"U2"}},
        {"last user row", "U2", 1, {"C"}, {"A", "B", "D"}, {}},
        {"up-next row skips the rows before it", "B", 0, {"C", "A"}, {"D"}, {"U1", "U2"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        home.freshQueue();
        build({}, "C", {"A", "B", "D"}, {"U1", "U2"});
        // Hands over the cached object, so the row is found whether the queue looks for the
        // pointer or the identifier.
        queue().playQueuedItem(song(c.row));
        EXPECT_EQ(currentId(), c.row);
        EXPECT_EQ(recordedSection(), c.section);
        EXPECT_EQ(MusicQueueTestHome::ids(queue().orderedPreviousItems()), c.history);
        EXPECT_EQ(MusicQueueTestHome::ids(queue().orderedUpNextItems()), c.upNext);
        EXPECT_EQ(MusicQueueTestHome::ids(queue().orderedUserUpNextItems()), c.user);
        EXPECT_EQ(home.player->calls.back(), "load " + c.row);
    }
}

TEST_F(QueueNavigationTest, RowsOfTheUpNextPanel) {
    build({}, "C", {});
    EXPECT_EQ(queue().numberOfQueueRows(), 0);
    queue().appendToUserUpNext(songs({"U1", "U2"}));
    // Two songs and one extra row for the list that holds them. Once up-next has two songs as
    // well, the count is 4 + 2 = 6, so an empty list adds no extra row.
    EXPECT_EQ(queue().numberOfQueueRows(), 3);
    queue().appendToUpNext(songs({"A", "U1"}), OVMusicPlayerQueue::UpNextCompletion::notify);
    EXPECT_EQ(queue().numberOfQueueRows(), 6);
    EXPECT_EQ(queue().itemAtQueueIndex(-1), nullptr);
    // Item indexes leave the extra rows out and run through the user's list first: U1 is 0, U2 is
    // 1, A is 2 and the second U1 is 3. Index 4 is therefore past the end, and looking up U1 gives
    // its first place, 0.
    EXPECT_EQ(queue().itemAtQueueIndex(2), song("A"));
    EXPECT_EQ(queue().itemAtQueueIndex(4), nullptr);
    EXPECT_EQ(queue().queueIndexOfItem(song("U1")), 0);
    EXPECT_EQ(queue().queueIndexOfItem(song("X")), -1);
    EXPECT_EQ(queue().currentPlayingItemTitle(), "C");
    queue().playItem(nullptr);
    EXPECT_EQ(queue().currentPlayingItemTitle(), "");
}

TEST_F(QueueNavigationTest, PlayNextOrStopAndTheRadioHandOver) {
    build({}, "C", {"A"});
    // The current item goes into the history without a successor being started, so A is still
    // waiting in up-next.
    queue().releaseCurrentItemForRadio();
    EXPECT_EQ(currentId(), "");
    EXPECT_EQ(MusicQueueTestHome::ids(queue().orderedPreviousItems()), Ids{"C"});
    queue().playNextOrStop();
    EXPECT_EQ(currentId(), "A");
    // At the end of the lists this keeps the finished item: A joins the history, whereas playNext
    // at the end with repeat off drops it. The previous below relies on that to bring A back.
    queue().playNextOrStop();
    EXPECT_EQ(currentId(), "");
    EXPECT_EQ(MusicQueueTestHome::ids(queue().orderedPreviousItems()), (Ids{"C", "A"}));
    EXPECT_EQ(home.player->calls.back(), "reset");
    // With nothing current, previous goes back to the history's last.
    queue().playPrevious();
    EXPECT_EQ(currentId(), "A");
}

TEST_F(QueueNavigationTest, TheEffectsLookFollowsTheStoredStateAfterEveryPlay) {
    build({}, "C", {"A"});
    bool switched = false;
    // Stands in for a failed switch: it notes that it was called and returns false.
    OVMusicEnvironment::shared().switchEffectsOn = [&] {
        switched = true;
        return false;
    };
    // The build has already played C, which leaves a state of its own in this record.
    home.effectsStates.clear();
    queue().playNext();
    // Effects state absent: registered as off by the house's accessor.
    EXPECT_EQ(home.effectsStates, std::vector<bool>{false});
    EXPECT_FALSE(switched);

    // Radio left the effects off: they are switched on again; a failure shows the off look.
    fnd::UserDefaults::standardUserDefaults()->setBool(OVMusicPlayerQueue::kRadioOrvoStateKey, true);
    queue().playPrevious();
    EXPECT_TRUE(switched);
    EXPECT_EQ(home.effectsStates, (std::vector<bool>{false, false}));
    // The flag is used up by the attempt even though switching failed, so a later play does not
    // try again because of it.
    EXPECT_FALSE(fnd::UserDefaults::standardUserDefaults()->boolForKey(OVMusicPlayerQueue::kRadioOrvoStateKey));
}

TEST_F(QueueNavigationTest, ADeletedCurrentItemMovesOnOrUnloads) {
    build({}, "C", {"A"});
    auto collection = std::make_shared<OVDefaultItemCollection>();
    // The deletion below names this same collection, the one the queue is playing from.
    queue().setActiveCollection(collection);
    // Set so that the check after the deletion means something: moving on to A must turn the wish
    // to start off again.
    queue().setShouldAutoPlay(true);
    queue().removeDeletedItems({song("C")}, collection);
    EXPECT_EQ(currentId(), "A");
    EXPECT_FALSE(queue().shouldAutoPlay());

    // Attached after the first deletion, so only the notice for unloading A is recorded.
    QueueNoticeRecorder notices(home.queue.get());
    queue().removeDeletedItems({song("A")}, collection);
    EXPECT_EQ(currentId(), "");
    EXPECT_EQ(home.player->calls.back(), "reset");
    EXPECT_EQ(notices.playerUIUpdates, std::vector<bool>{false});
}

} // namespace
