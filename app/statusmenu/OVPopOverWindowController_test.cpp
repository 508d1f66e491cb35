/*
 * Checks how the pop-over is sized, placed, shown and hidden, and what its delegate hears. Two
 * fixtures share the recording Host. The first puts a plain view in through the static content
 * factory, so the window is tested without a status view; the second leaves the factory unset and
 * drives a real status view inside a StatusMenuWorld. Both keep to one order of calls: choose the
 * look, set the delegate, load the content, show at an anchor, then let the fade-in time pass. A
 * hide gives the content up, so a test that shows again after hidePopover loads first.
 */
#include "app/statusmenu/OVPopOverWindowController.h"

#include "app/controls/OVBackgroundView.h"
#include "app/controls/OVPopOverWindow.h"
#include "app/core/testsupport/CoreTestHome.h"
#include "app/settings/OVSettingsEnvironment.h"
#include "app/statusmenu/OVStatusPlayerSection.h"
#include "app/statusmenu/OVStatusViewController.h"
#include "app/statusmenu/testsupport/StatusMenuWorld.h"
#include "app/volumeviews/OVAppListViewController.h"

#include "platform/foundation/ManualClock.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Application.h"
#include "platform/ui/HeadlessWindowServer.h"
#include "platform/ui/KeyCodes.h"
#include "platform/ui/OutlineView.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// Records what the pop-over tells, in order; keeps it open while told to.
class Host : public OVPopOverWindowControllerDelegate {
public:
    void popOverDidClose() override { calls.push_back("close"); }
    // The question is recorded before it is answered, so a test sees it even when the answer keeps
    // the window open.
    bool shouldHideWindow() override {
        calls.push_back("should hide");
        return hides;
    }
    void willResignPopOverWindow() override { calls.push_back("will resign"); }
    void didResignPopOverWindow() override { calls.push_back("did resign"); }

    // Tests compare the whole vector, so an extra or missing call fails just as a wrong order
    // does.
    std::vector<std::string> calls;
    // True lets the window go when it loses key status; false keeps it open.
    bool hides = true;
};

class OVPopOverWindowControllerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Pins the system version, so the result does not depend on the machine running the test.
        // It is shared state, which TearDown resets.
        OVSettingsEnvironment::setOperatingSystemVersion([] {
            return OVSettingsEnvironment::OperatingSystemVersion{26, 0, 0};
        });
        // The factory is static and captures this fixture, so it must be taken out again before
        // the fixture dies.
        OVPopOverWindowController::setContentFactory([this](bool tapCapture, const auto&) {
            // Counts the loads that asked for the tap-process list; an application list adds 0.
            tapLists += tapCapture ? 1 : 0;
            OVPopOverWindowController::Content content;
            // The height of 100 has no say in the window's height, which comes from the list's row
            // count: with no rows the pop-over look is 73 + 14 = 87 high.
            content.view = std::make_shared<ui::View>(ui::Rect{0, 0, 352, 100});
            return content;
        });
        host = std::make_shared<Host>();
        // A second window that can take key status, which is how the tests play a click elsewhere.
        other = std::make_shared<ui::Window>(ui::Rect{0, 0, 400, 300}, ui::Window::kTitled);
    }
    void TearDown() override {
        // The controller goes first, while the factory and the pinned environment it was made
        // under are still in place.
        popover.reset();
        other->orderOut();
        // Left set, the static factory would call into a destroyed fixture at the next load.
        OVPopOverWindowController::setContentFactory(nullptr);
        OVSettingsEnvironment::reset();
    }

    // The look has to be set before loadStatusView: a new controller starts in the status menu's
    // look, and the load sizes the window by whichever look is set then.
    OVPopOverWindowController& make(bool statusMenu) {
        popover = std::make_shared<OVPopOverWindowController>();
        popover->setIsStatusMenu(statusMenu);
        popover->setDelegate(host);
        popover->loadStatusView();
        return *popover;
    }

    // Shows the window and passes the 0.2 s fade on the manual clock, then turns the run loop once
    // so that work due at the fade's end has run. The tests expect the window to be key after
    // this.
    void show(const ui::Rect& anchor = {500, 600, 40, 30}) {
        popover->showPopover(anchor);
        clock->advance(OVPopOverWindowController::kFadeInDuration);
        fnd::RunLoop::main().runOnce();
    }

    // Declared first and so destroyed last, after the clock, the windows and the host.
    core::test::CoreTestHome home;
    fnd::ScopedManualClock clock;
    // The controller holds its delegate weakly, so this pointer is what keeps the host alive.
    std::shared_ptr<Host> host;
    std::shared_ptr<ui::Window> other;
    std::shared_ptr<OVPopOverWindowController> popover;
    int tapLists = 0;
};

