/*
 * Drives a real song list column in a window and checks rows, selection, header, playback,
 * sorting, adding and removing from the outside. Rows are put in with show() and read back through
 * cellAt() and listed(). What the column asks of others is read from recorded calls: playback from
 * the browser, edits from the editor, chosen sort orders from the source. Tests that loop over
 * cases reuse one column, so recorded calls and selection have to be cleared between cases where
 * they would carry over.
 */
#include "app/browser/OVMusicListColumn.h"
#include "app/browser/OVMusicListHeader.h"
#include "app/browser/OVMusicListSortMenu.h"
#include "app/browser/testsupport/SongListTest.h"
#include "app/controls/OVCustomTableView.h"
#include "app/director/OrvoMediaPlayer.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/testsupport/Eventually.h"
#include "platform/system/testsupport/FixtureTree.h"
#include "platform/ui/OpenPanel.h"
#include "platform/ui/Event.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/PopUpButton.h"
#include "platform/ui/TextField.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using browser::test::collection;
using media::test::OVTestMedia;
using State = OVRowViewState;

// A song whose artwork arrives only when the test says.
class LateArtworkMedia : public OVTestMedia {
public:
    using OVTestMedia::OVTestMedia;
    void requestArtwork(std::function<void(std::shared_ptr<ui::Image>)> completion) override {
        // The completion is kept instead of answered, so the test decides whether the artwork
        // arrives before or after the row changes its song. A second request would replace the
        // first.
        held = std::move(completion);
    }
    std::function<void(std::shared_ptr<ui::Image>)> held;
};

class OVMusicListColumnTest : public browser::test::SongListTest {
protected:
    // The characters are left empty, so only the key code can tell the column which key was
    // pressed.
    ui::Event key(uint16_t code) {
        return ui::Event::keyEvent(ui::Event::Type::KeyDown, code, "", "", window->windowNumber());
    }
    void focusTable() { window->makeFirstResponder(column->tableView.get()); }
    // The false makes the new rows replace the selection instead of extending it: after {1, 2},
    // selecting {3} leaves only row 3.
    void select(const ui::IndexSet& rows) { column->tableView->selectRowIndexes(rows, false); }
};

TEST_F(OVMusicListColumnTest, RowsShowTitleDescriptionDurationAndTheDefaultArtwork) {
    struct Case {
        std::optional<std::string> album;
        std::optional<std::string> artist;
        double seconds;
        const char* description;
        const char* duration;
    };
    // The dash appears only when album and artist are both present; with one of them it stands
    // alone, and with neither a fixed text takes its place. For the duration, 3725 seconds are 1
    // hour, 2 minutes and 5 seconds, shown as "1:2:05": seconds are padded to two digits, minutes
    // are not.
    const std::vector<Case> cases = {
        {"Night", "Owl", 59, "Night \u2014 Owl", "0:59"},
        {"Night", std::nullopt, 3725, "Night", "1:2:05"},
        {std::nullopt, "Owl", 600, "Owl", "10:00"},
        {std::nullopt, std::nullopt, 0, "No Description Available", "0:00"},
    };
    OVLibraryItems items;
    for (size_t index = 0; index < cases.size(); ++index) {
        auto song = OVTestMedia::make("s" + std::to_string(index), "Song " + std::to_string(index));
        song->setAlbumName(cases[index].album);
        song->setArtistName(cases[index].artist);
        song->setDuration(cases[index].seconds);
        items.push_back(song);
    }
    show(items);
    settle();
    for (size_t index = 0; index < cases.size(); ++index) {
        SCOPED_TRACE(index);
        auto* cell = cellAt(static_cast<int>(index));
        ASSERT_NE(cell, nullptr);
        EXPECT_EQ(cell->identifier(), OVMusicListColumn::kMusicCellIdentifier);
        EXPECT_EQ(cell->textField()->stringValue(), "Song " + std::to_string(index));
        EXPECT_EQ(cell->descriptionField->stringValue(), cases[index].description);
        EXPECT_EQ(cell->duration->stringValue(), cases[index].duration);
        // No song here has been given a picture, so each row has to fall back to the default
        // artwork.
        EXPECT_EQ(cell->imageView()->image(), ui::Image::named(OVMusicListColumn::kDefaultArtwork));
        // None of these songs is the player's active one, so the play/pause button stays hidden.
        EXPECT_TRUE(cell->playPauseButton->isHidden());
        // The parts are 30, 32 and 35 divided by 256, which a double holds exactly, so comparing
        // for equality is sound. Even and odd rows share the one colour.
        EXPECT_EQ(cell->bgColor, ui::Color::rgb(0.1171875, 0.125, 0.13671875));
    }
    EXPECT_EQ(column->tableView->rectOfRow(1).size.height, OVMusicListColumn::kRowHeight);

    // A list holding anything that is not an item leaves the rows as they were.
    column->showItems({OVTestMedia::make("x"), nullptr});
    // The list is refused as a whole: "x", the valid item before the null, is not shown either.
    EXPECT_EQ(listed(), (std::vector<std::string>{"s0", "s1", "s2", "s3"}));
}

