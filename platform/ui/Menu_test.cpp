/*
 * Exercises menus end to end against a headless window system: placement, validation, mouse and
 * keyboard choice, submenus, item views and main-menu shortcuts. Popping up a menu blocks until
 * its session ends, so a test first queues a step for the event-tracking mode, then opens the
 * menu; the step acts as the user and has to end the session. The shared controller logs delegate
 * calls and actions in one list, which lets tests check their order. Local variables captured by
 * reference stay valid because the pop-up call returns only after the step has run.
 */
#include "platform/ui/Menu.h"

#include "platform/foundation/RunLoop.h"
#include "platform/ui/Button.h"
#include "platform/ui/KeyCodes.h"
#include "platform/ui/MenuDelegate.h"
#include "platform/ui/MenuItem.h"
#include "platform/ui/MenuItemValidation.h"
#include "platform/ui/MenuTracker.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"
#include "platform/ui/testsupport/UiTest.h"

namespace ui {
namespace {

// Receives the items' actions, refuses tag 2, and keeps the order of what happened.
class Controller : public ActionTarget, public MenuItemValidation, public MenuDelegate {
public:
    // Actions are logged by tag, so a test can tell which item sent one.
    void chosen(MenuItem* item) { events.push_back("action " + std::to_string(item->tag())); }
    bool validateMenuItem(MenuItem& item) override { return item.tag() != 2; }
    void menuNeedsUpdate(Menu&) override { events.push_back("update"); }
    void menuWillOpen(Menu&) override { events.push_back("open"); }
    void menuDidClose(Menu&) override { events.push_back("close"); }
    std::vector<std::string> events;
};

// Supplies a titled window at (100, 100), a view filling its content to anchor menus to, and a
// four-row menu.
class MenuTest : public test::UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        window = std::make_shared<Window>(Rect(100, 100, 400, 300), Window::kTitled);
        anchor = std::make_shared<View>(Rect(0, 0, 400, 300));
        window->contentView()->addSubview(anchor);
        window->makeKeyAndOrderFront();
        menu = std::make_shared<Menu>("Main");
        menu->setDelegate(&controller);
        for (int tag : {1, 2, 3}) {
            auto item = menu->addItemWithTitle("Item " + std::to_string(tag), Action("chosen:", &Controller::chosen));
            item->setTarget(&controller);
            item->setTag(tag);
        }
        // Inserted after the loop, so the indexes are 0 for tag 1, 1 for tag 2, 2 for the
        // separator and 3 for tag 3.
        menu->insertItem(MenuItem::separatorItem(), 2);
    }
    void TearDown() override {
        // The controller belongs to the fixture, so the menu lets go of it before the fixture is
        // taken down.
        menu->setDelegate(nullptr);
        UiTest::TearDown();
    }
    // Runs `step` once the menu is tracking.
    static void whileTracking(std::function<void()> step) {
        // Limited to the tracking mode, the step waits until a session runs the loop; in the
        // default mode it could run before the menu is open.
        fnd::RunLoop::main().perform(std::move(step), {fnd::kEventTrackingRunLoopMode});
    }
    // The index counts separators. It works only while the menu is open, since it needs the menu's
    // window.
    void clickItem(int index) {
        Rect row = menu->rectOfItemAtIndex(index);
        headless().click(*menu->window(), row.center());
    }

    Controller controller;
    std::shared_ptr<Window> window;
    std::shared_ptr<View> anchor;
    std::shared_ptr<Menu> menu;
};

