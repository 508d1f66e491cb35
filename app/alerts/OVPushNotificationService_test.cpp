/*
 * Drives the push notification service from launch to opt-out against a fake push server and, on a
 * private session bus, a fake notification server and fake desktop services. A test usually builds
 * the service with makeService, starts it with launch, and then checks the requests the server
 * recorded, what reached the bus and the router's calls. Replies from network and bus come in real
 * time and are awaited with pumpUntil, while the alert queue and the ask-again wait follow a
 * manual clock that the test advances. Secrets and defaults outlive a single service, so several
 * services in one test act as successive starts of one program.
 */
#include "app/alerts/OVPushNotificationService.h"

#include "app/alerts/OVAlertsQueue.h"
#include "app/alerts/OVUserNotificationCenter.h"
#include "app/alerts/OVUserNotificationCenterDelegate.h"
#include "app/alerts/testsupport/AlertSession.h"
#include "app/core/OVRouterBase.h"
#include "app/core/OVServiceLocator.h"
#include "app/core/OVSettingsSources.h"
#include "app/core/PluggableApplicationDelegate.h"
#include "app/core/SystemInformation.h"
#include "app/core/testsupport/FakeRouter.h"
#include "app/settings/OVConfig.h"
#include "app/settings/OVDefaults.h"
#include "platform/foundation/Date.h"

#include "frameworks/pushkit/LTPushDeviceToken.h"
#include "frameworks/pushkit/LTPushNotificationForMac.h"
#include "frameworks/pushkit/LTPushNotificationPayload.h"
#include "frameworks/pushkit/testsupport/LTPushServerFake.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/foundation/testsupport/PrivateSessionBus.h"
#include "platform/security/MemorySecretBackend.h"
#include "platform/security/SecretStore.h"
#include "platform/system/MachineFacts.h"
#include "platform/system/testsupport/FakeDesktopServices.h"
#include "platform/system/testsupport/FakeNotificationServer.h"
#include "platform/ui/Application.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

using Kind = LTPushServerFake::Request::Kind;

