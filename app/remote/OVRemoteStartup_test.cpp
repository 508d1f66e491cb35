/*
 * Checks that start-up offers the music player on the session bus, that tear-down withdraws it,
 * and that an unreachable bus does not stop the program. The bus is chosen by an environment
 * variable, which therefore has to be set before install() runs. A probe with the bus's address
 * reads what the desktop would see while the main queue is pumped.
 */
#include "app/remote/OVRemoteStartup.h"

#include "app/mainwindow/OVRouter.h"

#include "platform/foundation/testsupport/PrivateSessionBus.h"
#include "platform/system/testsupport/BusServiceThread.h"
#include "platform/system/testsupport/MprisProbe.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace {

constexpr const char* kName = "org.mpris.MediaPlayer2.orvo3d";

// Points the process's session bus somewhere for one test and puts the old value back.
class ScopedSessionBus {
public:
    explicit ScopedSessionBus(const std::string& address) {
        if (const char* old = std::getenv(kVariable)) {
            old_ = old;
        }
        setenv(kVariable, address.c_str(), 1);
    }
    ~ScopedSessionBus() {
        if (old_) {
            setenv(kVariable, old_->c_str(), 1);
        } else {
            unsetenv(kVariable);
        }
    }

private:
    static constexpr const char* kVariable = "DBUS_SESSION_BUS_ADDRESS";
    std::optional<std::string> old_;
};

TEST(OVRemoteStartup, ExportsThePlayerOnTheSessionBusUntilTearDown) {
    fnd::test::PrivateSessionBus bus;
    if (!bus.start()) {
        GTEST_SKIP() << "dbus-daemon is not available to run a private bus";
    }
    const ScopedSessionBus session(bus.address());
    // The router has to be in place before install().
    const std::shared_ptr<OVRouter> router = OVRouter::install();
    sys::test::MprisProbe probe(bus.address());
    ASSERT_TRUE(probe.connected());

    OVRemoteStartup::install();
    // A second install keeps the player that is already running, and one tearDown() is enough to
    // end it.
    OVRemoteStartup::install();
    EXPECT_TRUE(OVRemoteStartup::isInstalled());
    EXPECT_TRUE(sys::test::pumpMainUntil([&] { return probe.nameOwner(kName).has_value(); }));
    EXPECT_EQ(probe.get(kName, "org.mpris.MediaPlayer2.Player", "PlaybackStatus").value_or(fnd::Value()).stringValue(),
              "Stopped");

    OVRemoteStartup::tearDown();
    EXPECT_FALSE(OVRemoteStartup::isInstalled());
    EXPECT_TRUE(sys::test::pumpMainUntil([&] { return !probe.nameOwner(kName).has_value(); }));
    OVRouterBase::setShared(nullptr);
}

TEST(OVRemoteStartup, WithoutASessionBusTheProgramRunsOnWithoutTheExport) {
    const ScopedSessionBus session("unix:path=/nonexistent/orvo3d-test-bus");
    OVRemoteStartup::install();
    // Only the export is missing: the hotkey and remote entries were installed all the same, and
    // tearDown() still takes them out.
    EXPECT_FALSE(OVRemoteStartup::isInstalled());
    OVRemoteStartup::tearDown();
}

} // namespace
