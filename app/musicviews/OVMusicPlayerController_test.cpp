#include "app/musicviews/OVMusicPlayerController.h"

#include "app/mainwindow/OVMainPanels.h"
#include "app/media/OVDefaultItemCollection.h"
#include "app/media/OVMusicLocalStoreCoordinator.h"
#include "app/media/testsupport/MediaStoreFixtureLibrary.h"
#include "app/media/testsupport/MediaStoreTestHome.h"
#include "app/media/testsupport/OVTestMedia.h"
#include "app/music/OVMusicPlayQueueDelegate.h"
#include "app/music/OVMusicPlayerQueue.h"
#include "app/musicviews/CustomMusicTableview.h"
#include "app/musicviews/OVLocalMusicMenuView.h"
#include "app/musicviews/OVMusicHeaderCell.h"
#include "app/musicviews/OVMusicQueueCell.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/testsupport/PrivateSessionBus.h"
#include "platform/system/UrlOpener.h"
#include "platform/system/testsupport/FakeDesktopServices.h"
#include "platform/system/testsupport/FixtureTree.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/KeyCodes.h"
#include "platform/ui/Menu.h"
#include "platform/ui/MenuItem.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/Window.h"
#include "platform/ui/testsupport/UiTest.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

using media::test::MediaStoreFixtureLibrary;
using media::test::MediaStoreTestHome;
using media::test::OVTestMedia;
using Ids = std::vector<std::string>;
using Items = OVMusicPlayerQueue::Items;

// The player as the queue sees it.
class RecordingPlayer : public OVMusicPlayQueueDelegate {
public:
    std::shared_ptr<OVMediaItem> activeMediaItem() const override { return active; }
    void setActiveMediaItem(std::shared_ptr<OVMediaItem> item) override { active = std::move(item); }
    // Makes the item active and runs the completion before returning, so a load is finished by the
    // time the queue gets control back. The URL, the flag and the last item are ignored, so
    // playing needs no real audio file.
    void loadItem(const fnd::Url&, std::shared_ptr<OVMediaItem> item, bool, std::function<void()> completion,
                  std::shared_ptr<OVMediaItem>) override {
        active = item;
        if (completion) {
            completion();
        }
    }
    void resetPlayer() override { active.reset(); }
    void seekToTime(double) override {}

    std::shared_ptr<OVMediaItem> active;
};

// The view model as the panel uses it: what it was told, and the status it answers.
class RecordingControl : public OVPlayerControl {
public:
    Status playerStatus() const override { return status; }
    void startPlayback() override { calls.push_back("start"); }
    void pausePlayback() override { calls.push_back("pause"); }

    // Starts as paused and changes only when a test assigns it; startPlayback and pausePlayback
    // record the call but leave the status alone.
    Status status = Status::pause;
    std::vector<std::string> calls;
};

// An item whose artwork arrives when the test says.
class LateArtworkMedia : public OVTestMedia {
public:
    using OVTestMedia::OVTestMedia;
    // Keeps the completion instead of answering, so a test can deliver artwork in whatever order
    // it needs. The size of the list also tells how many requests were made.
    void requestArtwork(std::function<void(std::shared_ptr<ui::Image>)> completion) override {
        pending.push_back(std::move(completion));
    }
    std::vector<std::function<void(std::shared_ptr<ui::Image>)>> pending;
};

// Keeps order and duplicates, so comparing ids also checks positions. Each item must be non-null.
Ids idsOf(const Items& items) {
    Ids ids;
    for (const auto& item : items) {
        ids.push_back(item->identifier());
    }
    return ids;
}

