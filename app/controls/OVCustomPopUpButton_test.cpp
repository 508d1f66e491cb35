/*
 * Checks the sort pop-up in a headless window, where simulated pointer moves drive its hover
 * handling and a recording canvas captures its title drawing. The fixture builds a new window and
 * a two-item pop-up for each test. The first test follows picture and title colour through
 * entering, leaving and disabling; the second measures where the title lands.
 */
#include "app/controls/OVCustomPopUpButton.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/Image.h"
#include "platform/ui/PopUpButtonItem.h"
#include "platform/ui/RecordingCanvas.h"
#include "platform/ui/Window.h"
#include "platform/ui/testsupport/UiTest.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

using Kind = ui::RecordingCanvas::Operation::Kind;

class OVCustomPopUpButtonTest : public ui::test::UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        window_ = std::make_shared<ui::Window>(ui::Rect(0, 0, 400, 200), ui::Window::kTitled);
        popUp_ = std::make_shared<OVCustomPopUpButton>(ui::Rect(0, 0, 120, 24));
        popUp_->addItemWithTitle("Title");
        popUp_->addItemWithTitle("Artist");
        window_->contentView()->addSubview(popUp_);
        window_->makeKeyAndOrderFront();
    }

    std::shared_ptr<ui::Window> window_;
    std::shared_ptr<OVCustomPopUpButton> popUp_;
};

TEST_F(OVCustomPopUpButtonTest, HoverBrightensTheSelectedTitleAndSwapsTheArrowWhileTheAreaKeepsItsFirstBounds) {
    // Widened once the window is up, so the area still spans the first 120 points: x = 200 lies in
    // the view but outside the area, while x = 60 lies in both.
    popUp_->setFrameSize({300, 24});
    headless().moveMouse(*window_, {200, 12});
    EXPECT_EQ(popUp_->customCell()->imageName(), "SortPopUp_Normal") << "the area kept the first bounds";

    headless().moveMouse(*window_, {60, 12});
    EXPECT_EQ(popUp_->customCell()->imageName(), "SortPopUp_Normal_Hover");
    auto title = popUp_->selectedItem()->attributedTitle();
    ASSERT_TRUE(title);
    EXPECT_EQ(title->string(), "Title");
    EXPECT_EQ(title->attributesAtIndex(0).foregroundColor, ui::Color::rgb(0.99609375, 0.99609375, 0.99609375, 1.0));

    // Outside the widened view as well as the area, so this counts as leaving.
    headless().moveMouse(*window_, {350, 150});
    EXPECT_EQ(popUp_->customCell()->imageName(), "SortPopUp_Normal");
    EXPECT_EQ(popUp_->selectedItem()->attributedTitle()->attributesAtIndex(0).foregroundColor,
              ui::Color::rgb(0.99609375, 0.99609375, 0.99609375, 0.7));

    popUp_->setEnabled(false);
    // Disabling changes displayedImageName and leaves imageName alone, which is how enabling can
    // bring the earlier picture back.
    EXPECT_EQ(popUp_->customCell()->displayedImageName(), "SortPopUp_Disable");
    headless().moveMouse(*window_, {60, 12});
    popUp_->setEnabled(true);
    // Compares the two names with each other, so it holds whether or not the move made while
    // disabled changed the stored one.
    EXPECT_EQ(popUp_->customCell()->displayedImageName(), popUp_->customCell()->imageName())
        << "enabled again: the last hover or normal picture";
}

TEST_F(OVCustomPopUpButtonTest, TitleIsRightAlignedBeforeTheArrowAndAWideOneStartsLeftOfTheClip) {
    auto* cell = popUp_->customCell();
    auto draw = [&](ui::Rect frame) {
        ui::RecordingCanvas canvas;
        ui::GraphicsContext context(canvas, true);
        ui::GraphicsContext::Scope scope(context);
        cell->drawTitleWithFrame(frame, popUp_.get());
        return canvas.operations();
    };
    ui::Size size = cell->attributedTitle().size();
    auto ops = draw({0, 0, 120, 24});
    // Fatal rather than EXPECT, because front() on an empty list is undefined.
    ASSERT_FALSE(ops.empty());
    EXPECT_EQ(ops.front().kind, Kind::Clip);
    EXPECT_EQ(ops.front().path.bounds(), ui::Rect(0, 0, 120, 24));
    const ui::RecordingCanvas::Operation* text = nullptr;
    for (const auto& op : ops) {
        if (op.kind == Kind::Text) {
            text = &op;
        }
    }
    ASSERT_NE(text, nullptr);
    // The title ends 12 points left of the arrow picture.
    auto arrow = ui::Image::named(cell->displayedImageName());
    ASSERT_NE(arrow, nullptr);
    // With an arrow 10 wide and a title 40 by 16, the origin would be (120 - 10 - 12 - 40, (24 -
    // 16) / 2) = (58, 4).
    EXPECT_EQ(text->origin, ui::Point(120 - arrow->size().width - 12 - size.width, (24 - size.height) / 2));

    // Half the title's width leaves no room: the origin becomes minus half the title, minus the
    // arrow, minus 12, which is below zero whatever the font.
    for (const auto& op : draw({0, 0, size.width / 2, 24})) {
        if (op.kind == Kind::Text) {
            EXPECT_LT(op.origin.x, 0);
        }
    }
}

} // namespace
