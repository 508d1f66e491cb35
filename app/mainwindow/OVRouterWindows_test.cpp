// The main window's life: its panels, where it shows, the close with its genie and the dock question.
#include "app/mainwindow/RouterTest.h"

#include "app/mainwindow/OVMainViewController.h"
#include "app/mainwindow/OVRouterEnvironment.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Application.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Window.h"

#include <cmath>

namespace {

using namespace routertest;

// ---- The main window's life.

TEST_F(RouterTest, PanelsAreMadeOnceReleasedAfterTheCloseAndRebuiltOnTheNextShow) {
    // Creates the status item, without which the close would have no target and would skip the
    // genie.
    router->startAudioServices();
    router->showMainWindow();
    ASSERT_TRUE(router->isMainWindowVisible());
    // Weak pointers, so the test itself does not keep alive the panels whose release it checks.
    const std::weak_ptr<OVVolumeBoostPanel> boost = router->volumeBoostViewController();
    const std::weak_ptr<OVEffectsPanel> effects = router->effectsViewController();
    const std::weak_ptr<OVEqualizerPanel> equalizer = router->equalizerViewController();
    const std::weak_ptr<OVPlayerPanel> playerPanel = router->playerViewController();
    const std::weak_ptr<OVTitleBarPanel> title = router->titleBarViewController();
    const std::weak_ptr<OVMainWindowController> window = router->mainWindowController();
    ASSERT_FALSE(boost.expired() || effects.expired() || equalizer.expired() || playerPanel.expired() ||
                 title.expired());
    EXPECT_EQ(title.lock()->currentWindow(), router->getAppWindow());
    EXPECT_TRUE(router->getAppWindow()->styleMask() & OVMainWindowController::kAddedStyleMask);
    EXPECT_FALSE(router->getAppWindow()->canHide());

    router->showMainWindow();
    EXPECT_EQ(router->volumeBoostViewController(), boost.lock()) << "a second show makes nothing twice";

    router->getAppWindow()->performClose();
    // The replaced animation keeps its completion here instead of running it, which lets the test
    // look at the state in the middle of the close.
    ASSERT_TRUE(pendingGenie);
    EXPECT_EQ(genieDurations.back(), OVRouter::kGenieDuration);
    EXPECT_EQ(genieDestinations.back().size.height, 1.0);
    EXPECT_FALSE(window.expired()) << "kept while the genie runs";
    // Ends the genie by hand. No show came in between, so the generation still matches and the
    // release goes through.
    pendingGenie();
    for (const bool gone : {boost.expired(), effects.expired(), equalizer.expired(), playerPanel.expired(),
                            title.expired(), window.expired()}) {
        EXPECT_TRUE(gone);
    }
    EXPECT_EQ(router->mainWindowController(), nullptr);

    router->showMainWindow();
    EXPECT_TRUE(router->isMainWindowVisible());
    EXPECT_NE(router->volumeBoostViewController(), nullptr);
}

// A window that moves once it is on screen carries the control under the pointer away from a click made as it
// appears: the main window shows where it stays, centred, and a later show keeps it there.
TEST_F(RouterTest, TheMainWindowShowsWhereItStays) {
    std::vector<ui::Rect> movesOnScreen;
    auto observation = fnd::NotificationCenter::defaultCenter().addObserver(
        ui::Window::kDidMoveNotification, nullptr, nullptr, [&](const auto& note) {
            // Moves made before the window is visible are allowed; only those the user could see
            // are collected.
            const auto* moved = static_cast<const ui::Window*>(note.object);
            if (moved->isVisible()) {
                movesOnScreen.push_back(moved->frame());
            }
        });
    router->showMainWindow();
    router->showMainWindow();
    fnd::NotificationCenter::defaultCenter().remove(observation);
    const auto window = router->getAppWindow();
    ASSERT_TRUE(window && window->isVisible());
    // The message is evaluated only on failure, so front() is not called on an empty list.
    EXPECT_TRUE(movesOnScreen.empty()) << "moved on screen to x " << movesOnScreen.front().minX();
    const auto screen = window->screen() ? window->screen() : ui::Screen::mainScreen();
    ASSERT_TRUE(screen);
    // Half a point of tolerance allows for a centre rounded to whole points.
    EXPECT_LE(std::abs(window->frame().midX() - screen->visibleFrame().midX()), 0.5) << "not centred";
}

// The close notes the show generation, the second show changes it, and the completion that then
// runs must find it stale and release nothing.
TEST_F(RouterTest, AShowDuringTheGenieKeepsThePanels) {
    router->startAudioServices();
    router->showMainWindow();
    // A strong pointer, so a rebuilt panel could not take the same address and pass for the old
    // one.
    const auto boost = router->volumeBoostViewController();
    router->getAppWindow()->performClose();
    ASSERT_TRUE(pendingGenie);
    router->showMainWindow();
    pendingGenie();
    EXPECT_EQ(router->volumeBoostViewController(), boost);
    EXPECT_TRUE(router->isMainWindowVisible());
}

TEST_F(RouterTest, ClosingBeforeTheStatusItemExistsReleasesThePanelsWithoutAnimation) {
    router->showMainWindow();
    const std::weak_ptr<OVMainWindowController> window = router->mainWindowController();
    // No audio services were started, so there is no status item and the router queues the release
    // on the main queue. The loop below gives it up to 100 turns and stops as soon as the
    // controller has gone.
    router->getAppWindow()->performClose();
    EXPECT_FALSE(pendingGenie);
    for (int pass = 0; pass < 100 && !window.expired(); ++pass) {
        fnd::RunLoop::main().runOnce();
    }
    EXPECT_TRUE(window.expired());
    EXPECT_EQ(router->volumeBoostViewController(), nullptr);
}

TEST_F(RouterTest, TheDockQuestionIsAskedOnceAndHideTakesEffectAfterPointSixSeconds) {
    int asked = 0;
    OVRouterEnvironment::setShowKeepOnDockAlert([&] {
        ++asked;
        // Any answer other than zero hides the icon; the router stores it as true under
        // kVisibilityOfDock.
        return int64_t{1};
    });
    auto& app = ui::Application::shared();
    app.setActivationPolicy(ui::Application::ActivationPolicy::Regular);
    router->startAudioServices();
    router->showMainWindow();
    router->getAppWindow()->performClose();
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(defaults()->boolForKey(OVRouter::kVisibilityOfDock));
    EXPECT_FALSE(defaults()->boolForKey(OVRouter::kDockAlertHandler));
    // The hide is due at 0.6 seconds: at 0.5 the policy is still the regular one, and another 0.1
    // reaches it.
    clock->advance(0.5);
    EXPECT_EQ(app.activationPolicy(), ui::Application::ActivationPolicy::Regular);
    clock->advance(0.1);
    EXPECT_EQ(app.activationPolicy(), ui::Application::ActivationPolicy::Accessory);

    // The first close has to finish before the window is built again. At the second close the icon
    // is already stored as hidden, so the question is passed over.
    pendingGenie();
    router->showMainWindow();
    router->getAppWindow()->performClose();
    EXPECT_EQ(asked, 1);
}

TEST_F(RouterTest, KeepOnDockKeepsTheRegularPolicy) {
    OVRouterEnvironment::setShowKeepOnDockAlert([] { return int64_t{0}; });
    router->showMainWindow();
    EXPECT_TRUE(router->confirmDockVisibilityOnClose());
    // Runs well past the 0.6 seconds of a hide, to catch one that was scheduled in spite of the
    // answer 0.
    clock->advance(1);
    EXPECT_EQ(ui::Application::shared().activationPolicy(), ui::Application::ActivationPolicy::Regular);
    EXPECT_FALSE(defaults()->boolForKey(OVRouter::kVisibilityOfDock));
}

TEST_F(RouterTest, AnAnimatedCloseWithoutABrowserStillEndsWithItsCompletion) {
    router->showMainWindow();
    bool completed = false;
    // No browser was opened, yet the caller still waits for its completion. Forty steps of 0.05
    // give it two seconds of clock time at most.
    router->closeBrowser(true, [&] { completed = true; });
    for (int step = 0; step < 40 && !completed; ++step) {
        clock->advance(0.05);
    }
    EXPECT_TRUE(completed);
    EXPECT_TRUE(router->playerViewController()->isPlaylistButtonEnabled());
    // Compared with the player's actual height plus the inset, so the check does not depend on the
    // size of a particular player view.
    EXPECT_EQ(router->ov_mainViewController()->playerContainerViewHeight()->constant(),
              router->playerViewController()->view()->frame().size.height + OVRouter::kPlayerBottomInset)
        << "the strip holds the player and the margin below it";
}

} // namespace