TEST_F(MenuTest, OpensAtAPointValidatesAndSendsTheChosenActionAfterClosing) {
    Rect shown;
    whileTracking([&] {
        shown = menu->window()->frame();
        EXPECT_TRUE(menu->itemWithTag(1)->isEnabled());
        EXPECT_FALSE(menu->itemWithTag(2)->isEnabled());
        // Index 1 is tag 2, which the controller refuses.
        clickItem(1); // refused: nothing happens
        EXPECT_TRUE(menu->isTracking());
        clickItem(3);
    });
    EXPECT_TRUE(menu->popUpMenuPositioningItem(nullptr, {50, 250}, anchor.get()));
    // The top-left corner sits at the point (window at 100,100; point 50,250 in it).
    EXPECT_EQ(shown.minX(), 150);
    EXPECT_EQ(shown.maxY(), 350);
    // Three items, one separator, and the padding at top and bottom.
    EXPECT_EQ(shown.height(), 3 * Menu::kItemHeight + Menu::kSeparatorHeight + 2 * Menu::kVerticalPadding);
    // The action comes after "close", so a handler runs once the menu is gone.
    EXPECT_EQ(controller.events, (std::vector<std::string>{"update", "open", "close", "action 3"}));
    EXPECT_FALSE(menu->isTracking());
    EXPECT_EQ(menu->window(), nullptr);
}

TEST_F(MenuTest, ClicksOutsideEscapeAndCancelTrackingCloseWithoutAChoice) {
    using Step = std::function<void()>;
    // Each entry ends a session in a different way: a click in the application's own window,
    // Escape, a cancel reached through an item's menu, a click outside the application, and loss
    // of keyboard focus.
    const Step closers[] = {
        [&] {
            headless().click(*window, {390, 10});
        },
        [&] { headless().pressKey(KeyCodes::kEscape); },
        [&] { menu->itemAtIndex(0)->menu()->cancelTracking(); },
        [&] {
            headless().clickElsewhere({5, 5});
        },
        // The keyboard goes to another application.
        [&] {
            // The window is first reported as focused, so that the null that follows is a real
            // loss of focus.
            app().windowSystemFocusChanged(window.get());
            app().windowSystemFocusChanged(nullptr);
        },
    };
    for (const Step& close : closers) {
        // Emptied each round, so the last event checked below belongs to this way of closing.
        controller.events.clear();
        whileTracking(close);
        EXPECT_FALSE(menu->popUpMenuPositioningItem(nullptr, {10, 10}, anchor.get()));
        // "close" being last shows that no action followed it.
        EXPECT_EQ(controller.events.back(), "close");
    }
}

TEST_F(MenuTest, KeyboardAndSubmenusReachNestedItems) {
    auto submenu = std::make_shared<Menu>("More");
    auto deep = submenu->addItemWithTitle("Deep", Action("chosen:", &Controller::chosen));
    deep->setTarget(&controller);
    deep->setTag(7);
    auto more = std::make_shared<MenuItem>("More");
    more->setSubmenu(submenu);
    // Added after the separator and tag 3, so it sits at index 4.
    menu->addItem(more);
    whileTracking([&] {
        // Down twice skips the refused item 2 and the separator.
        headless().pressKey(KeyCodes::kDownArrow);
        headless().pressKey(KeyCodes::kDownArrow);
        EXPECT_EQ(menu->highlightedItem()->tag(), 3);
        EXPECT_TRUE(menu->window()->writePNG(outputPath("menu.png")));
        // Resting the pointer on the row is enough to open the submenu; no click is sent, and the
        // window is expected at once.
        headless().moveMouse(*menu->window(), menu->rectOfItemAtIndex(4).center());
        ASSERT_NE(submenu->window(), nullptr);
        // The submenu overlaps its parent's right edge by 2.
        EXPECT_EQ(submenu->window()->frame().minX(), menu->window()->frame().maxX() - 2);
        headless().click(*submenu->window(), submenu->rectOfItemAtIndex(0).center());
    });
    // A choice made in the submenu counts as a choice for the menu that was popped up.
    EXPECT_TRUE(menu->popUpMenuPositioningItem(nullptr, {10, 290}, anchor.get()));
    EXPECT_EQ(controller.events.back(), "action 7");
}

