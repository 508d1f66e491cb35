/*
 * Takes sleep inhibitors from a fake logind on a private bus and checks what that service saw: the
 * fields of each request, and how many are still held as the objects go. The service has to be
 * ready before the first take, and both tests skip where no bus daemon starts.
 */
#include "platform/system/SleepInhibitor.h"

#include "platform/foundation/testsupport/Eventually.h"
#include "platform/foundation/testsupport/PrivateSessionBus.h"
#include "platform/system/testsupport/FakeLogind.h"

#include <gtest/gtest.h>

namespace sys {
namespace {

TEST(SleepInhibitorTest, BlocksIdleAndSleepUntilDestroyed) {
    fnd::test::PrivateSessionBus bus;
    if (!bus.start()) {
        GTEST_SKIP() << "dbus-daemon is not available to run a private bus";
    }
    test::FakeLogind logind(bus.address());
    ASSERT_TRUE(logind.ready());

    auto first = SleepInhibitor::take({bus.address(), "Orvo Test", "Music plays"});
    ASSERT_TRUE(first) << first.error().localizedDescription();
    // Only the address is given, so who stays empty and why keeps its default; the owner logind
    // records must still be non-empty.
    auto second = SleepInhibitor::take({bus.address()});
    ASSERT_TRUE(second) << second.error().localizedDescription();

    const auto taken = logind.inhibitors();
    ASSERT_EQ(taken.size(), 2u);
    EXPECT_EQ(taken[0].what, "idle:sleep");
    EXPECT_EQ(taken[0].mode, "block");
    EXPECT_EQ(taken[0].who, "Orvo Test");
    EXPECT_EQ(taken[0].why, "Music plays");
    EXPECT_FALSE(taken[1].who.empty()) << "an empty owner is the program's name";
    EXPECT_EQ(logind.heldInhibitors("idle:sleep", "block"), 2);
    EXPECT_EQ(logind.inhibitorsTaken(), 0) << "no delay inhibitor among them";

    // The bus daemon that passed each descriptor on closes its own copy a moment after the reply: a release is
    // seen when the last copy goes.
    first->reset();
    // Resetting the first must leave the second's inhibitor alone, so the count settles at 1, not
    // 0.
    EXPECT_TRUE(fnd::test::eventually([&] { return logind.heldInhibitors("idle:sleep", "block") == 1; }))
        << "each one is released on its own";
    EXPECT_EQ(logind.heldInhibitors("idle:sleep", "block"), 1);
    second->reset();
    EXPECT_TRUE(fnd::test::eventually([&] { return logind.heldInhibitors("idle:sleep", "block") == 0; }));
}

TEST(SleepInhibitorTest, ABusWithoutLogindIsAnError) {
    fnd::test::PrivateSessionBus bus;
    if (!bus.start()) {
        GTEST_SKIP() << "dbus-daemon is not available to run a private bus";
    }
    // Here the daemon runs but nobody on it answers for logind; the next call fails sooner, as no
    // bus listens at its path.
    EXPECT_FALSE(SleepInhibitor::take({bus.address()}));
    EXPECT_FALSE(SleepInhibitor::take({"unix:path=/nonexistent/orvo-test-bus"}));
}

} // namespace
} // namespace sys
