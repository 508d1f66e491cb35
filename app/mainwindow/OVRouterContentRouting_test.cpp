#include "app/mainwindow/OVRouterContentRouting.h"

#include "app/core/testsupport/CoreTestHome.h"
#include "app/mainwindow/OVBrowserStandIn.h"
#include "app/mainwindow/OVMainWindowController.h"
#include "app/mainwindow/OVMainWindowStartup.h"
#include "app/mainwindow/OVPlaceholderMainContent.h"
#include "app/mainwindow/OVRouter.h"

#include "platform/foundation/ManualClock.h"
#include "platform/ui/ClassRegistry.h"
#include "platform/ui/StatusBar.h"
#include "platform/ui/Storyboard.h"

#include <gtest/gtest.h>

namespace {

class RouterContentRoutingTest : public ::testing::Test {
protected:
    void SetUp() override {
        OVMainWindowStartup::registerStandIns();
        // The placeholder content, whatever content controller this program registered.
        ui::Storyboard::registerStoryboard(OVMainWindowController::kStoryboardName, [](ui::Storyboard& board) {
            board.addScene(OVMainWindowController::kSceneIdentifier,
                           [](ui::Storyboard&) -> std::shared_ptr<ui::Responder> {
                               auto controller = std::make_shared<OVMainWindowController>();
                               controller->setContentViewController(std::make_shared<OVPlaceholderMainContent>());
                               return controller;
                           });
            board.setInitialScene(OVMainWindowController::kSceneIdentifier);
        });
        router = OVRouter::install();
        router->setStatusBar(&bar);
        routing = std::make_shared<OVRouterContentRouting>(router);
    }
    void TearDown() override { OVRouterBase::setShared(nullptr); }

    core::test::CoreTestHome home;
    fnd::ScopedManualClock clock;
    ui::StatusBar bar{false};
    std::shared_ptr<OVRouter> router;
    std::shared_ptr<OVRouterContentRouting> routing;
};

TEST_F(RouterContentRoutingTest, TheContentSeesTheRoutersScreenAndPanels) {
    EXPECT_FALSE(routing->hasVolumeBoostPanel());
    router->showMainWindow();
    EXPECT_TRUE(routing->hasVolumeBoostPanel());
    router->showThreeDSurroundPanel();
    EXPECT_EQ(routing->activeScreen(), OVActiveScreen::eThreeDScreen);

    auto* content = dynamic_cast<OVPlaceholderMainContent*>(router->ov_mainViewController());
    ASSERT_TRUE(content);
    routing->applyEffectsOffLook();
    EXPECT_TRUE(content->effectsOffCover());
    routing->applyEffectsOnLook();
    EXPECT_FALSE(content->effectsOffCover());
}

TEST_F(RouterContentRoutingTest, ABackgroundCloseOfTheLibraryEndsWithTheRoutersBookkeeping) {
    router->showMainWindow();
    router->toggleBrowser(false);
    ASSERT_TRUE(router->isLibraryScreenOpen());
    routing->closeLibraryBrowser();
    for (int pass = 0; pass < 60 && router->isBrowserVisible(); ++pass) {
        clock->advance(0.05);
    }
    EXPECT_FALSE(router->isBrowserVisible());
    EXPECT_FALSE(router->isLibraryScreenOpen());
    EXPECT_FALSE(router->playerViewController()->useBlurredBackground());
}

} // namespace
