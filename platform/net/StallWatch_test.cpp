/*
 * Drives StallWatch with made-up arrival times on a manual clock, so minutes of traffic run
 * without waiting. Most tests go through firstStall, which returns the moment a stall is first
 * seen; the last one calls the watch directly.
 */
#include "platform/net/StallWatch.h"

#include "platform/foundation/ManualClock.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <utility>
#include <vector>

namespace net {
namespace {

// A 15-second window over 15 slices makes each slice one second long, so slice numbers equal whole
// seconds since the start.
constexpr double kWindow = 15.0;
constexpr double kRate = 64.0; // bytes per second: 960 in a window

struct Arrival {
    double at;
    size_t bytes;
};

// Runs the watch as the reader does: wakes for every arrival, when the watch asks, and at least once a second;
// answers when the stall was first seen, or nothing by `until`.
std::optional<double> firstStall(const std::vector<Arrival>& arrivals, double until) {
    fnd::ManualClock clock;
    StallWatch watch(kWindow, kRate);
    watch.restart(clock.now());
    size_t next = 0;
    while (clock.now() <= until) {
        while (next < arrivals.size() && arrivals[next].at <= clock.now()) {
            watch.count(clock.now(), arrivals[next++].bytes);
        }
        if (watch.stalled(clock.now())) {
            return clock.now();
        }
        double wait = std::min(1.0, watch.secondsUntilNextCheck(clock.now()));
        if (next < arrivals.size()) {
            wait = std::min(wait, arrivals[next].at - clock.now());
        }
        // The least step keeps the clock moving when the wait comes out as zero or too small to
        // matter.
        clock.advance(std::max(wait, 0.001));
    }
    return std::nullopt;
}

TEST(StallWatchTest, AQuietServerIsNoticedWithinAWindowAndASliceOfItsLastBytes) {
    struct Case {
        const char* what;
        std::vector<Arrival> arrivals;
        double lastBytes; // when the stream went quiet
    };
    std::vector<Arrival> steadyThenQuiet;
    for (double t = 0; t < 40; t += 0.25) {
        steadyThenQuiet.push_back({t, 4096});
    }
    const Case cases[] = {
        {"nothing ever", {}, 0},
        {"a burst at the start", {{0.1, 100000}}, 0.1},
        {"a burst just before the first window ends", {{14.9, 100000}}, 14.9},
        {"bursts either side of the first window's end", {{0.1, 100000}, {15.1, 100000}}, 15.1},
        {"a steady stream that stops", steadyThenQuiet, 39.75},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto seen = firstStall(c.arrivals, 120);
        ASSERT_TRUE(seen);
        // A burst at 14.9 falls in slice 14, which ends at 15 and leaves the window at 30. That
        // lies between the bounds of 28.9 and 30.9. The outer max covers early bursts, since
        // nothing is judged before 15.
        EXPECT_GE(*seen, std::max(c.lastBytes + kWindow - 1.0, kWindow)) << "not before the window went quiet";
        EXPECT_LE(*seen, std::max(c.lastBytes, 0.0) + kWindow + 1.0);
    }
}

TEST(StallWatchTest, AStreamAtTheLeastRateOrAboveNeverStalls) {
    for (double bytesPerSecond : {kRate, 10 * kRate, 100000.0}) {
        SCOPED_TRACE(bytesPerSecond);
        std::vector<Arrival> arrivals;
        for (double t = 0; t < 300; t += 0.5) {
            // At the least rate this is 32 bytes every half second, or 64 in each slice. Fifteen
            // full slices give exactly 960, and the comparison is strict, so that is not a stall.
            arrivals.push_back({t, static_cast<size_t>(bytesPerSecond / 2)});
        }
        EXPECT_FALSE(firstStall(arrivals, 299));
    }
}

TEST(StallWatchTest, ATrickleBelowTheRateStallsOnceTheFirstWindowIsFull) {
    std::vector<Arrival> arrivals;
    for (double t = 0; t < 100; t += 1.0) {
        // One arrival of 32 bytes a second gives 512 bytes by second 15, counting the arrivals at
        // 0 and 15, well below 960.
        arrivals.push_back({t, static_cast<size_t>(kRate / 2)});
    }
    const auto seen = firstStall(arrivals, 100);
    ASSERT_TRUE(seen);
    EXPECT_NEAR(*seen, kWindow, 1.0);
}

TEST(StallWatchTest, RestartingForgetsTheBytesAndAnEmptyWindowTurnsTheWatchOff) {
    StallWatch watch(kWindow, kRate);
    watch.restart(0);
    watch.count(1, 100000);
    watch.restart(10); // a pause
    // 24.9 is 14.9 seconds after the restart; 25.0 is a full window after it, and with no bytes
    // counted since, the sum is 0.
    EXPECT_FALSE(watch.stalled(24.9)) << "a fresh window is not judged before it is full";
    EXPECT_TRUE(watch.stalled(25.0)) << "bytes from before the restart do not count";

    StallWatch off(0, kRate);
    off.restart(0);
    EXPECT_FALSE(off.stalled(1e6));
    // A watch that is off must still give a positive wait, or a caller sleeping for that time
    // would spin.
    EXPECT_GT(off.secondsUntilNextCheck(1e6), 0);
}

} // namespace
} // namespace net
