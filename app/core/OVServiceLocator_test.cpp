/*
 * Pins down the contract between the service finder and the locator that wraps it: one instance
 * per service, entries installed through OVServiceEnvironment, a seeded settings store, open lists
 * without duplicates, and level meters that remember a pause. The two tests on the shared locator
 * depend on starting without the services they are about to make or install. The other three use a
 * finder of their own.
 */
#include "app/core/OVAnalyticsBehavior.h"
#include "app/core/OVNotificationService.h"
#include "app/core/OVServiceEnvironment.h"
#include "app/core/OVServiceLocator.h"
#include "app/core/testsupport/CoreTestHome.h"
#include "app/settings/OVDefaults.h"
#include "app/settings/OVSettingsStore.h"

#include "platform/foundation/FileSystem.h"
#include "platform/foundation/Paths.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

// Has both bases so that one object can enter either list; a single optInService or optOutService
// override answers calls through both.
class CountingService : public OVNotificationService, public OVAnalyticsBehavior {
public:
    void optInService() override { ++optIns; }
    void optOutService() override { ++optOuts; }
    int optIns = 0;
    int optOuts = 0;
};

// One service above the core: installs its entry and reads it back through the finder and, where the locator
// forwards it, the locator. The core cannot make these services, and the finder never looks inside them, so an
// opaque object stands in for each.
struct HigherService {
    const char* name;
    std::function<void(std::shared_ptr<void>)> install;
    std::function<std::shared_ptr<void>(OVServiceFinder&)> fromFinder;
    std::function<std::shared_ptr<void>(OVServiceLocator&)> fromLocator; // empty: not forwarded
};

// Builds a row from pointers to the setter and the getters, from which Service is deduced. The
// casts only relabel the pointer and nothing is dereferenced, so declared but undefined service
// classes are enough and the object's address comes back unchanged.
template <typename Service>
HigherService higherService(const char* name, void (*setter)(std::function<std::shared_ptr<Service>()>),
                            std::shared_ptr<Service> (OVServiceFinder::*finderMember)() const,
                            std::shared_ptr<Service> (OVServiceLocator::*locatorMember)() const = nullptr) {
    HigherService row{name,
                      [setter](std::shared_ptr<void> object) {
                          setter([object] { return std::static_pointer_cast<Service>(object); });
                      },
                      [finderMember](OVServiceFinder& finder) { return (finder.*finderMember)(); },
                      {}};
    // Without this check a null member pointer would be wrapped in a function that is not empty,
    // and the test's own check of fromLocator would let it be called.
    if (locatorMember) {
        row.fromLocator = [locatorMember](OVServiceLocator& locator) { return (locator.*locatorMember)(); };
    }
    return row;
}

// One row for each service reached through OVServiceEnvironment. The rows without a third pointer,
// componentInstaller and helperCommunicator, are those the locator does not forward.
std::vector<HigherService> higherServices() {
    using E = OVServiceEnvironment;
    using F = OVServiceFinder;
    using L = OVServiceLocator;
    return {
        higherService("componentInstaller", &E::setComponentInstaller, &F::componentInstaller),
        higherService("actionFeedbackIndication", &E::setActionFeedbackIndication, &F::actionFeedbackIndication,
                      &L::actionFeedbackIndication),
        higherService("supportedMaclist", &E::setSupportedMaclist, &F::supportedMaclist, &L::supportedMaclist),
        higherService("helperCommunicator", &E::setHelperCommunicator, &F::helperCommunicator),
        higherService("driverServerController", &E::setDriverServerController, &F::driverServerController,
                      &L::driverServerController),
        higherService("soundPlayer", &E::setSoundPlayer, &F::soundPlayer, &L::soundPlayer),
        higherService("remoteService", &E::setRemoteService, &F::remoteService, &L::remoteService),
    };
}

TEST(OVServiceLocator, OneLocatorAndOneInstanceOfEachService) {
    core::test::CoreTestHome home;
    OVServiceLocator& locator = OVServiceLocator::sharedServiceLocator();
    EXPECT_EQ(&locator, &OVServiceLocator::sharedServiceLocator());
    OVServiceFinder& finder = locator.serviceFinder();
    EXPECT_FALSE(finder.settingsStoreIfCreated());
    // Whichever side is evaluated first makes the store and the other must be handed the same one;
    // shared_ptr equality compares addresses.
    EXPECT_EQ(locator.settingStore(), finder.settingsStore());
    EXPECT_EQ(locator.orvoDefaults(), finder.orvoDefaults());
    EXPECT_EQ(locator.dataStore(), finder.dataStore());
    EXPECT_EQ(finder.versionControlSystem(), finder.versionControlSystem());
    // Its own instance beside the shared one: the in-memory values are per instance.
    EXPECT_NE(finder.orvoDefaults(), OVDefaults::sharedDefaults());
}

