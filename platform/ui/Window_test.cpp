/*
 * Drives windows and views through a headless screen and a clock that the tests move by hand, then
 * compares the outcome with exact logs, frames, focus or pixels. Input enters through headless(),
 * passes the window's hit testing, tracking areas and responder chain, and ends in small helper
 * views that append strings to a shared log. Scheduled redraws and click counts follow clock_, so
 * several tests advance it to reach the next display cycle or to end a series of clicks. Key and
 * main status pass from window to window, so the order in which a test shows its windows matters.
 */
#include "platform/ui/Window.h"

#include "platform/ui/Appearance.h"

#include "platform/foundation/FileSystem.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/BezierPath.h"
#include "platform/ui/Button.h"
#include "platform/ui/CairoCanvas.h"
#include "platform/ui/Image.h"
#include "platform/ui/KeyCodes.h"
#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/Slider.h"
#include "platform/ui/TextField.h"
#include "platform/ui/TextView.h"
#include "platform/ui/TrackingArea.h"
#include "platform/ui/WindowDelegate.h"
#include "platform/ui/testsupport/UiTest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace ui {
namespace {

using test::UiTest;

// A view that logs what reaches it and fills itself with a colour.
class LoggingView : public View {
public:
    // Keeps a reference to the log, so the vector must outlive the view. Views of one test write
    // into the same vector, which is what makes the order of events between them testable.
    LoggingView(std::string name, Rect frame, std::vector<std::string>& log, Color fill = Color::clear())
        : View(frame), name_(std::move(name)), log_(log), fill_(fill) {}

    void drawRect(const Rect&) override {
        fill_.set();
        BezierPath::fillRect(bounds());
    }
    void mouseDown(const Event& e) override { log_.push_back(name_ + ":down" + std::to_string(e.clickCount())); }
    void mouseUp(const Event&) override { log_.push_back(name_ + ":up"); }
    void mouseEntered(const Event&) override { log_.push_back(name_ + ":entered"); }
    void mouseExited(const Event&) override { log_.push_back(name_ + ":exited"); }
    // The delta is cut to a whole number: 3.0 logs as "scroll3", and 0.5 would log as "scroll0".
    void scrollWheel(const Event& e) override {
        log_.push_back(name_ + ":scroll" + std::to_string(int(e.scrollingDeltaY())));
    }
    // With handlesKeys off the event goes to the base class, which hands it up the responder
    // chain. Without that call a parent would not see the keys its focused child ignores.
    void keyDown(const Event& e) override {
        if (handlesKeys) {
            log_.push_back(name_ + ":key" + std::to_string(e.keyCode()));
        } else {
            View::keyDown(e);
        }
    }
    bool acceptsFirstResponder() const override { return acceptsFocus; }
    // An area keeps the rectangle it was built with, so a change of bounds needs a new one. The
    // old area is removed first; otherwise they would pile up and trackingAreas().front() would
    // still give the outdated rectangle.
    void updateTrackingAreas() override {
        ++trackingUpdates;
        if (area_) {
            removeTrackingArea(area_);
        }
        area_ = std::make_shared<TrackingArea>(
            bounds(), TrackingArea::kMouseEnteredAndExited | TrackingArea::kActiveAlways, this);
        addTrackingArea(area_);
        View::updateTrackingAreas();
    }

