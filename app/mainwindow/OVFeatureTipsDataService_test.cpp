/*
 * Checks that a refresh notifies once without loading tips, and that the main content's default
 * routing reads its tips from this service.
 */
#include "app/mainwindow/OVFeatureTipsDataService.h"

#include "app/core/testsupport/CoreTestHome.h"
#include "app/mainwindow/OVMainContentRouting.h"

#include "platform/foundation/NotificationCenter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(OVFeatureTipsDataServiceTest, ARefreshLoadsNoTipsAndTellsItsObservers) {
    core::test::CoreTestHome home;
    auto service = OVFeatureTipsDataService::shared();
    std::vector<const void*> senders;
    auto observation = fnd::NotificationCenter::defaultCenter().addObserver(
        OVFeatureTipsDataService::kTipsDidRefreshNotification, nullptr, nullptr,
        [&](const fnd::NotificationCenter::Notification& notification) { senders.push_back(notification.object); });

    service->refresh();
    // Removed before the assertions, because a failing ASSERT returns at once and would leave an
    // observer pointing at the destroyed senders vector.
    fnd::NotificationCenter::defaultCenter().remove(observation);

    ASSERT_EQ(senders.size(), 1u);
    EXPECT_EQ(senders[0], service.get());
    EXPECT_FALSE(service->featureTipsVersion());
    EXPECT_FALSE(service->featureTipsArray());
}

TEST(OVFeatureTipsDataServiceTest, TheContentReadsTheServiceWhenNoRouterAnswers) {
    core::test::CoreTestHome home;
    // With null installed, shared() falls back to the base routing object, whose two tip getters
    // ask the service; both stay absent.
    OVMainContentRouting::setShared(nullptr);
    EXPECT_FALSE(OVMainContentRouting::shared().featureTipsVersion());
    EXPECT_FALSE(OVMainContentRouting::shared().featureTips());
}

} // namespace