TEST(OVServiceLocator, ServicesAboveTheCoreAreTheOnesTheirSubsystemsInstalled) {
    core::test::CoreTestHome home;
    OVServiceLocator& locator = OVServiceLocator::sharedServiceLocator();
    // The finder is fetched anew for each check, because reset() at the end of a pass destroys the
    // one used before it.
    for (const HigherService& service : higherServices()) {
        SCOPED_TRACE(service.name);
        EXPECT_FALSE(service.fromFinder(locator.serviceFinder())) << "nothing before its subsystem installs it";

        // Only the address of this int matters. The installed entry holds a share in it, so it
        // outlives the pass.
        const auto shared = std::make_shared<int>(0);
        service.install(shared);
        EXPECT_EQ(service.fromFinder(locator.serviceFinder()), shared);
        EXPECT_EQ(service.fromFinder(locator.serviceFinder()), shared);
        if (service.fromLocator) {
            EXPECT_EQ(service.fromLocator(locator), shared);
        }
        // A fresh finder answers the same object: the service's class keeps it, not the finder.
        locator.reset();
        EXPECT_EQ(service.fromFinder(locator.serviceFinder()), shared);
    }
}

TEST(OVServiceLocator, SettingsStoreIsSeededWithTheDefaultProfilesWhenMade) {
    core::test::CoreTestHome home;
    OVServiceFinder finder;
    auto store = finder.settingsStore();
    EXPECT_EQ(store, finder.settingsStore());
    EXPECT_EQ(store, finder.settingsStoreIfCreated());
    EXPECT_TRUE(store->fetchProfile("Profile_01"));
    EXPECT_TRUE(store->fetchProfile("Profile_05"));
    // The file is there although the test never asks for a save.
    EXPECT_TRUE(fnd::FileSystem::exists(fnd::Paths::applicationSupport() + "/" + OVSettingsStore::kStoreFileName));
}

TEST(OVServiceLocator, OpenListsHoldEachObjectOnce) {
    OVServiceFinder finder;
    CountingService a;
    CountingService b;
    finder.registerNotificationServiceWithObject(&a);
    // The repeat is ignored and does not move a, so the list is a, b.
    finder.registerNotificationServiceWithObject(&a);
    finder.registerNotificationServiceWithObject(&b);
    EXPECT_EQ(finder.notificationServices(), (std::vector<OVNotificationService*>{&a, &b}));
    finder.unRegisterNotificationServiceWithObject(&a);
    finder.unRegisterNotificationServiceWithObject(&a);
    EXPECT_EQ(finder.notificationServices(), std::vector<OVNotificationService*>{&b});
    // The two lists are separate: a was in the notification list without entering this one.
    EXPECT_TRUE(finder.analyticsServices().empty());
    finder.registerAnalyticsServiceWithObject(&a);
    EXPECT_EQ(finder.analyticsServices(), std::vector<OVAnalyticsBehavior*>{&a});
}

TEST(OVServiceLocator, LevelMetersFollowTheLastPauseOrResume) {
    OVServiceFinder finder;
    EXPECT_FALSE(finder.isLevelIndicatorRunning());
    EXPECT_TRUE(finder.audioLevelMeters().empty());

    // Paused while there are no meters, so the finder itself has to remember it: the two meters
    // made next, for channels 0 and 1, start paused.
    finder.pauseAudioLevelMonitoring();
    finder.startAudioLevelMonitoringWith(2);
    ASSERT_EQ(finder.audioLevelMeters().size(), 2u);
    EXPECT_EQ(finder.audioLevelMeters()[1]->channelIndex(), 1u);
    EXPECT_TRUE(finder.audioLevelMeters()[0]->isPaused());
    EXPECT_FALSE(finder.isLevelIndicatorRunning());

    finder.resumeAudioLevelMonitoring();
    EXPECT_FALSE(finder.audioLevelMeters()[0]->isPaused());
    EXPECT_TRUE(finder.isLevelIndicatorRunning());
    finder.startAudioLevelMonitoringWith(2);
    EXPECT_FALSE(finder.audioLevelMeters()[1]->isPaused());

    // Stopping drops the meters but leaves the running state as the last resume set it.
    finder.stopAudioLevelMonitors();
    EXPECT_TRUE(finder.audioLevelMeters().empty());
    EXPECT_TRUE(finder.isLevelIndicatorRunning());
}

} // namespace