// Waits for network answers and bus replies on the main loop; the manual clock does not move meanwhile.
bool pumpUntil(const std::function<bool()>& done) {
    // The limit is real time, so a missing answer ends in false after 60 seconds instead of
    // hanging the run. The condition is tested before the deadline, so one that already holds
    // returns without turning the loop.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        fnd::RunLoop::main().runOnce();
        // Keeps the wait from spinning at full speed while nothing has arrived.
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// Runs what the main queue holds now and what that queues in turn, without waiting for anything outside.
void drainMainQueue() {
    // A bounded number of turns suits checks that something did not happen, where there is no
    // condition to wait for. Work that needs more than twenty turns to unfold would go unnoticed.
    for (int i = 0; i < 20; ++i) {
        fnd::RunLoop::main().runOnce();
    }
}

// Adds the two page calls to the list the base router records into, so one comparison checks both
// which calls came and their order relative to showMainWindow.
class PageRouter : public core::test::FakeRouter {
public:
    void openSettingsPage() override { calls.push_back("openSettingsPage"); }
    void openAboutPage() override { calls.push_back("openAboutPage"); }
};

// The application delegate of a program whose only service is the push service: the desktop's token reaches the
// service the way it does in the program.
class OneServiceDelegate : public PluggableApplicationDelegate {
public:
    explicit OneServiceDelegate(std::shared_ptr<ApplicationService> service) : service_(std::move(service)) {}
    ServiceList services() override { return {service_}; }

private:
    // Shared with the fixture: the service is destroyed only after both this delegate and the
    // fixture's service_ have let go of it.
    std::shared_ptr<ApplicationService> service_;
};

class OVPushNotificationServiceTest : public alerts::test::AlertSession {
protected:
    void SetUp() override {
        // Skipping here leaves the remaining members null, and googletest still runs TearDown
        // afterwards, so TearDown has to cope with a half-built fixture.
        if (!bus_.start()) {
            GTEST_SKIP() << "dbus-daemon is not available to run a private bus";
        }
        notificationServer_ = std::make_unique<sys::test::FakeNotificationServer>(bus_.address());
        desktop_ = std::make_unique<sys::test::FakeDesktopServices>(bus_.address(), true, false);
        ASSERT_TRUE(notificationServer_->ready());
        ASSERT_TRUE(desktop_->ready());
        OVSettingsSources::install();
        OVRouterBase::setShared(router_);
        // The queue's date is the current date plus the manual clock's reading, so advancing
        // clock_ by 600 moves the queue ten minutes ahead without waiting.
        OVAlertsQueue::resetSharedAlertQueue(
            OVAlertsQueue::Options{false, [this] { return fnd::Date::now().addingTimeInterval(clock_->now()); }});
        center_ = std::make_shared<OVUserNotificationCenter>(OVUserNotificationCenter::Options{bus_.address()});
        // Starts each test as a user who has already agreed, so launch goes on to registration
        // without the question. Tests about the question remove or overwrite this value first.
        defaults()->setInteger(OVPushNotificationService::kPushNotificationStatusKey, 1);
    }

    void TearDown() override {
        // The application was given a raw pointer, so it is cleared before the delegate it points
        // to is destroyed. Resetting the alert queue then drops the date function that captured
        // this fixture.
        ui::Application::shared().setDelegate(nullptr);
        delegate_.reset();
        OVAlertsQueue::resetSharedAlertQueue();
        service_.reset();
        OVRouterBase::setShared(nullptr);
        AlertSession::TearDown();
    }

    static std::shared_ptr<fnd::UserDefaults> defaults() { return fnd::UserDefaults::standardUserDefaults(); }

    // A service of a program started now, against `server`, behind an application delegate of its own.
    void makeService(LTPushServerFake& server) {
        OVPushNotificationService::Environment environment;
        // Called at each registration start, not once: it reads secrets_ at that moment, so a
        // store replaced between two services is picked up. The server is held by reference and
        // must still exist whenever a registration starts.
        environment.configuration = [this, &server] {
            LTPushConfiguration configuration = server.configuration();
            configuration.secretStore = secrets_;
            return configuration;
        };
        environment.notificationCenter = center_;
        environment.urlOpener.sessionBusAddress = bus_.address();
        // These functions read the fixture's fields when called, so a test can change a value in
        // the middle of a run and the same service sees it.
        environment.systemwideState = [this] { return systemwideState_; };
        environment.launchTypeForUI = [this] { return launchTypeForUI_; };
        environment.sessionDuration = [this] { return sessionDuration_; };
        // Assigning delegate_ below destroys the previous delegate, so the application must forget
        // it first. The previous delegate also holds the previous service, which therefore still
        // exists while the new one is being constructed.
        ui::Application::shared().setDelegate(nullptr);
        service_ = std::make_shared<OVPushNotificationService>(std::move(environment));
        delegate_ = std::make_unique<OneServiceDelegate>(service_);
        ui::Application::shared().setDelegate(delegate_.get());
    }

    void launch(const fnd::Value& userInfo = {}) {
        bool completed = false;
        // The completion has to run before this call returns, since nothing turns the loop in
        // between. It writes to a local variable by reference, so a later call would reach a
        // variable that no longer exists.
        service_->applicationDidFinishLaunching({"ApplicationDidFinishLaunching", nullptr, userInfo},
                                                [&] { completed = true; });
        EXPECT_TRUE(completed) << "the launch chain would wait";
    }

    // Asks the secret store through a fresh object, so the answer reflects what is stored and not
    // what the service remembers.
    bool hasToken() { return LTPushDeviceToken(secrets_).existingToken().has_value(); }

    static std::vector<LTPushServerFake::Request> requestsOf(const LTPushServerFake& server, Kind kind) {
        return server.requests(kind);
    }

    // Declared before the fakes that connect to its address: members are destroyed in reverse
    // order, so the bus goes last.
    fnd::test::PrivateSessionBus bus_;
    std::unique_ptr<sys::test::FakeNotificationServer> notificationServer_;
    std::unique_ptr<sys::test::FakeDesktopServices> desktop_;
    std::shared_ptr<sec::SecretStore> secrets_ =
        std::make_shared<sec::SecretStore>(std::make_unique<sec::MemorySecretBackend>());
    std::shared_ptr<PageRouter> router_ = std::make_shared<PageRouter>();
    std::shared_ptr<OVUserNotificationCenter> center_;
    std::shared_ptr<OVPushNotificationService> service_;
    std::unique_ptr<OneServiceDelegate> delegate_;
    // The defaults let registration start (state 3) but hold the question back, because 0 seconds
    // of running is below the minimum of 599. Launch type 1 does not send an already registered
    // token again.
    int64_t systemwideState_ = 3;
    int64_t launchTypeForUI_ = 1;
    int64_t sessionDuration_ = 0;
};

TEST_F(OVPushNotificationServiceTest, AnAgreedUserIsRegisteredOnceWithTheFactsAnalyticsAllows) {
    for (const bool analyticsOptedOut : {false, true}) {
        SCOPED_TRACE(analyticsOptedOut ? "analytics opted out" : "analytics allowed");
        OVDefaults::sharedDefaults()->setIsAnalyticsServiceOptedOut(analyticsOptedOut);
        LTPushServerFake server;
        makeService(server);
        launch();
        ASSERT_TRUE(pumpUntil([&] { return !server.requests(Kind::Register).empty(); }));
        // The poll starts once the server has accepted the token.
        ASSERT_TRUE(pumpUntil([&] { return !server.requests(Kind::Poll).empty(); }));

        const auto registrations = server.requests(Kind::Register);
        // Counted after the first poll: polling begins only once registration is accepted, so a
        // duplicate sent before that would show up here.
        ASSERT_EQ(registrations.size(), 1u);
        const fnd::Value& body = registrations[0].json;
        for (const char* key : {"product_id", "mac_serial", "product_name", "product_version", "system_model",
                                "system_os", "environment", "country", "countryName", "timezone"}) {
            EXPECT_NE(body.find(key), nullptr) << key;
        }
        EXPECT_EQ(body["app_type"].stringValue(), "WebStore");
        EXPECT_EQ(body["mac_serial"].stringValue(), currentPlatformUUID());
        EXPECT_EQ(body["environment"].stringValue(), OVConfig::pushNotificationAPNSEnvironmentValue());
        // With analytics opted out the keys are still present, but the strings are empty and the
        // time zone is 0. The fallback of -1 keeps a missing or non-numeric time zone from passing
        // as that 0.
        if (analyticsOptedOut) {
            for (const char* key : {"system_model", "system_os", "country", "countryName"}) {
                EXPECT_EQ(body[key].stringValue(), "") << key;
            }
            EXPECT_EQ(body["timezone"].intValue(-1), 0);
        } else {
            EXPECT_EQ(body["system_os"].stringValue(), std::to_string(currentOperatingSystemVersion().major) + "." +
                                                           std::to_string(currentOperatingSystemVersion().minor) + "." +
                                                           std::to_string(currentOperatingSystemVersion().patch));
            EXPECT_FALSE(body["country"].stringValue().empty());
        }
        // The firmware serial never leaves; the token only as the registration's own field.
        if (const auto serial = sys::MachineFacts::current().serialNumber()) {
            EXPECT_EQ(body.find("mac_serial")->stringValue().find(*serial), std::string::npos);
        }
        server.stop();
        // Makes the second pass start like a first run. With the old store and the remembered
        // token hash, launch type 1 would find the token already registered and send nothing.
        secrets_ = std::make_shared<sec::SecretStore>(std::make_unique<sec::MemorySecretBackend>());
        defaults()->removeObject(LTPushNotificationForMac::kRegisteredTokenHashKey);
    }
}

TEST_F(OVPushNotificationServiceTest, NothingIsAskedForOrSentWithoutConsentOrFullSystemwideAccess) {
    struct Case {
        const char* name;
        int64_t status;
        bool notificationsOptedOut;
        int64_t systemwideState;
    };
    // Each case spoils one condition and leaves the other two good, so a failure points to the
    // check that let it through. All three values are set on each pass because defaults and
    // fixture fields carry over from the case before.
    const Case cases[] = {
        {"refused for good", -1, false, 3},
        {"notifications opted out", 1, true, 3},
        {"microphone not asked yet", 1, false, 2},
        {"driver missing", 1, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LTPushServerFake server;
        defaults()->setInteger(OVPushNotificationService::kPushNotificationStatusKey, c.status);
        OVDefaults::sharedDefaults()->setIsNotificationServiceOptedOut(c.notificationsOptedOut);
        systemwideState_ = c.systemwideState;
        makeService(server);
        launch();
        // Nothing is expected, so there is no event to wait for; the loop is turned a fixed number
        // of times to give a wrong registration the chance to show.
        drainMainQueue();
        EXPECT_FALSE(hasToken()) << "a token was made";
        EXPECT_TRUE(server.requests().empty());
        EXPECT_TRUE(OVAlertsQueue::sharedAlertQueue().queuedAlerts().empty());
        EXPECT_FALSE(OVAlertsQueue::sharedAlertQueue().processingAlert().has_value());
    }
}

TEST_F(OVPushNotificationServiceTest, StateTwoWaitsForTheRestartScreenOrAnOptInAtStateThree) {
    LTPushServerFake server;
    systemwideState_ = 2;
    makeService(server);
    launch();
    // The notification alone is not enough: the access state is looked at again when it arrives,
    // and 2 still blocks. The second post below works on the same service, so the early one must
    // not use up the observation.
    fnd::NotificationCenter::defaultCenter().post(OVPushNotificationService::kRestartSkippedNotification);
    drainMainQueue();
    EXPECT_FALSE(hasToken());

    systemwideState_ = 3;
    fnd::NotificationCenter::defaultCenter().post(OVPushNotificationService::kRestartSkippedNotification);
    ASSERT_TRUE(pumpUntil([&] { return server.requests(Kind::Register).size() == 1; }));
    EXPECT_TRUE(hasToken());
}

TEST_F(OVPushNotificationServiceTest, TheSameTokenIsRegisteredAgainOnlyAfterAnUpdate) {
    LTPushServerFake server;
    launchTypeForUI_ = 0;
    makeService(server);
    launch();
    ASSERT_TRUE(pumpUntil([&] { return !server.requests(Kind::Poll).empty(); }));
    ASSERT_EQ(server.requests(Kind::Register).size(), 1u);

    struct Case {
        int64_t launchType;
        size_t registrations;
    };
    // The counts are totals on the shared server, starting from the one registration above. Launch
    // type 1 leaves the total at 1, and launch type 2 sends the same stored token again and makes
    // it 2.
    for (const Case& c : {Case{1, 1}, Case{2, 2}}) {
        SCOPED_TRACE(c.launchType);
        // Taken before the new service starts, so that polls from earlier starts do not satisfy
        // the wait below.
        const size_t polls = server.requests(Kind::Poll).size();
        launchTypeForUI_ = c.launchType;
        makeService(server);
        launch();
        // The new start polls again either way, after registering when it must.
        ASSERT_TRUE(pumpUntil([&] { return server.requests(Kind::Poll).size() > polls; }));
        EXPECT_EQ(server.requests(Kind::Register).size(), c.registrations);
    }
}

TEST_F(OVPushNotificationServiceTest, AnUndecidedAnswerAsksAgainAfterEightHoursThroughTheQueue) {
    LTPushServerFake server;
    // Without a stored status the user counts as undecided, which is what brings up the question.
    defaults()->removeObject(OVPushNotificationService::kPushNotificationStatusKey);
    makeService(server);
    launch();
    // Not before ten minutes of running.
    ASSERT_TRUE(OVAlertsQueue::sharedAlertQueue().processingAlert().has_value());
    const std::optional<double> retry = OVAlertsQueue::sharedAlertQueue().retryFireDate();
    ASSERT_TRUE(retry.has_value());
    // The entry stays with the queue as the one being processed, and the retry is due one
    // kAlertRetryInterval, 600 seconds, after the manual clock's present time.
    EXPECT_DOUBLE_EQ(*retry, clock_->now() + 600);

    alerts::test::SeenAlert seen;
    // The answer is scripted before the clock moves, because the question appears while the queue
    // is being settled. Button 1 is neither kAnswerYes (0) nor kAnswerNever (2), so it counts as
    // undecided.
    script(alerts::test::Step::press(1), &seen);
    // 600 is just over the minimum of 599, so the retry finds the program has run long enough.
    sessionDuration_ = 600;
    clock_->advance(600);
    settle();
    EXPECT_EQ(seen.buttons.size(), 3u);
    EXPECT_TRUE(service_->isAskAgainPending());
    // An undecided answer leaves no status behind; only the running timer remembers that the
    // question is to come back.
    EXPECT_FALSE(defaults()->object(OVPushNotificationService::kPushNotificationStatusKey).isInteger());

    // A window closed without an answer is undecided as well.
    script(alerts::test::Step::close());
    // One second past the eight hours, 28801 in all. The session duration is still 600, so the
    // question shows without another ten-minute retry.
    clock_->advance(OVPushNotificationService::kAskAgainInterval + 1);
    settle();
    EXPECT_TRUE(service_->isAskAgainPending());
    EXPECT_FALSE(hasToken());

    script(alerts::test::Step::press(0));
    clock_->advance(OVPushNotificationService::kAskAgainInterval + 1);
    settle();
    EXPECT_FALSE(service_->isAskAgainPending());
    EXPECT_EQ(defaults()->integerForKey(OVPushNotificationService::kPushNotificationStatusKey), 1);
    ASSERT_TRUE(pumpUntil([&] { return server.requests(Kind::Register).size() == 1; }));
}

TEST_F(OVPushNotificationServiceTest, NeverIsStoredAndAsksNoMore) {
    LTPushServerFake server;
    // A stored 0 is neither agreement (1) nor refusal (-1), so the question is asked just as it is
    // when the key is absent.
    defaults()->setInteger(OVPushNotificationService::kPushNotificationStatusKey, 0);
    sessionDuration_ = 600;
    makeService(server);
    // Scripted before launch, because with 600 seconds of running the question need not wait for a
    // retry.
    script(alerts::test::Step::press(2));
    launch();
    settle();
    EXPECT_EQ(defaults()->integerForKey(OVPushNotificationService::kPushNotificationStatusKey), -1);
    EXPECT_FALSE(service_->isAskAgainPending());
    // On disk at once, before the defaults' own delayed save.
    const fnd::Expected<fnd::Value> onDisk = fnd::PropertyList::readFile(defaults()->path());
    ASSERT_TRUE(onDisk.ok());
    EXPECT_EQ((*onDisk)[OVPushNotificationService::kPushNotificationStatusKey].intValue(), -1);
    drainMainQueue();
    EXPECT_FALSE(hasToken());
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(OVPushNotificationServiceTest, OptingOutWithdrawsTheTokenAndTheNewsAndOptingInRegistersAgain) {
    LTPushServerFake server;
    makeService(server);
    launch();
    ASSERT_TRUE(pumpUntil([&] { return !server.requests(Kind::Poll).empty(); }));
    server.queueNotification({"n1", "Preset pack", "New presets", "https://example.org/presets"});
    ASSERT_TRUE(pumpUntil([&] { return notificationServer_->posted().size() == 1; }));
    // Remembered now, because opting out withdraws the token from the server and deletes the local
    // copy.
    const std::string token = server.registeredTokens().at(0);

    // Goes through the configuration and not through optOutService, so the way from the setting to
    // the service is covered as well.
    OVConfig::setIsNotificationServiceOptedOutWithState(true);
    ASSERT_TRUE(pumpUntil([&] { return server.requests(Kind::Unregister).size() == 1; }));
    EXPECT_EQ(server.requests(Kind::Unregister)[0].json["token"].stringValue(), token);
    EXPECT_FALSE(hasToken());
    // Opting out stops the handler but keeps the object, so it can still be asked for its state.
    EXPECT_FALSE(service_->remoteNotificationHandler()->isReceivingNotifications());
    ASSERT_TRUE(pumpUntil([&] { return notificationServer_->closed().size() == 1; }));

    // Back in: a new token, registered because the status is still 1.
    OVConfig::setIsNotificationServiceOptedOutWithState(false);
    ASSERT_TRUE(pumpUntil([&] { return server.requests(Kind::Register).size() == 2; }));
    EXPECT_NE(server.requests(Kind::Register)[1].json["token"].stringValue(), token);
}

TEST_F(OVPushNotificationServiceTest, AServerWithoutATrustedCertificateGetsNothing) {
    LTPushServerFake server({true, 2.0});
    makeService(server);
    // Created before launch so that the failure message cannot be missed. The log is what the test
    // waits for, since no accepted token will ever appear on the server.
    fnd::LogCapture log;
    launch();
    ASSERT_TRUE(pumpUntil([&] { return log.contains("registration failed"); }));
    // Gives polling a chance to start wrongly after the failure before its absence is checked.
    drainMainQueue();
    EXPECT_TRUE(server.registeredTokens().empty());
    EXPECT_FALSE(service_->remoteNotificationHandler()->isCurrentDeviceTokenRegistered());
    EXPECT_FALSE(service_->remoteNotificationHandler()->isReceivingNotifications());
}

TEST_F(OVPushNotificationServiceTest, PolledNewsShowsEscapedAndCappedAndAClickOpensItsWebPage) {
    LTPushServerFake server;
    makeService(server);
    launch();
    ASSERT_TRUE(pumpUntil([&] { return !server.requests(Kind::Poll).empty(); }));
    // 260 characters, to be cut to 200. The body below has 19 characters of markup and text plus
    // 1200 of filler, 1219 in all, to be cut to 1000.
    const std::string title(260, 'T');
    std::string body = "<b>Bass</b> & more ";
    body += std::string(1200, 'x');
    server.queueNotification({"n1", title, body, "https://example.org/news"});
    ASSERT_TRUE(pumpUntil([&] { return notificationServer_->posted().size() == 1; }));

    const auto posted = notificationServer_->posted()[0];
    EXPECT_EQ(posted.summary, std::string(200, 'T'));
    EXPECT_EQ(posted.body.rfind("&lt;b&gt;Bass&lt;/b&gt; &amp; more xxx", 0), 0u) << posted.body;
    // The cap counts characters before escaping. Escaping adds 16 here (three for each of the four
    // angle brackets, four for the ampersand), so a cap applied to the escaped text would leave
    // only 984 after unescaping.
    EXPECT_EQ(OVUserNotificationCenter::unescapedBody(posted.body).size(), 1000u);

    // In the desktop notification protocol "default" is the action sent when the notification
    // itself is clicked.
    notificationServer_->invokeAction(posted.identifier, "default");
    ASSERT_TRUE(pumpUntil([&] { return !desktop_->openedURIs().empty(); }));
    EXPECT_EQ(desktop_->openedURIs(), std::vector<std::string>{"https://example.org/news"});
    EXPECT_EQ(router_->calls, std::vector<std::string>{"showMainWindow"});
    // The next poll acknowledges what was delivered.
    ASSERT_TRUE(pumpUntil([&] {
        const auto polls = server.requests(Kind::Poll);
        return std::any_of(polls.begin(), polls.end(), [](const auto& poll) { return poll.ack == "n1"; });
    }));
}

TEST_F(OVPushNotificationServiceTest, ALinkOpensOnlyAWebPageOrOneOfTheProgramsTwoPages) {
    LTPushServerFake server;
    makeService(server);
    struct Case {
        std::string url;
        bool opened;
        std::vector<std::string> routerCalls;
        bool handedToDesktop;
    };
    const Case cases[] = {
        {"https://www.lumentide.com/orvo3d/news", true, {}, true},
        {"HTTP://example.org/", true, {}, true},
        {"ltOrvo3D://openSettingsPage", true, {"showMainWindow", "openSettingsPage"}, false},
        {"ltorvo3d://openAboutPage", true, {"showMainWindow", "openAboutPage"}, false},
        {"file:///etc/passwd", false, {}, false},
        {"javascript:alert(document.cookie)", false, {}, false},
        {"vnc://example.org", false, {}, false},
        {"ltOrvo3D://invalidaccesstoken", false, {}, false},
        {"not a link", false, {}, false},
    };
    // The desktop's list grows over the whole loop, so the expected length is counted up with each
    // web link. Schemes are matched without regard to case, as the "HTTP" and "ltorvo3d" cases
    // show.
    size_t opened = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        router_->calls.clear();
        EXPECT_EQ(service_->pushNotificationUrlToOpen(c.url), c.opened);
        EXPECT_EQ(router_->calls, c.routerCalls);
        // Web links travel over the bus and have to be awaited, whereas the router's calls are
        // complete when the method returns. A link to the program's own scheme with some other
        // page is refused without even raising the main window.
        if (c.handedToDesktop) {
            ++opened;
            ASSERT_TRUE(pumpUntil([&] { return desktop_->openedURIs().size() == opened; }));
            EXPECT_EQ(desktop_->openedURIs().back(), c.url);
        }
    }
    EXPECT_EQ(desktop_->openedURIs().size(), opened);
}

TEST_F(OVPushNotificationServiceTest, AClickOnNewsWithARefusedLinkOpensNothingAndTakesItAway) {
    LTPushServerFake server;
    makeService(server);
    launch();
    ASSERT_TRUE(pumpUntil([&] { return !server.requests(Kind::Poll).empty(); }));
    server.queueNotification({"n2", "Look", "here", "file:///home/user/.ssh/id_ed25519"});
    ASSERT_TRUE(pumpUntil([&] { return notificationServer_->posted().size() == 1; }));

    const uint32_t identifier = notificationServer_->posted()[0].identifier;
    notificationServer_->invokeAction(identifier, "default");
    // The closing is the visible sign that the click has been handled, so it is awaited first and
    // the absence of an opened link is checked after it.
    ASSERT_TRUE(pumpUntil([&] { return notificationServer_->closed() == std::vector<uint32_t>{identifier}; }));
    EXPECT_EQ(router_->calls, std::vector<std::string>{"showMainWindow"});
    EXPECT_TRUE(desktop_->openedURIs().empty());
}

TEST_F(OVPushNotificationServiceTest, TheNotificationThatStartedTheProgramIsHandledAtLaunchUnlessOptedOut) {
    LTPushServerFake server;
    OVUserNotification clicked;
    clicked.title = "Settings";
    clicked.remote = true;
    // The payload is wrapped as a delivered notification would carry it, so launch has to unpack
    // the link from userInfo.
    clicked.userInfo = LTPushNotificationPayload{"n3", "Settings", "", "ltOrvo3D://openSettingsPage"}.userInfo();
    const fnd::Value launchInfo(
        fnd::Dictionary{{OVUserNotificationCenterDelegate::kLaunchUserNotificationKey, clicked.toValue()}});

    OVDefaults::sharedDefaults()->setIsNotificationServiceOptedOut(true);
    makeService(server);
    launch(launchInfo);
    // While opted out, launch does not even create the delegate, so the click that started the
    // program has no effect.
    EXPECT_EQ(service_->userNotificationDelegate(), nullptr);
    EXPECT_TRUE(router_->calls.empty());

    OVDefaults::sharedDefaults()->setIsNotificationServiceOptedOut(false);
    makeService(server);
    launch(launchInfo);
    ASSERT_NE(service_->userNotificationDelegate(), nullptr);
    // The main window is asked for twice: once for the click itself, as with a refused link, and
    // once more by the page link, which raises the window before opening its page.
    EXPECT_EQ(router_->calls, (std::vector<std::string>{"showMainWindow", "showMainWindow", "openSettingsPage"}));
}

TEST_F(OVPushNotificationServiceTest, TheServiceIsANotificationServiceWhileItLives) {
    LTPushServerFake server;
    makeService(server);
    const auto& services = OVServiceLocator::sharedServiceLocator().notificationServices();
    EXPECT_NE(std::find(services.begin(), services.end(), service_.get()), services.end());
    // Kept only to compare addresses; the object is gone by the time it is looked up, so it must
    // not be dereferenced.
    const OVNotificationService* gone = service_.get();
    ui::Application::shared().setDelegate(nullptr);
    // The delegate owns the service too, so resetting service_ alone would leave it alive and
    // still in the locator's list.
    delegate_.reset();
    service_.reset();
    const auto& after = OVServiceLocator::sharedServiceLocator().notificationServices();
    EXPECT_EQ(std::find(after.begin(), after.end(), gone), after.end());
}

} // namespace
