#include "platform/audio/hal/desktop/DesktopPlaybackTarget.h"

#include <gtest/gtest.h>

namespace hal {
namespace {

constexpr uint64_t kSecond = 1'000'000'000;
constexpr uint64_t kQuiet = DesktopPlaybackTarget::kQuietNanos;

// 10 ms default and steps, 80 ms limit, at 48 kHz.
DesktopPlaybackTarget fresh(uint32_t start = 480, uint64_t now = 0) {
    DesktopPlaybackTarget target;
    target.reset(480, start, 480, 3840, now);
    return target;
}

TEST(DesktopPlaybackTarget, UnderRunsRaiseInStepsUpToTheLimit) {
    DesktopPlaybackTarget target = fresh();
    for (uint32_t expected = 960; expected <= 3840; expected += 480) {
        EXPECT_EQ(target.underrun(kSecond), expected);
    }
    EXPECT_EQ(target.underrun(kSecond), 0u) << "at the limit the target stays";
    EXPECT_EQ(target.frames(), 3840u);
}

TEST(DesktopPlaybackTarget, QuietSpellsLowerOneStepEachDownToTheDefault) {
    DesktopPlaybackTarget target = fresh();
    target.underrun(0);
    target.underrun(0);
    ASSERT_EQ(target.frames(), 1440u);
    EXPECT_EQ(target.relax(kQuiet - 1), 0u) << "not before a whole spell";
    EXPECT_EQ(target.relax(kQuiet), 960u);
    EXPECT_EQ(target.relax(kQuiet + 5 * kSecond), 0u) << "each step waits for a spell of its own";
    EXPECT_EQ(target.relax(2 * kQuiet), 480u);
    EXPECT_EQ(target.relax(10 * kQuiet), 0u) << "never below the default";
    EXPECT_EQ(target.frames(), 480u);
}

TEST(DesktopPlaybackTarget, AnUnderRunStartsTheSpellAgainEvenAtTheLimit) {
    DesktopPlaybackTarget target = fresh(3840);
    EXPECT_EQ(target.underrun(8 * kSecond), 0u);
    EXPECT_EQ(target.relax(kQuiet + kSecond), 0u) << "the under-run at 8 s counts, though it raised nothing";
    EXPECT_EQ(target.relax(kQuiet + 8 * kSecond), 3360u);
    target.underrun(kQuiet + 9 * kSecond);
    EXPECT_EQ(target.frames(), 3840u);
    EXPECT_EQ(target.relax(2 * kQuiet + 8 * kSecond), 0u);
    EXPECT_EQ(target.relax(2 * kQuiet + 9 * kSecond), 3360u);
}

TEST(DesktopPlaybackTarget, ARememberedRaiseComesDownAndStartsAreKeptInRange) {
    struct Case {
        const char* what;
        uint32_t start;
        uint32_t opened;
        uint32_t afterOneSpell;
    };
    const Case cases[] = {
        {"a raise from an earlier run", 2400, 2400, 1920},
        {"below the default", 100, 480, 0},
        {"beyond the limit", 9000, 3840, 3360},
        {"off the step grid: the last step only reaches the default", 700, 700, 480},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DesktopPlaybackTarget target = fresh(c.start, 5 * kSecond);
        EXPECT_EQ(target.frames(), c.opened);
        EXPECT_EQ(target.relax(5 * kSecond + kQuiet), c.afterOneSpell);
        EXPECT_GE(target.frames(), target.floor());
    }
}

} // namespace
} // namespace hal
