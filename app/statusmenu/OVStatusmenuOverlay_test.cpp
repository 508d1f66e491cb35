/*
 * Tests the overlay's defaults, its shapes and its hold on events. The shapes are probed through
 * shapePath with points just inside and outside the corners, so nothing has to be drawn. For
 * events, a window holds a recording view with a button in it and the overlay on top. Events go
 * first through the application, to show that the button is out of reach, and then straight to the
 * overlay's handlers, to show which ones it passes on to the view behind.
 */
#include "app/statusmenu/OVStatusmenuOverlay.h"

#include "app/controls/OVThemeColor.h"

#include "platform/ui/Action.h"
#include "platform/ui/BezierPath.h"
#include "platform/ui/Button.h"
#include "platform/ui/Event.h"
#include "platform/ui/Window.h"
#include "platform/ui/testsupport/UiTest.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

// What reaches the view under the overlay, by the responder chain.
class RecordingView : public ui::View {
public:
    using ui::View::View;
    void mouseDown(const ui::Event&) override { received.push_back("mouseDown"); }
    void mouseUp(const ui::Event&) override { received.push_back("mouseUp"); }
    void mouseMoved(const ui::Event&) override { received.push_back("mouseMoved"); }
    void mouseDragged(const ui::Event&) override { received.push_back("mouseDragged"); }
    void rightMouseDown(const ui::Event&) override { received.push_back("rightMouseDown"); }
    void scrollWheel(const ui::Event&) override { received.push_back("scrollWheel"); }
    void keyDown(const ui::Event&) override { received.push_back("keyDown"); }
    void keyUp(const ui::Event&) override { received.push_back("keyUp"); }
    std::vector<std::string> received;
};

// Counts the button's actions, so a click that got through the overlay would be seen even though
// the button had handled it.
class Target : public ui::ActionTarget {
public:
    void pressed(ui::ActionTarget*) { ++presses; }
    int presses = 0;
};

class StatusmenuOverlayTest : public ui::test::UiTest {};

TEST_F(StatusmenuOverlayTest, DefaultsToAnOpaqueRoundedPanelOfRadiusEight) {
    OVStatusmenuOverlay overlay(ui::Rect{0, 0, 100, 60});
    EXPECT_EQ(overlay.backgroundColor, OVThemeColor::panelBackground());
    EXPECT_EQ(overlay.backgroundColor.alphaComponent(), 1.0);
    EXPECT_EQ(overlay.cornerRadius, 8);
    EXPECT_TRUE(overlay.isRounded);
    EXPECT_TRUE(overlay.isTopRounded);
}

TEST_F(StatusmenuOverlayTest, ShapesCutTheCornersTheFlagsName) {
    struct Probe {
        ui::Point point;
        bool inside;
    };
    struct Shape {
        const char* name;
        bool rounded;
        bool topRounded;
        // With radius 10 the left top curve runs from (0, 40) to (20, 60). The probes (0.5, 41)
        // and (20.5, 59.9) lie just past its two ends and must be inside, which pins how far the
        // bend reaches along both edges.
        std::vector<Probe> probes;
    };
    // A 100 x 60 overlay (y grows upward) with radius 10.
    const std::vector<Shape> shapes = {
        {"all four rounded", true, true, {{{0.5, 0.5}, false}, {{99.5, 0.5}, false}, {{0.5, 59.5}, false},
                                          {{99.5, 59.5}, false}, {{50, 30}, true}, {{8.8, 59.8}, true}}},
        // The top corners bend over twice the radius: a fifth of a point below the top the edge is 9.7 points in,
        // where the plain radius-10 corner above is at 8.0.
        {"top rounded", false, true, {{{0.5, 0.5}, true}, {{99.5, 0.5}, true}, {{0.5, 59.5}, false},
                                      {{99.5, 59.5}, false}, {{8.8, 59.8}, false}, {{91.2, 59.8}, false},
                                      {{20.5, 59.9}, true}, {{0.5, 41}, true}}},
        {"square", false, false, {{{0.5, 0.5}, true}, {{99.5, 0.5}, true}, {{0.5, 59.5}, true},
                                  {{99.5, 59.5}, true}}},
    };
    for (const Shape& shape : shapes) {
        SCOPED_TRACE(shape.name);
        OVStatusmenuOverlay overlay(ui::Rect{0, 0, 100, 60});
        overlay.cornerRadius = 10;
        overlay.isRounded = shape.rounded;
        overlay.isTopRounded = shape.topRounded;
        const ui::BezierPath path = overlay.shapePath();
        // Whichever corners are cut, the outline still touches all four sides, so its bounds stay
        // those of the view.
        EXPECT_EQ(path.bounds(), (ui::Rect{0, 0, 100, 60}));
        for (const Probe& probe : shape.probes) {
            EXPECT_EQ(path.containsPoint(probe.point), probe.inside) << probe.point.x << ", " << probe.point.y;
        }
    }
}

