/*
 * Checks how the delegate starts, continues and ends its services and what it does with a browser
 * callback. Tests fill the delegate's list through the fixture, launch, and then run held
 * completions by hand or let the services complete themselves. The journal shared by the services
 * records launches and ends in order, so comparing it shows both what ran and what did not. User
 * defaults are the second shared state: a delegate takes the callback and the partner delay from
 * them at launch and writes the callback back at quit. Services have to be added before the
 * delegate first needs its list, which is fixed from then on.
 */
#include "app/core/LTInterAppNotificationService.h"
#include "app/core/OVAppStateRegistry.h"
#include "app/core/PluggableApplicationDelegate.h"
#include "app/core/testsupport/CoreTestHome.h"
#include "app/core/testsupport/FakeRouter.h"
#include "app/core/testsupport/RecordingService.h"
#include "app/settings/OVConfig.h"
#include "app/settings/OVSettingsEnvironment.h"

#include "platform/foundation/Log.h"
#include "platform/foundation/ManualClock.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Application.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

using core::test::RecordingService;
using core::test::ServiceJournal;
using Mode = RecordingService::Mode;
using Strings = std::vector<std::string>;

class TestDelegate : public PluggableApplicationDelegate {
public:
    // Handed out by copy, so a service pushed here after the delegate has built its own list never
    // runs.
    ServiceList list;
    ServiceList services() override { return list; }
};

class ServiceChain : public testing::Test {
protected:
    // Returns the service so that a test using Mode::Hold can fetch its completion later; the
    // delegate's list shares ownership of it.
    std::shared_ptr<RecordingService> add(const std::string& name, Mode mode = Mode::Immediate) {
        auto service = std::make_shared<RecordingService>(name, journal, mode);
        delegate.list.push_back(service);
        return service;
    }
    void launch() { delegate.applicationDidFinishLaunching({}); }
    void quit() { delegate.applicationWillTerminate({}); }

    // Members are destroyed in reverse order: the delegate goes first, then the journal its
    // services were given, and the home last.
    core::test::CoreTestHome home;
    ServiceJournal journal;
    TestDelegate delegate;
};

TEST_F(ServiceChain, ServicesStartOneAfterAnother) {
    auto first = add("A", Mode::Hold);
    auto second = add("B", Mode::Hold);
    add("C");
    launch();
    EXPECT_EQ(journal.events, Strings{"launch:A"});
    // The first call fetches the completion, the second runs it. On the main thread the next
    // service starts inside that call, so no run loop pass is needed before the check.
    first->heldCompletion()();
    EXPECT_EQ(journal.events, (Strings{"launch:A", "launch:B"}));
    EXPECT_FALSE(delegate.isServiceChainComplete());
    // C completes by itself, so this one call starts C and also finishes the chain.
    second->heldCompletion()();
    EXPECT_EQ(journal.events, (Strings{"launch:A", "launch:B", "launch:C"}));
    EXPECT_TRUE(delegate.isServiceChainComplete());
}

TEST_F(ServiceChain, CompletionFromAnotherThreadContinuesOnTheMainThread) {
    auto first = add("A", Mode::Hold);
    add("B");
    launch();
    // Joining first means the completion has certainly been called when the journal is checked.
    // That B is still missing then shows that the call was queued, not run on the other thread.
    std::thread([completion = first->heldCompletion()] { completion(); }).join();
    EXPECT_EQ(journal.events, Strings{"launch:A"});
    fnd::RunLoop::main().runOnce();
    ASSERT_EQ(journal.events, (Strings{"launch:A", "launch:B"}));
    // Index 1 is B, the second launch recorded.
    EXPECT_EQ(journal.launchThreads[1], std::this_thread::get_id());
}

TEST_F(ServiceChain, ServiceThatNeverCompletesHoldsTheChain) {
    add("A");
    add("B", Mode::Hold);
    add("C");
    launch();
    // Gives queued work a chance to run, so the missing "launch:C" cannot be explained by a main
    // queue that was not served.
    fnd::RunLoop::main().runOnce();
    EXPECT_EQ(journal.events, (Strings{"launch:A", "launch:B"}));
    EXPECT_FALSE(delegate.isServiceChainComplete());
}

