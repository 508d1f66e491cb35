/*
 * Checks the station row by building real cells, feeding them a fake player state and drawing them
 * directly. The first test runs a table of player and row states through drawRect and compares
 * title colour, button tag and visibility. The second checks that a row with no station is left
 * alone by updatePlayState.
 */
#include "app/browser/OVStationColumnCell.h"

#include "app/musicviews/OVMusicListTableCell.h"
#include "app/radio/Radio.h"

#include "platform/ui/testsupport/UiTest.h"

#include <gtest/gtest.h>

namespace {

class StationColumnCellTest : public ui::test::UiTest {
protected:
    void TearDown() override {
        // The provider is shared by all rows and captures a test case by reference, so it must not
        // outlive the test body that owns the cases.
        OVMusicListTableCell::setPlayerStateProvider(nullptr);
        UiTest::TearDown();
    }
};

// The row's look follows the player and the row's state: the name is blue only for the active station of an
// unselected row, and the button offers pause (tag 1) only while that station plays.
TEST_F(StationColumnCellTest, PlayLookFollowsThePlayerAndTheRowState) {
    auto station = Radio::make(fnd::Value{{"permalink", "radios/one"}, {"name", "One"}});
    auto other = Radio::make(fnd::Value{{"permalink", "radios/two"}, {"name", "Two"}});
    struct Case {
        const char* name;
        std::shared_ptr<OVMediaItem> active;
        bool playing;
        OVRowViewState state;
        ui::Color title;
        int tag;
        bool buttonHidden;
    };
    const Case cases[] = {
        {"idle", nullptr, false, OVRowViewState::ovRowViewStateNormal, OVStationColumnCell::kWhite, 0, true},
        {"playing", station, true, OVRowViewState::ovRowViewStateNormal, OVStationColumnCell::kActiveTitleColor, 1,
         true},
        {"paused", station, false, OVRowViewState::ovRowViewStateHighlight, OVStationColumnCell::kActiveTitleColor, 0,
         false},
        {"playing, selected", station, true, OVRowViewState::ovRowViewStateActive, OVStationColumnCell::kWhite, 1,
         false},
        {"another plays", other, true, OVRowViewState::ovRowViewStateActive, OVStationColumnCell::kWhite, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OVMusicListTableCell::setPlayerStateProvider([&c] {
            return OVMusicListTableCell::PlayerState{c.active, c.playing};
        });
        // A fresh cell for each case keeps one case's colour, tag or hidden button from satisfying
        // the next.
        auto cell = OVStationColumnCell::makeCell(400);
        cell->setRowItem(station);
        cell->state = c.state;
        // Drawing is called directly, since the button's visibility is set in drawRect while
        // updatePlayState handles only the title, picture and tag.
        cell->drawRect(cell->bounds());
        EXPECT_EQ(cell->textField()->textColor(), c.title);
        EXPECT_EQ(cell->playPauseButton->tag(), c.tag);
        EXPECT_EQ(cell->playPauseButton->isHidden(), c.buttonHidden);
        EXPECT_EQ(cell->rowIdentifier(), "radios/one");
    }
}

TEST_F(StationColumnCellTest, ARowWithoutAStationKeepsItsLook) {
    auto cell = OVStationColumnCell::makeCell(400);
    EXPECT_EQ(cell->identifier(), OVStationColumnCell::kIdentifier);
    EXPECT_EQ(cell->rowItem(), nullptr);
    EXPECT_EQ(cell->rowIdentifier(), "");
    // 7 is neither of the tags updatePlayState writes (0 and 1), so finding it unchanged proves
    // the early return was taken.
    cell->playPauseButton->setTag(7);
    cell->updatePlayState();
    EXPECT_EQ(cell->playPauseButton->tag(), 7);
}

} // namespace