    bool handlesKeys = false;
    bool acceptsFocus = false;
    int trackingUpdates = 0;

private:
    std::string name_;
    std::vector<std::string>& log_;
    Color fill_;
    std::shared_ptr<TrackingArea> area_;
};

// Has its origin at the top left, so a subview at y 0 touches the upper edge instead of the lower
// one.
class FlippedLoggingView : public LoggingView {
public:
    using LoggingView::LoggingView;
    bool isFlipped() const override { return true; }
};

// Writes callbacks down in call order and answers windowShouldClose from allowClose, so a test can
// refuse a close and later permit it. Windows are handed a plain pointer to it, which is why the
// tests detach it before it goes out of scope.
class RecordingDelegate : public WindowDelegate {
public:
    bool windowShouldClose(Window&) override {
        log.push_back("shouldClose");
        return allowClose;
    }
    void windowWillClose(const Notification&) override { log.push_back("willClose"); }
    void windowDidBecomeKey(const Notification&) override { log.push_back("becomeKey"); }
    void windowDidResignKey(const Notification&) override { log.push_back("resignKey"); }
    void windowDidResignMain(const Notification&) override { log.push_back("resignMain"); }
    void windowWillMiniaturize(const Notification&) override { log.push_back("willMiniaturize"); }
    bool allowClose = true;
    std::vector<std::string> log;
};

class WindowTest : public UiTest {
protected:
    // Shows the window and asks for key status before returning, so a second call takes that
    // status away from the first window. A delegate set on the result misses the notifications of
    // this first activation.
    std::shared_ptr<Window> makeWindow(Rect frame = {100, 100, 200, 150}, uint32_t style = Window::kTitled) {
        auto window = std::make_shared<Window>(frame, style);
        window->makeKeyAndOrderFront();
        return window;
    }
    std::vector<std::string> log;
};

// The inner view sits at (10, 10) inside an outer view at (20, 20), so in window points it covers
// 30 to 60 on both axes. That puts {25, 25} in the outer view alone and {35, 35} in both.
TEST_F(WindowTest, EventsArriveInOrderThroughMonitorsAndTrackingAreas) {
    auto window = makeWindow();
    auto outer = std::make_shared<LoggingView>("outer", Rect(20, 20, 100, 100), log);
    auto inner = std::make_shared<LoggingView>("inner", Rect(10, 10, 30, 30), log);
    window->contentView()->addSubview(outer);
    outer->addSubview(inner);
    bool swallow = false;
    // The mask names presses and moves but not releases, so a release adds no monitor entry to the
    // log. The lambda reads swallow by reference, which lets the test change its behaviour later
    // without installing another monitor.
    uint64_t monitor = Event::addLocalMonitorForEventsMatchingMask(
        Event::maskFor(Event::Type::LeftMouseDown) | Event::maskFor(Event::Type::MouseMoved),
        [&](const Event& e) -> std::optional<Event> {
            log.push_back("monitor:" + std::to_string(static_cast<int>(e.type())));
            if (swallow) {
                return std::nullopt;
            }
            return e;
        });

    headless().moveMouse(*window, {5, 5});   // outside both
    headless().moveMouse(*window, {25, 25}); // into outer
    headless().moveMouse(*window, {35, 35}); // into inner
    headless().moveMouse(*window, {36, 36}); // still inside: nothing new
    headless().click(*window, {36, 36});
    headless().moveMouse(*window, {190, 140}); // out of both
    // The monitor runs before dispatch, so its entry precedes whatever the same event causes in a
    // view. Moving into the inner view logs no exit for the outer one, because the pointer is
    // still within the outer area. On the way out the inner view is told first.
    std::vector<std::string> expected = {"monitor:5",     "monitor:5", "outer:entered", "monitor:5",
                                         "inner:entered", "monitor:5", "monitor:1",     "inner:down1",
                                         "inner:up",      "monitor:5", "inner:exited",  "outer:exited"};
    EXPECT_EQ(log, expected);

    // The pointer goes back inside before the log is cleared, so the entered messages of this move
    // don't mix with the result of the swallowed click.
    headless().moveMouse(*window, {36, 36});
    log.clear();
    swallow = true;
    headless().click(*window, {36, 36});
    // The release is missing too, although the monitor's mask doesn't cover it: a view that never
    // got the press gets no release either.
    EXPECT_EQ(log, (std::vector<std::string>{"monitor:1"})) << "a swallowed click reaches no view";
    Event::removeMonitor(monitor);
    log.clear();
    // Ends the click series. Without the pause this click could count as a second one and log
    // "inner:down2".
    clock_->advance(1.0);
    headless().click(*window, {36, 36});
    EXPECT_EQ(log, (std::vector<std::string>{"inner:down1", "inner:up"}));
}

// The second click comes 0.2 after the first and one point to the side, and still counts as 2. The
// third comes 0.8 later and starts again at 1. The leading "v:entered" appears because the first
// click also brings the pointer into the view.
TEST_F(WindowTest, ClickCountsAndScrollingFollowTheClock) {
    auto window = makeWindow();
    auto view = std::make_shared<LoggingView>("v", Rect(0, 0, 50, 50), log);
    window->contentView()->addSubview(view);
    headless().click(*window, {10, 10});
    clock_->advance(0.2);
    headless().click(*window, {11, 10});
    clock_->advance(0.8);
    headless().click(*window, {11, 10});
    headless().scroll(*window, {10, 10}, 0, 3, false);
    EXPECT_EQ(log, (std::vector<std::string>{"v:entered", "v:down1", "v:up", "v:down2", "v:up", "v:down1", "v:up",
                                             "v:scroll3"}));
}

// The click gives the field the focus because it accepts it. The field doesn't handle keys, so
// Escape climbs to the parent and is logged there as key 53.
TEST_F(WindowTest, KeysGoToTheFirstResponderAndUpItsChain) {
    auto window = makeWindow();
    auto parent = std::make_shared<LoggingView>("parent", Rect(0, 0, 100, 100), log);
    auto field = std::make_shared<LoggingView>("field", Rect(0, 0, 50, 50), log);
    window->contentView()->addSubview(parent);
    parent->addSubview(field);
    parent->handlesKeys = true;
    field->acceptsFocus = true;
    headless().click(*window, {10, 10});
    EXPECT_EQ(window->firstResponder(), field.get());
    log.clear();
    uint64_t flags = 0;
    uint64_t monitor =
        Event::addLocalMonitorForEventsMatchingMask(Event::maskFor(Event::Type::KeyDown), [&](const Event& e) {
            flags = e.modifierFlags();
            return std::optional<Event>(e);
        });
    headless().pressKey(KeyCodes::kEscape);
    EXPECT_EQ(log, (std::vector<std::string>{"parent:key53"}));
    // Caps Lock is masked out so that its state can't decide the result.
    EXPECT_EQ(flags & ~Event::kCapsLockFlag, 0x100u) << "a key without modifiers reads 0x100";
    Event::removeMonitor(monitor);
    // A view that leaves the window can't keep the focus, so it falls back to the window itself.
    field->removeFromSuperview();
    EXPECT_EQ(window->firstResponder(), window.get());
}

TEST_F(WindowTest, EachFirstResponderChangeIsPostedOnceWithTheResponderThatHadTheFocus) {
    auto window = makeWindow({100, 100, 300, 200});
    auto field = TextField::textFieldWithString("typed");
    field->setFrame({10, 10, 150, 24});
    auto view = std::make_shared<LoggingView>("view", Rect(10, 100, 50, 50), log);
    // Turns the focus down at the last step, after the previous responder has already given it up.
    class Refusing : public View {
    public:
        using View::View;
        bool becomeFirstResponder() override { return false; }
    };
    auto refusing = std::make_shared<Refusing>(Rect(100, 100, 50, 50));
    window->contentView()->addSubview(field);
    window->contentView()->addSubview(view);
    window->contentView()->addSubview(refusing);
    view->acceptsFocus = true;
    // The new responder is read from the window while the notification is being delivered, so
    // these pairs also show that the change is complete before it is posted.
    std::vector<std::pair<Responder*, Responder*>> changes; // (old, new)
    auto observation = fnd::NotificationCenter::defaultCenter().addObserver(
        Window::kFirstResponderDidChangeNotification, window.get(), nullptr,
        [&](const fnd::NotificationCenter::Notification& note) {
            changes.emplace_back(Window::oldFirstResponder(note), window->firstResponder());
        });

    // The field hands the focus to its editor while becoming: one change, from the window to the editor.
    ASSERT_TRUE(window->makeFirstResponder(field.get()));
    // A text field edits through a separate responder, so after a successful call the first
    // responder is that editor and not the field that was passed in.
    Responder* editor = window->firstResponder();
    ASSERT_NE(editor, field.get());
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_EQ(changes[0], std::make_pair(static_cast<Responder*>(window.get()), editor));

    ASSERT_TRUE(window->makeFirstResponder(view.get()));
    ASSERT_EQ(changes.size(), 2u);
    EXPECT_EQ(changes[1], std::make_pair(editor, static_cast<Responder*>(view.get())));

    // The same responder again is no change; one that refuses leaves the window in front, which is one.
    EXPECT_TRUE(window->makeFirstResponder(view.get()));
    EXPECT_EQ(changes.size(), 2u);
    // The call fails and yet something changes: the view has resigned, the refusing view doesn't
    // take over, and the window ends up with the focus. That gives the third pair, from view to
    // window.
    EXPECT_FALSE(window->makeFirstResponder(refusing.get()));
    ASSERT_EQ(changes.size(), 3u);
    EXPECT_EQ(changes[2], std::make_pair(static_cast<Responder*>(view.get()), static_cast<Responder*>(window.get())));

    // Other notes carry no old responder.
    EXPECT_EQ(Window::oldFirstResponder({Window::kDidBecomeKeyNotification, window.get(), {}}), nullptr);
}

TEST_F(WindowTest, AViewUpTheChainMayRefuseToLetAClickMoveTheFocus) {
    class Guard : public View {
    public:
        using View::View;
        // Records the candidate before answering, so refused proposals are seen as well. While
        // allow is false the base class isn't consulted; once it is true the base class still has
        // its say.
        bool validateProposedFirstResponder(Responder& responder, const Event* event) override {
            proposed.push_back(&responder);
            return allow && View::validateProposedFirstResponder(responder, event);
        }
        bool allow = false;
        std::vector<Responder*> proposed;
    };
    auto window = makeWindow();
    auto guard = std::make_shared<Guard>(Rect(0, 0, 100, 100));
    auto field = std::make_shared<LoggingView>("field", Rect(0, 0, 50, 50), log);
    window->contentView()->addSubview(guard);
    guard->addSubview(field);
    field->acceptsFocus = true;
    headless().click(*window, {10, 10});
    // The proposal names the clicked field, not the guard. The guard is asked because it is the
    // field's superview.
    EXPECT_EQ(guard->proposed, std::vector<Responder*>{field.get()});
    EXPECT_EQ(window->firstResponder(), window.get());
    // The click itself still arrives.
    EXPECT_NE(std::find(log.begin(), log.end(), "field:down1"), log.end());
    guard->allow = true;
    headless().click(*window, {10, 10});
    EXPECT_EQ(window->firstResponder(), field.get());
}

// The red marker at y 0 in the flipped view lands in the top left corner, the blue one at y 0 in
// the unflipped content view in the bottom right. The canvas counts y downwards, so in a window 80
// points high blue is found at y 75. The blue marker is added after the flipped view, which spans
// the whole window and would otherwise draw later.
TEST_F(WindowTest, FlippedViewsDrawTopDownAndTheWindowSavesAsPng) {
    auto window = makeWindow({0, 0, 100, 80});
    window->setBackgroundColor(Color::black());
    auto flipped = std::make_shared<FlippedLoggingView>("flipped", Rect(0, 0, 100, 80), log);
    auto marker = std::make_shared<LoggingView>("marker", Rect(0, 0, 10, 10), log, Color::red());
    auto unflippedMarker = std::make_shared<LoggingView>("m2", Rect(90, 0, 10, 10), log, Color::blue());
    window->contentView()->addSubview(flipped);
    flipped->addSubview(marker);
    window->contentView()->addSubview(unflippedMarker);
    // Nothing has called display() or advanced the clock since the views were added, so the test
    // relies on backingCanvas() handing out up-to-date pixels.
    const CairoCanvas& pixels = window->backingCanvas();
    EXPECT_EQ(pixels.colorAtPoint({5, 5}), Color::deviceRGB(1, 0, 0, 1)) << "flipped: origin at the top";
    EXPECT_EQ(pixels.colorAtPoint({95, 75}), Color::deviceRGB(0, 0, 1, 1)) << "unflipped: origin at the bottom";
    // The flipped view covers this point but fills with the clear default colour, so the window's
    // black background shows through.
    EXPECT_EQ(pixels.colorAtPoint({50, 40}), Color::deviceRGB(0, 0, 0, 1));

    std::string path = UiTest::outputPath("flipped-window.png");
    ASSERT_TRUE(headless().saveWindowPNG(*window, path));
    // Reading the file back shows that the rows are written top first: red is again at (5, 5).
    auto saved = Image::fromFile(path);
    ASSERT_TRUE(saved);
    EXPECT_EQ((*saved)->colorAtPixel(5, 5), Color::deviceRGB(1, 0, 0, 1));
}

TEST_F(WindowTest, DirtyViewsRedrawOncePerDisplayCycle) {
    auto window = makeWindow();
    auto view = std::make_shared<LoggingView>("v", Rect(0, 0, 50, 50), log);
    window->contentView()->addSubview(view);
    // Lets the drawing caused by adding the view finish first, so that the count taken next is a
    // stable base.
    clock_->advance(1.0);
    int before = headless().presentCount(*window);
    // Two requests fall into the same cycle, one for the whole view and one for a part of it. They
    // must lead to one present, and not before the clock reaches the next display interval.
    view->setNeedsDisplay(true);
    view->setNeedsDisplayInRect({0, 0, 5, 5});
    EXPECT_TRUE(window->viewsNeedDisplay());
    EXPECT_EQ(headless().presentCount(*window), before);
    clock_->advance(Application::kDisplayInterval);
    EXPECT_EQ(headless().presentCount(*window), before + 1);
    EXPECT_FALSE(window->viewsNeedDisplay());
    // A full second without new requests presents nothing more, so the cycle doesn't keep running
    // over clean views.
    clock_->advance(1.0);
    EXPECT_EQ(headless().presentCount(*window), before + 1);
}

// Builds its parts while it draws, as views that make their controls from a data source do: the first draw
// replaces a placeholder with a part placed by constraints and asks for display and layout on the way.
class BuildingView : public View {
public:
    // Notes its frame at the moment of drawing, which shows whether layout ran before the draw and
    // not just at some point.
    class Part : public View {
    public:
        using View::View;
        void drawRect(const Rect&) override { framesDrawn.push_back(frame()); }
        std::vector<Rect> framesDrawn;
    };