// A home with its music store, the queue over it with its lists made, and the panel in a window.
class OVMusicPlayerControllerTest : public ui::test::UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        // The store coordinator and the player delegate are set before restore, and settle lets
        // the restore finish, so the panel is built over a queue that is no longer changing.
        queue_ = std::make_shared<OVMusicPlayerQueue>();
        queue_->setLocalStoreCoordinator(home_.coordinator());
        queue_->setDelegate(player_);
        queue_->restore();
        settle();
        panel_ = std::make_shared<OVMusicPlayerController>(queue_, control_);
        // Replaces the default route through the router's player bar, so showing the active item
        // leaves an entry in shown_ instead.
        panel_->setShowActiveItem([this](bool autoPlay) { shown_.push_back(autoPlay); });
        // The fullest lists used here, five items under two headers, need 2 * 42 + 5 * 68 = 424
        // points by row height, more than the panel's own 330. Mouse events aimed at the lower
        // rows need those rows inside the window.
        window_ = std::make_shared<ui::Window>(
            ui::Rect(100, 100, OVMusicPlayerController::kWidth, 600), ui::Window::kTitled); // every row in view
        window_->setContentView(panel_->view());
        window_->makeKeyAndOrderFront();
        window_->displayIfNeeded();
    }

    void TearDown() override {
        // The window closes while the panel still exists, and the base class tears down the UI
        // last, after the panel is released.
        window_->close();
        panel_.reset();
        UiTest::TearDown();
    }

    // Runs several rounds because work finished in one round can start more, such as a store
    // answer that leads to a further update.
    void settle() {
        for (int round = 0; round < 6; ++round) {
            home_.settle();
        }
    }

    // Adds the song to the store the first time an id is seen in a test, but makes a new item
    // object on every call. Asking for n1 twice therefore gives two queue entries over one stored
    // song. An empty album or artist is left unset rather than set to an empty string.
    std::shared_ptr<OVTestMedia> song(const std::string& id, std::string album = {}, std::string artist = {}) {
        if (stored_.insert(id).second) {
            // The store helper returns a value that tests true on failure, hence the expectation
            // of false.
            EXPECT_FALSE(MediaStoreFixtureLibrary::addSong(*home_.coordinator(), id, "Song " + id, 1));
        }
        auto item = OVTestMedia::make(id, "Song " + id);
        if (!album.empty()) {
            item->setAlbumName(album);
        }
        if (!artist.empty()) {
            item->setArtistName(artist);
        }
        return item;
    }

    Items songs(const Ids& ids) {
        Items items;
        for (const std::string& id : ids) {
            items.push_back(song(id));
        }
        return items;
    }

    // The user's list and the up-next list, as the panel then shows them.
    void fill(const Ids& user, const Ids& upNext) {
        // These calls append, so the lists must be empty beforehand or the checks below fail.
        queue_->appendToUpNext(songs(upNext), OVMusicPlayerQueue::UpNextCompletion::notify);
        queue_->appendToUserUpNext(songs(user));
        settle();
        // A failed ASSERT here returns from fill alone, not from the calling test, which then
        // carries on with lists that were not refreshed.
        ASSERT_EQ(idsOf(queue_->orderedUserUpNextItems()), user);
        ASSERT_EQ(idsOf(queue_->orderedUpNextItems()), upNext);
        panel_->updateQueueViews(true);
        window_->displayIfNeeded();
    }

    CustomMusicTableview& table() { return *panel_->tableView.lock(); }
    ui::View* cell(int row) { return table().viewAtColumn(0, row, true); }
    // Null for a row holding another kind of cell, which is how the tests tell header rows from
    // item rows.
    OVMusicQueueCell* queueCell(int row) { return dynamic_cast<OVMusicQueueCell*>(cell(row)); }
    OVMusicHeaderCell* headerCell(int row) { return dynamic_cast<OVMusicHeaderCell*>(cell(row)); }
    // Gives a window point at the middle of the row's width. The fraction picks the height: on a
    // 68-point item row, 0.1 lies 6.8 points below the top edge, where a drop means above the row,
    // and 0.9 lies near the bottom, where it means below.
    ui::Point rowPoint(int row, double fraction = 0.5) {
        ui::Rect r = table().rectOfRow(row);
        return table().convertPointToView({r.midX(), r.minY() + r.height() * fraction}, nullptr);
    }
    void select(int row) { table().selectRowIndexes(ui::IndexSet{static_cast<size_t>(row)}, false); }

    // Declared first and so destroyed last: the store home outlives the queue, panel and window
    // that are built over it.
    MediaStoreTestHome home_;
    std::shared_ptr<RecordingPlayer> player_ = std::make_shared<RecordingPlayer>();
    std::shared_ptr<RecordingControl> control_ = std::make_shared<RecordingControl>();
    std::shared_ptr<OVMusicPlayerQueue> queue_;
    std::shared_ptr<OVMusicPlayerController> panel_;
    std::shared_ptr<ui::Window> window_;
    // One entry for each time the panel asked to show the active item, holding the autoplay flag
    // it passed.
    std::vector<bool> shown_;
    std::set<std::string> stored_;
};

