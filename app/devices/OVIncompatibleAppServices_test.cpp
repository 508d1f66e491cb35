/*
 * Tests how the monitor and the communication service work together. The monitor stores the names
 * of the incompatible applications running when processing begins, and the communication service
 * later compares that list with what is running at check time. The two meet in the defaults entry
 * incompatibleAppsLaunchedBeforeOrvo and in one controller, which the fixture hands to both. A
 * manual clock drives the delays, and each alert is recorded as one list of names in shown_.
 */
#include "app/devices/OVDriverServerController.h"
#include "app/devices/OVIncompatibelAppCommunicationService.h"
#include "app/devices/OVIncompatibleAppsMonitorService.h"
#include "app/settings/OVDefaults.h"
#include "app/settings/testsupport/TemporaryHome.h"

#include "platform/foundation/FileSystem.h"
#include "platform/foundation/ManualClock.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/UserDefaults.h"

#include <gtest/gtest.h>

namespace {

using Names = std::vector<std::string>;

// Both services over a controller whose information lists "Zoomer" and "Tuner" as incompatible, with a running
// list the test sets. The controller fetches nothing: its address is refused before any I/O.
class IncompatibleAppServicesTest : public testing::Test {
protected:
    IncompatibleAppServicesTest() {
        const std::string resource = home_.path() + "/OVDriverServerInfo.plist";
        const fnd::Value information{{"IncompatibleAppsList", fnd::Value(fnd::Array{"Zoomer", "Tuner"})},
                                     {"AudioClientGroup", fnd::Value::array()}};
        // The file has to be written before loadServerInfo() runs, since it is the controller's
        // only source of incompatible names here.
        EXPECT_TRUE(fnd::FileSystem::writeAtomically(
            resource, *fnd::PropertyList::encode(information, fnd::PropertyList::Format::Xml)));
        OVDriverServerController::Links links;
        links.serverAddress = "http://127.0.0.1:9";
        links.resourcePath = resource;
        // Reads running_ at each call, so a test can change the running applications after the
        // services are built.
        links.runningApplicationNames = [this] { return running_; };
        controller_ = std::make_shared<OVDriverServerController>(std::move(links));
        controller_->loadServerInfo();

        OVIncompatibelAppCommunicationService::Links serviceLinks;
        serviceLinks.controller = controller_;
        // Answers a non-null handle as the alert's window controller, which the first test reads
        // back through alert().
        serviceLinks.showRelaunchAlert = [this](const Names& names) {
            shown_.push_back(names);
            return std::make_shared<int>(static_cast<int>(shown_.size()));
        };
        communication_ = std::make_shared<OVIncompatibelAppCommunicationService>(std::move(serviceLinks));
        // The defaults object is shared, so a list left by another test would count as remembered.
        // The destructor clears it as well.
        OVDefaults::sharedDefaults()->incompatibleAppsLaunchedBeforeOrvo.reset();
    }
    ~IncompatibleAppServicesTest() override {
        OVDefaults::sharedDefaults()->incompatibleAppsLaunchedBeforeOrvo.reset();
    }

    // The answer is fixed for the monitor's life: true takes the branch that remembers at launch,
    // false the one that waits for the start notice.
    std::unique_ptr<OVIncompatibleAppsMonitorService> makeMonitor(bool available) {
        OVIncompatibleAppsMonitorService::Links links;
        links.isSystemwideAvailable = [available] { return available; };
        links.controller = controller_;
        links.communicationService = communication_;
        return std::make_unique<OVIncompatibleAppsMonitorService>(std::move(links));
    }
    // Keeps "nothing stored" (nullopt) apart from a stored empty list, which is what the monitor
    // writes at a launch without processing.
    static std::optional<Names> remembered() {
        return OVDefaults::sharedDefaults()->incompatibleAppsLaunchedBeforeOrvo;
    }

