/*
 * Runs the launch step against a blank shared handler and checks that the handler is configured
 * and that a link opened through the application reaches it.
 */
#include "app/accounts/OVInterAppNotificationService.h"
#include "app/core/LTInterAppNotificationService.h"
#include "app/core/testsupport/CoreTestHome.h"
#include "app/settings/OVConfig.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Application.h"

#include <gtest/gtest.h>

namespace {

TEST(OVInterAppNotificationService, LaunchConfiguresTheCallbacksAndTakesTheApplicationsLinks) {
    core::test::CoreTestHome home;
    // The handler belongs to a process-wide service, so a blank one is put in first; values
    // configured by an earlier test could otherwise satisfy the checks below.
    LTInterAppNotificationService::shared().setNotificationHandler(std::make_shared<LTInterAppNotification>());
    std::vector<std::string> tokenLinks;
    auto observation = fnd::NotificationCenter::defaultCenter().addObserver(
        LTInterAppNotification::kInvalidTokenNotification, nullptr, nullptr,
        [&](const fnd::NotificationCenter::Notification& notification) {
            tokenLinks.push_back(notification.userInfo["url"].stringValue());
        });

    OVInterAppNotificationService service;
    bool completed = false;
    service.applicationDidFinishLaunching({}, [&] { completed = true; });
    // Checked without running any loop, because the completion has to be called before the launch
    // method returns.
    EXPECT_TRUE(completed);
    EXPECT_EQ(LTInterAppNotificationService::shared().notificationHandler()->webLoginHost(), OVConfig::webLoginHost());
    EXPECT_EQ(LTInterAppNotificationService::shared().notificationHandler()->socialRedirectScheme(),
              OVConfig::socialRedirectScheme());

    // The link enters through the application and not through the handler, so the notice is posted
    // only if the launch installed the URL handler.
    ui::Application::shared().openURLs({"ltOrvo3D://invalidaccesstoken"});
    EXPECT_EQ(tokenLinks, std::vector<std::string>{"ltOrvo3D://invalidaccesstoken"});
    // The observer's block holds a reference to tokenLinks, so it is removed before that local
    // goes away.
    fnd::NotificationCenter::defaultCenter().remove(observation);
}

} // namespace
