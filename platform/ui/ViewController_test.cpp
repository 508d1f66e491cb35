/*
 * Exercises view controllers against real windows: when appearance callbacks fire, where a
 * controller sits in the responder chain, and how presented windows block input. The first test
 * logs callbacks while a view enters and leaves a window. The second counts clicks on a button
 * behind a sheet and then behind a modal window, presenting the same controller both times.
 */
#include "platform/ui/ViewController.h"

#include "platform/ui/Button.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"
#include "platform/ui/testsupport/UiTest.h"

namespace ui {
namespace {

class ViewControllerTest : public test::UiTest {};

// Appearance follows the view into and out of a visible window, whoever puts it there.
TEST_F(ViewControllerTest, AppearsWithItsWindowAndFollowsItsViewInTheResponderChain) {
    // Logs a tag per callback, so one vector comparison checks order and count together; a
    // repeated or missing call changes the log.
    class Counting : public ViewController {
    public:
        void viewDidLoad() override { log.push_back("didLoad"); }
        void viewWillAppear() override { log.push_back("willAppear"); }
        void viewDidAppear() override { log.push_back("didAppear"); }
        void viewWillDisappear() override { log.push_back("willDisappear"); }
        void viewDidDisappear() override { log.push_back("didDisappear"); }
        std::vector<std::string> log;
    };
    auto controller = std::make_shared<Counting>();
    auto window = std::make_shared<Window>(Rect(0, 0, 300, 200), Window::kTitled);
    auto container = std::make_shared<View>(Rect(0, 0, 300, 200));
    window->contentView()->addSubview(container);
    // The first view() call loads the view, and joining a window that is off screen adds no
    // appearance callback to that.
    container->addSubview(controller->view()); // in a window that is not on screen yet
    EXPECT_EQ(controller->log, std::vector<std::string>{"didLoad"});
    window->orderFront();
    controller->view()->removeFromSuperview();
    container->addSubview(controller->view());
    window->orderOut();
    // After the load come four transitions: orderFront, removal, re-adding and orderOut. didLoad
    // stays single because removal does not discard the view.
    EXPECT_EQ(controller->log,
              (std::vector<std::string>{"didLoad", "willAppear", "didAppear", "willDisappear", "didDisappear",
                                        "willAppear", "didAppear", "willDisappear", "didDisappear"}));
    // The controller sits between its view and that view's superview, so the chain runs view,
    // controller, container.
    EXPECT_EQ(controller->view()->nextResponder(), controller.get());
    EXPECT_EQ(controller->nextResponder(), container.get());
}

TEST_F(ViewControllerTest, ModalWindowsAndSheetsBlockWhatLiesBehind) {
    auto window = std::make_shared<Window>(Rect(100, 100, 400, 300), Window::kTitled);
    auto presenter = std::make_shared<ViewController>();
    presenter->setView(std::make_shared<View>(Rect(0, 0, 400, 300)));
    auto target = Button::buttonWithTitle("Go", nullptr, Action::block("go:", [](ActionTarget*) {}));
    int clicks = 0;
    target->setAction(Action::block("go:", [&](ActionTarget*) { ++clicks; }));
    target->setFrame({10, 10, 80, 30});
    presenter->view()->addSubview(target);
    window->setContentViewController(presenter);
    window->makeKeyAndOrderFront();

    auto sheet = std::make_shared<ViewController>();
    sheet->setView(std::make_shared<View>(Rect(0, 0, 200, 100)));
    presenter->presentViewControllerAsSheet(sheet);
    Window* sheetWindow = sheet->view()->window();
    ASSERT_TRUE(sheetWindow);
    EXPECT_EQ(sheetWindow->parentWindow(), window.get());
    // Hung from the top of the parent, centred.
    EXPECT_EQ(sheetWindow->frame(), Rect(200, 300, 200, 100));
    // {50, 25} is the centre of the button's frame, so an unchanged count means the click was
    // blocked, not that it missed.
    headless().click(*window, {50, 25});
    EXPECT_EQ(clicks, 0);
    sheet->dismissController();
    EXPECT_FALSE(sheet->isViewAppeared());
    headless().click(*window, {50, 25});
    EXPECT_EQ(clicks, 1);

    // A dismissed controller can be presented again. Here the presenter ends the presentation,
    // whereas the sheet above dismissed itself.
    presenter->presentViewControllerAsModalWindow(sheet);
    EXPECT_TRUE(sheet->isViewAppeared());
    headless().click(*window, {50, 25});
    EXPECT_EQ(clicks, 1);
    presenter->dismissViewController(sheet);
    headless().click(*window, {50, 25});
    EXPECT_EQ(clicks, 2);
}

} // namespace
} // namespace ui
