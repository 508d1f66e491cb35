/*
 * Draws the row into a recording canvas and checks that it yields a single clear fill, and that
 * its weak outlets neither need to be set nor keep their views alive.
 */
#include "app/eqpanels/OVAutoEQTableCellView.h"

#include "app/controls/testsupport/RecordedDrawing.h"

#include "platform/ui/testsupport/UiTest.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

using Kind = ui::RecordingCanvas::Operation::Kind;

class OVAutoEQTableCellViewTest : public ui::test::UiTest {};

TEST_F(OVAutoEQTableCellViewTest, PaintsNothingOfItsOwnAndClearsTheHeadphonesBackground) {
    OVAutoEQTableCellView cell({0, 0, 280, 44});
    auto headphone = std::make_shared<ui::TextField>();
    headphone->setBackgroundColor(ui::Color::red());

    // The unset outlet comes first, while the field is still red: that pass shows that drawing
    // copes without a field and leaves this one alone. The second pass connects it and expects the
    // red to be cleared.
    for (bool connected : {false, true}) {
        SCOPED_TRACE(connected);
        cell.setSelectedHeadphone(connected ? headphone : nullptr);
        const auto ops = controls::test::recordDrawing(cell);
        ASSERT_EQ(ops.size(), 1u) << "one fill and nothing else";
        EXPECT_EQ(ops[0].kind, Kind::Fill);
        // Full transparency is what lets the backdrop show through the fill.
        EXPECT_EQ(ops[0].paint.color.alphaComponent(), 0);
        EXPECT_EQ(ops[0].path.bounds(), cell.bounds());
        EXPECT_EQ(headphone->backgroundColor(), connected ? ui::Color::clear() : ui::Color::red());
    }

    // Outlets are weak: the row keeps nothing alive.
    std::weak_ptr<ui::TextField> weak = headphone;
    headphone.reset();
    EXPECT_TRUE(weak.expired());
    EXPECT_EQ(cell.selectedHeadphone(), nullptr);
}

} // namespace
