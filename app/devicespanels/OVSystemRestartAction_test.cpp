/*
 * Follows the installed session-events pointer through its three states: not yet set, set, and
 * taken away again. A private bus and a fake power manager stand in for the real ones, so no
 * computer restarts.
 */
#include "app/devicespanels/OVSystemRestartAction.h"

#include "platform/foundation/testsupport/PrivateSessionBus.h"
#include "platform/system/SessionEvents.h"
#include "platform/system/testsupport/BusServiceThread.h"
#include "platform/system/testsupport/FakeLogind.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace {

TEST(OVSystemRestartActionTest, AsksTheSessionsPowerManagerOnlyWhenTheProgramInstalledIt) {
    std::optional<bool> answer;
    OVSystemRestartAction().executeAction([&](bool sent) { answer = sent; });
    EXPECT_EQ(answer, std::optional<bool>(false)) << "no session events: nothing is asked";

    fnd::test::PrivateSessionBus bus;
    if (!bus.start()) {
        GTEST_SKIP() << "dbus-daemon is not available to run a private bus";
    }
    sys::test::FakeLogind logind(bus.address());
    ASSERT_TRUE(logind.ready());
    auto events = sys::SessionEvents::start({bus.address()});
    ASSERT_TRUE(events) << events.error().localizedDescription();
    OVSystemRestartAction::setSessionEvents(events->get());

    // Cleared so that the earlier answer cannot pass for a new one.
    answer.reset();
    OVSystemRestartAction().executeAction([&](bool sent) { answer = sent; });
    EXPECT_EQ(answer, std::optional<bool>(true));
    // A true answer only means the request was sent; its arrival is waited for separately.
    EXPECT_TRUE(sys::test::pumpMainUntil([&] { return logind.restartRequests() == 1; }));

    OVSystemRestartAction::setSessionEvents(nullptr);
    answer.reset();
    OVSystemRestartAction().executeAction([&](bool sent) { answer = sent; });
    EXPECT_EQ(answer, std::optional<bool>(false));
    // Still one: the call after the removal reached nobody.
    EXPECT_EQ(logind.restartRequests(), 1);
}

} // namespace