TEST(OVPopOverWindowControllerHeights, TheListsHeightAndTheCappedContentHeight) {
    // The client count includes the groups: 4 clients with 1 group are 3 × 76 + 103 = 331, giving
    // 331 + 73 = 404 and 331 + 113 = 444. Seven applications are 532, and both 605 and 645 are
    // over their limits of 521 and 570.
    const struct {
        bool tap;
        int64_t clients;
        int64_t groups;
        double list;
        double popover;
        double statusMenu;
    } cases[] = {
        {false, 0, 0, 0, 73, 113},    {false, 4, 1, 331, 404, 444}, // three applications and one group
        {false, 3, 3, 309, 382, 422},                               // groups only
        {false, 7, 0, 532, 521, 570},                               // a long list meets both limits
        {true, 4, 1, 517, 521, 570},                                // the tap list's height whatever the clients
    };
    for (const auto& c : cases) {
        const double list = OVPopOverWindowController::appListHeight(c.tap, c.clients, c.groups);
        EXPECT_DOUBLE_EQ(list, c.list) << c.clients << " clients, " << c.groups << " groups, tap " << c.tap;
        EXPECT_DOUBLE_EQ(OVPopOverWindowController::contentHeight(false, list), c.popover);
        EXPECT_DOUBLE_EQ(OVPopOverWindowController::contentHeight(true, list), c.statusMenu);
    }
}

TEST_F(OVPopOverWindowControllerTest, ThePopoverLookLeavesRoomForTheArrowAndHangsCentredUnderTheAnchor) {
    for (const bool statusMenu : {false, true}) {
        SCOPED_TRACE(statusMenu ? "status menu" : "pop-over");
        auto& controller = make(statusMenu);
        const double room = statusMenu ? 0 : OVPopOverWindowController::kArrowRoom;
        // The anchor's bottom edge is 600 and its centre 520. The pop-over look is 87 high and 352
        // wide, so its frame should start at x 344 and y 513.
        const ui::Rect anchor{500, 600, 40, 30};
        show(anchor);
        const ui::Rect frame = controller.window()->frame();
        // No director controller here: an absent list, so only the room around it.
        EXPECT_DOUBLE_EQ(frame.height(), (statusMenu ? 113 : 73) + room);
        EXPECT_DOUBLE_EQ(frame.width(), OVPopOverWindowController::kContentWidth);
        EXPECT_DOUBLE_EQ(frame.maxY(), anchor.minY());
        EXPECT_DOUBLE_EQ(frame.midX(), anchor.midX());
        // The arrow's position is in the window's own coordinates: half of 352 is 176, which lies
        // under the anchor's centre because the window is centred there.
        EXPECT_DOUBLE_EQ(controller.backgroundView->arrowX(), frame.width() / 2);

        // The content's frame is settled by layout, so a pending pass has to run before it is
        // read.
        controller.window()->contentView()->layoutSubtreeIfNeeded();
        const ui::Rect content = controller.content().view->frame();
        // The y axis grows upwards, so the distance between the two top edges is the arrow's room:
        // 14 in the pop-over look, 0 in the status menu's.
        EXPECT_DOUBLE_EQ(controller.backgroundView->bounds().maxY() - content.maxY(), room);
        EXPECT_DOUBLE_EQ(content.minY(), 0);
        EXPECT_EQ(controller.backgroundView->backgroundColor(),
                  statusMenu ? ui::Color::clear() : OVPopOverWindowController::kDarkBackground);
        controller.hidePopover();
    }
}

