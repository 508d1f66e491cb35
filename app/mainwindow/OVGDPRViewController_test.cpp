#include "app/mainwindow/OVGDPRViewController.h"

#include "app/core/testsupport/CoreTestHome.h"
#include "app/mainwindow/OVMainWindowStartup.h"
#include "app/mainwindow/OVUpdateControllerStandIn.h"

#include "platform/ui/ClassRegistry.h"
#include "platform/ui/Storyboard.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

TEST(OVGDPRViewControllerTest, TheStandInsGiveThePrivacyPageAndTheUpdateCheckTheirOwnClasses) {
    core::test::CoreTestHome home;
    // Must come first: the storyboard and class lookups below depend on these registrations.
    OVMainWindowStartup::registerStandIns();

    auto board = ui::Storyboard::storyboardWithName(OVGDPRViewController::kStoryboardName);
    ASSERT_TRUE(board);
    // The cast proves the controller's concrete class, so a generic controller from the same
    // storyboard would fail here.
    auto privacy = std::dynamic_pointer_cast<OVGDPRViewController>(board->instantiateInitialController());
    ASSERT_TRUE(privacy) << "the router keeps the privacy page as a page panel";
    EXPECT_EQ(privacy->standInName(), "OVGDPRStoryboard");
    EXPECT_TRUE(privacy->view());

    auto updates = ui::ClassRegistry::make<OVUpdateControllerStandIn>("OVUpdateController");
    ASSERT_TRUE(updates);
    updates->checkForUpdates();
    EXPECT_EQ(updates->checkCount(), 1u);
}

} // namespace
