/*
 * Tests the balloon controller from placement to hiding, with a recording delegate whose call list
 * shows which callbacks ran and in what order. The fixture fixes the system version and owns the
 * controller through a shared_ptr, which its weak callbacks need. show() advances the test clock
 * past the fade so that the window is really in front before keys are pressed or focus moves. The
 * last two tests cover the status pop-over window and the choice of a preferred edge.
 */
#include "app/controls/OVCustomPopOverWC.h"
#include "app/controls/OVCustomSearchField.h"
#include "app/controls/OVPopOverWindow.h"
#include "app/controls/OVPopoverUtility.h"
#include "app/controls/OrvoWindow.h"
#include "app/settings/OVSettingsEnvironment.h"

#include "platform/ui/KeyCodes.h"
#include "platform/ui/Screen.h"
#include "platform/ui/testsupport/UiTest.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// Serves both delegate interfaces with one list, so a test can compare the exact sequence.
// allowHide is the answer given to shouldHideWindow.
class Delegate : public OVPopOverWindowControllerDelegate, public OVPopOverWindowDelegate {
public:
    void popOverDidClose() override { calls.emplace_back("closed"); }
    bool shouldHideWindow() override {
        calls.emplace_back("should hide");
        return allowHide;
    }
    void willResignPopOverWindow() override { calls.emplace_back("will resign"); }
    void didResignPopOverWindow() override { calls.emplace_back("did resign"); }
    void hidePopover() override { calls.emplace_back("hide"); }
    bool allowHide = true;
    std::vector<std::string> calls;
};

class OVCustomPopOverWCTest : public ui::test::UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        // Any version from 10.12 on makes the controller hide within the call, so the tests can
        // check the result without waiting for the older systems' delay.
        OVSettingsEnvironment::setOperatingSystemVersion([] {
            return OVSettingsEnvironment::OperatingSystemVersion{26, 0, 0};
        });
        controller_ = std::make_shared<OVCustomPopOverWC>();
        delegate_ = std::make_shared<Delegate>();
        controller_->setDelegate(delegate_);
    }
    void TearDown() override {
        // Released first, so that the destructor takes off its monitor and observers before the
        // fixture is torn down.
        controller_.reset();
        OVSettingsEnvironment::reset();
        UiTest::TearDown();
    }
    void show() {
        controller_->showPopover();
        clock_->advance(0.3); // the fade-in group's completion brings it to the front
    }

    std::shared_ptr<OVCustomPopOverWC> controller_;
    std::shared_ptr<Delegate> delegate_;
};

TEST_F(OVCustomPopOverWCTest, PlacementAgainstTheAnchor) {
    struct Case {
        OVArrowType type;
        ui::Size size;
        double arrowX;
        ui::Rect anchor;
        ui::Rect placed;
        ui::Rect replaced; // after repositionWindow against the anchor moved 40 points up
    };
    const Case cases[] = {
        {OVArrowType::upArrow, {197, 52}, 20, {100, 500, 197, 52}, {178.5, 434, 197, 66}, {178.5, 474, 197, 66}},
        {OVArrowType::downArrow, {100, 100}, 10, {100, 500, 40, 20}, {110, 534, 100, 114}, {110, 574, 100, 114}},
        {OVArrowType::leftArrow, {100, 100}, 10, {100, 500, 40, 20}, {110, 534, 100, 114}, {110, 574, 100, 114}},
        {OVArrowType::rightArrow, {100, 100}, 10, {100, 500, 40, 20}, {110, 534, 100, 114}, {110, 574, 100, 114}},
        {OVArrowType::upCentreArrow, {100, 100}, 10, {100, 500, 40, 20}, {110, 498, 100, 114}, {110, 538, 100, 114}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.type));
        // A new controller for each case, because the balloon takes its shape only when the window
        // loads.
        auto controller = std::make_shared<OVCustomPopOverWC>();
        controller->arrowType = c.type;
        controller->windowSize = c.size;
        controller->arrowX = c.arrowX;
        // For the up arrow x is 100 - 20 + 98.5 = 178.5 and y is 500 - (52 + 14) = 434. Moving the
        // anchor up by 40 then changes y alone, to 474.
        controller->positionWindow(c.anchor);
        EXPECT_EQ(controller->window()->frame(), c.placed);
        controller->repositionWindow(c.anchor.offsetBy(0, 40));
        EXPECT_EQ(controller->window()->frame(), c.replaced);
    }
}

