#pragma once

#include "platform/ipc/testsupport/SelfChild.h"

#include <memory>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace net::test {

// A system-type D-Bus bus of the test's own (its socket in a temporary folder, DBUS_SYSTEM_BUS_ADDRESS pointing at
// it while the object lives) with an avahi-daemon on it. The daemon runs in a mount and network namespace of its
// own, where only `lo` exists, so no mDNS leaves it; the test's clients stay outside and reach it through the bus.
// A service published on port p resolves to 127.0.0.1:p, the test's own loopback. The daemon is the test program
// started again (SelfChild) running `helperTest`, a disabled test whose body is `runDaemonInNamespace()`.
//
// A desktop test program that has become the test account (hal::test::TestAccount) cannot start it itself: then the
// root keeper of its private system bus (hal::test::PrivateSystemBus) starts the helper as root, and the daemon
// serves on that bus, the one the program's sound servers and the program under test already use.
class PrivateAvahiDaemon {
public:
    static constexpr const char* kConfigVariable = "ORVO_TEST_AVAHI_CONFIG";

    explicit PrivateAvahiDaemon(std::string helperTest);
    ~PrivateAvahiDaemon();
    PrivateAvahiDaemon(const PrivateAvahiDaemon&) = delete;
    PrivateAvahiDaemon& operator=(const PrivateAvahiDaemon&) = delete;

    // Why the daemon cannot run here (not root, a program missing, no namespaces), or an empty string. In a program
    // that has become the test account, the namespaces are tried only by whyUnavailable().
    static std::string unavailableReason();
    // unavailableReason(), and in a program that has become the test account, whether the keeper's root helper may
    // make the namespaces (it runs `helperTest` once to find out).
    std::string whyUnavailable() const;

    // Starts the bus, then the daemon. False when either could not start.
    bool start();
    // Ends the daemon with SIGTERM and waits for it (the bus stays), as an outage.
    bool stopDaemon();
    bool startDaemon();
    const std::string& busAddress() const { return busAddress_; }

    // The helper test's body, in the child: makes the namespaces, brings `lo` up with multicast, mounts a private
    // /run and becomes avahi-daemon. Returns only when that failed, with the reason.
    static std::string runDaemonInNamespace();

private:
    static bool throughKeeper();
    std::vector<std::string> helperArguments() const;
    bool startBus();
    void stopBus();

    std::string helperTest_;
    std::string folder_;
    std::string busAddress_;
    pid_t busPid_ = 0;
    std::unique_ptr<ipc::test::SelfChild> daemon_;
    // The helper the keeper runs as root, when it runs it.
    pid_t rootDaemon_ = -1;
    // Whether this object named its own bus in the environment (and so puts the previous name back).
    bool namedBus_ = false;
    std::optional<std::string> previousAddress_;
};

} // namespace net::test