TEST_F(MenuTest, TypedLettersMoveToTheFirstEnabledItemWithThatBeginning) {
    // The fixture's items make way for titles with shared first letters. Tags run from 10 for
    // "Apple" to 14 for "Currant", until "Cherry" is given the refused tag.
    menu->removeAllItems();
    int tag = 10;
    for (const char* title : {"Apple", "banana", "Blueberry", "Cherry", "Currant"}) {
        auto item = menu->addItemWithTitle(title, Action("chosen:", &Controller::chosen));
        item->setTarget(&controller);
        item->setTag(tag++);
    }
    menu->itemWithTitle("Cherry")->setTag(2); // refused, so never a match
    struct Step {
        const char* typed;
        double pause;
        const char* highlighted;
    };
    const Step steps[] = {
        {"B", 0.0, "banana"},    // case does not matter
        {"l", 0.1, "Blueberry"}, // a second letter narrows the search
        {"c", 2.0, "Currant"},   // after a pause a new search starts, and skips the refused item
        {"z", 0.1, "Currant"},   // nothing begins so: the highlight stays
        {"a", 0.1, "Apple"},     // a letter after a dead end starts over from itself
    };
    whileTracking([&] {
        for (const Step& step : steps) {
            // The pause comes before the letter and moves the test's clock, so the gap between
            // letters is exact and nothing really waits.
            clock_->advance(step.pause);
            headless().typeText(step.typed);
            ASSERT_NE(menu->highlightedItem(), nullptr) << step.typed;
            EXPECT_EQ(menu->highlightedItem()->title(), step.highlighted) << step.typed;
        }
        // Return chooses the highlighted row, which the last step left on "Apple", tag 10.
        headless().pressKey(KeyCodes::kReturn);
    });
    EXPECT_TRUE(menu->popUpMenuPositioningItem(nullptr, {10, 290}, anchor.get()));
    EXPECT_EQ(controller.events.back(), "action 10");
}

TEST_F(MenuTest, AnItemsViewFillsItsRowAndHandlesItsOwnClicks) {
    auto statusMenu = std::make_shared<Menu>();
    // The row takes its size from the view's frame, so the view has its full size before the menu
    // opens.
    auto content = std::make_shared<View>(Rect(0, 0, 352, 300));
    int presses = 0;
    auto close = Button::buttonWithTitle("Close", nullptr, Action::block("close:", [&](ActionTarget*) {
                                             ++presses;
                                             statusMenu->cancelTracking(); // the view asks its host to close
                                         }));
    close->setFrame({10, 10, 80, 30});
    content->addSubview(close);
    auto row = std::make_shared<MenuItem>();
    row->setView(content);
    statusMenu->addItem(row);
    Rect shown;
    whileTracking([&] {
        shown = statusMenu->window()->frame();
        headless().click(*statusMenu->window(), statusMenu->rectOfItemAtIndex(0).center()); // on the view: stays open
        EXPECT_TRUE(statusMenu->isTracking());
        // The middle of the 80 by 30 button, converted to window coordinates. The earlier click at
        // the centre of the row is well away from it.
        Point button = close->convertPointToView({40, 15}, nullptr);
        headless().click(*statusMenu->window(), button);
    });
    // The button cancels the session, so no item counts as chosen although a click was handled.
    EXPECT_FALSE(statusMenu->popUpMenuPositioningItem(nullptr, {10, 290}, anchor.get()));
    // One press shows that the first click did not reach the button.
    EXPECT_EQ(presses, 1);
    EXPECT_EQ(shown.size, Size(352, 300 + 2 * Menu::kVerticalPadding));
    EXPECT_EQ(content->superview(), nullptr); // released by the closed menu's window
}

// With no view given, the point is in screen coordinates. Only 10 remain to its right and 20
// below, too little for the menu, so it has to move left and up.
TEST_F(MenuTest, StaysOnScreenNearItsEdges) {
    Rect shown;
    whileTracking([&] {
        shown = menu->window()->frame();
        menu->cancelTracking();
    });
    // Near the right and bottom edges of the 1920 × 1080 screen.
    menu->popUpMenuPositioningItem(nullptr, {1910, 20}, nullptr);
    Rect visible = HeadlessWindowServer::defaultScreen().visibleFrame();
    EXPECT_TRUE(visible.contains(shown)) << shown.minX() << "," << shown.minY();
    // Touching the edges exactly shows that the menu moved no further than it had to.
    EXPECT_EQ(shown.maxX(), visible.maxX());
    EXPECT_EQ(shown.minY(), visible.minY());
}

