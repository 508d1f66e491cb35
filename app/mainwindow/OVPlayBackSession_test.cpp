/*
 * Drives sessions with a manual clock and collects the reported events in `tracked` instead of
 * sending them. Because a report is made only by a start after an end, the tests that expect or
 * rule one out go through start, end, pause and start again.
 */
#include "app/mainwindow/OVPlayBackSession.h"

#include "app/core/OVCoreEnvironment.h"
#include "app/core/testsupport/CoreTestHome.h"
#include "app/mainwindow/OVAnalyticsManager.h"

#include "platform/foundation/ManualClock.h"
#include "platform/foundation/UserDefaults.h"

#include <gtest/gtest.h>

#include <optional>
#include <utility>
#include <vector>

namespace {

class OVPlayBackSessionTest : public ::testing::Test {
protected:
    void SetUp() override {
        OVCoreEnvironment::setTrackEvent(
            [this](int64_t event, const fnd::Dictionary& properties) { tracked.emplace_back(event, properties); });
    }

    core::test::CoreTestHome home;
    // Time moves only when a test advances it, so exact comparisons hold: a start at 1000 and an
    // end five seconds later give 1005.
    fnd::ScopedManualClock clock{1000.0};
    std::vector<std::pair<int64_t, fnd::Dictionary>> tracked;
};

TEST_F(OVPlayBackSessionTest, IsMadeNotStartedAndNotEnded) {
    const OVPlayBackSession session("Music", 3.0);
    EXPECT_EQ(session.playerName(), "Music");
    EXPECT_EQ(session.duration(), 3.0);
    EXPECT_EQ(session.startTime(), -1.0);
    EXPECT_EQ(session.endTime(), -1.0);
    EXPECT_FALSE(session.isRunning());
}

// Repeated calls must not move a recorded time. The second start at 1005 leaves 1000 in place, and
// the second end at 1010 leaves 1005.
TEST_F(OVPlayBackSessionTest, StartWhileRunningKeepsTheFirstStartAndEndingTwiceKeepsTheFirstEnd) {
    OVPlayBackSession session("Music");
    session.endSession();
    EXPECT_EQ(session.endTime(), -1.0) << "a session never started has nothing to end";

    session.start();
    clock->advance(5);
    session.start();
    EXPECT_EQ(session.startTime(), 1000.0);

    session.endSession();
    clock->advance(5);
    session.endSession();
    EXPECT_EQ(session.endTime(), 1005.0);
    EXPECT_TRUE(tracked.empty());
}

// A session played `played` seconds (after `carried` earlier seconds), paused `gap` seconds, then started again.
TEST_F(OVPlayBackSessionTest, RestartAfterAnEndContinuesOrReportsByPauseAndPlayedTime) {
    struct Case {
        double carried;
        double played;
        double gap;
        std::optional<double> reported;
        double durationAfter;
    };
    const double gap = OVPlayBackSession::kSessionGap;
    const double least = OVPlayBackSession::kMinimumReportedDuration;
    const std::vector<Case> cases = {
        {0, 120, 60, std::nullopt, 120},          // short pause: the played time carries on
        {0, 120, gap, std::nullopt, 120},         // a pause of exactly the gap still continues
        {0, 120, gap + 1, 120.0, 0},              // long pause: the finished session is reported
        {100, 20, gap + 1, 120.0, 0},             // the report counts the carried time too
        {0, least - 1, gap + 1, std::nullopt, 0}, // too short to report, still a fresh session
        {0, least, gap + 1, least, 0},            // exactly the least reported duration is reported
    };
    // The clock runs on from case to case, so the restart time is read from it and not computed.
    // In the fourth case 100 carried and 20 played make 120; the pause of 1801 seconds exceeds the
    // gap of 1800, so 120 is reported and the duration returns to 0.
    for (const Case& c : cases) {
        tracked.clear();
        OVPlayBackSession session("Music", c.carried);
        session.start();
        clock->advance(c.played);
        session.endSession();
        clock->advance(c.gap);
        const double restartedAt = clock->now();
        session.start();

        const std::string label = "played " + std::to_string(c.played) + ", gap " + std::to_string(c.gap);
        EXPECT_EQ(session.startTime(), restartedAt) << label;
        EXPECT_EQ(session.endTime(), -1.0) << label;
        EXPECT_EQ(session.duration(), c.durationAfter) << label;
        // Cases without an expected report must leave the list empty, whether the session
        // continued or was too short.
        if (c.reported) {
            ASSERT_EQ(tracked.size(), 1u) << label;
            EXPECT_EQ(tracked[0].first, OVPlayBackSession::kPlaybackSessionEvent);
            EXPECT_EQ(tracked[0].second.at("Player Name").stringValue(), "Music") << label;
            EXPECT_DOUBLE_EQ(tracked[0].second.at("Duration").doubleValue(), *c.reported) << label;
        } else {
            EXPECT_TRUE(tracked.empty()) << label;
        }
    }
}

// 600 seconds played and a pause beyond the gap would normally be reported. The session itself
// does not look at the opt-out, so it still begins afresh with a duration of 0; the event is held
// back after the session has handed it over.
TEST_F(OVPlayBackSessionTest, AnOptedOutUserIsNotReported) {
    fnd::UserDefaults::standardUserDefaults()->setBool(OVAnalyticsManager::kOptedOutKey, true);
    OVPlayBackSession session("Music");
    session.start();
    clock->advance(600);
    session.endSession();
    clock->advance(OVPlayBackSession::kSessionGap + 1);
    session.start();
    EXPECT_TRUE(tracked.empty());
    EXPECT_EQ(session.duration(), 0.0);
}

} // namespace
