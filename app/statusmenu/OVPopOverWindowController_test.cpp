#include "app/statusmenu/OVPopOverWindowController.h"

#include "app/controls/OVBackgroundView.h"
#include "app/controls/OVPopOverWindow.h"
#include "app/core/testsupport/CoreTestHome.h"
#include "app/settings/OVSettingsEnvironment.h"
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
    bool shouldHideWindow() override {
        calls.push_back("should hide");
        return hides;
    }
    void willResignPopOverWindow() override { calls.push_back("will resign"); }
    void didResignPopOverWindow() override { calls.push_back("did resign"); }

    std::vector<std::string> calls;
    bool hides = true;
};

class OVPopOverWindowControllerTest : public ::testing::Test {
protected:
    void SetUp() override {
        OVSettingsEnvironment::setOperatingSystemVersion([] {
            return OVSettingsEnvironment::OperatingSystemVersion{26, 0, 0};
        });
        OVPopOverWindowController::setContentFactory([this](bool tapCapture, const auto&) {
            tapLists += tapCapture ? 1 : 0;
            OVPopOverWindowController::Content content;
            content.view = std::make_shared<ui::View>(ui::Rect{0, 0, 352, 100});
            return content;
        });
        host = std::make_shared<Host>();
        other = std::make_shared<ui::Window>(ui::Rect{0, 0, 400, 300}, ui::Window::kTitled);
    }
    void TearDown() override {
        popover.reset();
        other->orderOut();
        OVPopOverWindowController::setContentFactory(nullptr);
        OVSettingsEnvironment::reset();
    }

    OVPopOverWindowController& make(bool statusMenu) {
        popover = std::make_shared<OVPopOverWindowController>();
        popover->setIsStatusMenu(statusMenu);
        popover->setDelegate(host);
        popover->loadStatusView();
        return *popover;
    }

    void show(const ui::Rect& anchor = {500, 600, 40, 30}) {
        popover->showPopover(anchor);
        clock->advance(OVPopOverWindowController::kFadeInDuration);
        fnd::RunLoop::main().runOnce();
    }

    core::test::CoreTestHome home;
    fnd::ScopedManualClock clock;
    std::shared_ptr<Host> host;
    std::shared_ptr<ui::Window> other;
    std::shared_ptr<OVPopOverWindowController> popover;
    int tapLists = 0;
};

TEST(OVPopOverWindowControllerHeights, TheListsHeightAndTheCappedContentHeight) {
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
        const ui::Rect anchor{500, 600, 40, 30};
        show(anchor);
        const ui::Rect frame = controller.window()->frame();
        // No director controller here: an absent list, so only the room around it.
        EXPECT_DOUBLE_EQ(frame.height(), (statusMenu ? 113 : 73) + room);
        EXPECT_DOUBLE_EQ(frame.width(), OVPopOverWindowController::kContentWidth);
        EXPECT_DOUBLE_EQ(frame.maxY(), anchor.minY());
        EXPECT_DOUBLE_EQ(frame.midX(), anchor.midX());
        EXPECT_DOUBLE_EQ(controller.backgroundView->arrowX(), frame.width() / 2);

        controller.window()->contentView()->layoutSubtreeIfNeeded();
        const ui::Rect content = controller.content().view->frame();
        EXPECT_DOUBLE_EQ(controller.backgroundView->bounds().maxY() - content.maxY(), room);
        EXPECT_DOUBLE_EQ(content.minY(), 0);
        EXPECT_EQ(controller.backgroundView->backgroundColor(),
                  statusMenu ? ui::Color::clear() : OVPopOverWindowController::kDarkBackground);
        controller.hidePopover();
    }
}

TEST_F(OVPopOverWindowControllerTest, WithTapCaptureItHostsTheTapListAtItsFullHeight) {
    fnd::UserDefaults::standardUserDefaults()->setBool("ShouldUseTapPlaythrough", true);
    auto& controller = make(false);
    EXPECT_EQ(tapLists, 1);
    EXPECT_DOUBLE_EQ(controller.window()->frame().height(),
                     OVPopOverWindowController::kPopoverHeightLimit + OVPopOverWindowController::kArrowRoom);
}

TEST_F(OVPopOverWindowControllerTest, EscapeHidesOnceAndGivesUpTheList) {
    auto& controller = make(false);
    show();
    show();
    ASSERT_TRUE(controller.window()->isKeyWindow());
    controller.ovWindow->keyDown(ui::Event::keyEvent(ui::Event::Type::KeyDown, ui::KeyCodes::kEscape, "\x1b", "\x1b",
                                                     controller.window()->windowNumber()));
    EXPECT_TRUE(controller.isHidden());
    EXPECT_FALSE(controller.window()->isVisible());
    EXPECT_EQ(host->calls, std::vector<std::string>{"close"});
    EXPECT_FALSE(controller.content().view) << "the list is made again before the next show";
    EXPECT_FALSE(controller.hasResignObservers());
}

TEST_F(OVPopOverWindowControllerTest, AClickElsewhereHidesUnlessTheHostKeepsItAndTellsBeforeAndAfter) {
    auto& controller = make(false);
    show();
    host->hides = false;
    other->makeKeyAndOrderFront();
    EXPECT_FALSE(controller.isHidden());
    EXPECT_EQ(host->calls, (std::vector<std::string>{"will resign", "should hide", "did resign"}));

    host->calls.clear();
    host->hides = true;
    show();
    ASSERT_TRUE(controller.window()->isKeyWindow());
    other->makeKeyAndOrderFront();
    EXPECT_TRUE(controller.isHidden());
    EXPECT_EQ(host->calls, (std::vector<std::string>{"will resign", "should hide", "close", "did resign"}));
}

TEST_F(OVPopOverWindowControllerTest, ShowingTwiceKeepsOnePairOfResignObservers) {
    auto& controller = make(false);
    show();
    show();
    controller.hidePopover();
    controller.loadStatusView();
    show();
    host->calls.clear();
    other->makeKeyAndOrderFront();
    EXPECT_EQ(host->calls, (std::vector<std::string>{"will resign", "should hide", "close", "did resign"}))
        << "a second pair would report twice";
}

TEST_F(OVPopOverWindowControllerTest, ByDefaultItHostsTheApplicationListWhoseOutlineTakesTheKeyboard) {
    OVPopOverWindowController::setContentFactory(nullptr);
    auto& controller = make(false);
    ASSERT_TRUE(controller.content().view);
    auto list = std::static_pointer_cast<OVAppListViewController>(controller.content().owner);
    ASSERT_TRUE(list);
    EXPECT_EQ(controller.content().firstResponder, list->applistOutlineView.get());
    EXPECT_FALSE(list->isStatusMenu());
    show();
    EXPECT_EQ(controller.window()->firstResponder(), static_cast<ui::Responder*>(list->applistOutlineView.get()));
}

} // namespace