    using View::View;
    // Changes the view tree in the middle of a draw pass. The part doubles as the "already built"
    // mark, so a later draw counts itself and returns without building a second part.
    void drawRect(const Rect&) override {
        ++draws;
        if (part) {
            return;
        }
        placeholder->removeFromSuperview();
        part = std::make_shared<Part>();
        // Without this the empty starting frame would be turned into constraints of its own and
        // compete with the ones below.
        part->setTranslatesAutoresizingMaskIntoConstraints(false);
        addSubview(part);
        LayoutConstraint::activateConstraints({part->widthAnchor().constraintEqualToConstant(20),
                                               part->heightAnchor().constraintEqualToConstant(10),
                                               part->centerXAnchor().constraintEqualToAnchor(centerXAnchor()),
                                               part->centerYAnchor().constraintEqualToAnchor(centerYAnchor())});
        // Both calls arrive while the window is already drawing. They must not start a nested
        // pass, or draws would exceed 1 by the end of the outer display().
        window()->displayIfNeeded();
        window()->display();
    }

    std::shared_ptr<Part> placeholder = std::make_shared<Part>(Rect(0, 0, 5, 5));
    std::shared_ptr<Part> part;
    int draws = 0;
};

TEST_F(WindowTest, SubviewsAddedWhileDrawingWaitForTheNextCycleAndItsLayout) {
    auto window = makeWindow();
    auto view = std::make_shared<BuildingView>(Rect(0, 0, 100, 60));
    // The placeholder has to be a subview before the first draw, since that draw removes it and
    // expects it never to be painted.
    view->addSubview(view->placeholder);
    window->contentView()->addSubview(view);
    window->display();
    EXPECT_EQ(view->draws, 1) << "asking for display while drawing starts no second pass";
    ASSERT_TRUE(view->part);
    EXPECT_EQ(view->part->frame(), Rect()) << "nor a layout pass";
    EXPECT_TRUE(view->part->framesDrawn.empty()) << "a part added while drawing waits for the next cycle";
    EXPECT_TRUE(view->placeholder->framesDrawn.empty()) << "a part removed while drawing is not drawn";
    EXPECT_TRUE(window->viewsNeedDisplay());

    clock_->advance(Application::kDisplayInterval);
    ASSERT_EQ(view->part->framesDrawn.size(), 1u);
    // The part is centred in a view of 100 by 60: x is 50 - 20 / 2 = 40 and y is 30 - 10 / 2 = 25.
    // Recording an empty frame here would mean it was drawn before layout.
    EXPECT_EQ(view->part->framesDrawn[0], Rect(40, 25, 20, 10)) << "laid out before it first draws";
    EXPECT_FALSE(window->viewsNeedDisplay());
    // The count is taken as it stands, because the test doesn't fix how often the builder itself
    // redraws in the second cycle. What matters is that the count stops growing.
    const int draws = view->draws;
    clock_->advance(1.0);
    EXPECT_EQ(view->draws, draws) << "once built, nothing redraws by itself";
    EXPECT_EQ(view->part->framesDrawn.size(), 1u);
}

TEST_F(WindowTest, KeyAndMainStateMoveBetweenWindowsWithNotifications) {
    RecordingDelegate delegate;
    auto first = makeWindow();
    // Set after the window has become key, so the log starts with the loss of that status and
    // holds no "becomeKey".
    first->setDelegate(&delegate);
    int resigned = 0;
    auto observation = fnd::NotificationCenter::defaultCenter().addObserver(
        Window::kDidResignKeyNotification, first.get(), nullptr, [&](const auto&) { ++resigned; });
    auto second = makeWindow({400, 100, 100, 100});
    EXPECT_TRUE(second->isKeyWindow());
    EXPECT_TRUE(second->isMainWindow());
    EXPECT_FALSE(first->isKeyWindow());
    EXPECT_EQ(resigned, 1);
    EXPECT_EQ(delegate.log, (std::vector<std::string>{"resignKey", "resignMain"}));

    // A borderless window can be shown but doesn't become key, even when asked to. Further down it
    // is also passed over when a successor for the second window is sought, although it was shown
    // last.
    auto borderless = std::make_shared<Window>(Rect(0, 0, 50, 50), Window::kBorderless);
    borderless->makeKeyAndOrderFront();
    EXPECT_TRUE(borderless->isVisible());
    EXPECT_FALSE(borderless->isKeyWindow());

    second->orderOut();
    EXPECT_TRUE(first->isKeyWindow()) << "the next window in line takes over";
    // The screen can hold on to a visible window after this scope ends, so the pointer to the
    // local delegate is cleared first.
    first->setDelegate(nullptr);
}

TEST_F(WindowTest, ClosingAsksTheDelegateAndReleasesTheWindow) {
    RecordingDelegate delegate;
    // Observes the window without owning it, so the check after the inner scope can tell whether
    // anything else still holds a reference.
    std::weak_ptr<Window> weak;
    {
        auto window = makeWindow({0, 0, 300, 200}, Window::kTitled | Window::kClosable | Window::kFullSizeContentView);
        window->setDelegate(&delegate);
        weak = window;
        delegate.allowClose = false;
        // The close button of a window that draws its own title bar, clicked at its centre.
        View* close = window->standardWindowButton(Window::ButtonKind::Close);
        ASSERT_NE(close, nullptr);
        // A null target view means window coordinates. There y grows upwards, so a button in the
        // title bar of a window 200 points high must lie above 150.
        Rect buttonInWindow = close->convertRectToView(close->bounds(), nullptr);
        EXPECT_GT(buttonInWindow.minY(), 150);
        // First attempt: the delegate says no, so "shouldClose" is logged and the window stays.
        // The second attempt, through performClose(), is allowed and adds "shouldClose",
        // "willClose", "resignKey" and "resignMain".
        headless().click(*window, buttonInWindow.center());
        EXPECT_TRUE(window->isVisible());
        delegate.allowClose = true;
        window->performClose();
        EXPECT_FALSE(window->isVisible());
        EXPECT_FALSE(headless().isOnScreen(*window));
        // The delegate is detached before the last local reference goes, so nothing that happens
        // while the window is destroyed can reach the log.
        window->setDelegate(nullptr);
    }
    EXPECT_EQ(delegate.log,
              (std::vector<std::string>{"shouldClose", "shouldClose", "willClose", "resignKey", "resignMain"}));
    // Once the local pointer is gone the window must be destroyed, which shows that closing also
    // dropped the reference the screen held.
    EXPECT_TRUE(weak.expired()) << "only the screen kept it alive";
}

TEST_F(WindowTest, ChildWindowsMoveWithTheirParentAndCoordinatesConvert) {
    auto parent = makeWindow({100, 100, 200, 150});
    auto child = std::make_shared<Window>(Rect(150, 120, 50, 50), Window::kBorderless);
    // Attaching is enough to show the child; it is never ordered in by itself.
    parent->addChildWindow(child, OrderingMode::Above);
    EXPECT_TRUE(child->isVisible());
    EXPECT_EQ(child->parentWindow(), parent.get());
    // The parent moves by (10, -10), so the child goes from (150, 120) to (160, 110) and keeps its
    // size. Window point (10, 10) now corresponds to screen point (110 + 10, 90 + 10) = (120,
    // 100), which the conversions below check in both directions.
    parent->setFrameOrigin({110, 90});
    EXPECT_EQ(child->frame(), Rect(160, 110, 50, 50));
    EXPECT_EQ(parent->convertRectToScreen({10, 10, 5, 5}), Rect(120, 100, 5, 5));
    EXPECT_EQ(parent->convertPointFromScreen({120, 100}), Point(10, 10));
    parent->orderOut();
    EXPECT_FALSE(child->isVisible());
}

// The view fills the window and stretches with it, so growing the window from 200 by 150 to 300 by
// 200 changes its bounds. Adding it to the window causes the first update and the resize exactly
// one more, even though width and height both change.
TEST_F(WindowTest, ResizingUpdatesTrackingAreasAndPostsTheNotification) {
    auto window = makeWindow();
    auto view = std::make_shared<LoggingView>("v", Rect(0, 0, 200, 150), log);
    view->setAutoresizingMask(View::kWidthSizable | View::kHeightSizable);
    window->contentView()->addSubview(view);
    int updatesAfterAdding = view->trackingUpdates;
    EXPECT_EQ(updatesAfterAdding, 1);
    int notified = 0;
    auto observation = fnd::NotificationCenter::defaultCenter().addObserver(
        View::kDidUpdateTrackingAreasNotification, view.get(), nullptr, [&](const auto&) { ++notified; });
    window->setFrame({100, 100, 300, 200});
    EXPECT_EQ(view->trackingUpdates, updatesAfterAdding + 1);
    EXPECT_EQ(notified, 1);
    EXPECT_EQ(view->trackingAreas().front()->rect(), Rect(0, 0, 300, 200));
}

// The four views share one frame, so position can't rank them and the order in which they were
// added decides.
TEST_F(WindowTest, EachViewNamesItsNeighboursInTheKeyViewLoop) {
    auto window = makeWindow();
    std::vector<std::shared_ptr<LoggingView>> views;
    for (const char* name : {"a", "b", "hidden", "c"}) {
        auto v = std::make_shared<LoggingView>(name, Rect(0, 0, 10, 10), log);
        v->acceptsFocus = true;
        window->contentView()->addSubview(v);
        views.push_back(v);
    }
    views[2]->setHidden(true);
    EXPECT_EQ(window->keyViewLoop(), (std::vector<View*>{views[0].get(), views[1].get(), views[3].get()}));
    EXPECT_EQ(views[0]->nextKeyView(), views[1].get());
    EXPECT_EQ(views[1]->nextKeyView(), views[3].get()); // hidden views are skipped
    EXPECT_EQ(views[3]->nextKeyView(), views[0].get()); // and the loop wraps
    EXPECT_EQ(views[0]->previousKeyView(), views[3].get());
    // A view that belongs to no window has no loop, so it has no neighbour either.
    View outside;
    EXPECT_EQ(outside.nextKeyView(), nullptr);
}

// The lookup climbs from the inner view through its superviews to the child window and on to the
// parent window, and stops at the first one that sets an appearance. Setting one on the outer view
// therefore changes the inner view but not the child window above it.
TEST_F(WindowTest, AppearancesPassDownToWhatSetsNone) {
    auto parent = makeWindow();
    auto child = makeWindow();
    parent->addChildWindow(child, OrderingMode::Above);
    auto outer = std::make_shared<View>(Rect(0, 0, 50, 50));
    auto inner = std::make_shared<View>(Rect(0, 0, 10, 10));
    child->contentView()->addSubview(outer);
    outer->addSubview(inner);
    EXPECT_EQ(inner->effectiveAppearance(), "");
    parent->setAppearance(Appearance::kDarkAqua);
    EXPECT_EQ(inner->effectiveAppearance(), Appearance::kDarkAqua); // through the child window to its parent
    outer->setAppearance(Appearance::kVibrantLight);
    EXPECT_EQ(inner->effectiveAppearance(), Appearance::kVibrantLight);
    EXPECT_EQ(child->effectiveAppearance(), Appearance::kDarkAqua);
    EXPECT_EQ(inner->appearance(), "");
    parent->removeChildWindow(child.get());
}

TEST_F(WindowTest, TabWalksTheKeyViewLoopAndSpaceOrReturnPressTheFocusedButton) {
    auto window = std::make_shared<Window>(Rect(0, 0, 300, 200), Window::kTitled);
    window->makeKeyAndOrderFront();
    auto first = std::make_shared<TextField>(Rect(10, 150, 200, 24));
    auto button = Button::buttonWithTitle("Apply", nullptr, Action());
    button->setFrameOrigin({10, 100});
    auto hidden = Button::buttonWithTitle("Hidden", nullptr, Action());
    hidden->setHidden(true);
    auto second = std::make_shared<TextField>(Rect(10, 50, 200, 24));
    for (const auto& v : std::vector<std::shared_ptr<View>>{first, button, hidden, second}) {
        window->contentView()->addSubview(v);
    }
    // Derives from Responder so that it can serve as the button's target, with the action calling
    // its member function.
    struct Counter : Responder {
        void pressed(Button*) { ++count; }
        int count = 0;
    } counter;
    int& presses = counter.count;
    button->setTarget(&counter);
    button->setAction(Action("pressed:", &Counter::pressed));
    window->makeFirstResponder(first.get());
    // The text comes from the string passed along and not from the key code, so this types "x".
    headless().pressKey(KeyCodes::kA, "x");
    headless().pressKey(KeyCodes::kTab); // out of a field being edited: the edit is kept
    EXPECT_EQ(first->stringValue(), "x");
    EXPECT_EQ(window->firstResponder(), button.get());
    // Space and Return each press the button once, which makes 2.
    headless().pressKey(KeyCodes::kSpace);
    headless().pressKey(KeyCodes::kReturn);
    EXPECT_EQ(presses, 2);
    headless().pressKey(KeyCodes::kTab); // past the hidden button
    // While a text field has the focus the first responder is its editor, so the comparison is
    // made with currentEditor().
    EXPECT_EQ(static_cast<Responder*>(second->currentEditor()), window->firstResponder());
    headless().pressKey(KeyCodes::kTab); // around to the start
    EXPECT_EQ(static_cast<Responder*>(first->currentEditor()), window->firstResponder());
    headless().pressKey(KeyCodes::kTab, {}, Event::kShiftFlag); // and back
    EXPECT_EQ(static_cast<Responder*>(second->currentEditor()), window->firstResponder());
    // A click on a button does not take the focus from the field.
    headless().click(*window, {20, 110});
    // The button starts at (10, 100), so (20, 110) lies inside it and this is the third press. The
    // focus must stay with the second field's editor.
    EXPECT_EQ(presses, 3);
    EXPECT_EQ(static_cast<Responder*>(second->currentEditor()), window->firstResponder());
}

TEST_F(WindowTest, OnlyPressesNoViewTakesOnTheTitleBackgroundMoveTheWindowAndOnlyOnceThePointerTravels) {
    // A window drawing its own title bar over its content: the top 28 points are the title area.
    const Rect start(100, 100, 300, 200);
    auto window = makeWindow(start, Window::kTitled | Window::kFullSizeContentView);
    auto button = Button::buttonWithTitle("Pre-Amp", nullptr, Action());
    // The button covers x 120 to 200 and the taker 220 to 260, which leaves a gap of bare title
    // background where (210, 195) falls.
    button->setFrame({120, 176, 80, 20});
    int presses = 0;
    struct Counter : Responder {
        explicit Counter(int& n) : count(n) {}
        void pressed(Button*) { ++count; }
        int& count;
    } counter(presses);
    button->setTarget(&counter);
    button->setAction(Action("pressed:", &Counter::pressed));
    auto taker = std::make_shared<LoggingView>("taker", Rect(220, 176, 40, 20), log);
    window->contentView()->addSubview(std::make_shared<View>(Rect(0, 172, 300, 28))); // the title background
    window->contentView()->addSubview(button);
    window->contentView()->addSubview(taker);

    // Presses at window points, then the pointer travels by `by` in screen points with the button held.
    auto drag = [&](Point at, Point by) {
        // Puts the window back, so that every drag starts from the same place and the result
        // doesn't depend on the ones before it.
        window->setFrame(start);
        // The path is fixed in screen points because the window may move under the pointer. Each
        // step is converted with the window's current frame: (80, 190) starts at (180, 290) on
        // screen, and if the window follows, the pointer stays at (80, 190) in the window.
        Point screenStart = window->convertPointToScreen(at);
        headless().pressMouse(*window, at);
        // Travels in four parts, so a drag by (40, -30) advances by (10, -7.5) at a time and a
        // threshold is crossed on the way instead of in one jump.
        for (int step = 1; step <= 4; ++step) {
            Point s = screenStart + Point(by.x * step / 4, by.y * step / 4);
            headless().moveMouse(*window, window->convertPointFromScreen(s));
        }
        headless().releaseMouse(*window, window->convertPointFromScreen(screenStart + by));
        // Once released, the pointer moving on leaves the window where it is.
        headless().moveMouse(*window, window->convertPointFromScreen(screenStart + by + Point(50, 50)));
        return window->frame().origin - start.origin;
    };
    // One drag: where it presses, how far the pointer travels, and how far the window must have
    // moved once it is over.
    struct Case {
        const char* what;
        Point at;
        Point by;
        Point moved;
    };
    const Case cases[] = {
        {"empty title background", {80, 190}, {40, -30}, {40, -30}},
        {"title background between controls", {210, 195}, {-20, 10}, {-20, 10}},
        {"a window button", {30, 186}, {40, -30}, {0, 0}},
        {"a control in the title area", {150, 185}, {40, -30}, {0, 0}},
        {"a view that takes presses", {230, 185}, {40, -30}, {0, 0}},
        {"the body, not movable by its background", {150, 60}, {40, -30}, {0, 0}},
        {"a wobble shorter than the threshold", {80, 190}, {2, 1}, {0, 0}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(drag(c.at, c.by), c.moved) << c.what;
    }
    // A press on the control is a click whatever its travel inside it; a press without travel anywhere moves nothing.
    presses = 0;
    headless().click(*window, {150, 185});
    EXPECT_EQ(presses, 1);
    EXPECT_EQ(drag({80, 190}, {0, 0}), Point(0, 0));
    // The single entry comes from the table row that presses at (230, 185). The other presses miss
    // the taker's frame.
    EXPECT_EQ(std::count(log.begin(), log.end(), "taker:down1"), 1);

    // The same drag over the body moved nothing in the table; now the whole background counts as a
    // handle.
    window->setMovableByWindowBackground(true);
    EXPECT_EQ(drag({150, 60}, {40, -30}), Point(40, -30));
    // Takes precedence over the background setting, which is still on, and stops the title area
    // from moving the window as well.
    window->setMovable(false);
    EXPECT_EQ(drag({80, 190}, {40, -30}), Point(0, 0));
}

// A button that paints itself without the toolkit's drawing, as product controls do.
class FlatButton : public Button {
public:
    using Button::Button;
    // Fills with plain grey and leaves out the base class drawing, so a ring seen on this button
    // must come from elsewhere. Grey has equal red and blue, so the fill can't be mistaken for the
    // ring.
    void drawRect(const Rect&) override {
        Color::rgb(0.5, 0.5, 0.5).set();
        BezierPath::fillRect(bounds());
    }
};

TEST_F(WindowTest, TheFocusRingFollowsTabOverEveryKindOfControlAndSkipsLabels) {
    auto window = makeWindow({100, 100, 400, 200});
    auto slider = std::make_shared<Slider>(Rect(20, 150, 150, 24));
    auto flat = std::make_shared<FlatButton>(Rect(20, 110, 80, 24));
    auto label = TextField::labelWithString("Selectable label");
    // Being selectable doesn't make a label a Tab stop; it must stay out of the loop below.
    label->setSelectable(true);
    label->setFrame({20, 70, 150, 20});
    auto field = TextField::textFieldWithString("typed");
    field->setFrame({200, 70, 150, 24});
    auto quiet = std::make_shared<FlatButton>(Rect(200, 110, 80, 24));
    // This button can take the focus but shows no ring, which separates the two questions.
    quiet->setFocusRingType(FocusRingType::None);
    for (const auto& v : std::vector<std::shared_ptr<View>>{slider, flat, label, field, quiet}) {
        window->contentView()->addSubview(v);
    }
    std::vector<View*> loop = window->keyViewLoop();
    EXPECT_EQ(loop, (std::vector<View*>{slider.get(), flat.get(), field.get(), quiet.get()}));

    // Blue on the left edge of the view, halfway up: where the ring lies and nothing else draws blue.
    auto ringShows = [&](const View& v) {
        const CairoCanvas& canvas = window->backingCanvas();
        Rect r = v.convertRectToView(v.bounds(), nullptr);
        // Window points count up from the bottom and canvas rows down from the top. The slider at
        // (20, 150) with height 24 has its middle at 162, so in a window 200 points high the probe
        // reads column 21, row 200 - 162 = 38.
        int x = static_cast<int>(r.minX() + 1), y = static_cast<int>(window->frame().height() - r.midY());
        // Rows are found through the stride in bytes, since a row may be longer than its visible
        // pixels.
        uint32_t pixel =
            reinterpret_cast<const uint32_t*>(canvas.pixels() + static_cast<size_t>(y) * canvas.stride())[x];
        int red = (pixel >> 16) & 0xff, blue = pixel & 0xff;
        // The margin keeps greys and slight tints from counting as blue.
        return blue > red + 60;
    };
    // Includes the label, which is not in the loop, so a ring drawn on it by mistake would show
    // up.
    std::vector<const View*> all{slider.get(), flat.get(), label.get(), field.get(), quiet.get()};
    auto ringed = [&] {
        std::vector<const View*> out;
        for (const View* v : all) {
            if (ringShows(*v)) {
                out.push_back(v);
            }
        }
        return out;
    };
    window->display();
    EXPECT_TRUE(ringed().empty());
    using Ringed = std::vector<const View*>;
    // The fourth Tab reaches the button without a ring, hence the empty entry; the fifth wraps
    // round to the slider.
    const Ringed expected[] = {{slider.get()}, {flat.get()}, {field.get()}, {}, {slider.get()}};
    for (const Ringed& want : expected) {
        headless().pressKey(KeyCodes::kTab);
        EXPECT_EQ(ringed(), want) << "after Tab to " << window->firstResponder();
    }
    headless().pressKey(KeyCodes::kTab, {}, Event::kShiftFlag); // back round to the ring-less button
    EXPECT_EQ(window->firstResponder(), quiet.get());
    EXPECT_TRUE(ringed().empty());
    headless().pressKey(KeyCodes::kTab, {}, Event::kShiftFlag);
    EXPECT_EQ(ringed(), Ringed{field.get()});
    // The ring belongs to the key window only.
    auto other = makeWindow({600, 100, 100, 100});
    // Showing the other window took key status away. The field still has its window's focus but
    // must lose the ring.
    EXPECT_TRUE(ringed().empty());
}

} // namespace
} // namespace ui
