/*
 * Runs SessionEvents against a fake logind on a private bus and checks the notices it posts and
 * when it holds the sleep inhibitor. The fixture's observers record names on the main queue, so a
 * test emits a signal and then pumps that queue until the expected state appears. One test swaps
 * in a manual clock to reach the release bound without waiting, and another starts without any
 * bus.
 */
#include "platform/system/SessionEvents.h"

#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/ManualClock.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/testsupport/PrivateSessionBus.h"
#include "platform/system/WorkspaceNotifications.h"
#include "platform/system/testsupport/FakeLogind.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

namespace sys {
namespace {

class SessionEventsTest : public ::testing::Test {
protected:
    // The order matters: the fake must be ready before start(), which calls it for the session and
    // the inhibitor, and the observers are in place before any signal can be emitted.
    void SetUp() override {
        if (!bus_.start()) {
            GTEST_SKIP() << "dbus-daemon is not available to run a private bus";
        }
        logind_ = std::make_unique<test::FakeLogind>(bus_.address());
        ASSERT_TRUE(logind_->ready());
        for (const char* name :
             {kWorkspaceWillSleepNotification, kWorkspaceDidWakeNotification, kWorkspaceWillPowerOffNotification,
              kWorkspaceSessionDidResignActiveNotification, kWorkspaceSessionDidBecomeActiveNotification}) {
            observations_.push_back(fnd::NotificationCenter::workspaceCenter().addObserver(
                name, nullptr, fnd::DispatchQueue::main(), [this](const fnd::NotificationCenter::Notification& n) {
                    received_.push_back(n.name);
                    if (n.name == kWorkspaceWillSleepNotification) {
                        // Sampled inside the observer, since by the time the test body looks the
                        // inhibitor may already be released.
                        heldDuringWillSleep_ = logind_->inhibitorHeld();
                    }
                }));
        }
        auto events = SessionEvents::start({bus_.address()});
        ASSERT_TRUE(events) << events.error().localizedDescription();
        events_ = std::move(*events);
    }

    fnd::test::PrivateSessionBus bus_;
    std::unique_ptr<test::FakeLogind> logind_;
    std::vector<std::shared_ptr<fnd::NotificationCenter::Observation>> observations_;
    std::vector<std::string> received_;
    bool heldDuringWillSleep_ = false;
    // Declared last and so destroyed first, while the fake logind and the bus it talks to still
    // exist.
    std::unique_ptr<SessionEvents> events_;
};

TEST_F(SessionEventsTest, SleepWakeAndShutdownBecomeWorkspaceNoticesInOrderAndTheInhibitorOutlastsObservers) {
    EXPECT_TRUE(events_->holdsSleepInhibitor());
    EXPECT_TRUE(logind_->inhibitorHeld());
    logind_->emitPrepareForSleep(true);
    // Waits for both conditions, because the release runs in a later main-queue block than the
    // observer that records the name.
    ASSERT_TRUE(test::pumpMainUntil([&] { return !received_.empty() && !events_->holdsSleepInhibitor(); }));
    EXPECT_TRUE(heldDuringWillSleep_) << "the observer ran while sleep was still delayed";
    EXPECT_FALSE(logind_->inhibitorHeld()) << "released once the observers ran";

    logind_->emitPrepareForSleep(false);
    ASSERT_TRUE(test::pumpMainUntil([&] { return events_->holdsSleepInhibitor(); }));
    // One was taken by start() and one on wake.
    EXPECT_EQ(logind_->inhibitorsTaken(), 2) << "taken again on wake";
    EXPECT_TRUE(logind_->inhibitorHeld());

    // The false signal must add nothing: with the sleep and wake notices already recorded, only
    // the true one brings the count to 3.
    logind_->emitPrepareForShutdown(false);
    logind_->emitPrepareForShutdown(true);
    ASSERT_TRUE(test::pumpMainUntil([&] { return received_.size() == 3; }));
    EXPECT_EQ(received_, (std::vector<std::string>{kWorkspaceWillSleepNotification, kWorkspaceDidWakeNotification,
                                                   kWorkspaceWillPowerOffNotification}));
}

// Covers the release from the global queue, which must work while the main queue is stuck inside
// an observer.
TEST_F(SessionEventsTest, AWillSleepObserverThatOutlastsTheBoundDoesNotHoldSleep) {
    fnd::ScopedManualClock clock;
    bool releasedWhileObserving = false;
    // A synchronous observer keeps the main queue, so only the bound can let sleep go.
    auto slow = fnd::NotificationCenter::workspaceCenter().addObserver(
        kWorkspaceWillSleepNotification, nullptr, nullptr, [&](const fnd::NotificationCenter::Notification&) {
            // Equals the default inhibitorBound, so the timer falls due exactly here.
            clock->advance(3.0);
            // Uses real time, as the manual clock does not move by itself; a release that never
            // comes fails the test after 10 seconds instead of hanging it.
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            while (logind_->inhibitorHeld() && std::chrono::steady_clock::now() < deadline) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            releasedWhileObserving = !logind_->inhibitorHeld();
        });
    logind_->emitPrepareForSleep(true);
    // The fixture's observer is delivered through the main queue, so it records the name only
    // after the slow observer has returned and set its flag.
    ASSERT_TRUE(test::pumpMainUntil([&] { return !received_.empty(); }));
    EXPECT_TRUE(releasedWhileObserving);
}

// The second false repeats the known state, so three changes must yield two notices.
TEST_F(SessionEventsTest, SessionActivityChangesAreReportedOnce) {
    EXPECT_EQ(events_->sessionPath(), test::FakeLogind::kSessionPath);
    logind_->setSessionActive(false);
    logind_->setSessionActive(false);
    logind_->setSessionActive(true);
    ASSERT_TRUE(test::pumpMainUntil([&] { return received_.size() == 2; }));
    EXPECT_EQ(received_, (std::vector<std::string>{kWorkspaceSessionDidResignActiveNotification,
                                                   kWorkspaceSessionDidBecomeActiveNotification}));
}

TEST_F(SessionEventsTest, RestartReachesLogind) {
    // Success here only means the request was sent, so the test pumps until the fake has counted
    // it.
    ASSERT_TRUE(events_->restart().ok());
    EXPECT_TRUE(test::pumpMainUntil([&] { return logind_->restartRequests() == 1; }));
}

// Needs no fixture, so it runs even where dbus-daemon is missing.
TEST(SessionEventsStart, FailsWithoutABus) {
    EXPECT_FALSE(SessionEvents::start({"unix:path=/nonexistent/bus"}));
}

} // namespace
} // namespace sys
