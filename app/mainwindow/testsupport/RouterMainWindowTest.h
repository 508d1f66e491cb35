#pragma once

// The program's main window as the router opens it, its own content and title bar with the panels' stand-ins, on
// the headless server: a fixture for tests that look at the whole window.

#include "app/core/testsupport/CoreTestHome.h"
#include "app/mainwindow/OVMainContentRouting.h"
#include "app/mainwindow/OVMainViewController.h"
#include "app/mainwindow/OVMainWindowStartup.h"
#include "app/mainwindow/OVRouter.h"
#include "app/mainwindow/OVTitleBarViewController.h"

#include "platform/foundation/ManualClock.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Application.h"
#include "platform/ui/HeadlessWindowServer.h"
#include "platform/ui/StatusBar.h"
#include "platform/ui/Window.h"

#include <gtest/gtest.h>

#include <memory>

namespace mainwindowtest {

class RouterMainWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        OVMainViewController::registerClass();
        OVTitleBarViewController::registerStoryboard();
        router = OVMainWindowStartup::install();
        OVRouter::AudioSide side;
        side.accessState = [] { return OVDeviceAccessState::enabled; };
        router->setAudioSide(side);
        router->setStatusBar(&bar);
    }

    // Opens the window with the effects on or off (the off look covers the panels and offers a button to switch on).
    void open(bool effectsOn) {
        fnd::UserDefaults::standardUserDefaults()->setBool(OVMainViewController::kOrvoStateKey, effectsOn);
        router->showMainWindow();
        if (!effectsOn) {
            router->showEffectsOffState();
        }
        window = router->getAppWindow();
        ASSERT_TRUE(window);
        window->makeKeyAndOrderFront();
        window->display();
    }
    void TearDown() override {
        if (window) {
            window->orderOut();
        }
        window.reset();
        router.reset();
        OVMainContentRouting::setShared(nullptr);
        OVRouterBase::setShared(nullptr);
    }

    ui::HeadlessWindowServer& server() {
        return dynamic_cast<ui::HeadlessWindowServer&>(ui::Application::shared().windowServer());
    }

    core::test::CoreTestHome home;
    fnd::ScopedManualClock clock;
    ui::StatusBar bar{false};
    std::shared_ptr<OVRouter> router;
    std::shared_ptr<ui::Window> window;
};

} // namespace mainwindowtest
