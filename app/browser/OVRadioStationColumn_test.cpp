/*
 * Runs the station column inside a shown window against a browser double that writes down each
 * request as a line of text. The tests call the column's handlers directly instead of imitating
 * scrolls and clicks, then compare those lines, the row counts and the cells. The player is
 * imitated through the fixture's player member, which the cells read through a provider: a test
 * assigns it and posts a notification.
 */
#include "app/browser/OVRadioStationColumn.h"

#include "app/browser/OVStationColumnCell.h"
#include "app/controls/OVCustomTableView.h"
#include "app/director/OrvoMediaPlayer.h"
#include "app/musicviews/OVMusicListTableCell.h"
#include "app/radio/Radio.h"

#include "platform/ui/Button.h"
#include "platform/ui/Event.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Window.h"
#include "platform/ui/testsupport/UiTest.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// The radio browser as the column sees it: plays, pauses and page requests as lines; more pages while told so.
class PagingBrowser : public OVMusicLibraryColumnDelegate {
public:
    void playItem(const OVLibraryItem& item) override { calls.push_back("play " + item->identifier()); }
    void pausePlayback() override { calls.push_back("pause"); }
    void loadNextPage() override { calls.push_back("next page"); }
    // The item is ignored; a test ends the paging by clearing morePages.
    bool canLoadMore(const OVLibraryItem&) override { return morePages; }
    bool morePages = true;
    std::vector<std::string> calls;
};

// Numbering starts at first, so stations(3, 2) continues stations(0, 3) with radios/3 and radios/4
// and no identifier repeats. Station 0 gets an empty description to bring out the fallback text.
OVLibraryItems stations(int first, int count) {
    OVLibraryItems made;
    for (int n = first; n < first + count; ++n) {
        const std::string id = "radios/" + std::to_string(n);
        made.push_back(Radio::make(fnd::Value{
            {"permalink", id}, {"name", "Station " + std::to_string(n)}, {"description", n == 0 ? "" : "News"}}));
    }
    return made;
}

class RadioStationColumnTest : public ui::test::UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        OVMusicListTableCell::setPlayerStateProvider([this] { return player; });
        window = std::make_shared<ui::Window>(ui::Rect(0, 0, 560, 577), ui::Window::kTitled);
        window->makeKeyAndOrderFront();
        column = OVRadioStationColumn::make();
        window->contentView()->addSubview(column->columnContainerView);
        // The column holds its delegate weakly; the fixture's browser member keeps it alive.
        column->delegate = browser;
    }
    void TearDown() override {
        // The column goes before the provider, since its notification handlers read the player
        // state, and the provider must not outlast the fixture it captures.
        column.reset();
        window.reset();
        OVMusicListTableCell::setPlayerStateProvider(nullptr);
        UiTest::TearDown();
    }
    OVStationColumnCell* cellAt(int row) {
        // viewAtColumn() with false does not make a cell, so the visible rows are laid out first.
        column->tableView->layoutVisibleRows();
        return dynamic_cast<OVStationColumnCell*>(column->tableView->viewAtColumn(0, row, false));
    }
    void select(int row) {
        column->tableView->selectRowIndexes(ui::IndexSet{static_cast<size_t>(row)}, false);
    }

    std::shared_ptr<ui::Window> window;
    std::shared_ptr<OVRadioStationColumn> column;
    std::shared_ptr<PagingBrowser> browser = std::make_shared<PagingBrowser>();
    OVMusicListTableCell::PlayerState player;
};

