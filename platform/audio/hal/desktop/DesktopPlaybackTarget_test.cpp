#include "platform/audio/hal/desktop/DesktopPlaybackTarget.h"

#include <gtest/gtest.h>

#include <vector>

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
    // The lowered target failed within its spell, so the next try waits twice as long.
    EXPECT_EQ(target.relax(2 * kQuiet + 9 * kSecond), 0u);
    EXPECT_EQ(target.relax(3 * kQuiet + 9 * kSecond), 3360u);
}

// A load that stalls the stream whenever it is lowered: the spell doubles with each failed lowering up to its bound,
// so the gaps grow rare; lowerings that hold bring the spell back to its length.
TEST(DesktopPlaybackTarget, ALoweringThatFailsWaitsLongerBeforeTheNextTry) {
    DesktopPlaybackTarget target = fresh();
    uint64_t now = 0;
    target.underrun(now);
    ASSERT_EQ(target.frames(), 960u);
    std::vector<uint64_t> spells;
    for (int attempt = 0; attempt < 7; ++attempt) {
        const uint64_t spell = target.quietNanos();
        spells.push_back(spell);
        EXPECT_EQ(target.relax(now + spell - 1), 0u);
        now += spell;
        ASSERT_EQ(target.relax(now), 480u);
        now += kSecond;
        ASSERT_EQ(target.underrun(now), 960u);
    }
    const std::vector<uint64_t> expected{kQuiet,      2 * kQuiet,  4 * kQuiet, 8 * kQuiet,
                                         16 * kQuiet, 16 * kQuiet, 16 * kQuiet};
    EXPECT_EQ(spells, expected);

    // Raised high by a burst, then each lowering holds: the spell halves at every step that held.
    for (int i = 0; i < 4; ++i) {
        target.underrun(now);
    }
    ASSERT_EQ(target.frames(), 2880u);
    std::vector<uint64_t> down;
    while (target.frames() > 480u) {
        down.push_back(target.quietNanos());
        now += target.quietNanos();
        ASSERT_NE(target.relax(now), 0u);
    }
    const std::vector<uint64_t> halving{16 * kQuiet, 16 * kQuiet, 8 * kQuiet, 4 * kQuiet, 2 * kQuiet};
    EXPECT_EQ(down, halving);
    EXPECT_EQ(target.quietNanos(), kQuiet);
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

// A capture's cushion: raised by what a gap lacked (less or more than a step), given back a step at a time after spells
// of its own length, which double when a step back fails, up to sixteen of them.
TEST(DesktopPlaybackTarget, RaisesByWhatWasMissingAndWaitsSpellsOfItsOwnLength) {
    constexpr uint64_t kSpell = 30 * kSecond;
    DesktopPlaybackTarget target;
    target.reset(128, 128, 512, 2400, 0, kSpell);
    EXPECT_EQ(target.underrun(0, 40), 168u) << "what the gap lacked, though less than a step";
    EXPECT_EQ(target.underrun(0, 1000), 1168u);
    EXPECT_EQ(target.underrun(0, 5000), 2400u) << "up to the limit";
    EXPECT_EQ(target.relax(kQuiet), 0u) << "its own spell, not the output's";
    EXPECT_EQ(target.relax(kSpell), 1888u);
    EXPECT_EQ(target.underrun(kSpell + kSecond, 10), 1898u);
    EXPECT_EQ(target.relax(2 * kSpell + kSecond), 0u) << "the step back failed: twice the spell";
    EXPECT_EQ(target.relax(3 * kSpell + kSecond), 1386u);
    uint64_t now = 3 * kSpell + kSecond;
    for (int failures = 0; failures < 8; ++failures) {
        target.underrun(now + kSecond, 10);
        now += kSecond + target.quietNanos();
        ASSERT_NE(target.relax(now), 0u);
    }
    EXPECT_EQ(target.quietNanos(), DesktopPlaybackTarget::kLongestQuietSpells * kSpell);
}

} // namespace
} // namespace hal
