/*
 * Runs the notification client against a fake server on a private bus, so the user's desktop is
 * not involved. The fake records what was posted and closed, and sends the signals a real server
 * would. Those reach the handlers through the main queue, so the tests pump it before checking the
 * results. One test leaves the server out to show where its absence is noticed.
 */
#include "platform/system/DesktopNotifications.h"

#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/testsupport/PrivateSessionBus.h"
#include "platform/system/testsupport/BusServiceThread.h"
#include "platform/system/testsupport/FakeNotificationServer.h"

#include <gtest/gtest.h>

namespace sys {
namespace {

class DesktopNotificationsTest : public ::testing::Test {
protected:
    // A machine without the bus daemon skips these tests instead of failing them. The server is
    // brought up before the client connects.
    void SetUp() override {
        if (!bus_.start()) {
            GTEST_SKIP() << "dbus-daemon is not available to run a private bus";
        }
        server_ = std::make_unique<test::FakeNotificationServer>(bus_.address());
        ASSERT_TRUE(server_->ready());
        auto notifications = DesktopNotifications::start({bus_.address(), "Orvo 3D", ""});
        ASSERT_TRUE(notifications) << notifications.error().localizedDescription();
        notifications_ = std::move(*notifications);
    }

    // The title is also the end of the link, so the user info seen in a handler tells which
    // notification it came from.
    DesktopNotifications::Notification sample(const std::string& title) const {
        return {title,
                "Tap to listen",
                {{"play", "Play"}, {"later", "Later"}},
                fnd::Value(fnd::Dictionary{{"link", fnd::Value("https://example.com/" + title)}})};
    }

    // Members are destroyed in reverse order, so the client goes first, then the server, and the
    // bus outlasts both.
    fnd::test::PrivateSessionBus bus_;
    std::unique_ptr<test::FakeNotificationServer> server_;
    std::unique_ptr<DesktopNotifications> notifications_;
};

TEST_F(DesktopNotificationsTest, PostsAndReportsActivationsWithTheirUserInfoOnTheMainQueue) {
    fnd::Expected<uint32_t> identifier = notifications_->post(sample("news"));
    ASSERT_TRUE(identifier) << identifier.error().localizedDescription();
    const auto posted = server_->posted();
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0].applicationName, "Orvo 3D");
    EXPECT_EQ(posted[0].summary, "news");
    EXPECT_EQ(posted[0].body, "Tap to listen");
    // The default action comes first with an empty label, followed by the two actions of the
    // sample as identifier and label pairs.
    EXPECT_EQ(posted[0].actions, (std::vector<std::string>{"default", "", "play", "Play", "later", "Later"}));

    std::vector<std::pair<std::string, std::string>> activations;
    notifications_->setActivationHandler(
        [&](const DesktopNotifications::Delivered& delivered, const std::string& action) {
            EXPECT_TRUE(fnd::DispatchQueue::isMainThread());
            activations.emplace_back(delivered.notification.userInfo["link"].stringValue(), action);
        });
    server_->invokeAction(*identifier, "play");
    // No notification has this identifier, so three signals give just two activations.
    server_->invokeAction(999, "play");
    server_->invokeAction(*identifier, "default");
    ASSERT_TRUE(test::pumpMainUntil([&] { return activations.size() == 2; }));
    EXPECT_EQ(activations, (std::vector<std::pair<std::string, std::string>>{{"https://example.com/news", "play"},
                                                                             {"https://example.com/news", "default"}}));
}

TEST_F(DesktopNotificationsTest, DismissalsAreReportedAndRemovalClosesWithoutReportingOne) {
    std::vector<uint32_t> dismissed;
    notifications_->setDismissalHandler(
        [&](const DesktopNotifications::Delivered& delivered) { dismissed.push_back(delivered.identifier); });
    const uint32_t first = *notifications_->post(sample("a"));
    const uint32_t second = *notifications_->post(sample("b"));
    EXPECT_EQ(notifications_->deliveredNotifications().size(), 2u);

    server_->dismiss(first);
    ASSERT_TRUE(test::pumpMainUntil([&] { return dismissed.size() == 1; }));
    EXPECT_EQ(dismissed, std::vector<uint32_t>{first});

    // Removal drops the entry before the server closes it, so the closing signal finds nothing to
    // report and the count of dismissals stays at 1.
    notifications_->removeDelivered(second);
    ASSERT_TRUE(test::pumpMainUntil([&] { return server_->closed() == std::vector<uint32_t>{second}; }));
    EXPECT_TRUE(notifications_->deliveredNotifications().empty());
    EXPECT_EQ(dismissed.size(), 1u);
}

TEST(DesktopNotificationsStart, PostingFailsWithoutAServer) {
    fnd::test::PrivateSessionBus bus;
    if (!bus.start()) {
        GTEST_SKIP() << "dbus-daemon is not available to run a private bus";
    }
    auto notifications = DesktopNotifications::start({bus.address(), "Orvo 3D", ""});
    // Following signals needs the bus alone, so starting succeeds; the post then fails because
    // nobody answers to the service name.
    ASSERT_TRUE(notifications);
    EXPECT_FALSE((*notifications)->post({"t", "b", {}, {}}));
}

} // namespace
} // namespace sys