// An artwork that arrives for a cell now showing another song is dropped; one for the song it still shows is used.
TEST_F(OVMusicListColumnTest, ALateArtworkReachesOnlyTheCellStillShowingItsSong) {
    auto picture = ui::Image::blank({8, 8});
    for (const bool reused : {true, false}) {
        SCOPED_TRACE(reused);
        auto late = std::make_shared<LateArtworkMedia>("late");
        show({late});
        // Building the row must already have asked for the artwork; without a held completion the
        // call further down would have nothing to run.
        ASSERT_TRUE(late->held);
        if (reused) {
            show({OVTestMedia::make("other")});
            // Confirms that row 0 really shows the other song before the late answer is delivered;
            // otherwise the test could pass without any reuse.
            ASSERT_EQ(cellAt(0)->rowItem()->identifier(), "other");
        }
        // The answer belongs to "late" in both rounds. Only what row 0 shows at this moment
        // differs, and that decides whether the picture is used or the default stays.
        late->held(picture);
        settle();
        const auto expected = reused ? ui::Image::named(OVMusicListColumn::kDefaultArtwork) : picture;
        EXPECT_EQ(cellAt(0)->imageView()->image(), expected);
    }
}

TEST_F(OVMusicListColumnTest, SelectedRowsLookActiveOnlyWhileTheTableHasTheFocus) {
    show(songs(4));
    // With no first responder the rows are still selected and recorded in selectedIndices, but
    // they take the inactive look.
    window->makeFirstResponder(nullptr);
    select({1, 2});
    EXPECT_EQ(cellAt(1)->state, State::ovRowViewStateDeActive);
    EXPECT_EQ(column->selectedIndices(), (ui::IndexSet{1, 2}));

    focusTable();
    // The look is checked after a new selection made with the focus in place. Row 1 has to return
    // to normal, since selectedIndices is rebuilt and no longer holds it.
    select({3});
    EXPECT_EQ(cellAt(3)->state, State::ovRowViewStateActive);
    EXPECT_EQ(cellAt(1)->state, State::ovRowViewStateNormal);
    EXPECT_EQ(column->selectedIndices(), ui::IndexSet{3});
    ASSERT_EQ(column->selectedItems().size(), 1u);
    EXPECT_EQ(column->selectedItems()[0]->identifier(), "s3");

    // A click on the header hands the keyboard to the table.
    window->makeFirstResponder(nullptr);
    column->responderChainViewClicked(true);
    EXPECT_EQ(window->firstResponder(), column->tableView.get());
}

