/*
 * Runs the notification center and its delegate against a fake notification server on a private
 * D-Bus session bus, so no desktop is needed. The tests deliver through the center, read what
 * reached the server and play the user by invoking the default action there. A click comes back
 * through the delegate, which posts a request for the main window and, for remote notifications,
 * asks the recording handler. Clicks and removals do not take effect at once, so the tests pump
 * the main loop until the result shows.
 */
#include "app/alerts/OVUserNotificationCenter.h"

#include "app/alerts/OVRemoteUserNotificationProtocol.h"
#include "app/alerts/OVUserNotificationCenterDelegate.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/testsupport/PrivateSessionBus.h"
#include "platform/system/testsupport/BusServiceThread.h"
#include "platform/system/testsupport/FakeNotificationServer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

class RecordingRemoteHandler : public OVRemoteUserNotificationProtocol {
public:
    bool answer = true;
    std::vector<OVUserNotification> activated;

    bool handleActivationOfRemoteUserNotification(const OVUserNotification& notification) override {
        activated.push_back(notification);
        return answer;
    }
};

class OVUserNotificationCenterTest : public ::testing::Test {
protected:
    // The bus starts first because both the server and the center are built from its address.
    // GTEST_SKIP returns from SetUp at once, which leaves the later members null, and the test
    // body is then not run.
    void SetUp() override {
        if (!bus_.start()) {
            GTEST_SKIP() << "dbus-daemon is not available to run a private bus";
        }
        server_ = std::make_unique<sys::test::FakeNotificationServer>(bus_.address());
        ASSERT_TRUE(server_->ready());
        center_ = std::make_shared<OVUserNotificationCenter>(OVUserNotificationCenter::Options{bus_.address()});
        delegate_ = std::make_unique<OVUserNotificationCenterDelegate>(center_);
        delegate_->setRemoteNotificationHandler(&remote_);
        // Counting the posts stands in for a main window: a click is judged by the request it
        // sends out.
        showRequests_ = fnd::NotificationCenter::defaultCenter().addObserver(
            OVUserNotificationCenterDelegate::kShowMainWindowNotification, nullptr, nullptr,
            [this](const fnd::NotificationCenter::Notification&) { ++showMainWindow_; });
    }

    // Title and body both carry markup characters, so a test can tell which of the two is escaped
    // on its way out. Each call builds an equal value, which lets tests compare results against a
    // fresh copy.
    static OVUserNotification news(bool remote) {
        OVUserNotification notification;
        notification.title = "New <b>presets</b>";
        notification.informativeText = "Bass & Treble <i>now</i> > before";
        notification.userInfo = fnd::Value(fnd::Dictionary{{"url", fnd::Value("https://example.org/news")}});
        notification.remote = remote;
        return notification;
    }

    // Declared first and so destroyed last: the delegate, the center and the server are gone
    // before the bus they use.
    fnd::test::PrivateSessionBus bus_;
    std::unique_ptr<sys::test::FakeNotificationServer> server_;
    std::shared_ptr<OVUserNotificationCenter> center_;
    std::unique_ptr<OVUserNotificationCenterDelegate> delegate_;
    RecordingRemoteHandler remote_;
    std::shared_ptr<fnd::NotificationCenter::Observation> showRequests_;
    int showMainWindow_ = 0;
};

TEST_F(OVUserNotificationCenterTest, BodiesLeaveEscapedAndComeBackAsWritten) {
    const fnd::Expected<uint32_t> identifier = center_->deliverNotification(news(true));
    ASSERT_TRUE(identifier) << identifier.error().localizedDescription();

    const auto posted = server_->posted();
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0].summary, "New <b>presets</b>");
    // The body may hold markup under the desktop notification protocol, so &, < and > must leave
    // as entities, while the summary is plain text and goes out unchanged.
    EXPECT_EQ(posted[0].body, "Bass &amp; Treble &lt;i&gt;now&lt;/i&gt; &gt; before");

    const auto delivered = center_->deliveredNotifications();
    ASSERT_EQ(delivered.size(), 1u);
    EXPECT_EQ(delivered[0].identifier, *identifier);
    // The center hands back the text as the caller wrote it, not the escaped form the server
    // received.
    EXPECT_EQ(delivered[0].informativeText, news(true).informativeText);
    EXPECT_TRUE(delivered[0].remote);
    EXPECT_EQ(delivered[0].userInfo, news(true).userInfo);
}

