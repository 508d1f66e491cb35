/*
 * Checks the analytics manager from outside: which opt-out states let an event through, what
 * happens with no reporter, and what a push token leaves in the log. The manager is one shared
 * object, so the tests vary its surroundings instead, namely the user defaults, the trackEvent
 * hook and the log level.
 */
#include "app/mainwindow/OVAnalyticsManager.h"

#include "app/core/OVCoreEnvironment.h"
#include "app/core/testsupport/CoreTestHome.h"

#include "platform/foundation/Log.h"
#include "platform/foundation/UserDefaults.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace {

TEST(OVAnalyticsManagerTest, SendsTheEventUnlessTheUserOptedOut) {
    struct Case {
        std::optional<bool> optedOut; // absent: the key was never written
        bool sent;
    };
    // A key that was never written must behave like false, so silence counts as consent; only an
    // explicit true stops the event.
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
            // ASSERT ends the test here on a wrong count, so the indexing below cannot run past an
            // empty vector.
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
    // No hook is set in this test; it passes when the call simply returns.
    OVAnalyticsManager::sharedManager()->trackWithEvent(0, {});
    SUCCEED();
}

TEST(OVAnalyticsManagerTest, APushTokenIsNotedOnlyWithConsentAndNeverWritten) {
    const std::string token = "9f86d081884c7d659a2feaa0c55ad015a3bf4f1b2b0b822cd15d6c15b0f00a08";
    const fnd::Data bytes{0x9f, 0x86, 0xd0, 0x81};
    // Both token notes are logged at debug level, so the threshold is lowered for the expected two
    // entries to appear.
    fnd::Log::setMinimumLevel(fnd::LogLevel::Debug);
    for (const bool optedOut : {false, true}) {
        core::test::CoreTestHome home;
        fnd::UserDefaults::standardUserDefaults()->setBool(OVAnalyticsManager::kOptedOutKey, optedOut);
        fnd::LogCapture log;
        OVAnalyticsManager::sharedManager()->trackDeviceToken(token);
        OVAnalyticsManager::sharedManager()->trackAPNSToken(bytes);

        EXPECT_EQ(log.entries().size(), optedOut ? 0u : 2u) << "opted out: " << optedOut;
        for (const auto& entry : log.entries()) {
            // The first eight characters, "9f86d081", are enough to catch a shortened token as
            // well as a whole one; the next check looks for the first two bytes as hex.
            EXPECT_EQ(entry.message.find(token.substr(0, 8)), std::string::npos) << entry.message;
            EXPECT_EQ(entry.message.find("9f86"), std::string::npos) << entry.message;
        }
    }
    fnd::Log::setMinimumLevel(std::getenv("ORVO_LOG_DEBUG") ? fnd::LogLevel::Debug : fnd::LogLevel::Info);
}

} // namespace