TEST_F(OVMusicListColumnTest, RemovingItemsTakesEveryCopyAndMovesTheSelection) {
    struct Case {
        const char* name;
        std::vector<std::string> rows;
        ui::IndexSet selected;
        std::vector<std::string> removed;
        std::vector<std::string> left;
        ui::IndexSet selectedAfter;
    };
    // The selection follows the highest selected row, less the removed rows above it, and is held
    // to the new last row. In the first case row 4 loses "d" above it and gives 3, but only rows 0
    // to 2 are left, so 2 is selected. In "every copy" row 2 loses row 0 and gives 1, where "c"
    // now stands.
    const Case cases[] = {
        {"last two with the last selected", {"a", "b", "c", "d", "e"}, {4}, {"d", "e"}, {"a", "b", "c"}, {2}},
        {"the selected row itself", {"a", "b", "c"}, {1}, {"b"}, {"a", "c"}, {1}},
        {"every copy", {"a", "b", "a", "c"}, {0, 2}, {"a"}, {"b", "c"}, {1}},
        {"everything", {"a", "b"}, {0, 1}, {"a", "b"}, {}, {}},
        {"nothing selected", {"a", "b", "c"}, {}, {"a"}, {"b", "c"}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OVLibraryItems items;
        for (const auto& id : c.rows) {
            items.push_back(OVTestMedia::make(id));
        }
        // The table is shared by all cases, so a selection left from the previous one must go
        // before the new rows are shown.
        column->tableView->deselectAll();
        show(items);
        select(c.selected);
        OVLibraryItems gone;
        for (const auto& id : c.removed) {
            // These are new objects that share only the identifier with the rows, so removal has
            // to match by identifier and not by object.
            gone.push_back(OVTestMedia::make(id));
        }
        column->removeItems(gone);
        EXPECT_EQ(listed(), c.left);
        EXPECT_EQ(column->tableView->selectedRowIndexes(), c.selectedAfter);
        EXPECT_EQ(column->selectedIndices(), c.selectedAfter);
        // An empty list shows no count at all rather than "0 Songs".
        EXPECT_EQ(column->header->numberOfSongs->stringValue(),
                  c.left.empty() ? std::string() : std::to_string(c.left.size()) + " Songs");
    }
}

// Row 0 is scrolled out of view: the songs come from the list, not from cells on screen.
TEST_F(OVMusicListColumnTest, DoubleClickReturnAndPlayAllPlayFromTheListWhileScrolled) {
    show(songs(20));
    // Double click and Return act on the selected row, so with no selection they must neither play
    // nor fall back to the first row.
    column->didDoubleClick(nullptr);
    column->customTableKeyDown(key(OVMusicListColumn::kReturnKey));
    column->playAllSongs(nullptr);
    EXPECT_EQ(browser->calls, std::vector<std::string>{"play s0"}); // nothing selected: only Play All

    browser->calls.clear();
    focusTable();
    column->tableView->scrollRowToVisible(19);
    column->tableView->layoutVisibleRows();
    // Without this check the test would prove little: with row 0 still on screen, Play All could
    // take its song from the cell.
    ASSERT_EQ(cellAt(0), nullptr);
    select({17});
    column->didDoubleClick(nullptr);
    // Sent through the window this time, so the key has to reach the column by way of the focused
    // table, not by a direct call.
    window->sendEvent(key(OVMusicListColumn::kReturnKey));
    column->playAllSongs(nullptr);
    EXPECT_EQ(browser->calls, (std::vector<std::string>{"play s17", "play s17", "play s0"}));
    EXPECT_EQ(column->tableView->selectedRowIndexes(), ui::IndexSet{17}); // Play All selects nothing

    // A real double click on a row plays that row.
    browser->calls.clear();
    const ui::Point point = pointInRow(18);
    // A double click arrives as two press and release pairs with click counts 1 and 2. Exactly one
    // "play s18" is expected, so the first pair must not play, and the selection must have left
    // row 17 before the second pair plays.
    for (int click : {1, 2}) {
        window->sendEvent(ui::Event::mouseEvent(ui::Event::Type::LeftMouseDown, point, window->windowNumber(),
                                                ui::Event::kRawEventFlag, click));
        window->sendEvent(ui::Event::mouseEvent(ui::Event::Type::LeftMouseUp, point, window->windowNumber(),
                                                ui::Event::kRawEventFlag, click));
    }
    EXPECT_EQ(browser->calls, std::vector<std::string>{"play s18"});
}

TEST_F(OVMusicListColumnTest, DeleteKeysRemoveTheSelectionAndRowButtonsPlayAndPause) {
    auto items = songs(3);
    show(items);
    column->customTableKeyDown(key(OVMusicListColumn::kDeleteKey));
    column->customTableKeyDown(key(OVMusicListColumn::kForwardDeleteKey));
    // This code matches none of the column's key constants, so it must add no call. The two delete
    // keys before it each reach the editor once, although no row is selected.
    column->customTableKeyDown(key(12));
    EXPECT_EQ(editor->calls, (std::vector<std::string>{"remove", "remove"}));

    auto* cell = cellAt(2);
    ASSERT_NE(cell, nullptr);
    // The first press plays the row's song and leaves the button with kPlayingTag; the second
    // pauses and puts the tag back to 0. The press also selects the button's row, which is why row
    // 2 is selected at the end.
    column->playPauseItem(cell->playPauseButton.get());
    EXPECT_EQ(cell->playPauseButton->tag(), OVMusicListTableCell::kPlayingTag);
    column->playPauseItem(cell->playPauseButton.get());
    EXPECT_EQ(cell->playPauseButton->tag(), 0);
    EXPECT_EQ(browser->calls, (std::vector<std::string>{"play s2", "pause"}));
    EXPECT_EQ(column->tableView->selectedRowIndexes(), ui::IndexSet{2});

    // Without an editor the keys do nothing.
    column->libraryActionDelegate.reset();
    column->customTableKeyDown(key(OVMusicListColumn::kDeleteKey));
    EXPECT_EQ(editor->calls.size(), 2u);
}

TEST_F(OVMusicListColumnTest, TheActiveSongsRowFollowsThePlayer) {
    auto items = songs(3);
    show(items);
    auto& center = fnd::NotificationCenter::defaultCenter();
    // The notifications are posted by hand, so a test can change the player first and announce it
    // afterwards, or announce it wrongly.
    auto post = [&](const char* name, fnd::Value info) { center.post(name, nullptr, std::move(info)); };
    auto buttonsShown = [&](int row) { return !cellAt(row)->playPauseButton->isHidden(); };

    // Changing the player alone does not touch the rows; they are refreshed when a notification
    // arrives.
    setPlayer(std::static_pointer_cast<OVMediaItem>(items[1]), true);
    post(OrvoMediaPlayer::kPlayerItemDidChangeNotification, fnd::Value()); // no user info: ignored
    EXPECT_FALSE(buttonsShown(1));

    // The user info names the song the player has left, here "s0", while the new one is read from
    // the player. Both rows need a refresh: one to drop its buttons, the other to show them.
    post(OrvoMediaPlayer::kPlayerItemDidChangeNotification, fnd::Dictionary{{OrvoMediaPlayer::kPlayerItemKey, "s0"}});
    EXPECT_TRUE(buttonsShown(1));
    EXPECT_EQ(cellAt(1)->textField()->textColor(), OVMusicListTableCell::kActiveTitleColor);
    EXPECT_EQ(cellAt(1)->playPauseButton->tag(), OVMusicListTableCell::kPlayingTag);

    // The player moves on to s2: s1's buttons go (it is not under the pointer), s2's come.
    setPlayer(std::static_pointer_cast<OVMediaItem>(items[2]), true);
    post(OrvoMediaPlayer::kPlayerItemDidChangeNotification, fnd::Dictionary{{OrvoMediaPlayer::kPlayerItemKey, "s1"}});
    EXPECT_FALSE(buttonsShown(1));
    EXPECT_EQ(cellAt(1)->textField()->textColor(), cellAt(1)->textNormalColor);
    EXPECT_TRUE(buttonsShown(2));

    // Paused: the row keeps its buttons and shows play.
    setPlayer(std::static_pointer_cast<OVMediaItem>(items[2]), false);
    post(OrvoMediaPlayer::kPlaybackStateChangeNotification, fnd::Dictionary{{OrvoMediaPlayer::kStateKey, 1}});
    EXPECT_TRUE(buttonsShown(2));
    EXPECT_EQ(cellAt(2)->playPauseButton->tag(), 0);

    // A row under the pointer keeps its buttons when the player leaves it.
    cellAt(2)->state = State::ovRowViewStateHighlight;
    setPlayer(std::static_pointer_cast<OVMediaItem>(items[0]), true);
    post(OrvoMediaPlayer::kPlayerItemDidChangeNotification, fnd::Dictionary{{OrvoMediaPlayer::kPlayerItemKey, "s2"}});
    EXPECT_TRUE(buttonsShown(2));
    EXPECT_TRUE(buttonsShown(0));
}

TEST_F(OVMusicListColumnTest, SelectItemFocusesTheRowOfItsIdentifier) {
    auto items = songs(15);
    show(items);
    window->makeFirstResponder(nullptr);
    // The item passed in is a new object with the identifier "s12", so the row can only be found
    // by identifier.
    column->selectItem(items, OVTestMedia::make("s12"));
    EXPECT_EQ(column->tableView->selectedRowIndexes(), ui::IndexSet{12});
    EXPECT_EQ(window->firstResponder(), column->tableView.get());
    EXPECT_NE(cellAt(12), nullptr); // scrolled into view
    // An unknown identifier leaves the earlier selection in place instead of clearing it.
    column->selectItem(items, OVTestMedia::make("missing"));
    EXPECT_EQ(column->tableView->selectedRowIndexes(), ui::IndexSet{12});
}

TEST_F(OVMusicListColumnTest, HeaderCountsTheSongsAndOffersTheStoredOrderAtOnce) {
    // The stored order has to be set before show(), because the pop-up is expected to offer it as
    // soon as the rows appear.
    source->sort = OVMusicListSortMenu::kCustomOrder;
    show(songs(12));
    auto& header = *column->header;
    EXPECT_EQ(header.collectionName->stringValue(), "Road Trip");
    EXPECT_EQ(header.numberOfSongs->stringValue(), "12 Songs");
    EXPECT_EQ(header.duration->stringValue(), "12 total");
    // The playlist's own order is selected without the pop-up having been opened.
    ASSERT_NE(header.sortPopUp->selectedItem(), nullptr);
    EXPECT_EQ(header.sortPopUp->selectedItem()->tag(), OVMusicListSortMenu::kCustomOrder);
    EXPECT_FALSE(header.sortPopUp->isHidden());

    // Refreshing from the parent fills in the source title and must leave the song count as it
    // was.
    column->refreshHeader(column->parent);
    EXPECT_EQ(header.sourceTitle->stringValue(), "Playlists");
    EXPECT_EQ(header.numberOfSongs->stringValue(), "12 Songs");

    // Clearing empties more than the rows: the count becomes blank and the sort pop-up is hidden,
    // as there is nothing left to sort.
    column->clear();
    EXPECT_TRUE(column->dataContents().empty());
    EXPECT_EQ(column->tableView->numberOfRows(), 0);
    EXPECT_EQ(header.numberOfSongs->stringValue(), "");
    EXPECT_TRUE(header.sortPopUp->isHidden());
}

TEST_F(OVMusicListColumnTest, AddedSongsAreAppendedInCustomOrderElseTheSortIsAppliedAgain) {
    struct Case {
        int64_t sort;
        std::vector<std::string> listed;
        std::vector<int64_t> stored;
    };
    // In custom order the new songs go to the end and nothing is stored. In the sorted cases the
    // column stores the order with the source again, 0 for name and 1 for date added, and appends
    // nothing itself, so the list and the count stay at two.
    for (const Case& c : {Case{OVMusicListSortMenu::kCustomOrder, {"s0", "s1", "n1", "n2"}, {}},
                          Case{OVMusicListSortMenu::kSortByName, {"s0", "s1"}, {0}},
                          Case{OVMusicListSortMenu::kSortByDateAdded, {"s0", "s1"}, {1}}}) {
        SCOPED_TRACE(c.sort);
        source->sort = c.sort;
        // The source is shared by all cases, so orders stored earlier would otherwise be counted
        // again.
        source->stored.clear();
        show(songs(2));
        column->itemsAdded({OVTestMedia::make("n1"), OVTestMedia::make("n2")});
        EXPECT_EQ(listed(), c.listed);
        EXPECT_EQ(source->stored, c.stored);
        EXPECT_EQ(column->header->numberOfSongs->stringValue(), std::to_string(c.listed.size()) + " Songs");
    }
}

TEST_F(OVMusicListColumnTest, ChoosingASortOrderStoresItWithTheSource) {
    show(songs(3));
    auto& popUp = *column->header->sortPopUp;
    popUp.chooseItemAtIndex(popUp.indexOfItemWithTag(OVMusicListSortMenu::kSortByDateAdded));
    // The same order is chosen twice on purpose: the second choice must be stored too, not skipped
    // as unchanged.
    popUp.chooseItemAtIndex(popUp.indexOfItemWithTag(OVMusicListSortMenu::kSortByDateAdded));
    EXPECT_EQ(source->stored, (std::vector<int64_t>{1, 1}));
    EXPECT_EQ(popUp.title(), OVMusicListSortMenu::kDateAddedTitle);

    // "All Songs" offers no custom order.
    show(songs(3), collection("All Songs", "All Songs"));
    // A negative index means that the pop-up has no item with this tag.
    EXPECT_LT(popUp.indexOfItemWithTag(OVMusicListSortMenu::kCustomOrder), 0);
}

} // namespace

