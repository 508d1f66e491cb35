#include "app/core/LTInterAppNotificationService.h"

#include "platform/foundation/Log.h"
#include "platform/foundation/NotificationCenter.h"

#include <gtest/gtest.h>

namespace {

TEST(LTInterAppNotificationService, CallbacksArePostedWithTheirLinkAndOtherLinksOnlyLogged) {
    std::vector<fnd::Value> posted;
    auto observation = fnd::NotificationCenter::defaultCenter().addObserver(
        LTInterAppNotificationService::kAdonWebExtensionNotification, nullptr, nullptr,
        [&](const fnd::NotificationCenter::Notification& notification) {
            EXPECT_EQ(notification.object, nullptr);
            posted.push_back(notification.userInfo);
        });
    fnd::LogCapture log;
    LTInterAppNotificationService service;
    service.didTriggerURLSchemeEvents({"ltOrvo3D://EnableSettings?3D=on", "ltOrvo3D://signIn?token=s3cret",
                                       "ltOrvo3D://enableSettings"});
    fnd::NotificationCenter::defaultCenter().remove(observation);

    EXPECT_EQ(posted, (std::vector<fnd::Value>{fnd::Value{{"url", "ltOrvo3D://EnableSettings?3D=on"}},
                                               fnd::Value{{"url", "ltOrvo3D://enableSettings"}}}));
    EXPECT_TRUE(log.contains("signIn"));
    EXPECT_FALSE(log.contains("s3cret")) << "a link's query may carry a token";
}

} // namespace