TEST_F(OVPopOverWindowControllerTest, WithTapCaptureItHostsTheTapListAtItsFullHeight) {
    // Must be set before make(), because the load picks the kind of list and the window's height.
    fnd::UserDefaults::standardUserDefaults()->setBool("ShouldUseTapPlaythrough", true);
    auto& controller = make(false);
    EXPECT_EQ(tapLists, 1);
    // The tap list's 517 and its room of 73 make 590, capped to 521. The arrow's 14 comes on top
    // of the cap, so the window is 535 high.
    EXPECT_DOUBLE_EQ(controller.window()->frame().height(),
                     OVPopOverWindowController::kPopoverHeightLimit + OVPopOverWindowController::kArrowRoom);
}

TEST_F(OVPopOverWindowControllerTest, EscapeHidesOnceAndGivesUpTheList) {
    auto& controller = make(false);
    show();
    // The second show must not lead to a second close: the whole record below is one entry.
    show();
    ASSERT_TRUE(controller.window()->isKeyWindow());
    controller.ovWindow->keyDown(ui::Event::keyEvent(ui::Event::Type::KeyDown, ui::KeyCodes::kEscape, "\x1b", "\x1b",
                                                     controller.window()->windowNumber()));
    EXPECT_TRUE(controller.isHidden());
    EXPECT_FALSE(controller.window()->isVisible());
    // Escape hides without asking shouldHideWindow, and the host hears nothing about resigning.
    EXPECT_EQ(host->calls, std::vector<std::string>{"close"});
    EXPECT_FALSE(controller.content().view) << "the list is made again before the next show";
    EXPECT_FALSE(controller.hasResignObservers());
}

TEST_F(OVPopOverWindowControllerTest, AClickElsewhereHidesUnlessTheHostKeepsItAndTellsBeforeAndAfter) {
    auto& controller = make(false);
    show();
    host->hides = false;
    // Making the other window key takes key status from the pop-over, which starts the resign
    // sequence.
    other->makeKeyAndOrderFront();
    EXPECT_FALSE(controller.isHidden());
    EXPECT_EQ(host->calls, (std::vector<std::string>{"will resign", "should hide", "did resign"}));

    host->calls.clear();
    host->hides = true;
    // No load is needed here, since the refused hide left the content in place; showing again
    // brings the key status back.
    show();
    ASSERT_TRUE(controller.window()->isKeyWindow());
    other->makeKeyAndOrderFront();
    EXPECT_TRUE(controller.isHidden());
    // The hide runs inside the resign handling, so "close" falls between the question and "did
    // resign".
    EXPECT_EQ(host->calls, (std::vector<std::string>{"will resign", "should hide", "close", "did resign"}));
}

TEST_F(OVPopOverWindowControllerTest, ShowingTwiceKeepsOnePairOfResignObservers) {
    auto& controller = make(false);
    show();
    show();
    controller.hidePopover();
    controller.loadStatusView();
    show();
    // Drops the "close" from the hide above, leaving the record to the coming resign alone.
    host->calls.clear();
    other->makeKeyAndOrderFront();
    EXPECT_EQ(host->calls, (std::vector<std::string>{"will resign", "should hide", "close", "did resign"}))
        << "a second pair would report twice";
}

// Without a content factory the window hosts a status view of its own in the per-application mode.
class OVPopOverStatusViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        OVSettingsEnvironment::setOperatingSystemVersion([] {
            return OVSettingsEnvironment::OperatingSystemVersion{26, 0, 0};
        });
        host = std::make_shared<Host>();
    }
    void TearDown() override {
        popover.reset();
        OVSettingsEnvironment::reset();
    }

    OVPopOverWindowController& make(bool statusMenu) {
        popover = std::make_shared<OVPopOverWindowController>();
        popover->setIsStatusMenu(statusMenu);
        popover->setDelegate(host);
        popover->loadStatusView();
        return *popover;
    }
    // Time passes through the world here, in place of the other fixture's own clock and run loop
    // turn.
    void show() {
        popover->showPopover({500, 600, 40, 30});
        world.advance(OVPopOverWindowController::kFadeInDuration);
    }

    statusmenutest::StatusMenuWorld world;
    std::shared_ptr<Host> host;
    std::shared_ptr<OVPopOverWindowController> popover;
};