TEST_F(MenuTest, OnlyAMenuOpenedFromOutsideActivatesTheApplication) {
    for (bool fromOutside : {false, true}) {
        // Each round starts inactive; otherwise an activation from an earlier round could pass for
        // one by this menu.
        app().deactivate();
        bool active = false;
        whileTracking([&] {
            active = app().isActive();
            menu->cancelTracking();
        });
        // Set just before opening, because it applies to the next session to start.
        MenuTracker::setOpeningFromOutside(fromOutside);
        menu->popUpMenuPositioningItem(nullptr, {10, 10}, anchor.get());
        EXPECT_EQ(active, fromOutside);
    }
}

TEST_F(MenuTest, AnOpenMenuFollowsItsItemsViewKeepingItsTopOnScreen) {
    auto statusMenu = std::make_shared<Menu>();
    auto content = std::make_shared<View>(Rect(0, 0, 352, 200));
    auto row = std::make_shared<MenuItem>();
    row->setView(content);
    statusMenu->addItem(row);
    Rect visible = HeadlessWindowServer::defaultScreen().visibleFrame();
    std::vector<Rect> frames;
    whileTracking([&] {
        frames.push_back(statusMenu->window()->frame());
        // The view tells its height after opening: the menu grows downward from where it opened.
        content->setFrameSize({352, 300});
        // The window is fitted to the view's new size by the display pass, so one runs before each
        // frame is read.
        app().displayIfNeeded();
        frames.push_back(statusMenu->window()->frame());
        EXPECT_EQ(statusMenu->rectOfItemAtIndex(0).height(), 300);
        // Taller than the room below: moved up to stay on screen.
        content->setFrameSize({352, 1000});
        app().displayIfNeeded();
        frames.push_back(statusMenu->window()->frame());
        statusMenu->cancelTracking();
    });
    statusMenu->popUpMenuPositioningItem(nullptr, {100, 900}, nullptr);
    ASSERT_EQ(frames.size(), 3u);
    double padding = 2 * Menu::kVerticalPadding;
    // Screen y grows upward, so the origin is the top at 900 less the height. Growing the view
    // from 200 to 300 lowers the bottom by 100 and leaves the top at 900.
    EXPECT_EQ(frames[0], Rect(100, 900 - 200 - padding, 352, 200 + padding));
    EXPECT_EQ(frames[1], Rect(100, 900 - 300 - padding, 352, 300 + padding));
    // A height of 1000 plus padding cannot hang from 900, so the test checks the size and that the
    // window is on screen, not an exact position.
    EXPECT_EQ(frames[2].size, Size(352, 1000 + padding));
    EXPECT_TRUE(visible.contains(frames[2]));
}

// No menu is opened here: the key presses go through the application to its main menu.
TEST_F(MenuTest, KeyEquivalentsOfTheMainMenuValidateThroughTheTarget) {
    menu->itemWithTag(1)->setKeyEquivalent("q");
    menu->itemWithTag(2)->setKeyEquivalent("w");
    menu->itemWithTag(3)->setKeyEquivalent("N"); // upper case: with Shift
    app().setMainMenu(menu);
    headless().pressKey(KeyCodes::kQ, "q", Event::kCommandFlag);
    headless().pressKey(KeyCodes::kW, "w", Event::kCommandFlag);
    headless().pressKey(KeyCodes::kN, "n", Event::kCommandFlag);
    headless().pressKey(KeyCodes::kN, "N", Event::kCommandFlag | Event::kShiftFlag);
    // Command-W is refused by validation, and Command-N without Shift does not match "N", so two
    // of the four presses act. Opening and closing are absent from the log.
    EXPECT_EQ(controller.events, (std::vector<std::string>{"action 1", "action 3"}));
    // The application would otherwise still hold this test's menu afterwards.
    app().setMainMenu(nullptr);
}

} // namespace
} // namespace ui
