/*
 * Checks the power button from stored state to click: it appears with its label when the effects
 * are on, stays hidden when they are off, and a real mouse click stores the off state and asks the
 * router for its effects-off look once. Each test writes the stored state first and then calls
 * `show`, because the panel reads that state while loading its view. The fixture swaps in a
 * counting router and a temporary home around each test.
 */
#include "app/mainwindow/OVVolumeBoostStandIn.h"

#include "app/effects/OVOrvoStateChangeAction.h"
#include "app/mainwindow/OVMainContentRouting.h"
#include "app/settings/testsupport/TemporaryHome.h"

#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Event.h"
#include "platform/ui/Window.h"
#include "platform/ui/testsupport/UiTest.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// Stands for the router: counts the effects-off looks it was asked for.
class LookRouting : public OVMainContentRouting {
public:
    void applyEffectsOffLook() override { ++offLooks; }
    int offLooks = 0;
};

class OVVolumeBoostStandInTest : public ui::test::UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        home_ = std::make_unique<settings::test::TemporaryHome>();
        routing_ = std::make_shared<LookRouting>();
        OVMainContentRouting::setShared(routing_);
    }
    // Undoes the setup in reverse: the window and panel go while the routing and the temporary
    // home are still in place.
    void TearDown() override {
        if (window_) {
            window_->orderOut();
        }
        window_.reset();
        panel_.reset();
        OVMainContentRouting::setShared(nullptr);
        home_.reset();
        UiTest::TearDown();
    }

    OVVolumeBoostStandIn& show() {
        panel_ = std::make_shared<OVVolumeBoostStandIn>("OVGainLift");
        // The content size matches the panel's first frame, 300 by 557, so the button keeps its
        // initial position.
        window_ = std::make_shared<ui::Window>(ui::Rect{100, 100, 300, 557}, ui::Window::kTitled);
        window_->setContentViewController(panel_);
        window_->makeKeyAndOrderFront();
        return *panel_;
    }

    // Sends a press and a release at the same window point, which together make up a click.
    void click(ui::Point point) {
        app().sendEvent(ui::Event::mouseEvent(ui::Event::Type::LeftMouseDown, point, window_->windowNumber()));
        app().sendEvent(ui::Event::mouseEvent(ui::Event::Type::LeftMouseUp, point, window_->windowNumber()));
    }

    std::shared_ptr<fnd::UserDefaults> defaults() { return fnd::UserDefaults::standardUserDefaults(); }

    std::unique_ptr<settings::test::TemporaryHome> home_;
    std::shared_ptr<LookRouting> routing_;
    std::shared_ptr<OVVolumeBoostStandIn> panel_;
    std::shared_ptr<ui::Window> window_;
};

TEST_F(OVVolumeBoostStandInTest, ThePowerButtonShowsWithTheEffectsOnAndAClickSwitchesThemOff) {
    defaults()->setBool(OVOrvoStateChangeAction::kOrvoStateKey, true);
    OVVolumeBoostStandIn& panel = show();
    ASSERT_NE(panel.orvoButton(), nullptr);
    ASSERT_NE(panel.orvoOnLabel(), nullptr);
    EXPECT_FALSE(panel.orvoButton()->isHidden());
    EXPECT_FALSE(panel.orvoOnLabel()->isHidden());

    const ui::Rect frame = panel.orvoButton()->frame();
    // The panel fills the window's content, so the button's frame centre, (150, 497), can serve
    // directly as a window point.
    click({frame.midX(), frame.midY()});
    EXPECT_FALSE(defaults()->boolForKey(OVOrvoStateChangeAction::kOrvoStateKey));
    EXPECT_EQ(routing_->offLooks, 1);
}

TEST_F(OVVolumeBoostStandInTest, WithTheEffectsOffTheButtonAndItsLabelStartHidden) {
    // Written explicitly, so the test doesn't depend on what an unset key reads as.
    defaults()->setBool(OVOrvoStateChangeAction::kOrvoStateKey, false);
    OVVolumeBoostStandIn& panel = show();
    EXPECT_TRUE(panel.orvoButton()->isHidden());
    EXPECT_TRUE(panel.orvoOnLabel()->isHidden());
}

} // namespace
