/*
 * Checks one table cell: text given to setContentText must come out of the label as an attributed
 * string with a 14-point font and a fixed colour, and a redraw must bring the label's width back.
 */
#include "app/remote/OVAirOrvoContentTableCellView.h"

#include "platform/ui/AttributedString.h"
#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/TextField.h"

#include <gtest/gtest.h>

namespace {

TEST(OVAirOrvoContentTableCellViewTest, TheTextTakesTheTipsLookAndRedrawingRestoresTheColumnWidth) {
    auto cell = OVAirOrvoContentTableCellView::makeCell();
    EXPECT_EQ(cell->identifier(), "ContentTableCellView");
    cell->setContentText("Listen on your phone");
    const ui::AttributedString text = cell->contentTableCellViewLabel->attributedStringValue();
    EXPECT_EQ(text.string(), "Listen on your phone");
    const ui::TextAttributes look = text.attributesAtIndex(0);
    ASSERT_TRUE(look.font);
    EXPECT_EQ(look.font->pointSize(), 14);
    EXPECT_EQ(look.foregroundColor, ui::Color::rgb(0.7617, 0.7852, 0.8242, 1));

    const auto width = cell->contentLabelWidthConstraint.lock();
    ASSERT_NE(width, nullptr);
    // Another width is put in first, so the check after drawRect shows that drawing resets the
    // constraint.
    width->setConstant(120);
    cell->drawRect(cell->bounds());
    EXPECT_EQ(width->constant(), OVAirOrvoContentTableCellView::kLabelWidth);
    cell->layoutSubtreeIfNeeded();
    EXPECT_EQ(cell->contentTableCellViewLabel->frame().width(), 378);
}

} // namespace