TEST_F(RadioStationColumnTest, PagesGrowTheListAndTheLoadingRowFollowsTheScrollEnds) {
    column->showItems(stations(0, 3));
    EXPECT_EQ(column->numberOfRowsInTableView(*column->tableView), 3);
    // Row 3 is the first index past the three stations, where the loading row would sit; it has
    // the same height as a station row.
    for (int row : {0, 3}) {
        EXPECT_EQ(column->tableViewHeightOfRow(*column->tableView, row), 68.0);
    }

    // A scroll ends at the bottom of a short list with more pages: the next page is asked for, and its stations
    // arrive with the loading row under them.
    column->scrollViewDidEnd();
    EXPECT_EQ(browser->calls, std::vector<std::string>{"next page"});
    EXPECT_TRUE(column->shouldShowProgress());
    column->showItems(stations(3, 2));
    // Three stations, two more from the new page and the loading row make 6, with the loading row
    // at index 5.
    EXPECT_EQ(column->numberOfRowsInTableView(*column->tableView), 6);
    EXPECT_NE(dynamic_cast<ui::TableCellView*>(column->tableView->viewAtColumn(0, 5, true)), nullptr);

    // The last page came: the loading row stays until the next scroll end, which takes it away.
    browser->morePages = false;
    // Running out of pages changes nothing by itself: the browser is asked about them only at a
    // scroll end.
    EXPECT_EQ(column->numberOfRowsInTableView(*column->tableView), 6);
    column->scrollViewDidEnd();
    EXPECT_FALSE(column->shouldShowProgress());
    EXPECT_EQ(column->numberOfRowsInTableView(*column->tableView), 5);
    // Still the single request from the first scroll end.
    EXPECT_EQ(browser->calls.size(), 1u);

    column->clear();
    EXPECT_EQ(column->numberOfRowsInTableView(*column->tableView), 0);
    EXPECT_EQ(column->headerTitle->stringValue(), "");
}

TEST_F(RadioStationColumnTest, SelectionMarksAndOnlyDoubleClickReturnOrTheButtonPlay) {
    column->showItems(stations(0, 3));
    select(1);
    EXPECT_TRUE(browser->calls.empty());
    EXPECT_TRUE(column->selectedIndices().contains(1));
    ASSERT_NE(cellAt(1), nullptr);
    EXPECT_EQ(cellAt(1)->state, OVRowViewState::ovRowViewStateActive);

    // The handler does not use its sender, so null will do.
    column->didDoubleClick(nullptr);
    column->customTableKeyDown(
        ui::Event::keyEvent(ui::Event::Type::KeyDown, OVRadioStationColumn::kReturnKey, "\r", "\r", 0));
    column->customTableKeyDown(ui::Event::keyEvent(ui::Event::Type::KeyDown, 49, " ", " ", 0));
    // One line comes from the double click and one from Return; the space key with code 49 adds
    // none.
    EXPECT_EQ(browser->calls, (std::vector<std::string>{"play radios/1", "play radios/1"}));

    // The button toggles by its tag; the next player notice sets the tag from the player.
    browser->calls.clear();
    // Row 1 is still selected, so pressing the button of row 2 also shows that the button does not
    // depend on the selection.
    auto* button = cellAt(2)->playPauseButton.get();
    column->playPauseItem(button);
    EXPECT_EQ(button->tag(), 1);
    column->playPauseItem(button);
    EXPECT_EQ(button->tag(), 0);
    EXPECT_EQ(browser->calls, (std::vector<std::string>{"play radios/2", "pause"}));

    player = {std::dynamic_pointer_cast<OVMediaItem>(column->dataContents()[2]), true};
    // The user info must not be null, or the column ignores the notification.
    fnd::NotificationCenter::defaultCenter().post(OrvoMediaPlayer::kPlaybackStateChangeNotification, nullptr,
                                                  fnd::Value{{"state", 1}});
    // The second press left the tag at 0, so this 1 comes from the player state.
    EXPECT_EQ(button->tag(), 1);
    EXPECT_EQ(cellAt(2)->textField()->textColor(), OVStationColumnCell::kActiveTitleColor);
}

TEST_F(RadioStationColumnTest, RowsShowNameAndDescription) {
    column->showItems(stations(0, 2));
    // Only the item's name is used, so a Radio can stand in for a country.
    column->refreshHeader(Radio::make(fnd::Value{{"permalink", "countries/fr"}, {"name", "France"}}));
    EXPECT_EQ(column->headerTitle->stringValue(), "France");
    ASSERT_NE(cellAt(0), nullptr);
    EXPECT_EQ(cellAt(0)->textField()->stringValue(), "Station 0");
    // The key is also the expected text, which holds as long as the test bundle has no other text
    // for it.
    EXPECT_EQ(cellAt(0)->descriptionField->stringValue(), OVRadioStationColumn::kNoDescriptionKey);
    EXPECT_EQ(cellAt(1)->descriptionField->stringValue(), "News");
}

} // namespace