namespace {

// The browser may drop the column a moment before its views leave the window: nothing on screen may call it then.
TEST_F(OVMusicListColumnTest, ViewsLeftOnScreenNoLongerReachAGoneColumn) {
    show(songs(3));
    // These strong references keep the table, the container and one cell alive past the column, as
    // when a window still holds its views.
    auto table = column->tableView;
    auto view = column->columnContainerView;
    std::shared_ptr<ui::View> cell = table->viewAtColumn(0, 1, false)->shared_from_this();
    auto* row = dynamic_cast<OVMusicListTableCell*>(cell.get());
    ASSERT_NE(row, nullptr);
    // This has to release the last strong reference. If a view or completion owned the column, it
    // would survive here and the table would still have its delegate.
    column.reset();
    EXPECT_EQ(table->delegate(), nullptr);
    EXPECT_EQ(table->dataSource(), nullptr);
    // The button still carries its action, so the click must end quietly when the column it was
    // meant for no longer exists.
    row->playPauseButton->performClick(nullptr);
    window->sendEvent(ui::Event::keyEvent(ui::Event::Type::KeyDown, OVMusicListColumn::kReturnKey, "", "",
                                          window->windowNumber()));
    EXPECT_TRUE(browser->calls.empty());
}

} // namespace

namespace {

// The Songs button's picker hands what was chosen to the editor; a Cancel, or a column gone meanwhile, adds nothing.
TEST_F(OVMusicListColumnTest, TheSongsButtonAddsThePickedFilesThroughTheEditor) {
    sys::test::FixtureTree tree("orvo-songlist-pick");
    tree.write("/one.mp3", "x");
    tree.write("/two.flac", "x");
    struct Case {
        const char* name;
        std::optional<std::vector<std::string>> answer;
        bool columnGone;
        std::vector<std::string> calls;
    };
    const std::vector<std::string> chosen = {tree.path("/one.mp3"), tree.path("/two.flac")};
    const Case cases[] = {
        {"two files", chosen, false, {"add 2"}},
        {"Cancel", std::nullopt, false, {}},
        {"column gone", chosen, true, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        editor->calls.clear();
        // A case that drops the column leaves none for a case after it, so a new one is made and
        // given the editor again.
        if (!column) {
            column = OVMusicListColumn::make();
            column->libraryActionDelegate = editor;
        }
        // The scripted answer has to be in place before addSongs() opens the panel; an empty
        // optional plays the part of Cancel.
        ui::OpenPanel::setScriptedAnswer(c.answer);
        const int asked = ui::OpenPanel::askedCount();
        column->addSongs(nullptr);
        // Proves that the panel was asked exactly once, so an empty call list means the answer was
        // dropped and not that no question was put.
        EXPECT_EQ(ui::OpenPanel::askedCount(), asked + 1);
        if (c.columnGone) {
            // The column goes after the files were picked but before the result is handled on the
            // main queue, the moment when a completion must find its weak reference empty.
            column.reset();
        }
        // The walk runs off the main thread and answers on the main queue. Where nothing may arrive, a short
        // bounded wait gives a wrong answer its chance to show; it cannot fail a correct run.
        fnd::test::eventually([&] { return !editor->calls.empty(); }, c.calls.empty() ? 2 : 60);
        EXPECT_EQ(editor->calls, c.calls);
    }
    // The scripted answer is static and would otherwise be picked up by later tests in the same
    // process.
    ui::OpenPanel::clearScriptedAnswer();
}

} // namespace