TEST_F(ServiceChain, SecondCompletionIsIgnored) {
    auto first = add("A", Mode::Hold);
    add("B");
    launch();
    // Has to exist before the completions run, as the message about the repeated one is looked up
    // in it.
    fnd::LogCapture log;
    first->heldCompletion()();
    // If this call advanced the chain as well, the journal would hold a further launch after
    // "launch:B".
    first->heldCompletion()();
    EXPECT_EQ(journal.events, (Strings{"launch:A", "launch:B"}));
    EXPECT_TRUE(log.contains("A completed again"));
}

TEST_F(ServiceChain, TerminationReachesEveryStartedServiceInOrderAndSavesTheLastState) {
    add("A");
    add("B");
    add("C");
    launch();
    // The setter stores the dictionary as it is, unlike the reading of a link, so "a" can only be
    // dropped when the state is saved: {"3D": "on", "a": "1"} ends up as {"3D": "on"}.
    delegate.setWebExtensionCallbackInfo({{"3D", "on"}, {"a", "1"}});
    quit();
    EXPECT_EQ(journal.events, (Strings{"launch:A", "launch:B", "launch:C", "end:A", "end:B", "end:C"}));
    auto defaults = fnd::UserDefaults::standardUserDefaults();
    EXPECT_EQ(defaults->object(PluggableApplicationDelegate::kBrowserStateKey), fnd::Value(false));
    EXPECT_EQ(defaults->object(PluggableApplicationDelegate::kWebExtensionCallbackInfoKey),
              fnd::Value(fnd::Dictionary{{"3D", "on"}}))
        << "only what the callback service acts on is stored";
}

TEST_F(ServiceChain, QuittingBeforeTheLaunchFinishedEndsOnlyWhatBegan) {
    add("A");
    add("B", Mode::Hold);
    add("C");
    launch();
    // B has begun but not completed, which is enough to be told about the end. C was never reached
    // and gets neither a launch nor an end.
    quit();
    EXPECT_EQ(journal.events, (Strings{"launch:A", "launch:B", "end:A", "end:B"}));
    EXPECT_EQ(fnd::UserDefaults::standardUserDefaults()->object(PluggableApplicationDelegate::kBrowserStateKey),
              fnd::Value(false));
}

TEST_F(ServiceChain, EmptyListCompletesInsideTheLaunchStep) {
    launch();
    // Checked without serving the run loop: with no service to wait for, the chain is complete
    // when launch() returns.
    EXPECT_TRUE(delegate.isServiceChainComplete());
}

TEST_F(ServiceChain, ReopenDuringTheChainShowsTheMainWindowAtItsEnd) {
    auto router = std::make_shared<core::test::FakeRouter>();
    OVRouterBase::setShared(router);
    auto first = add("A", Mode::Hold);
    launch();
    // A still holds the chain, so the request is only remembered. The completion below ends the
    // chain, shows the window once and clears the flag.
    delegate.applicationShouldHandleReopen(ui::Application::shared(), false);
    EXPECT_TRUE(router->calls.empty());
    first->heldCompletion()();
    EXPECT_EQ(router->calls, Strings{"showMainWindow"});
    EXPECT_FALSE(delegate.shouldShowMainWinow());

    // With this launch state a reopen request shows the window directly instead of being
    // remembered, hence the second router call without any completion.
    OVAppStateRegistry::appStateRegistry().setLaunchState(OVServiceStage::eLaunchApp);
    delegate.applicationShouldHandleReopen(ui::Application::shared(), false);
    EXPECT_EQ(router->calls, (Strings{"showMainWindow", "showMainWindow"}));
}