TEST_F(OVPopOverStatusViewTest, TheStatusViewIsMadeInThePerApplicationModeAndSizedByItsList) {
    // Applications and groups are given apart here, while appListHeight takes a total that
    // includes the groups: 3 and 1 become 4 clients with 1 group.
    world.setAppClients(3, 1);
    for (const bool statusMenu : {false, true}) {
        SCOPED_TRACE(statusMenu ? "status menu" : "pop-over");
        auto& controller = make(statusMenu);
        const auto status = controller.statusViewController();
        ASSERT_TRUE(status);
        EXPECT_EQ(controller.content().view, status->view());
        EXPECT_EQ(status->statusMenuMode(), OVStatusMenuMode::eStatusMenuModeAppVolume);
        EXPECT_EQ(status->isStatusMenu(), statusMenu);
        EXPECT_EQ(status->applistVM, controller.applistVM());
        EXPECT_TRUE(status->applistVM);
        // The controller has several base classes, so its address is converted to the delegate
        // interface before the two pointers are compared.
        EXPECT_EQ(status->delegate().lock().get(), static_cast<OVStatusViewControllerDelegate*>(&controller));
        // Three applications and a group: a list of 331 and its room.
        EXPECT_DOUBLE_EQ(controller.window()->frame().height(), statusMenu ? 444 : 404 + 14);
        controller.hidePopover();
    }
}

TEST_F(OVPopOverStatusViewTest, OnceFadedInTheApplicationListTakesTheKeyboard) {
    world.setAppClients(2, 0);
    auto& controller = make(false);
    show();
    ASSERT_TRUE(controller.window()->isKeyWindow());
    const auto& list = controller.statusViewController()->playerSection().applistViewController();
    ASSERT_TRUE(list) << "the status view made its list row";
    // The keyboard belongs to the outline view inside the list, not to the status view around it.
    EXPECT_EQ(controller.window()->firstResponder(), static_cast<ui::Responder*>(list->applistOutlineView.get()));
}

TEST_F(OVPopOverStatusViewTest, ALongListIsCappedByTheLooksLimit) {
    world.setAppClients(7, 0);
    for (const bool statusMenu : {false, true}) {
        SCOPED_TRACE(statusMenu ? "status menu" : "pop-over");
        auto& controller = make(statusMenu);
        // Seven applications make a list of 532, so both looks reach their limit; the pop-over
        // adds the arrow's 14 to 521.
        EXPECT_DOUBLE_EQ(controller.window()->frame().height(), statusMenu ? 570 : 521 + 14);
        controller.hidePopover();
    }
}

TEST_F(OVPopOverStatusViewTest, HidingGivesUpTheStatusViewAfterPuttingTheMenusBackToNormal) {
    for (const bool statusMenu : {false, true}) {
        SCOPED_TRACE(statusMenu ? "status menu" : "pop-over");
        auto& controller = make(statusMenu);
        show();
        // A weak pointer lets the test watch the status view's lifetime without prolonging it.
        std::weak_ptr<OVStatusViewController> status = controller.statusViewController();
        controller.hidePopover();
        EXPECT_FALSE(controller.statusViewController());
        ASSERT_FALSE(status.expired()) << "the status view may be the caller: it goes once the call has returned";
        // The mode goes back to normal in the status menu's look alone; a pop-over's status view
        // keeps the per-application mode to its end.
        EXPECT_EQ(status.lock()->statusMenuMode(), statusMenu ? OVStatusMenuMode::eStatusMenuModeNormal
                                                              : OVStatusMenuMode::eStatusMenuModeAppVolume);
        EXPECT_FALSE(status.lock()->applistVM) << "torn down";
        EXPECT_TRUE(status.lock()->delegate().expired());
        // Runs the work that is already due without moving the time on, which is when the last
        // owner lets go.
        world.advance(0);
        EXPECT_TRUE(status.expired());
        EXPECT_EQ(host->calls.back(), "close");
    }
}

TEST_F(OVPopOverStatusViewTest, TheStatusViewsOpenWindowActionClosesThePopover) {
    auto& controller = make(false);
    show();
    // The status view asks for the close from within its own method, the case for which its
    // release is put off until the call has returned.
    controller.statusViewController()->showOrvoWindow(nullptr);
    EXPECT_EQ(world.mainWindowShows, 1);
    EXPECT_TRUE(controller.isHidden());
    EXPECT_EQ(host->calls, std::vector<std::string>{"close"});
}

} // namespace
