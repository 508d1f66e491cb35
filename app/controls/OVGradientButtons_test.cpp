/*
 * Checks the gradient buttons by recording their drawing operations and inspecting stops, clip
 * paths and text origins instead of pixels. Hover and click behaviour is driven through a real
 * ui::Window and the headless server's mouse, so events take the normal route to the button.
 */
#include "app/controls/OVDualColorButton.h"
#include "app/controls/OVGradientButton.h"
#include "app/controls/OVGradientHoverButton.h"
#include "app/controls/testsupport/RecordedDrawing.h"
#include "platform/ui/Font.h"
#include "platform/ui/Window.h"
#include "platform/ui/testsupport/UiTest.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace {

using Kind = ui::RecordingCanvas::Operation::Kind;
using controls::test::recordDrawing;

ui::AttributedString text(std::string s, double size = 13) {
    ui::TextAttributes attributes;
    attributes.foregroundColor = ui::Color::whiteColor();
    attributes.font = ui::Font::systemFont(size);
    return ui::AttributedString(std::move(s), attributes);
}

// Counts how often a button sends its action.
struct Sink : ui::ActionTarget {
    void pressed(ui::Button*) { ++count; }
    int count = 0;
};

class OVGradientButtonsTest : public ui::test::UiTest {};

TEST_F(OVGradientButtonsTest, GradientButtonFillsWithThreeStopsAndCentresItsTitleOnTheRoundedUpHeight) {
    OVGradientButton button({0, 0, 120, 36});
    button.setAttributedTitle(text("Upgrade"));
    auto gradients = recordDrawing(button, Kind::Gradient);
    ASSERT_EQ(gradients.size(), 1u);
    const std::vector<ui::Gradient::Stop> stops = {{ui::Color::rgb(0.06, 0.49, 0.82), 0.0},
                                                   {ui::Color::rgb(0.51, 0.05, 0.80), 0.69064534},
                                                   {ui::Color::rgb(0.75, 0.04, 0.22), 1.0}};
    EXPECT_EQ(gradients[0].stops, stops);
    EXPECT_EQ(gradients[0].start.y, gradients[0].end.y) << "left to right";
    EXPECT_LT(gradients[0].start.x, gradients[0].end.x);

    // Repeats the button's own measurement, with 1e9 standing for unlimited height, so the
    // expected origin does not depend on the font's metrics.
    double height = std::ceil(button.attributedTitle()
                                  .boundingRect({120, 1e9}, ui::AttributedString::kUsesLineFragmentOrigin |
                                                                ui::AttributedString::kUsesFontLeading)
                                  .size.height);
    auto title = recordDrawing(button, Kind::Text);
    ASSERT_EQ(title.size(), 1u);
    EXPECT_EQ(title[0].origin, ui::Point(0, (36 - height) / 2));

    // Taller than the button: half the overflow sits above the top.
    button.setAttributedTitle(text("Big", 60));
    // A 60-point line is higher than the 36-point button, so (36 - height) / 2 is negative.
    EXPECT_LT(recordDrawing(button, Kind::Text)[0].origin.y, 0);
}