TEST_F(ServiceChain, BrowserExtensionCallbackIsReadFilteredAndKeptAcrossLaunches) {
    struct Case {
        const char* url;
        fnd::Dictionary expected;
    };
    // The first link shows that the host matches in either case and that "3D=on" is kept although
    // "3D=off" comes before it. In the second the value ends at the next "=", so "on=2" gives
    // "on". In the third a name without "=" and an unlisted name are dropped while "eq" stays.
    const Case cases[] = {
        {"ltOrvo3D://ENABLESETTINGS?3D=off&eq=Movie&3D=on", {{"3D", "on"}, {"eq", "Movie"}}},
        {"ltOrvo3D://enableSettings?3D=on=2&install=1", {{"3D", "on"}}},
        {"ltOrvo3D://enableSettings?novalue&eq=Movie&token=secret", {{"eq", "Movie"}}},
    };
    for (const Case& c : cases) {
        // A link with nothing to act on leaves the pending information alone, so a result of the
        // previous case could otherwise pass for this one.
        delegate.setWebExtensionCallbackInfo({});
        // The first URL has another host and must be skipped; the callback is taken from the
        // second.
        delegate.applicationOpenURLs(ui::Application::shared(), {"ltOrvo3D://other?3D=on", c.url});
        EXPECT_EQ(delegate.webExtensionCallbackInfo(), c.expected) << c.url;
    }
    // Nothing to act on changes nothing.
    for (const char* url : {"ltOrvo3D://enableSettings", "ltOrvo3D://enableSettings?3D=ON&x=1"}) {
        // The pending value is still {"eq": "Movie"} from the last case above. "3D=ON" does not
        // replace it, because the value, unlike the host, is compared with its case.
        delegate.applicationOpenURLs(ui::Application::shared(), {url});
        EXPECT_EQ(delegate.webExtensionCallbackInfo(), (fnd::Dictionary{{"eq", "Movie"}})) << url;
    }

    quit();
    // A second delegate stands for the next launch. It shares nothing with the first but the user
    // defaults, and taking the information over also removes the stored entry.
    TestDelegate next;
    next.applicationDidFinishLaunching({});
    EXPECT_EQ(next.webExtensionCallbackInfo(), (fnd::Dictionary{{"eq", "Movie"}}));
    EXPECT_TRUE(fnd::UserDefaults::standardUserDefaults()
                    ->object(PluggableApplicationDelegate::kWebExtensionCallbackInfoKey)
                    .isNull());
}

TEST_F(ServiceChain, AStoredCallbackIsReadOnceAndOnlyItsActingRequests) {
    auto defaults = fnd::UserDefaults::standardUserDefaults();
    const char* key = PluggableApplicationDelegate::kWebExtensionCallbackInfoKey;
    struct Case {
        fnd::Value stored;
        fnd::Dictionary expected;
    };
    // An unlisted text entry such as "url" is dropped alone. The 4096-character text and the
    // number each cost the whole dictionary, including the valid "3D", and a stored value that is
    // no dictionary gives nothing.
    const Case cases[] = {
        {fnd::Value{{"3D", "on"}, {"eq", "Movie"}, {"url", "https://example.com"}}, {{"3D", "on"}, {"eq", "Movie"}}},
        {fnd::Value{{"3D", "on"}, {"big", std::string(4096, 'x')}}, {}},
        {fnd::Value{{"3D", "on"}, {"n", 1}}, {}},
        {fnd::Value("3D=on"), {}},
    };
    for (const Case& c : cases) {
        defaults->setObject(key, c.stored);
        // A new delegate for each case, since the stored value is taken over during launch.
        TestDelegate launched;
        launched.applicationDidFinishLaunching({});
        EXPECT_EQ(launched.webExtensionCallbackInfo(), c.expected);
        EXPECT_TRUE(defaults->object(key).isNull()) << "nothing stored is left for a later launch";
    }
}

