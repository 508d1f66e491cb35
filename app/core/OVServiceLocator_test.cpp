#include "app/core/OVAnalyticsBehavior.h"
#include "app/core/OVNotificationService.h"
#include "app/core/OVServiceLocator.h"
#include "app/core/testsupport/CoreTestHome.h"
#include "app/settings/OVSettingsStore.h"

#include "platform/foundation/FileSystem.h"
#include "platform/foundation/Paths.h"

#include <gtest/gtest.h>

namespace {

class CountingService : public OVNotificationService, public OVAnalyticsBehavior {
public:
    void optInService() override { ++optIns; }
    void optOutService() override { ++optOuts; }
    int optIns = 0;
    int optOuts = 0;
};

TEST(OVServiceLocator, OneLocatorAndOneInstanceOfEachService) {
    core::test::CoreTestHome home;
    EXPECT_EQ(&OVServiceLocator::sharedServiceLocator(), &OVServiceLocator::sharedServiceLocator());
    OVServiceFinder finder;
    EXPECT_EQ(finder.orvoDefaults(), finder.orvoDefaults());
    EXPECT_EQ(finder.dataStore(), finder.dataStore());
    EXPECT_EQ(finder.versionControlSystem(), finder.versionControlSystem());
    EXPECT_FALSE(finder.settingsStoreIfCreated());
}

TEST(OVServiceLocator, SettingsStoreIsSeededWithTheDefaultProfilesWhenMade) {
    core::test::CoreTestHome home;
    OVServiceFinder finder;
    auto store = finder.settingsStore();
    EXPECT_EQ(store, finder.settingsStore());
    EXPECT_EQ(store, finder.settingsStoreIfCreated());
    EXPECT_TRUE(store->fetchProfile("Profile_01"));
    EXPECT_TRUE(store->fetchProfile("Profile_05"));
    EXPECT_TRUE(fnd::FileSystem::exists(fnd::Paths::applicationSupport() + "/" + OVSettingsStore::kStoreFileName));
}

TEST(OVServiceLocator, OpenListsHoldEachObjectOnce) {
    OVServiceFinder finder;
    CountingService a;
    CountingService b;
    finder.registerNotificationServiceWithObject(&a);
    finder.registerNotificationServiceWithObject(&a);
    finder.registerNotificationServiceWithObject(&b);
    EXPECT_EQ(finder.notificationServices(), (std::vector<OVNotificationService*>{&a, &b}));
    finder.unRegisterNotificationServiceWithObject(&a);
    finder.unRegisterNotificationServiceWithObject(&a);
    EXPECT_EQ(finder.notificationServices(), std::vector<OVNotificationService*>{&b});
    EXPECT_TRUE(finder.analyticsServices().empty());
    finder.registerAnalyticsServiceWithObject(&a);
    EXPECT_EQ(finder.analyticsServices(), std::vector<OVAnalyticsBehavior*>{&a});
}

TEST(OVServiceLocator, LevelMetersFollowTheLastPauseOrResume) {
    OVServiceFinder finder;
    EXPECT_FALSE(finder.isLevelIndicatorRunning());
    EXPECT_TRUE(finder.audioLevelMeters().empty());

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

    finder.stopAudioLevelMonitors();
    EXPECT_TRUE(finder.audioLevelMeters().empty());
    EXPECT_TRUE(finder.isLevelIndicatorRunning());
}

} // namespace