// By a window at either edge of the screen the balloon comes in whole and its arrow still points at the anchor.
TEST_F(OVCustomPopOverWCTest, ABalloonAtTheScreensEdgeComesInWithItsArrowOnTheAnchor) {
    auto screen = ui::Screen::mainScreen();
    ASSERT_TRUE(screen);
    const ui::Rect visible = screen->visibleFrame();
    const double y = visible.midY();
    for (const ui::Rect anchor : {ui::Rect(visible.maxX() - 30, y, 20, 20), ui::Rect(visible.minX() + 2, y, 20, 20),
                                  ui::Rect(visible.midX(), y, 20, 20)}) {
        SCOPED_TRACE(anchor.minX());
        auto controller = std::make_shared<OVCustomPopOverWC>();
        controller->windowSize = {287, 342};
        controller->arrowX = 56;
        controller->arrow_width = 20;
        // At the right edge the frame would start 76 points before the edge and end 211 past it,
        // so it moves left by 211 and the arrow goes from 56 to 267. At the left edge it would
        // start 44 points outside, so the arrow goes to 12. The middle anchor needs no shift.
        controller->positionWindow(anchor);
        const ui::Rect frame = controller->window()->frame();
        EXPECT_GE(frame.minX(), visible.minX());
        EXPECT_LE(frame.maxX(), visible.maxX());
        EXPECT_DOUBLE_EQ(frame.minX() + controller->backgroundView->arrowX, anchor.midX());
    }
}

TEST_F(OVCustomPopOverWCTest, TheWindowTakesTheShapeOnceAndTheLook) {
    controller_->arrowType = OVArrowType::upArrow;
    controller_->arrowX = 33;
    controller_->strokeColor = ui::Color::red();
    // The first call to window() loads it, so the three fields above have to be set before this
    // line.
    auto& window = controller_->window();
    ASSERT_EQ(window, controller_->ovWindow);
    EXPECT_EQ(window->contentView(), controller_->backgroundView);
    EXPECT_EQ(controller_->backgroundView->arrowType, OVArrowType::upArrow);
    EXPECT_EQ(controller_->backgroundView->arrowX, 33);
    EXPECT_EQ(controller_->backgroundView->strokeColor, ui::Color::red());
    controller_->arrowX = 50;
    EXPECT_EQ(controller_->backgroundView->arrowX, 33) << "copied once, at load";
    EXPECT_EQ(window->level(), 101);
    EXPECT_FALSE(window->isOpaque());
    EXPECT_FALSE(window->isMovable());
    EXPECT_EQ(window->styleMask(), ui::Window::kBorderless);
    EXPECT_TRUE(window->canBecomeKeyWindow());
}

// The player's search pop-over lives in this window: its field must edit with the search editor, or the arrow keys
// never move into the results.
TEST_F(OVCustomPopOverWCTest, ASearchFieldInThePopOverEditsWithTheSearchEditor) {
    show();
    auto field = std::make_shared<OVCustomSearchField>(ui::Rect(10, 10, 150, 24));
    controller_->backgroundView->addSubview(field);
    ASSERT_TRUE(controller_->window()->makeFirstResponder(field.get()));
    EXPECT_EQ(field->currentEditor(), OrvoWindow::sharedSearchFieldEditor().get());
    // Ends the editing, so that the shared editor is not left working for this test's field.
    controller_->window()->makeFirstResponder(nullptr);
}

