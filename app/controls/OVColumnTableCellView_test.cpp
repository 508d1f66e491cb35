/*
 * Drives the cell's overrides directly: it records the fills painted in each state, sends pointer
 * events to a cell in each state, and repeats the tracking update. The tables cover all four
 * states, and a fixture helper builds a fresh cell for each case, so no state carries over from
 * one to the next.
 */
#include "app/controls/OVColumnTableCellView.h"
#include "app/controls/testsupport/RecordedDrawing.h"

#include "platform/ui/Event.h"
#include "platform/ui/TextField.h"
#include "platform/ui/testsupport/UiTest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>

namespace {

using State = OVRowViewState;
using Kind = ui::RecordingCanvas::Operation::Kind;

class OVColumnTableCellViewTest : public ui::test::UiTest {
protected:
    // The text colours are set before `awakeFromNib`, which copies the normal one to the title.
    // They are grey and yellow because the defaults are both white and would hide a mix-up.
    // `state` is assigned last and directly, so a test can start from any state without pointer
    // events.
    std::shared_ptr<OVColumnTableCellView> cell(State state) {
        auto made = std::make_shared<OVColumnTableCellView>(ui::Rect{0, 0, 300, 70});
        auto field = ui::TextField::labelWithString("Night Drive");
        made->setTextField(field);
        made->addSubview(field);
        made->textNormalColor = ui::Color::rgb(0.5, 0.5, 0.5);
        made->textSelectionColor = ui::Color::rgb(1, 1, 0);
        made->awakeFromNib();
        made->state = state;
        return made;
    }
};

// Every state paints at most one fill of its own colour, and only the focused selection uses the selection text.
TEST_F(OVColumnTableCellViewTest, EachStateDrawsItsOneFillAndTitleColour) {
    struct Case {
        State state;
        std::optional<ui::Color> fill;
        bool selectionText;
    };
    for (const Case& c : {Case{State::ovRowViewStateNormal, std::nullopt, false},
                          Case{State::ovRowViewStateHighlight, OVColumnTableCellView::kHighlightColor, false},
                          Case{State::ovRowViewStateActive, OVColumnTableCellView::kSelectionColor, true},
                          Case{State::ovRowViewStateDeActive, OVColumnTableCellView::kDeActiveColor, false}}) {
        // The loop shares its assertions between the states, so the state's number marks which
        // case failed.
        SCOPED_TRACE(static_cast<int>(c.state));
        auto row = cell(c.state);
        const auto fills = controls::test::recordDrawing(*row, Kind::Fill);
        // Asserted, since `fills[0]` is read next and would not exist if the fill were missing.
        ASSERT_EQ(fills.size(), c.fill ? 1u : 0u);
        if (c.fill) {
            EXPECT_EQ(fills[0].paint.color, *c.fill);
        }
        // Checked after the recorded drawing, which is what sets the colour: the helper left the
        // title grey, so yellow in the active case can only come from the draw.
        EXPECT_EQ(row->textField()->textColor(), c.selectionText ? row->textSelectionColor : row->textNormalColor);
    }
}

TEST_F(OVColumnTableCellViewTest, ThePointerMovesOnlyUnselectedRows) {
    struct Case {
        State before;
        State entered;
        State exited;
    };
    // The second case starts highlighted: entering again changes nothing, and leaving goes to rest
    // rather than back to the state before. The two selected states must come through both events
    // unchanged.
    for (const Case& c : {Case{State::ovRowViewStateNormal, State::ovRowViewStateHighlight, State::ovRowViewStateNormal},
                          Case{State::ovRowViewStateHighlight, State::ovRowViewStateHighlight,
                               State::ovRowViewStateNormal},
                          Case{State::ovRowViewStateActive, State::ovRowViewStateActive, State::ovRowViewStateActive},
                          Case{State::ovRowViewStateDeActive, State::ovRowViewStateDeActive,
                               State::ovRowViewStateDeActive}}) {
        SCOPED_TRACE(static_cast<int>(c.before));
        auto row = cell(c.before);
        row->mouseEntered(ui::Event());
        EXPECT_EQ(row->state, c.entered);
        row->mouseExited(ui::Event());
        EXPECT_EQ(row->state, c.exited);
    }
}

TEST_F(OVColumnTableCellViewTest, TheTrackingAreaIsMadeOnceAndKept) {
    auto row = cell(State::ovRowViewStateNormal);
    EXPECT_EQ(row->trackingArea(), nullptr);
    row->updateTrackingAreas();
    const auto area = row->trackingArea();
    ASSERT_NE(area, nullptr);
    // With the area taken away, the first update must add the same object again and the second
    // must find it there, hence one entry in the list and not zero or two.
    row->removeTrackingArea(area);
    row->updateTrackingAreas();
    row->updateTrackingAreas();
    EXPECT_EQ(row->trackingArea(), area);
    EXPECT_EQ(std::count(row->trackingAreas().begin(), row->trackingAreas().end(), area), 1);
}

} // namespace
