#pragma once

#include <sys/types.h>

#include <string>

namespace hal::test {

// The desktop tests' own system bus, with the desktop's real-time broker on it (TestRealtimeBroker), so that the
// private sound servers and the program get real-time threads as on a user's desktop, where the broker on the system
// bus grants them to ordinary users.
//
// Both run as root while the test program runs as the test account (TestAccount): so prepare() is called while the
// program is still root and has one thread, before it becomes the account. It starts a keeper that stays root (out
// of the program's process tree and group, so that a runner that kills a test's tree leaves it to clean up) and,
// when start() first asks, starts dbus-daemon with a system bus's settings on a private socket (in a folder of its
// own under /tmp) and serves the broker on it. The keeper ends both, and removes the folder, when the test program
// ends (the end of the pipe it reads). One bus serves every server of the program, as one machine has one.
//
// prepare() also names the bus in this program's environment (DBUS_SYSTEM_BUS_ADDRESS), so that the program's own
// desktop threads ask the same broker; DesktopTestServer hands it to the servers and tools it starts.
class PrivateSystemBus {
public:
    static constexpr const char* kAddressVariable = "DBUS_SYSTEM_BUS_ADDRESS";
    // Set to 1, the tests run without the bus and the broker, as on a desktop without them: to compare the two.
    static constexpr const char* kOffVariable = "ORVO_TEST_NO_REALTIME_BROKER";

    // Run as root, single-threaded: readies the keeper. Nothing when this process is not root.
    static void prepare();
    // Starts the bus and the broker, once for the program; the bus's address, or empty (with the reason) when there
    // is none (the program was not started as root, or they failed to start).
    static std::string start(std::string* why = nullptr);
    // The keeper's process, which serves the broker as root; -1 when there is none.
    static pid_t brokerProcess();
};

} // namespace hal::test
