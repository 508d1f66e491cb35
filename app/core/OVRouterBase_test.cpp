#include "app/core/AppDelegate.h"
#include "app/core/OVAppState.h"
#include "app/core/OrvoApplication.h"
#include "app/core/OrvoDirector.h"
#include "app/core/testsupport/CoreTestHome.h"
#include "app/core/testsupport/FakeRouter.h"

#include "platform/foundation/UserDefaults.h"

#include <gtest/gtest.h>

namespace {

using Strings = std::vector<std::string>;

TEST(OVRouterBase, StandInRunsTheDirectorsBeginStep) {
    core::test::CoreTestHome home;
    OVRouterBase::shared().prepareLaunch();
    EXPECT_TRUE(OrvoDirector::director().hasBegun());
    EXPECT_TRUE(OVRouterBase::shared().hasStatusItemController());
}

// launchApp's choices depend on the launch type of the process, which is computed once per process; this test
// covers the launch type this process has, and the files opened before the launch.
TEST(OVRouterBase, LaunchAppShowsTheWindowRecordsTheRunAndOpensQueuedFiles) {
    core::test::CoreTestHome home;
    auto router = std::make_shared<core::test::FakeRouter>();
    OVRouterBase::setShared(router);
    auto delegate = std::make_shared<AppDelegate>();
    OrvoApplication::sharedApplication().setDelegate(delegate.get());
    delegate->applicationOpenFiles(OrvoApplication::sharedApplication(), {"/music/a.mp3"});
    auto defaults = fnd::UserDefaults::standardUserDefaults();
    defaults->setBool("ovVisibilityOfDock", true);

    router->launchApp();

    const int64_t launchType = OVAppState::sharedAppState().launchTypeForUI();
    const bool windowShown = std::count(router->calls.begin(), router->calls.end(), "showMainWindow") == 1;
    EXPECT_EQ(router->calls.front(), "prepareLaunch");
    EXPECT_EQ(router->calls.back(), "showDeviceUpdateNotice");
    EXPECT_EQ(windowShown, launchType != OVAppState::kSameVersion) << "the status bar only on an ordinary launch";
    const fnd::Value softRender = defaults->object("softRenderFeatureUI");
    if (launchType == OVAppState::kFirstLaunch) {
        EXPECT_EQ(softRender, fnd::Value(2));
    } else if (launchType == OVAppState::kVersionChanged) {
        EXPECT_EQ(softRender, fnd::Value(1));
    }
    EXPECT_EQ(router->openedFiles, std::vector<Strings>{{"/music/a.mp3"}});
    OrvoApplication::sharedApplication().setDelegate(nullptr);
}

} // namespace