TEST_F(OVMusicPlayerControllerTest, RowsHeadersAndTheEmptyStateFollowBothLists) {
    auto collection = std::make_shared<OVDefaultItemCollection>();
    collection->setIdentifier("road");
    collection->setItemName("Road Trip");
    queue_->setActiveCollection(collection);

    struct Case {
        const char* name;
        Ids user, upNext;
        int rows;
        std::vector<int> headers;
        // Row, item name shown.
        std::vector<std::pair<int, std::string>> items;
    };
    // A non-empty list adds one header to its items. With two user items and three up-next items
    // that is 1 + 2 + 1 + 3 = 7 rows, the second header is row 2 + 1 = 3, and row 4 is the first
    // up-next item.
    const Case cases[] = {
        {"both empty", {}, {}, 0, {}, {}},
        {"only the user's", {"u1", "u2"}, {}, 3, {0}, {{1, "Song u1"}, {2, "Song u2"}}},
        {"only up next", {}, {"n1", "n2", "n3"}, 4, {0}, {{1, "Song n1"}, {3, "Song n3"}}},
        {"both", {"b1", "b2"}, {"c1", "c2", "c3"}, 7, {0, 3}, {{2, "Song b2"}, {4, "Song c1"}, {6, "Song c3"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both lists are emptied between cases because fill appends.
        queue_->removeUserUpNextItems(queue_->orderedUserUpNextItems());
        queue_->removeUpNextItems(queue_->orderedUpNextItems());
        fill(c.user, c.upNext);
        ASSERT_EQ(table().numberOfRows(), c.rows);
        const bool empty = c.rows == 0;
        // The scroll view and the empty state swap places: exactly one of them is visible in every
        // case.
        EXPECT_EQ(ui::ScrollView::enclosingScrollView(table())->isHidden(), empty);
        EXPECT_EQ(panel_->emptySongView->isHidden(), !empty);
        EXPECT_TRUE(panel_->XASLaunchView->isHidden());
        EXPECT_EQ(panel_->noSongLabel1->stringValue(), "No upcoming songs");
        for (int row = 0; row < c.rows; ++row) {
            const bool header = std::find(c.headers.begin(), c.headers.end(), row) != c.headers.end();
            EXPECT_EQ(table().rectOfRow(row).height(), header ? 42 : 68) << row;
            EXPECT_EQ(headerCell(row) != nullptr, header) << row;
        }
        for (const auto& [row, name] : c.items) {
            ASSERT_TRUE(queueCell(row)) << row;
            EXPECT_EQ(queueCell(row)->textField()->stringValue(), name);
        }
        if (!c.user.empty()) {
            EXPECT_EQ(headerCell(0)->titleField->stringValue(), "Up Next");
            // The clear button's tag names the list, not the header's position: 1 for the user's
            // list, 0 for up next, even when the up-next header is row 0.
            EXPECT_EQ(headerCell(0)->clearAll->tag(), 1);
        }
        if (!c.upNext.empty()) {
            // When there are up-next items their header is the last one, at row 0 or after the
            // user's items, so back() finds it in both layouts.
            OVMusicHeaderCell* next = headerCell(c.headers.back());
            const ui::AttributedString title = next->titleField->attributedStringValue();
            EXPECT_EQ(title.string(), "Next From: Road Trip");
            EXPECT_EQ(title.attributesAtIndex(0).foregroundColor->alphaComponent(), 0.8);
            // "Next From: " is 11 characters long, indices 0 to 10, so index 12 falls inside the
            // collection's name, which is drawn fainter than the prefix.
            EXPECT_EQ(title.attributesAtIndex(12).foregroundColor->alphaComponent(), 0.3);
            EXPECT_EQ(next->clearAll->tag(), 0);
        }
    }

    // Songs added elsewhere while the panel is empty: the table reloads hidden until the queue says the player's
    // views should update.
    queue_->removeUserUpNextItems(queue_->orderedUserUpNextItems());
    queue_->removeUpNextItems(queue_->orderedUpNextItems());
    fill({}, {});
    queue_->appendToUpNext(songs({"late"}), OVMusicPlayerQueue::UpNextCompletion::notify);
    settle();
    auto& center = fnd::NotificationCenter::defaultCenter();
    // This notice reloads the rows, one header and one item, without switching from the empty
    // state to the list; the row count changes while the scroll view stays hidden.
    center.post(OVMusicPlayerController::kReloadPlayerQueueListNotification);
    EXPECT_EQ(table().numberOfRows(), 2);
    EXPECT_TRUE(ui::ScrollView::enclosingScrollView(table())->isHidden());
    // Posted with the queue as its sender, this one does update the visibility.
    center.post(OVMusicPlayerController::kShouldUpdatePlayerUINotification, queue_.get());
    EXPECT_FALSE(ui::ScrollView::enclosingScrollView(table())->isHidden());
    EXPECT_TRUE(panel_->emptySongView->isHidden());
}

TEST_F(OVMusicPlayerControllerTest, AlbumAndArtistReadApartAndANewRequestDropsALateArtwork) {
    struct Case {
        const char* album;
        const char* artist;
        const char* expected;
    };
    // The separator appears only when both parts are set, so a missing album or artist leaves no
    // stray dash.
    for (const Case& c : {Case{"Blue", "River", "Blue \u2014 River"}, Case{"Blue", "", "Blue"},
                          Case{"", "River", "River"}, Case{"", "", "No Description Available"}}) {
        auto item = OVTestMedia::make("d");
        if (*c.album) {
            item->setAlbumName(std::string(c.album));
        }
        if (*c.artist) {
            item->setArtistName(std::string(c.artist));
        }
        EXPECT_EQ(OVMusicPlayerController::descriptionOfItem(*item), c.expected);
    }

    // One cell configured for a first item, then reused for a second: only the second's artwork may land.
    auto cellView = OVMusicQueueCell::makeCell(287, panel_.get());
    auto first = std::make_shared<LateArtworkMedia>("first");
    auto second = std::make_shared<LateArtworkMedia>("second");
    panel_->configureQueueCell(*cellView, first);
    panel_->configureQueueCell(*cellView, second);
    // Taken after the second configuration and before any artwork arrives, so it is the image a
    // late answer must not replace.
    const auto placeholder = cellView->imageView()->image();
    ASSERT_EQ(first->pending.size(), 1u);
    ASSERT_EQ(second->pending.size(), 1u);
    auto stale = ui::Image::blank({10, 10});
    first->pending[0](stale);
    // Settling first gives a deferred image update its chance to run; without it the check could
    // pass merely because nothing had happened yet.
    settle();
    EXPECT_EQ(cellView->imageView()->image(), placeholder);
    auto fresh = ui::Image::blank({12, 12});
    second->pending[0](fresh);
    settle();
    EXPECT_EQ(cellView->imageView()->image(), fresh);
}

TEST_F(OVMusicPlayerControllerTest, ClearEmptiesOnlyTheListOfItsHeader) {
    fill({"u1", "u2"}, {"n1", "n2"});
    // Row 3 is the second header, after the first header and two user items. Clearing it leaves 1
    // + 2 = 3 rows.
    headerCell(3)->clearAll->performClick(nullptr);
    EXPECT_EQ(idsOf(queue_->orderedUserUpNextItems()), (Ids{"u1", "u2"}));
    EXPECT_TRUE(queue_->orderedUpNextItems().empty());
    EXPECT_EQ(table().numberOfRows(), 3);

    headerCell(0)->clearAll->performClick(nullptr);
    EXPECT_TRUE(queue_->orderedUserUpNextItems().empty());
    EXPECT_EQ(table().numberOfRows(), 0);

    fill({}, {"n3"});
    // With the user's list empty, the up-next header moves to row 0 and keeps tag 0, so the clear
    // action has to go by tag rather than by row.
    EXPECT_EQ(headerCell(0)->clearAll->tag(), 0);

    // A tag that names no list clears nothing.
    ui::Button stray;
    stray.setTag(7);
    panel_->clearItems(&stray);
    EXPECT_EQ(idsOf(queue_->orderedUpNextItems()), Ids{"n3"});
}

TEST_F(OVMusicPlayerControllerTest, DeleteRemovesTheSelectedOccurrenceAndReturnPlaysIt) {
    // Rows are: 0 header, 1 u1, 2 header, 3 n1, 4 n2, 5 n1. The repeated id shows whether removal
    // goes by position or by identifier.
    fill({"u1"}, {"n1", "n2", "n1"});
    // Key presses go to the window's first responder, so the table must hold that role for the
    // keys to reach the panel.
    window_->makeFirstResponder(&table());

    // Nothing selected: the keys do nothing.
    headless().pressKey(ui::KeyCodes::kDelete);
    headless().pressKey(ui::KeyCodes::kReturn);
    settle();
    EXPECT_EQ(idsOf(queue_->orderedUpNextItems()), (Ids{"n1", "n2", "n1"}));
    EXPECT_FALSE(player_->active);

    select(5); // the second copy of n1
    EXPECT_EQ(panel_->selectedIndices(), std::set<int>{5});
    headless().pressKey(ui::KeyCodes::kForwardDelete);
    settle();
    // Row 5 is item 3 of the joined lists, so the last copy goes and the order n1, n2 remains.
    // Removing the first match by id would have left n2, n1.
    EXPECT_EQ(idsOf(queue_->orderedUpNextItems()), (Ids{"n1", "n2"}));
    EXPECT_EQ(table().numberOfRows(), 5);
    EXPECT_TRUE(panel_->selectedIndices().empty());

    select(1);
    headless().pressKey(ui::KeyCodes::kDelete);
    settle();
    EXPECT_TRUE(queue_->orderedUserUpNextItems().empty());
    EXPECT_EQ(table().numberOfRows(), 3); // the "Up Next" header went with its last item
    EXPECT_EQ(headerCell(0)->clearAll->tag(), 0);

    // With the user's section gone, row 0 is the up-next header and row 2 is n2.
    select(2);
    headless().pressKey(ui::KeyCodes::kReturn);
    settle();
    ASSERT_TRUE(player_->active);
    EXPECT_EQ(player_->active->identifier(), "n2");
    EXPECT_EQ(shown_, std::vector<bool>{true});
}

TEST_F(OVMusicPlayerControllerTest, TheRemoveButtonSlidesItsRowOutThenReloads) {
    fill({"u1", "u2"}, {"n1"});
    OVMusicQueueCell* row = queueCell(4);
    ASSERT_TRUE(row);
    // The tag is the item's index over the joined lists: after two user items, the first up-next
    // item has index 2, though it sits in row 4.
    EXPECT_EQ(row->removeButton->tag(), 2);
    EXPECT_EQ(row->section, OVQueueSectionType::ovUpNext);
    EXPECT_EQ(queueCell(1)->section, OVQueueSectionType::ovUserUpNext);
    // Nothing is selected here, so the removal cannot depend on the selection.
    row->removeButton->performClick(nullptr);
    settle();
    EXPECT_TRUE(queue_->orderedUpNextItems().empty());
    EXPECT_EQ(table().numberOfRows(), 3);
    EXPECT_EQ(queueCell(2)->textField()->stringValue(), "Song u2");
}

TEST_F(OVMusicPlayerControllerTest, DragsMoveWithinAListAndAreRefusedElsewhere) {
    fill({"u1", "u2"}, {"n1", "n2", "n3"});
    const auto& center = fnd::NotificationCenter::defaultCenter();
    // Counts the reload notices, which separates a completed move from a refused drop even where
    // the lists look the same.
    int reloads = 0;
    auto observation = fnd::NotificationCenter::defaultCenter().addObserver(
        OVMusicPlayerController::kReloadPlayerQueueListNotification, nullptr, nullptr,
        [&](const fnd::NotificationCenter::Notification&) { ++reloads; });
    (void)center;

    auto drag = [&](int from, int to, double fraction) {
        headless().pressMouse(*window_, rowPoint(from));
        // This move stays inside the source row, from 0.5 to 0.9 of its height or about 27 points,
        // so the drag starts on that row before the pointer travels to the target.
        headless().moveMouse(*window_, rowPoint(from, 0.9));
        headless().moveMouse(*window_, rowPoint(to, fraction));
        headless().releaseMouse(*window_, rowPoint(to, fraction));
        settle();
        // Both indices must return to -1 whether the drop was accepted or refused, so that one
        // drag leaves nothing behind for the next.
        EXPECT_EQ(panel_->sourceDragIndex(), -1);
        EXPECT_EQ(panel_->destDragIndex(), -1);
    };
    struct Refused {
        const char* name;
        int from, to;
        double fraction;
    };
    // Rows are: 0 header, 1 u1, 2 u2, 3 header, 4 to 6 n1 to n3. At 0.1 the drop lands in the gap
    // above the target row, so target 4 means directly under the second header, and moving row 1
    // to the gap above row 2 would change nothing.
    for (const Refused& c : {Refused{"onto the first header", 2, 0, 0.1}, Refused{"onto the second header", 1, 4, 0.1},
                             Refused{"into the other list", 1, 5, 0.1}, Refused{"from the other list", 5, 2, 0.1},
                             Refused{"where it is", 1, 2, 0.1}}) {
        SCOPED_TRACE(c.name);
        drag(c.from, c.to, c.fraction);
        EXPECT_EQ(idsOf(queue_->orderedUserUpNextItems()), (Ids{"u1", "u2"}));
        EXPECT_EQ(idsOf(queue_->orderedUpNextItems()), (Ids{"n1", "n2", "n3"}));
    }
    EXPECT_EQ(reloads, 0);

    // The first user item above the second header: second in its list.
    drag(1, 3, 0.1);
    // The gap above row 3 still belongs to the user's list, as its end, so the drop is accepted
    // there.
    EXPECT_EQ(idsOf(queue_->orderedUserUpNextItems()), (Ids{"u2", "u1"}));
    EXPECT_EQ(reloads, 1);
    // The first up-next item past the last row: last.
    drag(4, 6, 0.9);
    // The drop falls in the gap after row 6, the end of the table, which moves n1 behind n3.
    EXPECT_EQ(idsOf(queue_->orderedUpNextItems()), (Ids{"n2", "n3", "n1"}));
    EXPECT_EQ(idsOf(queue_->orderedUserUpNextItems()), (Ids{"u2", "u1"}));
    EXPECT_EQ(reloads, 2);
    EXPECT_EQ(queueCell(6)->textField()->stringValue(), "Song n1");
}

TEST_F(OVMusicPlayerControllerTest, RightClicksAndTheRowPlayButton) {
    fill({"u1"}, {"n1", "n2"});
    std::vector<std::shared_ptr<ui::Menu>> menus;
    ui::TableView::ScopedContextMenuPresenter presenter(
        [&](const std::shared_ptr<ui::Menu>& menu, const ui::Event&, ui::View&) { menus.push_back(menu); });

    // The last argument is the mouse button; 1 is the right button. A header row neither opens the
    // menu nor takes the selection.
    headless().click(*window_, rowPoint(0), 1);
    EXPECT_TRUE(menus.empty());
    EXPECT_TRUE(panel_->selectedIndices().empty());

    headless().click(*window_, rowPoint(3), 1);
    ASSERT_EQ(menus.size(), 1u);
    EXPECT_EQ(menus[0], panel_->menuVC()->rightClickMenu);
    EXPECT_EQ(panel_->selectedIndices(), std::set<int>{3});
    // The right click selects the row before the menu appears, so the menu's actions have a
    // selected item to work on.
    EXPECT_EQ(queueCell(3)->state, OVRowViewState::ovRowViewStateActive);

    // The menu's play entry plays the selected row.
    panel_->menuVC()->didRightClick(panel_->menuVC()->rightClickMenu->itemWithTag(OVLocalMusicMenuView::kPlayTag));
    settle();
    ASSERT_TRUE(player_->active);
    EXPECT_EQ(player_->active->identifier(), "n1");

    // A row's play button plays its item and selects row 0 alone; pressed again (tag 1) it pauses.
    EXPECT_EQ(idsOf(queue_->orderedUpNextItems()), Ids{"n2"});
    // Playing n1 took it out of the up-next list, so n2 has moved up from row 4 to row 3.
    ASSERT_TRUE(queueCell(3));
    ui::Button* play = queueCell(3)->playPauseButton.get();
    play->performClick(nullptr);
    settle();
    EXPECT_EQ(player_->active->identifier(), "n2");
    EXPECT_EQ(table().selectedRowIndexes(), ui::IndexSet{0});
    EXPECT_EQ(shown_, (std::vector<bool>{true, true}));
    // A separate button with tag 1 reaches the pause branch through its sender alone, without
    // relying on a row that may have been rebuilt after its item was played.
    ui::Button paused;
    paused.setTag(1);
    panel_->playPauseItem(&paused);
    EXPECT_EQ(control_->calls, std::vector<std::string>{"pause"});
    EXPECT_EQ(paused.tag(), 0);

    // The toggle starts what is not playing and pauses what is.
    control_->calls.clear();
    // The recorded status is still paused, so this call starts playback. Starting does not change
    // that status, so the test sets it to playing before the second call.
    panel_->playPauseButtonClick(&paused);
    control_->status = OVPlayerControl::Status::playing;
    panel_->playPauseButtonClick(&paused);
    EXPECT_EQ(control_->calls, (std::vector<std::string>{"start", "pause"}));
}

TEST_F(OVMusicPlayerControllerTest, RevealReachesTheFileManagerOnAPrivateBus) {
    fnd::test::PrivateSessionBus bus;
    // Without a bus daemon there is nothing to receive the reveal request, so the test is skipped
    // rather than failed.
    if (!bus.start()) {
        GTEST_SKIP() << "no dbus-daemon here";
    }
    sys::test::FakeDesktopServices services(bus.address(), false, true);
    ASSERT_TRUE(services.ready());
    sys::test::FixtureTree tree("orvo-upnext");
    // The space in the name means the path and its file URI differ, so the check below also covers
    // the encoding.
    tree.write("/Blue River.mp3", "x");
    sys::UrlOpener::Options options;
    // Sends the request to the private bus instead of the user's session, and the spawner below
    // starts no process, so the test opens nothing on the desktop.
    options.sessionBusAddress = bus.address();
    options.spawner = [](const std::vector<std::string>&) { return fnd::Status(); };
    panel_->setUrlOpener(std::make_shared<sys::UrlOpener>(options));

    auto item = song("r1");
    // The file URL has to be on the item itself, which is why this test appends its own item
    // instead of calling fill.
    item->setPlayURL(fnd::Url::fileURLWithPath(tree.path("/Blue River.mp3")));
    queue_->appendToUpNext({item}, OVMusicPlayerQueue::UpNextCompletion::notify);
    settle();
    panel_->updateQueueViews(true);
    select(1);
    panel_->menuVC()->didRightClick(panel_->menuVC()->rightClickMenu->itemWithTag(OVLocalMusicMenuView::kRevealTag));
    settle();
    // The request crosses the bus to another service, so settling is not enough; this polls until
    // an item is reported or the limit runs out.
    EXPECT_TRUE(fnd::test::eventually([&] { return !services.shownItems().empty(); }, 10));
    // Expects exactly one request holding exactly one URI, so a repeated reveal would fail as
    // well.
    EXPECT_EQ(services.shownItems(), (std::vector<std::vector<std::string>>{
                                         {sys::UrlOpener::fileURI(tree.path("/Blue River.mp3"))}}));
}

} // namespace
