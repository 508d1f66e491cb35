#include "platform/ui/Popover.h"

#include "platform/ui/PopoverDelegate.h"
#include "platform/ui/View.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"
#include "platform/ui/testsupport/UiTest.h"

namespace ui {
namespace {

class Watcher : public PopoverDelegate {
public:
    bool popoverShouldClose(Popover&) override { return allowClose; }
    void popoverWillShow(const Notification&) override { events.push_back("willShow"); }
    void popoverDidShow(const Notification&) override { events.push_back("didShow"); }
    void popoverWillClose(const Notification&) override { events.push_back("willClose"); }
    void popoverDidClose(const Notification&) override { events.push_back("didClose"); }
    bool allowClose = true;
    std::vector<std::string> events;
};

class PopoverTest : public test::UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        window = std::make_shared<Window>(Rect(400, 300, 600, 400), Window::kTitled);
        anchor = std::make_shared<View>(Rect(250, 150, 100, 40));
        window->contentView()->addSubview(anchor);
        window->makeKeyAndOrderFront();
        content = std::make_shared<ViewController>();
        content->setView(std::make_shared<View>(Rect(0, 0, 200, 100)));
        popover = std::make_shared<Popover>();
        popover->setContentViewController(content);
        popover->setAnimates(false);
        popover->setDelegate(&watcher);
    }
    void TearDown() override {
        popover->setDelegate(nullptr);
        popover->close();
        UiTest::TearDown();
    }

    Watcher watcher;
    std::shared_ptr<Window> window;
    std::shared_ptr<View> anchor;
    std::shared_ptr<ViewController> content;
    std::shared_ptr<Popover> popover;
};

TEST_F(PopoverTest, OpensOnEachEdgeWithItsArrowAtTheAnchor) {
    // The anchor on screen: x 650…750, y 450…490.
    struct Case {
        RectEdge edge;
        Rect frame;
    };
    const double a = Popover::kArrowLength;
    const Case cases[] = {
        {RectEdge::MinY, Rect(600, 450 - 100 - a, 200, 100 + a)}, // below
        {RectEdge::MaxY, Rect(600, 490, 200, 100 + a)},           // above
        {RectEdge::MinX, Rect(650 - 200 - a, 420, 200 + a, 100)}, // left
        {RectEdge::MaxX, Rect(750, 420, 200 + a, 100)},           // right
    };
    for (const Case& c : cases) {
        popover->showRelativeToRect(anchor->bounds(), anchor.get(), c.edge);
        ASSERT_TRUE(popover->isShown());
        EXPECT_EQ(popover->window()->frame(), c.frame) << static_cast<int>(c.edge);
        EXPECT_EQ(popover->shownEdge(), c.edge);
        EXPECT_EQ(popover->window()->parentWindow(), window.get());
        EXPECT_TRUE(content->view()->isDescendantOf(popover->window()->contentView().get()));
        popover->close();
    }
    EXPECT_EQ(watcher.events.size(), 16u);
    EXPECT_EQ(watcher.events[0], "willShow");
    EXPECT_EQ(watcher.events[3], "didClose");
}

TEST_F(PopoverTest, StaysOnScreenNearItsEdges) {
    // At the top right of the 1920 × 1080 screen (the top 32 points are the panel).
    window->setFrame({1700, 900, 220, 148});
    anchor->setFrame({170, 100, 40, 40});
    popover->showRelativeToRect(anchor->bounds(), anchor.get(), RectEdge::MaxY);
    Rect visible = HeadlessWindowServer::defaultScreen().visibleFrame();
    Rect frame = popover->window()->frame();
    EXPECT_EQ(popover->shownEdge(), RectEdge::MinY); // no room above: below instead
    EXPECT_TRUE(visible.contains(frame)) << frame.minX() << "," << frame.minY();
    EXPECT_EQ(frame.maxX(), visible.maxX());
    // The arrow still points at the anchor's middle, 1890 on screen.
    EXPECT_DOUBLE_EQ(frame.minX() + popover->arrowPosition(), 1890);
}

TEST_F(PopoverTest, TransientClosesOnAnOutsideClickAndEscape) {
    popover->setBehavior(Popover::Behavior::Transient);
    popover->showRelativeToRect(anchor->bounds(), anchor.get(), RectEdge::MinY);
    headless().click(*popover->window(), {50, 50}); // inside: stays
    EXPECT_TRUE(popover->isShown());
    watcher.allowClose = false;
    headless().click(*window, {10, 10});
    EXPECT_TRUE(popover->isShown()); // the delegate kept it
    watcher.allowClose = true;
    headless().click(*window, {10, 10});
    EXPECT_FALSE(popover->isShown());

    popover->showRelativeToRect(anchor->bounds(), anchor.get(), RectEdge::MinY);
    headless().clickElsewhere({5, 5});
    EXPECT_FALSE(popover->isShown());
    popover->showRelativeToRect(anchor->bounds(), anchor.get(), RectEdge::MinY);
    EXPECT_EQ(app().keyWindow(), popover->window());
    headless().pressKey(53);
    EXPECT_FALSE(popover->isShown());

    // Application-defined ones close only when told.
    popover->setBehavior(Popover::Behavior::ApplicationDefined);
    popover->showRelativeToRect(anchor->bounds(), anchor.get(), RectEdge::MinY);
    headless().click(*window, {10, 10});
    headless().clickElsewhere({5, 5});
    EXPECT_TRUE(popover->isShown());
}

