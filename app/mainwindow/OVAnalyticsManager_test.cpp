#include "app/mainwindow/OVAnalyticsManager.h"

#include "app/core/OVCoreEnvironment.h"
#include "app/core/testsupport/CoreTestHome.h"

#include "platform/foundation/UserDefaults.h"

#include <gtest/gtest.h>

#include <optional>
#include <utility>
#include <vector>

namespace {

TEST(OVAnalyticsManagerTest, SendsTheEventUnlessTheUserOptedOut) {
    struct Case {
        std::optional<bool> optedOut; // absent: the key was never written
        bool sent;
    };
    for (const Case& c : {Case{std::nullopt, true}, Case{false, true}, Case{true, false}}) {
        core::test::CoreTestHome home;
        std::vector<std::pair<int64_t, fnd::Dictionary>> tracked;
        OVCoreEnvironment::setTrackEvent(
            [&](int64_t event, const fnd::Dictionary& properties) { tracked.emplace_back(event, properties); });
        if (c.optedOut) {
            fnd::UserDefaults::standardUserDefaults()->setBool(OVAnalyticsManager::kOptedOutKey, *c.optedOut);
        }
        const fnd::Dictionary properties{{"Type", fnd::Value("Help")}};
        OVAnalyticsManager::sharedManager()->trackWithEvent(19, properties);

        if (c.sent) {
            ASSERT_EQ(tracked.size(), 1u);
            EXPECT_EQ(tracked[0].first, 19);
            EXPECT_EQ(tracked[0].second, properties);
        } else {
            EXPECT_TRUE(tracked.empty());
        }
    }
}

TEST(OVAnalyticsManagerTest, WithoutAReporterInstalledAnEventIsDropped) {
    core::test::CoreTestHome home;
    OVAnalyticsManager::sharedManager()->trackWithEvent(0, {});
    SUCCEED();
}

} // namespace