TEST_F(StatusmenuOverlayTest, ClicksDragsScrollsAndKeysEndAtTheOverlay) {
    auto window = std::make_shared<ui::Window>(ui::Rect{0, 0, 200, 100}, ui::Window::kBorderless);
    auto under = std::make_shared<RecordingView>(ui::Rect{0, 0, 200, 100});
    window->setContentView(under);
    Target target;
    auto button = std::make_shared<ui::Button>(ui::Rect{50, 30, 100, 40});
    button->setTarget(&target);
    button->setAction(ui::Action("pressed:", &Target::pressed));
    under->addSubview(button);
    auto overlay = std::make_shared<OVStatusmenuOverlay>(ui::Rect{0, 0, 200, 100});
    // Invisible, yet it still blocks.
    overlay->backgroundColor = ui::Color::clear();
    // Added after the button, so it lies on top of it. Being a subview of the recording view, it
    // would hand unhandled events on to that view.
    under->addSubview(overlay);
    window->orderFront();

    // The middle of the button, which spans 50 to 150 across and 30 to 70 up, so without the
    // overlay this press and release would reach it.
    const ui::Point centre{100, 50};
    const int number = window->windowNumber();
    using T = ui::Event::Type;
    // A complete press, drag and release at one spot, then a move and a scroll, sent the way real
    // input arrives.
    for (const ui::Event& event :
         {ui::Event::mouseEvent(T::LeftMouseDown, centre, number), ui::Event::mouseEvent(T::LeftMouseDragged, centre, number),
          ui::Event::mouseEvent(T::LeftMouseUp, centre, number), ui::Event::mouseEvent(T::MouseMoved, centre, number),
          ui::Event::scrollEvent(centre, 0, -3, false, number)}) {
        app().sendEvent(event);
    }
    EXPECT_EQ(target.presses, 0) << "the button under the overlay was pressed";

    // Straight at the overlay, as the window would hand them on: none travels on to the view behind it.
    overlay->mouseDown(ui::Event::mouseEvent(T::LeftMouseDown, centre, number));
    overlay->mouseUp(ui::Event::mouseEvent(T::LeftMouseUp, centre, number));
    overlay->mouseDragged(ui::Event::mouseEvent(T::LeftMouseDragged, centre, number));
    overlay->mouseMoved(ui::Event::mouseEvent(T::MouseMoved, centre, number));
    overlay->scrollWheel(ui::Event::scrollEvent(centre, 0, -3, false, number));
    overlay->keyDown(ui::Event::keyEvent(T::KeyDown, 49, " ", " ", number));
    overlay->keyUp(ui::Event::keyEvent(T::KeyUp, 49, " ", " ", number));
    // GoogleTest evaluates the streamed message just when the check fails, so front() is not
    // called on an empty list.
    EXPECT_TRUE(under->received.empty()) << under->received.front();

    // Other events are handled as by any view: a right click travels on.
    overlay->rightMouseDown(ui::Event::mouseEvent(T::RightMouseDown, centre, number));
    // Comparing the whole list proves two things: the right click travelled on, and the recorder
    // really does receive what the overlay lets through, which gives the empty list above its
    // meaning.
    EXPECT_EQ(under->received, std::vector<std::string>{"rightMouseDown"});
    window->orderOut();
}

} // namespace