// Once the callback service runs, a pending dictionary would only be replayed at the next launch: links go to the
// inter-application notifications, which the service observes.
TEST_F(ServiceChain, LinksGoToTheNotificationsOnceTheCallbackServiceHasStarted) {
    std::vector<fnd::Value> posted;
    // The callback holds a reference to the local vector, so the observation is removed at the end
    // of the test, before the vector goes away.
    auto observation = fnd::NotificationCenter::defaultCenter().addObserver(
        LTInterAppNotificationService::kAdonWebExtensionNotification, nullptr, nullptr,
        [&](const fnd::NotificationCenter::Notification& notification) { posted.push_back(notification.userInfo); });
    add("A");
    // The delegate recognises the callback service by this name. Holding its completion creates
    // the state of interest: started, but with the chain unfinished.
    auto callbacks = add(PluggableApplicationDelegate::kWebExtensionServiceName, Mode::Hold);
    add("C");
    const std::string link = "ltOrvo3D://enableSettings?3D=on";

    delegate.applicationOpenURLs(ui::Application::shared(), {link});
    EXPECT_EQ(delegate.webExtensionCallbackInfo(), (fnd::Dictionary{{"3D", "on"}}));
    EXPECT_TRUE(posted.empty());
    // Emptied so that the later checks for an empty dictionary prove that no further link was put
    // there.
    delegate.setWebExtensionCallbackInfo({});

    launch();
    ASSERT_FALSE(delegate.isServiceChainComplete());
    // The started callback service is enough to switch the route, even though C has not run. Of
    // the two links only the one for the callback host reaches this observer, as {"url": link}.
    delegate.applicationOpenURLs(ui::Application::shared(), {"ltOrvo3D://other", link});
    EXPECT_EQ(posted, (std::vector<fnd::Value>{fnd::Value{{"url", link}}}));
    EXPECT_TRUE(delegate.webExtensionCallbackInfo().empty());

    callbacks->heldCompletion()();
    ASSERT_TRUE(delegate.isServiceChainComplete());
    delegate.applicationOpenURLs(ui::Application::shared(), {link});
    EXPECT_EQ(posted.size(), 2u);
    EXPECT_TRUE(delegate.webExtensionCallbackInfo().empty());
    fnd::NotificationCenter::defaultCenter().remove(observation);
}

TEST_F(ServiceChain, PartnerEditionStartsAfterTheStoredDelayOnce) {
    OVSettingsEnvironment::setVendorConfig([] { return fnd::Value{{"VendorBehaviourConfig", "Quillmark"}}; });
    // Drops values that were computed once, so that the edition is derived from the vendor
    // configuration set above.
    OVConfig::forgetOneTimeValues();
    ASSERT_TRUE(OVConfig::isQuillmarkBuild());
    auto defaults = fnd::UserDefaults::standardUserDefaults();
    defaults->setObject(PluggableApplicationDelegate::kQuillmarkInfoKey,
                        fnd::Value{{"quillmark_pixel_id", "abc"}, {"QuillmarkDelayInterval", "30"}});
    add("A");

    // In place before the launch, so that the delayed start is timed by this clock and not by real
    // time.
    fnd::ScopedManualClock clock;
    launch();
    // The stored text "30" means 30 seconds: nothing at 29, the launch at 29 + 1. The delay entry
    // is then gone while the other entry stays, so the wait does not repeat at a later launch.
    clock->advance(29);
    EXPECT_TRUE(journal.events.empty());
    clock->advance(1);
    EXPECT_EQ(journal.events, Strings{"launch:A"});
    EXPECT_EQ(defaults->object(PluggableApplicationDelegate::kQuillmarkInfoKey),
              (fnd::Value{{"quillmark_pixel_id", "abc"}}));

    // Without a delay entry, or with one that is not a positive number, the chain starts at once.
    for (const char* delay : {"", "0", "-3", "2.5s"}) {
        TestDelegate next;
        next.list.push_back(std::make_shared<RecordingService>("N", journal));
        defaults->setObject(PluggableApplicationDelegate::kQuillmarkInfoKey,
                            fnd::Value{{"QuillmarkDelayInterval", delay}});
        next.applicationDidFinishLaunching({});
        // The clock is not advanced in this loop, so a complete chain means that the start was not
        // delayed at all.
        EXPECT_TRUE(next.isServiceChainComplete()) << delay;
    }
}

} // namespace
