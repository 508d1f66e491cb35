/*
 * Checks the clock with made-up host times, so no test waits or depends on real time. The cases
 * cover reading the time, due times over many cycles, a rate change in mid-run and a late start.
 */
#include "platform/audio/hal/io/DeviceClock.h"

#include <gtest/gtest.h>

namespace {

using hal::DeviceClock;

// About 20,833.3 ns a frame, so 480 frames last 10 ms.
constexpr double kNanos48k = 1e9 / 48000;

TEST(DeviceClock, TellsTimeOnlyWhileRunning) {
    DeviceClock clock;
    au::TimeStamp t;
    EXPECT_EQ(clock.currentTime(5, t), hal::kAudioHardwareNotRunningError);
    clock.start({0, 1'000'000'000, kNanos48k, 1}, 0);
    ASSERT_EQ(clock.currentTime(1'000'000'000 + 10'000'000, t), hal::kAudioHardwareNoError);
    EXPECT_NEAR(t.sampleTime, 480.0, 1e-6);
    EXPECT_EQ(t.hostTime, 1'010'000'000u);
    // Before the anchor: sample time runs backwards along the same line.
    ASSERT_EQ(clock.currentTime(1'000'000'000 - 1'000'000, t), hal::kAudioHardwareNoError);
    EXPECT_NEAR(t.sampleTime, -48.0, 1e-6);
    clock.stop();
    EXPECT_EQ(clock.currentTime(5, t), hal::kAudioHardwareNotRunningError);
}

TEST(DeviceClock, CyclesFallDueAtWholePeriodsAndNeverEarly) {
    DeviceClock clock;
    // 44.1 kHz: a period of 512 frames is not a whole number of nanoseconds.
    clock.start({0, 1000, 1e9 / 44100, 1}, 0);
    EXPECT_EQ(clock.nextCycleHostTime(), 1000u);
    for (int k = 1; k <= 100; ++k) {
        clock.advance(512);
        const double exact = 1000 + k * 512 * 1e9 / 44100;
        // Rounding up allows less than 1 ns of lateness, and the bound stays the same at cycle
        // 100, which shows that no error accumulates.
        EXPECT_GE(static_cast<double>(clock.nextCycleHostTime()), exact);
        EXPECT_LT(static_cast<double>(clock.nextCycleHostTime()), exact + 1.0);
    }
}

TEST(DeviceClock, ARateChangeWhileRunningKeepsSampleTimeContinuous) {
    DeviceClock clock;
    clock.start({0, 0, kNanos48k, 1}, 0);
    clock.advance(480); // the next cycle starts at 10 ms
    clock.setRate(kNanos48k / 1.01, 1.01);
    const DeviceClock::Line line = clock.line();
    EXPECT_EQ(line.sampleTime, 480.0);
    EXPECT_EQ(line.hostTime, 10'000'000u);
    EXPECT_EQ(line.rateScalar, 1.01);
    EXPECT_EQ(DeviceClock::stamp(line, 480).rateScalar, 1.01);
    clock.advance(480);
    // The first 480 frames took 10 ms at the old rate; the next 480 take 10 / 1.01 ms, about
    // 9.901, so the cycle is due near 19.901 ms.
    EXPECT_NEAR(static_cast<double>(clock.nextCycleHostTime()), 10e6 + 10e6 / 1.01, 1.0);
}

TEST(DeviceClock, StartsLateOnlyBeforeTheFirstCycle) {
    DeviceClock clock;
    clock.start({0, 1000, kNanos48k, 1}, 0);
    clock.startLate(5000);
    EXPECT_EQ(clock.nextCycleHostTime(), 5000u);
    clock.startLate(4000); // earlier than due: nothing moves
    EXPECT_EQ(clock.nextCycleHostTime(), 5000u);
    clock.advance(480);
    const uint64_t due = clock.nextCycleHostTime();
    // A cycle has run by now, so even a time 1 ms past due must leave the line alone.
    clock.startLate(due + 1'000'000);
    EXPECT_EQ(clock.nextCycleHostTime(), due);
}

} // namespace