TEST_F(OVCustomPopOverWCTest, EscapeHidesAndReportsOnceEvenAfterTwoShows) {
    show();
    // The second show must replace the key monitor and add no observers; a leftover monitor would
    // put a second "closed" in the list.
    show();
    ASSERT_TRUE(controller_->window()->isVisible());
    EXPECT_TRUE(controller_->window()->isKeyWindow());
    EXPECT_EQ(controller_->window()->alphaValue(), 1.0);
    headless().pressKey(ui::KeyCodes::kSpace, " ");
    EXPECT_FALSE(controller_->isHidden()) << "other keys pass";
    headless().pressKey(ui::KeyCodes::kEscape);
    EXPECT_TRUE(controller_->isHidden());
    EXPECT_FALSE(controller_->window()->isVisible());
    EXPECT_FALSE(controller_->hasEventMonitor());
    // No "will resign" appears although the key window was ordered out, because hidePopover drops
    // its observers first.
    EXPECT_EQ(delegate_->calls, std::vector<std::string>{"closed"});
}

TEST_F(OVCustomPopOverWCTest, LosingTheKeyHidesUnlessTheDelegateSaysNo) {
    auto other = std::make_shared<ui::Window>(ui::Rect(0, 0, 100, 100), ui::Window::kTitled);
    delegate_->allowHide = false;
    show();
    other->makeKeyAndOrderFront();
    EXPECT_FALSE(controller_->isHidden());
    // Only the ends of the list are checked: the controller observes both the key and the main
    // notification, so a refused hide may go through the sequence more than once.
    EXPECT_EQ(delegate_->calls.front(), "will resign");
    EXPECT_EQ(delegate_->calls.back(), "did resign");

    delegate_->allowHide = true;
    // The balloon is still showing from the first half, so the old calls have to go before the
    // exact list is compared.
    delegate_->calls.clear();
    show();
    other->makeKeyAndOrderFront();
    EXPECT_TRUE(controller_->isHidden());
    // "closed" comes before "did resign" because the hide runs inside windowDidResign. The
    // sequence occurs once, since hiding ends the observations.
    EXPECT_EQ(delegate_->calls, (std::vector<std::string>{"will resign", "should hide", "closed", "did resign"}));
}

TEST_F(OVCustomPopOverWCTest, StatusPopOverWindowAsksToHideOnEscape) {
    auto window = std::make_shared<OVPopOverWindow>(ui::Rect(0, 0, 100, 100), ui::Window::kBorderless);
    // This window reports through the other interface of Delegate: Escape only asks for the hide,
    // and the space key before it must leave no entry.
    window->setOvdelegate(delegate_);
    window->makeKeyAndOrderFront();
    headless().pressKey(ui::KeyCodes::kSpace, " ");
    headless().pressKey(ui::KeyCodes::kEscape);
    EXPECT_EQ(delegate_->calls, std::vector<std::string>{"hide"});
}

TEST_F(OVCustomPopOverWCTest, PreferredEdgeByTheRoomRightOfTheView) {
    auto screen = ui::Screen::mainScreen();
    ASSERT_TRUE(screen);
    // Leaves 300 points between the window's right edge and the end of the visible screen: a width
    // of 270 fits there and gives 2, while 375 does not and gives 3.
    const double right = screen->visibleFrame().maxX() - 300;
    auto window = std::make_shared<ui::Window>(ui::Rect(right - 100, 200, 100, 50), ui::Window::kBorderless);
    auto view = std::make_shared<ui::View>(ui::Rect(0, 0, 100, 50));
    window->contentView()->addSubview(view);
    window->orderFront();
    EXPECT_EQ(OVPopoverUtility::preferredEdge(*view, 270), 2);
    EXPECT_EQ(OVPopoverUtility::preferredEdge(*view, 375), 3);
    ui::View loose;
    EXPECT_EQ(OVPopoverUtility::preferredEdge(loose, 375), 2) << "no window: the right edge";
}

} // namespace
