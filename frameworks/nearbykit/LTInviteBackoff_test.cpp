#include "frameworks/nearbykit/LTInviteBackoff.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(LTInviteBackoffTest, EachRefusalDoublesTheWaitUpToFifteenMinutes) {
    LTInviteBackoff backoff;
    const double expected[] = {30, 60, 120, 240, 480, 900, 900};
    double now = 0;
    for (double wait : expected) {
        SCOPED_TRACE(wait);
        ASSERT_TRUE(backoff.mayAsk("10.0.0.7", now));
        backoff.refused("10.0.0.7", now);
        EXPECT_FALSE(backoff.mayAsk("10.0.0.7", now + wait - 0.01));
        EXPECT_TRUE(backoff.mayAsk("10.0.0.8", now)) << "another host is not held up";
        now += wait;
    }
    backoff.accepted("10.0.0.7");
    backoff.refused("10.0.0.7", now);
    EXPECT_DOUBLE_EQ(backoff.waitLeft("10.0.0.7", now), LTInviteBackoff::kFirstWait) << "accepted: afresh";
}

TEST(LTInviteBackoffTest, AQuietHostIsForgottenAndTheTableStaysBounded) {
    LTInviteBackoff backoff;
    backoff.refused("10.0.0.7", 0);
    backoff.refused("10.0.0.7", 30);
    // Quiet for a whole longest wait after its last one: the next refusal counts as the first.
    const double later = 30 + 60 + LTInviteBackoff::kLongestWait;
    ASSERT_TRUE(backoff.mayAsk("10.0.0.7", later));
    backoff.refused("10.0.0.7", later);
    EXPECT_DOUBLE_EQ(backoff.waitLeft("10.0.0.7", later), LTInviteBackoff::kFirstWait);

    // A flood of hosts pushes out the ones whose wait ends first, never the newest.
    for (size_t i = 0; i < 2 * LTInviteBackoff::kMaxSources; ++i) {
        backoff.refused("10.1." + std::to_string(i / 256) + "." + std::to_string(i % 256), later + 1 + i * 0.001);
    }
    EXPECT_FALSE(backoff.mayAsk("10.1.1.255", later + 2)) << "the last host refused is remembered";
    EXPECT_TRUE(backoff.mayAsk("10.1.0.0", later + 2)) << "the first one gave way";
}

} // namespace