    settings::test::TemporaryHome home_;
    fnd::ScopedManualClock clock_;
    Names running_;
    std::vector<Names> shown_;
    std::shared_ptr<OVDriverServerController> controller_;
    std::shared_ptr<OVIncompatibelAppCommunicationService> communication_;
};

TEST_F(IncompatibleAppServicesTest, LaunchChecksAfterThreeSecondsUnlessSuppressed) {
    OVDefaults::sharedDefaults()->incompatibleAppsLaunchedBeforeOrvo = Names{"Tuner"};
    running_ = {"Editor", "Tuner", "Zoomer"};
    int completions = 0;
    communication_->applicationDidFinishLaunching({}, [&] { ++completions; });
    // The absent key is stored as true by the launch itself, before the delay has passed.
    EXPECT_TRUE(fnd::UserDefaults::standardUserDefaults()->boolForKey(
        OVIncompatibelAppCommunicationService::kShowIncompatibleAppAlertStateKey));
    // kCheckDelay is 3.0, so at 2.9 seconds nothing has completed and the further 0.1 reaches it.
    clock_->advance(2.9);
    EXPECT_EQ(completions, 0);
    clock_->advance(0.1);
    EXPECT_EQ(completions, 1);
    // The alert names every incompatible application running, not only the remembered one.
    ASSERT_EQ(shown_.size(), 1u);
    // The order is that of the controller's list, not of running_, where "Tuner" comes first.
    // "Editor" is left out because it is not listed as incompatible.
    EXPECT_EQ(shown_[0], (Names{"Zoomer", "Tuner"}));
    EXPECT_TRUE(communication_->alert());

    communication_->setSuppressState(1);
    communication_->applicationDidFinishLaunching({}, [&] { ++completions; });
    // With alerts suppressed the second launch completes without the clock moving, which takes the
    // count from 1 to 2.
    EXPECT_EQ(completions, 2);
    clock_->advance(10);
    EXPECT_EQ(shown_.size(), 1u);
}

// An alert needs at least one name that is remembered, running and listed as incompatible at once.
// In the last case "Editor" is remembered and running but not listed, while "Zoomer" is running
// and listed but not remembered.
TEST_F(IncompatibleAppServicesTest, CheckShowsNothingWithoutARememberedRunningApp) {
    struct Case {
        const char* name;
        std::optional<Names> remembered;
        Names running;
    };
    const Case cases[] = {
        {"nothing remembered", std::nullopt, {"Zoomer"}},
        {"empty list", Names{}, {"Zoomer"}},
        {"remembered one quit", Names{"Tuner"}, {"Zoomer"}},
        {"remembered one is not incompatible", Names{"Editor"}, {"Editor", "Zoomer"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OVDefaults::sharedDefaults()->incompatibleAppsLaunchedBeforeOrvo = c.remembered;
        running_ = c.running;
        // Called directly, so the clock need not move. shown_ is not cleared between cases, so an
        // alert in one would fail the later ones too.
        communication_->checkIncompatibleApps();
        EXPECT_TRUE(shown_.empty());
    }
}

TEST_F(IncompatibleAppServicesTest, SuppressStateOnlyTickedSuppresses) {
    // The key stores whether alerts are allowed, the opposite of the check box: 1 stores false,
    // while 2 and -1 store true just as 0 does.
    const std::pair<int64_t, bool> cases[] = {{1, false}, {0, true}, {2, true}, {-1, true}};
    for (const auto& [state, allowed] : cases) {
        communication_->setSuppressState(state);
        EXPECT_EQ(fnd::UserDefaults::standardUserDefaults()->boolForKey(
                      OVIncompatibelAppCommunicationService::kShowIncompatibleAppAlertStateKey),
                  allowed)
            << state;
    }
}

TEST_F(IncompatibleAppServicesTest, MonitorRemembersAtLaunchWhenProcessingIsAvailable) {
    running_ = {"Zoomer"};
    int completions = 0;
    const auto monitor = makeMonitor(true);
    monitor->applicationDidFinishLaunching({}, [&] { ++completions; });
    EXPECT_EQ(completions, 1);
    EXPECT_EQ(remembered(), (Names{"Zoomer"}));
    // Already playing through: the start notice of a later playthrough is not watched.
    fnd::NotificationCenter::defaultCenter().post(
        OVIncompatibleAppsMonitorService::kSystemPlaythroughWillStartNotification);
    // Twice the monitor's five-second delay, so a check scheduled by the notice would have run by
    // now.
    clock_->advance(10);
    EXPECT_TRUE(shown_.empty());
}

TEST_F(IncompatibleAppServicesTest, MonitorRemembersAndChecksAtEveryPlaythroughStart) {
    OVDefaults::sharedDefaults()->incompatibleAppsLaunchedBeforeOrvo = Names{"stale"};
    running_ = {"Tuner"};
    const auto monitor = makeMonitor(false);
    monitor->applicationDidFinishLaunching({}, {});
    // Launch replaces "stale" with an empty list even though "Tuner" is running, because
    // processing has not begun yet.
    EXPECT_EQ(remembered(), Names{});

    // Two rounds show that the observation outlives the first notice. In round 1 the count is 0 at
    // 4.9 seconds and 1 at 5.0; in round 2 it goes from 1 to 2.
    for (size_t start = 1; start <= 2; ++start) {
        fnd::NotificationCenter::defaultCenter().post(
            OVIncompatibleAppsMonitorService::kSystemPlaythroughWillStartNotification);
        EXPECT_EQ(remembered(), (Names{"Tuner"}));
        clock_->advance(4.9);
        EXPECT_EQ(shown_.size(), start - 1);
        clock_->advance(0.1);
        EXPECT_EQ(shown_.size(), start);
    }
}

} // namespace
