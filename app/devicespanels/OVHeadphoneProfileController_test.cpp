// The headphone pop-over's panel: the stored tab, the tab buttons, the Balance tab's place and the router's
// pop-over showing this panel.
#include "app/controls/OVCustomBackgroundView.h"
#include "app/controls/OVCustomButton.h"
#include "app/controls/OVCustomPopOverWC.h"
#include "app/devices/OVDeviceAccessState.h"
#include "app/devicespanels/OVHeadphoneProfileController.h"
#include "app/devicespanels/OVHeadphoneSettingsController.h"
#include "app/devicespanels/OVOutputDeviceHandlerVC.h"
#include "app/devicespanels/OVOutputDeviceTableView.h"
#include "app/devicespanels/testsupport/HeadphonePopOverWorld.h"
#include "app/mainwindow/OVMainContentRouting.h"
#include "app/mainwindow/OVMainViewController.h"
#include "app/mainwindow/OVMainWindowStartup.h"
#include "app/mainwindow/OVPanelStandIn.h"
#include "app/mainwindow/OVRouter.h"
#include "app/mainwindow/OVTitleBarViewController.h"

#include "platform/foundation/UserDefaults.h"
#include "platform/ui/ClassRegistry.h"
#include "platform/ui/StatusBar.h"
#include "platform/ui/Storyboard.h"
#include "platform/ui/Window.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace {

using devicespanelstest::HeadphonePopOverWorld;
using Panel = OVHeadphoneProfileController;

std::shared_ptr<fnd::UserDefaults> defaults() {
    return fnd::UserDefaults::standardUserDefaults();
}

class HeadphoneProfilePanelTest : public ::testing::Test {
protected:
    // "type" or "balance", as the panel shows it: the open controller, its holder and the chosen button agree.
    std::string openTab(Panel& panel) {
        // The controller, its visible holder and the button fills all have to agree. An unchosen
        // button must have no fill at all, not merely a different colour.
        const bool type = panel.headPhoneSettingsVC() && !panel.headphoneHolderView->isHidden() &&
                          panel.headphoneProfileTypeButton->backgroundColor() == Panel::kChosenTabBackground &&
                          !panel.balanceButton->backgroundColor();
        const bool balance = panel.balanceSettingsVC() && !panel.balanceHolderView->isHidden() &&
                             panel.balanceButton->backgroundColor() == Panel::kChosenTabBackground &&
                             !panel.headphoneProfileTypeButton->backgroundColor();
        // Each flag needs the other tab's button unfilled, so both cannot be true together; equal
        // flags mean that neither tab is fully shown.
        if (type == balance) {
            return "unclear";
        }
        // The answer "both" means the looks fit one tab while the other tab's controller still
        // exists, which breaks the rule of one at a time.
        return type && !panel.balanceSettingsVC()        ? "type"
               : balance && !panel.headPhoneSettingsVC() ? "balance"
                                                         : "both";
    }

    // GoogleTest builds a new fixture for each test, so every test gets a world of its own.
    HeadphonePopOverWorld world;
};

TEST_F(HeadphoneProfilePanelTest, OpensOnTheStoredTabAndStoresBalanceWhenNoneIs) {
    struct Case {
        const char* name;
        std::optional<int64_t> stored;
        const char* tab;
    };
    const std::vector<Case> cases = {
        {"nothing stored", std::nullopt, "balance"},
        {"Type stored", 1, "type"},
        {"Balance stored", 0, "balance"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The defaults carry over from one case to the next, so each case sets or removes the key
        // itself. Without the removal, a leftover value could decide the tab.
        if (c.stored) {
            defaults()->setInteger(Panel::kOutputDeviceSettingTabTypeKey, *c.stored);
        } else {
            defaults()->removeObject(Panel::kOutputDeviceSettingTabTypeKey);
        }
        auto panel = world.showPanel();
        EXPECT_EQ(openTab(*panel), c.tab);
        EXPECT_FALSE(panel->tabContainerView->isHidden());
        // With nothing stored, value_or gives 0, so this checks that showing the panel wrote the
        // key. Comparing the object catches a key that is still missing, which an integer read
        // would report as 0 too.
        EXPECT_EQ(defaults()->object(Panel::kOutputDeviceSettingTabTypeKey), fnd::Value(c.stored.value_or(0)));
        EXPECT_EQ(panel->outputDeviceVC()->tableView->numberOfRows(), 3) << "the device list is always there";
    }
}

TEST_F(HeadphoneProfilePanelTest, TabButtonsSwitchOnceAndAReturnMakesAFreshCarousel) {
    defaults()->setInteger(Panel::kOutputDeviceSettingTabTypeKey, Panel::kTypeTab);
    auto panel = world.showPanel();
    // Holding a shared pointer keeps the first carousel alive after the panel drops it. The later
    // checks need its view, and a new carousel cannot then turn up at the same address and pass
    // for the old one.
    const std::shared_ptr<OVHeadphoneSettingsController> first = panel->headPhoneSettingsVC();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->delegate.lock().get(), panel->outputDeviceVC().get()) << "the carousel asks the device list";

    // Tag 1 meets a stored 1, so neither branch of the switch runs and the controller has to stay
    // the same object.
    world.click(*panel->headphoneProfileTypeButton);
    EXPECT_EQ(panel->headPhoneSettingsVC(), first) << "a press on the open tab only restyles";
    EXPECT_EQ(openTab(*panel), "type");

    world.click(*panel->balanceButton);
    EXPECT_EQ(openTab(*panel), "balance");
    EXPECT_EQ(first->view()->superview(), nullptr) << "the carousel left its holder";
    EXPECT_EQ(defaults()->integerForKey(Panel::kOutputDeviceSettingTabTypeKey), 0);

    // Tag 1 now meets a stored 0: the balance controller is dropped and a second carousel is
    // built, since the first was reset on leaving.
    world.click(*panel->headphoneProfileTypeButton);
    EXPECT_EQ(openTab(*panel), "type");
    EXPECT_NE(panel->headPhoneSettingsVC(), first);
    EXPECT_EQ(panel->balanceSettingsVC(), nullptr);
    EXPECT_EQ(defaults()->integerForKey(Panel::kOutputDeviceSettingTabTypeKey), 1);

    // This new panel can learn which tab was open only from the defaults, where the last click
    // left 1.
    EXPECT_EQ(openTab(*world.showPanel()), "type") << "the next pop-over opens where this one was left";
}

