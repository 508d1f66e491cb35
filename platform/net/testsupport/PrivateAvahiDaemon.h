#pragma once

#include "platform/ipc/testsupport/SelfChild.h"

#include <memory>
#include <optional>
#include <string>
#include <sys/types.h>

namespace net::test {

// A system-type D-Bus bus of the test's own (its socket in a temporary folder, DBUS_SYSTEM_BUS_ADDRESS pointing at
// it while the object lives) with an avahi-daemon on it. The daemon runs in a mount and network namespace of its
// own, where only `lo` exists, so no mDNS leaves it; the test's clients stay outside and reach it through the bus.
// A service published on port p resolves to 127.0.0.1:p, the test's own loopback. The daemon is the test program
// started again (SelfChild) running `helperTest`, a disabled test whose body is `runDaemonInNamespace()`.
class PrivateAvahiDaemon {
public:
    static constexpr const char* kConfigVariable = "ORVO_TEST_AVAHI_CONFIG";

    explicit PrivateAvahiDaemon(std::string helperTest);
    ~PrivateAvahiDaemon();
    PrivateAvahiDaemon(const PrivateAvahiDaemon&) = delete;
    PrivateAvahiDaemon& operator=(const PrivateAvahiDaemon&) = delete;

    // Why the daemon cannot run here (not root, a program missing, no namespaces), or an empty string.
    static std::string unavailableReason();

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
    bool startBus();
    void stopBus();

    std::string helperTest_;
    std::string folder_;
    std::string busAddress_;
    pid_t busPid_ = 0;
    std::unique_ptr<ipc::test::SelfChild> daemon_;
    std::optional<std::string> previousAddress_;
};

} // namespace net::test