TEST_F(OVUserNotificationCenterTest, AClickShowsTheMainWindowAndTheRemoteHandlerDecidesWhetherItStays) {
    struct Case {
        const char* name;
        bool remote;
        bool handlerAnswer;
        bool handlerAsked;
        bool removed;
    };
    // A notification stays only when it is remote and the handler answers true. The local row sets
    // that answer to true as well, yet expects removal, which shows that the handler is not
    // consulted there.
    const Case cases[] = {
        {"remote, handled", true, true, true, false},
        {"remote, not handled", true, false, true, true},
        {"local", false, true, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The three cases share one fixture, so what the previous click recorded is cleared first;
        // otherwise the counts of 1 below would not hold.
        remote_.activated.clear();
        remote_.answer = c.handlerAnswer;
        showMainWindow_ = 0;
        const uint32_t identifier = *center_->deliverNotification(news(c.remote));

        server_->invokeAction(identifier, "default");
        // The handler's record is checked without a second wait, so the handler has to have been
        // asked by the time this returns.
        ASSERT_TRUE(sys::test::pumpMainUntil([&] { return showMainWindow_ == 1; }));
        ASSERT_EQ(remote_.activated.size(), c.handlerAsked ? 1u : 0u);
        if (c.handlerAsked) {
            EXPECT_EQ(remote_.activated[0].userInfo, news(true).userInfo);
        }
        if (c.removed) {
            ASSERT_TRUE(sys::test::pumpMainUntil([&] {
                const auto closed = server_->closed();
                return std::find(closed.begin(), closed.end(), identifier) != closed.end();
            }));
        } else {
            const auto closed = server_->closed();
            EXPECT_EQ(std::find(closed.begin(), closed.end(), identifier), closed.end());
        }
    }
}

TEST_F(OVUserNotificationCenterTest, ANotificationThatStartedTheProgramIsHandledLikeAClick) {
    OVUserNotification launched = news(true);
    launched.identifier = 41;
    // The notification travels as a plain value under the launch key and is rebuilt from it,
    // identifier 41 included. The counts are read right after the call, with no pumping, so
    // handling must finish inside it.
    delegate_->attemptToProcessUserNotificationFromNotification(
        {"ApplicationDidFinishLaunching", nullptr,
         fnd::Value(
             fnd::Dictionary{{OVUserNotificationCenterDelegate::kLaunchUserNotificationKey, launched.toValue()}})});
    EXPECT_EQ(showMainWindow_, 1);
    ASSERT_EQ(remote_.activated.size(), 1u);
    EXPECT_EQ(remote_.activated[0].identifier, 41u);
    EXPECT_EQ(remote_.activated[0].userInfo, launched.userInfo);

    // A launch without one, or with something else under the key, changes nothing.
    delegate_->attemptToProcessUserNotificationFromNotification({"ApplicationDidFinishLaunching", nullptr, {}});
    delegate_->attemptToProcessUserNotificationFromNotification(
        {"ApplicationDidFinishLaunching", nullptr,
         fnd::Value(fnd::Dictionary{{OVUserNotificationCenterDelegate::kLaunchUserNotificationKey, fnd::Value(3)}})});
    // Both counts still stand at the 1 left by the valid launch above.
    EXPECT_EQ(showMainWindow_, 1);
    EXPECT_EQ(remote_.activated.size(), 1u);
    EXPECT_FALSE(delegate_->handleUserNotification(std::nullopt));
}

TEST_F(OVUserNotificationCenterTest, ADelegateThatGoesLeavesTheCentreOnlyIfItWasTheCurrentOne) {
    auto later = std::make_unique<OVUserNotificationCenterDelegate>(center_);
    // The second delegate took over when it was constructed, so the first one must not clear the
    // center's delegate as it goes.
    delegate_.reset();
    EXPECT_EQ(center_->delegate(), later.get());
    later.reset();
    EXPECT_EQ(center_->delegate(), nullptr);
}

TEST(OVUserNotificationCenterStart, WithoutANotificationServerDeliveringFails) {
    fnd::test::PrivateSessionBus bus;
    if (!bus.start()) {
        GTEST_SKIP() << "dbus-daemon is not available to run a private bus";
    }
    // The bus runs, but nothing on it offers the notification service. Delivery has to report an
    // error, and the failed notification must not be listed as delivered.
    OVUserNotificationCenter center({bus.address()});
    EXPECT_FALSE(center.deliverNotification({}));
    EXPECT_TRUE(center.deliveredNotifications().empty());
}

} // namespace