TEST_F(HeadphoneProfilePanelTest, TheBalanceTabIsMadeByNameWithAStandInOnlyWhileNoneIsRegistered) {
    defaults()->setInteger(Panel::kOutputDeviceSettingTabTypeKey, Panel::kBalanceTab);
    auto standIn =
        std::dynamic_pointer_cast<OVPanelStandIn<ui::ViewController>>(world.showPanel()->balanceSettingsVC());
    ASSERT_TRUE(standIn);
    EXPECT_EQ(standIn->standInName(), Panel::kBalanceSettingsNibName);

    class Balance : public ui::ViewController {};
    ui::ClassRegistry::registerClass(Panel::kBalanceSettingsNibName, [] { return std::make_shared<Balance>(); });
    Panel::registerStoryboard();
    EXPECT_TRUE(std::dynamic_pointer_cast<Balance>(world.showPanel()->balanceSettingsVC()))
        << "the balance settings' own controller keeps its place";
    // The registry outlives the test.
    ui::ClassRegistry::registerClass(Panel::kBalanceSettingsNibName, [] {
        return std::make_shared<OVPanelStandIn<ui::ViewController>>(Panel::kBalanceSettingsNibName);
    });
}

TEST_F(HeadphoneProfilePanelTest, TheRoutersHeadphonePopOverShowsThisPanelOverTheSettingsStore) {
    OVMainViewController::registerClass();
    OVTitleBarViewController::registerStoryboard();
    std::shared_ptr<OVRouter> router = OVMainWindowStartup::install();
    // Whichever start-up registers first, the panel takes the stand-in's place.
    Panel::registerStoryboard();
    // The bar is a local whose address goes to the router, so the test lets go of the router
    // before it ends.
    ui::StatusBar bar(false);
    OVRouter::AudioSide side;
    // A fixed answer, so the result does not depend on the access granted on the machine that runs
    // the test.
    side.accessState = [] { return OVDeviceAccessState::enabled; };
    router->setAudioSide(side);
    router->setStatusBar(&bar);
    // Removing the key sets up the last two checks before closing: the panel has to open on
    // Balance and write 0 itself.
    defaults()->removeObject(Panel::kOutputDeviceSettingTabTypeKey);

    router->showMainWindow();
    router->showHeadphoneProfilePopover();
    world.drain();
    auto panel = std::dynamic_pointer_cast<Panel>(router->headPhoneProfileVC());
    ASSERT_TRUE(panel);
    ASSERT_TRUE(router->headphonePopOverWC());
    const auto popover = router->headphonePopOverWC()->window();
    ASSERT_TRUE(popover);
    EXPECT_TRUE(popover->isVisible());
    // The view has to sit in the pop-over's own window, not merely exist.
    EXPECT_EQ(panel->view()->window(), popover.get());
    // Layout and drawing are run directly, so the checks that follow look at a panel that has been
    // through both.
    popover->contentView()->layoutSubtreeIfNeeded();
    popover->display();
    EXPECT_EQ(panel->outputDeviceVC()->tableView->numberOfRows(), 3);
    EXPECT_EQ(panel->outputDeviceVC()->currentSelectedRow(), 1);
    EXPECT_EQ(openTab(*panel), "balance");
    EXPECT_EQ(defaults()->object(Panel::kOutputDeviceSettingTabTypeKey), fnd::Value(int64_t{0}));

    router->closeHeadphoneProfilePopover();
    world.drain();
    EXPECT_EQ(router->headPhoneProfileVC(), nullptr);
    // The main window was shown as well, and is taken off the screen so that it does not stay up
    // during later tests.
    if (auto shown = router->getAppWindow()) {
        shown->orderOut();
    }
    router.reset();
    OVMainContentRouting::setShared(nullptr);
    OVRouterBase::setShared(nullptr);
    world.drain();
}

} // namespace