// Covers both looks of the button and then a resize, after which hovering must work over the new
// width.
TEST_F(OVGradientButtonsTest, HoverButtonIsAGradientRingUntilThePointerFillsItAnywhereOverItsNewBounds) {
    auto window = std::make_shared<ui::Window>(ui::Rect(0, 0, 400, 200), ui::Window::kTitled);
    auto button = std::make_shared<OVGradientHoverButton>(ui::Rect(0, 0, 100, 30));
    button->setAttributedTitle(text("Try"));
    EXPECT_EQ(button->trackingArea(), nullptr) << "made on the first tracking update";
    window->contentView()->addSubview(button);
    window->makeKeyAndOrderFront();

    auto ops = recordDrawing(*button);
    std::vector<Kind> kinds;
    // Keeps just the three kinds whose order matters: gradient under the clip, clip lifted, then
    // title.
    for (const auto& op : ops) {
        if (op.kind == Kind::Gradient || op.kind == Kind::ResetClip || op.kind == Kind::Text) {
            kinds.push_back(op.kind);
        }
    }
    EXPECT_EQ(kinds, (std::vector<Kind>{Kind::Gradient, Kind::ResetClip, Kind::Text})) << "the title is not clipped";
    auto ring = recordDrawing(*button, Kind::Clip);
    ASSERT_FALSE(ring.empty());
    EXPECT_EQ(ring[0].path.windingRule(), ui::BezierPath::WindingRule::EvenOdd);
    // The 100 by 30 bounds inset by 1 on each side give 98 by 28 at 1, 1.
    EXPECT_EQ(ring[0].path.bounds(), ui::Rect(1, 1, 98, 28));
    // The outer edge is at x = 1 and the inner one at x = 2, so 1.5 lies between them.
    EXPECT_TRUE(ring[0].path.containsPoint({1.5, 15})) << "inside the 1-point ring";
    // This point is inside both shapes, and the even-odd rule leaves out what is enclosed twice.
    EXPECT_FALSE(ring[0].path.containsPoint({50, 15})) << "the middle is left out";

    // The pointer goes to x = 250, outside the old width of 100 but inside the new 300, so a
    // tracking area left at the old size would miss it.
    button->setFrameSize({300, 30});
    headless().moveMouse(*window, {250, 15});
    EXPECT_TRUE(button->isHovered());
    auto clips = recordDrawing(*button, Kind::Clip);
    ASSERT_FALSE(clips.empty());
    EXPECT_EQ(clips[0].path.windingRule(), ui::BezierPath::WindingRule::NonZero) << "filled under the pointer";
    EXPECT_TRUE(clips[0].path.containsPoint({150, 15}));
    // Outside the button on both axes: 350 is past its width of 300 and 150 past its height of 30.
    headless().moveMouse(*window, {350, 150});
    EXPECT_FALSE(button->isHovered());
}

TEST_F(OVGradientButtonsTest, DualColourButtonUsesTwoStopsAndPutsItsTitleThreePointsDown) {
    OVDualColorButton button({0, 0, 120, 36});
    button.setAttributedTitle(text("Buy"));
    auto gradients = recordDrawing(button, Kind::Gradient);
    ASSERT_EQ(gradients.size(), 1u);
    EXPECT_EQ(gradients[0].stops.size(), 2u);
    EXPECT_EQ(gradients[0].stops[0].color, ui::Color::rgb(0.41796875, 0.1640625, 0.984375));
    EXPECT_EQ(recordDrawing(button, Kind::Text)[0].origin, ui::Point(0, 3));
}

TEST_F(OVGradientButtonsTest, ADoubleClickActsOnceOnEveryGradientButton) {
    auto window = std::make_shared<ui::Window>(ui::Rect(0, 0, 400, 200), ui::Window::kTitled);
    std::vector<std::shared_ptr<ui::Button>> buttons = {
        std::make_shared<OVGradientButton>(ui::Rect(0, 0, 100, 30)),
        std::make_shared<OVGradientHoverButton>(ui::Rect(0, 0, 100, 30)),
        std::make_shared<OVDualColorButton>(ui::Rect(0, 0, 100, 30))};
    window->makeKeyAndOrderFront();
    for (size_t i = 0; i < buttons.size(); ++i) {
        SCOPED_TRACE(i);
        // A new sink for each button starts the count at 0.
        Sink sink;
        buttons[i]->setTarget(&sink);
        buttons[i]->setAction(ui::Action("pressed:", &Sink::pressed));
        window->contentView()->addSubview(buttons[i]);
        // Two clicks at one point with no time between them make a double click; only the first
        // may send the action.
        headless().click(*window, {50, 15});
        headless().click(*window, {50, 15});
        EXPECT_EQ(sink.count, 1);
        // The buttons share one frame, so each is removed before the next takes its place. The
        // clock then moves on so that the next button's first click is not counted together with
        // these two.
        buttons[i]->removeFromSuperview();
        clock_->advance(5);
    }
}

} // namespace
