/*
 * Checks the way from an opened link to its notification through the service, first by calling it
 * directly and then through the shared application. Observers on the default centre record what is
 * posted, and a recording delegate shows who received a link before and after startService.
 */
#include "app/core/LTInterAppNotificationService.h"
#include "app/core/testsupport/CoreTestHome.h"

#include "platform/foundation/Log.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Application.h"

#include <gtest/gtest.h>

namespace {

TEST(LTInterAppNotificationService, CallbacksArePostedWithTheirLinkAndOtherLinksOnlyLogged) {
    std::vector<fnd::Value> posted;
    // The callback writes to a local vector through a reference, so the observation has to be
    // removed before the test ends.
    auto observation = fnd::NotificationCenter::defaultCenter().addObserver(
        LTInterAppNotificationService::kAdonWebExtensionNotification, nullptr, nullptr,
        [&](const fnd::NotificationCenter::Notification& notification) {
            EXPECT_EQ(notification.object, nullptr);
            posted.push_back(notification.userInfo);
        });
    fnd::LogCapture log;
    LTInterAppNotificationService service;
    // The first and last links differ only in the case of the host, and both match; "signIn"
    // belongs to no row and should leave just its host in the log.
    service.didTriggerURLSchemeEvents(
        {"ltOrvo3D://EnableSettings?3D=on", "ltOrvo3D://signIn?token=s3cret", "ltOrvo3D://enableSettings"});
    fnd::NotificationCenter::defaultCenter().remove(observation);

    EXPECT_EQ(posted, (std::vector<fnd::Value>{fnd::Value{{"url", "ltOrvo3D://EnableSettings?3D=on"}},
                                               fnd::Value{{"url", "ltOrvo3D://enableSettings"}}}));
    EXPECT_TRUE(log.contains("signIn"));
    EXPECT_FALSE(log.contains("s3cret")) << "a link's query may carry a token";
}

} // namespace

namespace {

// Collects the links the application hands to its delegate, in order and across calls.
class RecordingDelegate : public ui::ApplicationDelegate {
public:
    void applicationOpenURLs(ui::Application&, const std::vector<std::string>& urls) override {
        opened.insert(opened.end(), urls.begin(), urls.end());
    }
    std::vector<std::string> opened;
};

// Before the service starts, opened links reach the delegate (which keeps an early browser-extension callback);
// from then on every link, a second start's included, comes to the notifications.
TEST(LTInterAppNotificationService, StartingTakesOpenedLinksFromTheDelegate) {
    core::test::CoreTestHome home;
    RecordingDelegate delegate;
    ui::Application::shared().setDelegate(&delegate);
    int logouts = 0;
    auto observation = fnd::NotificationCenter::defaultCenter().addObserver(
        LTInterAppNotification::kAutoLogoutNotification, nullptr, nullptr,
        [&](const fnd::NotificationCenter::Notification&) { ++logouts; });

    LTInterAppNotificationService service;
    // The service exists but has not started, so the link goes to the delegate and the logout
    // count stays 0.
    ui::Application::shared().openURLs({"ltOrvo3D://logout"});
    EXPECT_EQ(delegate.opened, std::vector<std::string>{"ltOrvo3D://logout"});
    EXPECT_EQ(logouts, 0);

    service.startService();
    EXPECT_TRUE(service.isStarted());
    ui::Application::shared().openURLs({"ltOrvo3D://logout", "ltOrvo3D://currentdevicelogout"});
    // The size is still 1 from the link opened before the start: the two later links went to the
    // service instead, and each added one logout.
    EXPECT_EQ(delegate.opened.size(), 1u);
    EXPECT_EQ(logouts, 2);

    fnd::NotificationCenter::defaultCenter().remove(observation);
    ui::Application::shared().setDelegate(nullptr);
}

} // namespace
