#include "app/effects/OVActionEvents.h"
#include "app/effects/OVOrvoStateChangeAction.h"
#include "app/controls/OVCustomBackgroundView.h"
#include "app/mainwindow/testsupport/RouterMainWindowTest.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/ImageView.h"

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace {

// The "Orvo is OFF" hint with its arrow to the power button, in the main window the router opens: it tells the user
// the product is off, so it must not stay up once the product is on, whoever switched it on.
class MainWindowOffHintTest : public mainwindowtest::RouterMainWindowTest {
protected:
    OVMainViewController& content() {
        auto* found = dynamic_cast<OVMainViewController*>(router->ov_mainViewController());
        EXPECT_NE(found, nullptr);
        return *found;
    }

    bool hintShown() {
        OVMainViewController& c = content();
        EXPECT_EQ(c.enableOrvoMessageContainer->isHidden(), c.enableOrvoArrow->isHidden())
            << "the hint's box and arrow disagree";
        return !c.enableOrvoMessageContainer->isHidden();
    }

    static std::shared_ptr<fnd::UserDefaults> defaults() { return fnd::UserDefaults::standardUserDefaults(); }
};

// How the product gets switched on besides the power button: what runs after the power action.
struct SwitchOn {
    const char* name;
    void (*afterAction)(OVRouter&);
};

void PrintTo(const SwitchOn& way, std::ostream* out) {
    *out << way.name;
}

class MainWindowOffHintSwitchOnTest : public MainWindowOffHintTest, public testing::WithParamInterface<SwitchOn> {};

TEST_P(MainWindowOffHintSwitchOnTest, TheHintGoesWhenThePowerActionSwitchesTheProductOnAndStaysGone) {
    defaults()->removeObject(OVMainViewController::kOrvoOffTutorialShownKey);
    open(false);
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(hintShown()) << "a first window with the product off shows the hint";

    ASSERT_TRUE(OVOrvoStateChangeAction(true).executeAction());
    GetParam().afterAction(*router);
    EXPECT_FALSE(hintShown());

    // Shown once: switching off again does not bring it back.
    ASSERT_TRUE(OVOrvoStateChangeAction(false).executeAction());
    router->showEffectsOffState();
    EXPECT_FALSE(hintShown());
}

INSTANTIATE_TEST_SUITE_P(
    Ways, MainWindowOffHintSwitchOnTest,
    testing::Values(
        // The browser extension's link: the action, then the router's effects-on look.
        SwitchOn{"ActionThenTheRoutersOnLook", [](OVRouter& r) { r.showEffectsOnState(); }},
        // The start-up that finds the product off where the build wants it on runs the action alone.
        SwitchOn{"ActionAlone", [](OVRouter&) {}}),
    [](const testing::TestParamInfo<SwitchOn>& info) { return std::string(info.param.name); });

TEST_F(MainWindowOffHintTest, AFirstWindowWithTheProductAlreadyOnHasNoHint) {
    // A first launch keeps the hint's flag unset, yet the product may be on already (stored so, or switched on at
    // start): a link that finds it on changes nothing and only asks for the on look.
    defaults()->removeObject(OVMainViewController::kOrvoOffTutorialShownKey);
    open(true);
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_FALSE(hintShown());
    router->showEffectsOnState();
    EXPECT_FALSE(hintShown());
}

TEST_F(MainWindowOffHintTest, OtherActionsLeaveTheHintOfAProductOffInPlace) {
    defaults()->removeObject(OVMainViewController::kOrvoOffTutorialShownKey);
    open(false);
    ASSERT_FALSE(HasFatalFailure());
    fnd::NotificationCenter::defaultCenter().post(
        OVActionEvents::kActionExecutedNotification, nullptr,
        fnd::Value{{OVActionEvents::kActionEventTypeKey, static_cast<int64_t>(OVActionEvent::equalizerState)}});
    EXPECT_TRUE(hintShown());
}

// The library grows over the panels from the player's strip: the hint belongs to the panels, so the open library
// covers it instead of the hint standing over the song list.
TEST_F(MainWindowOffHintTest, TheOpenLibraryCoversTheHint) {
    defaults()->removeObject(OVMainViewController::kOrvoOffTutorialShownKey);
    open(false);
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(hintShown());
    router->toggleBrowser(false);
    ASSERT_TRUE(router->isBrowserVisible());
    OVMainViewController& c = content();
    ui::View& root = *c.view();
    root.layoutSubtreeIfNeeded();
    for (ui::View* hint : std::vector<ui::View*>{c.enableOrvoMessageContainer.get(), c.enableOrvoArrow.get()}) {
        const ui::Point centre = hint->frame().center();
        const ui::Point inSuperview = root.superview() ? root.convertPointToView(centre, root.superview()) : centre;
        ui::View* hit = root.hitTest(inSuperview);
        ASSERT_NE(hit, nullptr);
        EXPECT_FALSE(hit == hint || hit->isDescendantOf(hint)) << "the hint stands over the open library";
        const ui::View* player = c.playerContainer.get();
        EXPECT_TRUE(hit == player || hit->isDescendantOf(player))
            << "the open library is not what shows there";
    }
}

} // namespace