TEST_F(PopoverTest, WindowSystemFocusMovesStateWithoutRaisingAndComingBackOrLeavingCloses) {
    headless().focusWindow(window.get()); // the user is in the application
    popover->setBehavior(Popover::Behavior::Transient);
    popover->showRelativeToRect(anchor->bounds(), anchor.get(), RectEdge::MinY);
    Window* bubble = popover->window();
    int raises = headless().raiseRequests();
    // A window manager answering each raise with a focus change: any raise here would feed the next one.
    for (int i = 0; i < 5; ++i) {
        headless().focusWindow(window.get());
        EXPECT_EQ(app().keyWindow(), window.get());
        EXPECT_EQ(app().mainWindow(), window.get());
        headless().focusWindow(bubble);
        EXPECT_EQ(app().keyWindow(), bubble);
        EXPECT_EQ(app().mainWindow(), window.get()); // a pop-over never becomes main
    }
    EXPECT_EQ(headless().raiseRequests(), raises);
    EXPECT_TRUE(app().isActive());
    EXPECT_TRUE(popover->isShown());

    headless().focusWindow(nullptr); // another application took the keyboard
    EXPECT_FALSE(app().isActive());
    EXPECT_FALSE(popover->isShown());

    // A semi-transient one outlives the switch.
    headless().focusWindow(window.get());
    popover->setBehavior(Popover::Behavior::Semitransient);
    popover->showRelativeToRect(anchor->bounds(), anchor.get(), RectEdge::MinY);
    headless().focusWindow(nullptr);
    EXPECT_TRUE(popover->isShown());
    // ...but not the user's coming back to its window through the window manager (task bar, Alt+Tab).
    headless().focusWindow(window.get());
    EXPECT_FALSE(popover->isShown());
    EXPECT_EQ(app().keyWindow(), window.get());
}

TEST_F(PopoverTest, AViewControllerPresentsAndDismissesAPopover) {
    auto presenter = std::make_shared<ViewController>();
    presenter->setView(std::make_shared<View>(Rect(0, 0, 600, 400)));
    window->setContentView(presenter->view());
    presenter->view()->addSubview(anchor);
    auto shown = std::make_shared<ViewController>();
    shown->setView(std::make_shared<View>(Rect(0, 0, 120, 60)));
    presenter->presentViewController(shown, anchor->bounds(), anchor.get(), RectEdge::MaxX,
                                     Popover::Behavior::Transient);
    ASSERT_EQ(presenter->presentedViewControllers().size(), 1u);
    EXPECT_EQ(shown->presentingViewController(), presenter.get());
    EXPECT_TRUE(shown->isViewAppeared());
    // An outside click closes it, which dismisses the controller too.
    headless().click(*window, {10, 10});
    EXPECT_TRUE(presenter->presentedViewControllers().empty());
    EXPECT_FALSE(shown->isViewAppeared());
}

TEST_F(PopoverTest, ContentThatGrowsAfterShowingGrowsTheBubbleAtTheSameAnchor) {
    popover->showRelativeToRect(anchor->bounds(), anchor.get(), RectEdge::MaxX);
    ASSERT_EQ(Popover::shownWithContent(content.get()), popover.get());
    const double a = Popover::kArrowLength;
    EXPECT_EQ(popover->window()->frame(), Rect(750, 420, 200 + a, 100));
    // The content learns its size only now, as a help text given after presenting does.
    content->setPreferredContentSize({260, 180});
    content->view()->setFrameSize({260, 180});
    popover->contentSizeDidChange();
    // Still beside the anchor (y 450…490), centred on it, the arrow at its middle.
    EXPECT_EQ(popover->window()->frame(), Rect(750, 380, 260 + a, 180));
    EXPECT_EQ(popover->shownEdge(), RectEdge::MaxX);
    EXPECT_DOUBLE_EQ(popover->arrowPosition(), 90);
    EXPECT_EQ(content->view()->frame().size, Size(260, 180));
    EXPECT_EQ(content->view()->window(), popover->window());

    popover->close();
    EXPECT_EQ(Popover::shownWithContent(content.get()), nullptr);
    // Closed, a change of size shows nothing again.
    popover->contentSizeDidChange();
    EXPECT_FALSE(popover->isShown());
}

} // namespace
} // namespace ui
