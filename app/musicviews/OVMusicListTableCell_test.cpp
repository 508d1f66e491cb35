#include "app/musicviews/OVMusicListTableCell.h"
#include "app/musicviews/OVMusicQueueCell.h"

#include "app/controls/testsupport/RecordedDrawing.h"
#include "app/media/testsupport/OVTestMedia.h"

#include "platform/ui/Event.h"
#include "platform/ui/testsupport/UiTest.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

using media::test::OVTestMedia;

class OVMusicListTableCellTest : public ui::test::UiTest {
protected:
    void TearDown() override {
        OVMusicListTableCell::setActiveItemProvider(nullptr);
        UiTest::TearDown();
    }
    static std::shared_ptr<OVMusicQueueCell> rowFor(const std::shared_ptr<OVMediaItem>& item) {
        auto cell = OVMusicQueueCell::makeCell(287, nullptr);
        cell->playPauseButton->cell()->setRepresentedObject(item);
        return cell;
    }
    const ui::Event pointer = ui::Event::mouseEvent(ui::Event::Type::MouseEntered, {10, 10}, 0);
};

// The song row keeps its buttons on the player's active item; the up-next row hides all three whatever plays.
TEST_F(OVMusicListTableCellTest, ButtonsStayOnlyOnTheActiveSongsRow) {
    auto active = OVTestMedia::make("a");
    OVMusicListTableCell::setActiveItemProvider([active] { return OVTestMedia::make("a"); });
    struct Case {
        const char* name;
        std::shared_ptr<OVMediaItem> item;
        bool songRowKeepsButtons;
    };
    for (const Case& c : {Case{"the active item", active, true}, Case{"another item", OVTestMedia::make("b"), false}}) {
        SCOPED_TRACE(c.name);
        auto queueRow = rowFor(c.item);
        OVMusicListTableCell& songRow = *queueRow;
        songRow.OVMusicListTableCell::mouseEntered(pointer);
        EXPECT_FALSE(songRow.playPauseButton->isHidden());
        EXPECT_EQ(songRow.state, OVRowViewState::ovRowViewStateHighlight);
        songRow.OVMusicListTableCell::mouseExited(pointer);
        EXPECT_EQ(!songRow.playPauseButton->isHidden(), c.songRowKeepsButtons);
        EXPECT_EQ(!songRow.moreButton->isHidden(), c.songRowKeepsButtons);
        EXPECT_EQ(songRow.state, OVRowViewState::ovRowViewStateNormal);

        queueRow->mouseEntered(pointer);
        EXPECT_FALSE(queueRow->removeButton->isHidden());
        queueRow->mouseExited(pointer);
        EXPECT_TRUE(queueRow->playPauseButton->isHidden());
        EXPECT_TRUE(queueRow->moreButton->isHidden());
        EXPECT_TRUE(queueRow->removeButton->isHidden());
    }
}

TEST_F(OVMusicListTableCellTest, TheSelectedRowIsFilledAndItsLabelsTurnOpaque) {
    auto row = rowFor(OVTestMedia::make("a"));
    row->selectionColor = ui::Color::rgb(0.15625, 0.34765625, 0.66015625);
    row->highLightColor = ui::Color::rgb(0, 0, 0, 0.2);
    using Kind = ui::RecordingCanvas::Operation::Kind;
    struct Case {
        OVRowViewState state;
        std::optional<ui::Color> fill;
        double labelAlpha;
    };
    for (const Case& c : {Case{OVRowViewState::ovRowViewStateNormal, std::nullopt, 0.5},
                          Case{OVRowViewState::ovRowViewStateHighlight, row->highLightColor, 0.5},
                          Case{OVRowViewState::ovRowViewStateActive, row->selectionColor, 1.0}}) {
        row->state = c.state;
        auto fills = controls::test::recordDrawing(*row, Kind::Fill);
        ASSERT_EQ(fills.size(), c.fill ? 1u : 0u);
        if (c.fill) {
            EXPECT_EQ(fills[0].paint.color, *c.fill);
        }
        EXPECT_EQ(row->descriptionField->textColor().alphaComponent(), c.labelAlpha);
    }
}

} // namespace
