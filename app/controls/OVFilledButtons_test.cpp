/*
 * Checks filled buttons and a container in two ways: looks by recording the drawing, mouse
 * handling by sending events to a headless window. Small helper types count or note what a press
 * or a mouse entry reached. Rounded corners are tested by asking whether a point near the corner
 * lies in the clip path.
 */
#include "app/controls/OVButtonBackgroundView.h"
#include "app/controls/OVColorPalette.h"
#include "app/controls/OVControlBoostButton.h"
#include "app/controls/OVCustomContainerView.h"
#include "app/controls/OVMultiStateButton.h"
#include "app/controls/OVOrvoIconButton.h"
#include "app/controls/OVSettingsTextButton.h"
#include "app/controls/OVThemeColor.h"
#include "app/controls/testsupport/RecordedDrawing.h"
#include "platform/ui/Font.h"
#include "platform/ui/Image.h"
#include "platform/ui/Window.h"
#include "platform/ui/testsupport/UiTest.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

using Kind = ui::RecordingCanvas::Operation::Kind;
using controls::test::recordDrawing;

// The font size is a parameter so that a test can make a title taller than its button.
ui::AttributedString text(std::string s, double size = 13) {
    ui::TextAttributes attributes;
    attributes.foregroundColor = ui::Color::whiteColor();
    attributes.font = ui::Font::systemFont(size);
    return ui::AttributedString(std::move(s), attributes);
}

struct Sink : ui::ActionTarget {
    void pressed(ui::Button*) { ++count; }
    int count = 0;
};

// Lies under the button in the window and counts the presses that get past it.
struct Behind : ui::View {
    using ui::View::View;
    void mouseDown(const ui::Event&) override { ++downs; }
    int downs = 0;
};

struct BoostWatcher : OVControlBoostButtonDelegate {
    void controlBoostButtonMouseEntered(OVControlBoostButton& button) override { entered = &button; }
    // Kept just to compare identity; the watcher does not own the button.
    OVControlBoostButton* entered = nullptr;
};

class OVFilledButtonsTest : public ui::test::UiTest {};

TEST_F(OVFilledButtonsTest, BackgroundButtonFillsARoundedShapeBySelectionAndOnlyRedrawsWhenAsked) {
    OVButtonBackgroundView button({0, 0, 40, 40});
    button.setCornerRadius(20);
    auto clips = recordDrawing(button, Kind::Clip);
    ASSERT_FALSE(clips.empty());
    // (2, 2) is about 25.5 points from the centre (20, 20), beyond the radius of 20; a square fill
    // would contain it.
    EXPECT_FALSE(clips[0].path.containsPoint({2, 2})) << "a round fill";
    // Nothing has set the selection yet, so this is also the check that a new button starts out
    // selected.
    EXPECT_EQ(recordDrawing(button, Kind::Fill).front().paint.color, color31538A());

    // Cleared first, so that a mark left by the earlier setup is not taken for one made by
    // setIsSelected.
    button.setNeedsDisplay(false);
    button.setIsSelected(false);
    EXPECT_FALSE(button.needsDisplay()) << "owners ask for the redraw";
    EXPECT_EQ(recordDrawing(button, Kind::Fill).front().paint.color, color373F4B());
}

TEST_F(OVFilledButtonsTest, SettingsTextSitsThreePointsAboveCentreAndIconsKeepTheirSizeAtTheCorner) {
    OVSettingsTextButton button({0, 0, 120, 30});
    button.setAttributedTitle(text("Advanced"));
    double height = button.attributedTitle().size().height;
    // A title 16 points high would start at (30 − 16) / 2 − 3 = 4.
    EXPECT_EQ(recordDrawing(button, Kind::Text).front().origin, ui::Point(0, (30 - height) / 2 - 3));
    button.setAttributedTitle(text("Huge", 60));
    double tall = button.attributedTitle().size().height;
    // A title taller than the button starts at a negative y: one 72 high gives −21 − 3 = −24. It
    // is neither shrunk nor held at the top edge.
    EXPECT_EQ(recordDrawing(button, Kind::Text).front().origin.y, -((tall - 30) / 2) - 3);

    OVOrvoIconButton icon({0, 0, 60, 30});
    icon.setImage(ui::Image::blank({16, 16}));
    // The image stays at the origin at its own size; centred across 60 points it would start at
    // 22.
    EXPECT_EQ(recordDrawing(icon, Kind::Image).front().rect, ui::Rect(0, 0, 16, 16));
    EXPECT_EQ(recordDrawing(icon, Kind::Fill).front().paint.color, OVThemeColor::iconButtonOff());
    icon.setIsSelected(true);
    EXPECT_EQ(recordDrawing(icon, Kind::Fill).front().paint.color, OVThemeColor::iconButtonOn());

    OVCustomContainerView container({0, 0, 100, 100});
    EXPECT_EQ(recordDrawing(container, Kind::Fill).front().paint.color, OVThemeColor::panelBackground());
    // Half a point in from the corner lies outside the clip, so the container's corners are
    // rounded.
    EXPECT_FALSE(recordDrawing(container, Kind::Clip).front().path.containsPoint({0.5, 0.5}));
}

TEST_F(OVFilledButtonsTest, MultiStateButtonLetsClicksThroughUntilInteractionIsEnabled) {
    auto window = std::make_shared<ui::Window>(ui::Rect(0, 0, 300, 200), ui::Window::kTitled);
    auto behind = std::make_shared<Behind>(ui::Rect(0, 0, 300, 200));
    auto button = std::make_shared<OVMultiStateButton>(ui::Rect(10, 10, 40, 40));
    Sink sink;
    button->setTarget(&sink);
    button->setAction(ui::Action("pressed:", &Sink::pressed));
    window->contentView()->addSubview(behind);
    // The button is a child of the counting view, so a press it declines falls to that view.
    behind->addSubview(button);
    window->makeKeyAndOrderFront();

    // (30, 30) is the middle of the button, whose frame runs from 10 to 50 both ways.
    headless().click(*window, {30, 30});
    EXPECT_EQ(behind->downs, 1);
    EXPECT_EQ(sink.count, 0);
    button->setEnableInteraction(true);
    // Puts time between the clicks, so that they count as two single ones.
    clock_->advance(5);
    headless().click(*window, {30, 30});
    // Still 1: the second press stopped at the button and did not reach the view behind as well.
    EXPECT_EQ(behind->downs, 1);
    EXPECT_EQ(sink.count, 1);
}

TEST_F(OVFilledButtonsTest, BoostButtonTellsAWeakDelegateOnEntry) {
    auto window = std::make_shared<ui::Window>(ui::Rect(0, 0, 300, 200), ui::Window::kTitled);
    auto button = std::make_shared<OVControlBoostButton>(ui::Rect(0, 0, 60, 30));
    auto watcher = std::make_shared<BoostWatcher>();
    // The local shared pointer is the watcher's sole owner, which lets the reset below destroy it.
    button->setDelegate(watcher);
    window->contentView()->addSubview(button);
    window->makeKeyAndOrderFront();
    headless().moveMouse(*window, {30, 15});
    EXPECT_EQ(watcher->entered, button.get());
    // The pointer has to leave first, or the next move would not be a new entry.
    headless().moveMouse(*window, {200, 150});
    watcher.reset();
    // Enters again with the delegate gone: the entry must pass without a call, and the delegate
    // then reads as null.
    headless().moveMouse(*window, {30, 15});
    EXPECT_EQ(button->delegate(), nullptr);
}

} // namespace
